// The calls on a path that the user named: the file is located once, links
// followed, and the call works on its place.
#include <cerrno>

#include "pfidentity.h"
#include "pfplace.h"
#include "pfreadfile.h"

int PfIdentifyFile(const char* inPath, PfIdentity* outIdentity) {
  PfPlace file;
  if (const int error = PfLocatePath(inPath, &file)) return error;
  return PfIdentifyFile(file, outIdentity);
}

int PfReadFile(const char* inPath, std::vector<uint8_t>* outBytes, PfIdentity* outIdentity) {
  outBytes->clear();
  PfPlace file;
  if (const int error = PfLocatePath(inPath, &file)) return error;
  return PfReadFile(file, outBytes, outIdentity);
}
