#include "mizerfiles.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "lmerrorcode.h"
#include "mizerprefs.h"
#include "pffolder.h"
#include "pfidentity.h"
#include "pfpath.h"
#include "pfreplace.h"
#include "twtarget.h"

uint32_t GetFileSize(const PfPlace& inFile) {
  PfIdentity identity;
  if (PfIdentifyFile(inFile, &identity) != 0 || identity.mSize > UINT32_MAX) return 0;
  return static_cast<uint32_t>(identity.mSize);
}

const char* ReadOnlyPart(const char* inPath) {
  const auto refused = [](const std::string& inWhat) {
    return access(inWhat.c_str(), W_OK) != 0 &&
           (errno == EACCES || errno == EPERM || errno == EROFS);
  };
  try {
    if (refused(inPath)) return "the file is read-only";
    if (refused(PfFolderOf(inPath))) return "the folder is read-only";
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  return nullptr;
}

bool EndsWithNoCase(const char* inText, const char* inSuffix) {
  const size_t textLength = std::strlen(inText);
  const size_t suffixLength = std::strlen(inSuffix);
  if (suffixLength == 0 || suffixLength > textLength) return false;
  const char* text = inText + textLength - suffixLength;
  for (size_t i = suffixLength; i-- > 0;) {
    const int wanted = static_cast<unsigned char>(inSuffix[i]);
    const int found = static_cast<unsigned char>(text[i]);
    if (found != std::toupper(wanted) && found != std::tolower(wanted)) return false;
  }
  return true;
}

bool IsBackupName(const char* inPath) { return EndsWithNoCase(inPath, kBackupExtension); }

std::string BackupNameOf(const std::string& inPath) { return inPath + "." + kBackupExtension; }

bool IsGIFName(const char* inPath) {
  return !IsBackupName(inPath) && EndsWithNoCase(inPath, "GIF");
}

bool OpensAsFile(const char* inPath) {
  PfIdentity identity;
  return PfIdentifyFile(inPath, &identity) == 0;
}

bool MakeBackup(const TwFile& inFile, const uint8_t* inBytes, uint32_t inSize,
                const MizerPrefs& inPrefs) {
  if (inPrefs.Read(kPrefBackup) == 0) return false;
  PfPlace backup;
  try {
    backup = PfBeside(inFile.mEntry, BackupNameOf(inFile.mEntry.mName));
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  // An existing backup holds an older state of the file and is kept, also
  // when it cannot be read.
  if (inPrefs.Read(kPrefOverwriteBackup) == 0 && PfNameIsTaken(backup)) return false;
  PfReplaceOptions options;
  options.mCopyOf = &inFile.mFile;
  const PfReplaceResult done = PfReplaceFile(backup, inBytes, inSize, options);
  if (done.mStatus != PfReplaceResult::kReplaced) TwThrowReplaceFailure(done);
  return true;
}
