/*
 * Probes the log's path after a failed opening to find the reason, and builds the message around
 * it.
 */
#include "kappopenlog.h"

#include "lmerrorcode.h"
#include "lmerrortext.h"
#include "pfidentity.h"

std::string KAppWhyNotOpened(const std::string& inPath) {
  PfIdentity identity;
  const int error = PfIdentifyFile(inPath.c_str(), &identity);
  if (error != 0) return LmErrorText(LmFileErrnoToCode(error), error);
  // The file could be identified, so the program is blamed.
  return "no program opened it (is a program for text files set up on this desktop?)";
}

std::string KAppOpenFailedText(const std::string& inPath, const std::string& inWhy) {
  return "The file could not be opened: " + inWhy + ".\n\n" + inPath;
}
