/*
 * Decides by name and by file state which paths the driver treats as GIFs or backups, and writes
 * the backup of a file before it is overwritten. The name tests share one suffix comparison, and
 * MakeBackup builds its name with BackupNameOf, so a backup made here is one IsBackupName
 * recognises. Running out of memory while a name is built is turned into km_MemoryErr.
 */
#include "mizerfiles.h"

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
#include "pftemporary.h"
#include "twtarget.h"

uint32_t GetFileSize(const PfPlace& inFile) {
  PfIdentity identity;
  // UINT32_MAX itself still fits: 4294967295 bytes are returned as they are, while one byte more
  // gives 0, the same answer as a failed look-up.
  if (PfIdentifyFile(inFile, &identity) != 0 || identity.mSize > UINT32_MAX) return 0;
  return static_cast<uint32_t>(identity.mSize);
}

const char* ReadOnlyPart(const char* inPath) {
  try {
    switch (PfWhatDeniesWriting(inPath)) {
      case PfWriteDenial::kFile: return "the file is read-only";
      case PfWriteDenial::kFolder: return "the folder is read-only";
      case PfWriteDenial::kNone: break;
    }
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
  // Walks backwards from the last character; testing before the decrement keeps the unsigned index
  // from wrapping below 0. For "a.gif" and "GIF", text starts at offset 2 and i runs 2, 1, 0. The
  // casts matter because toupper and tolower are undefined for negative char values.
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
  try {
    return !IsBackupName(inPath) && EndsWithNoCase(inPath, "GIF") &&
           !PfIsTemporaryName(PfNameOf(inPath));
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

bool OpensAsFile(const char* inPath) {
  PfIdentity identity;
  return PfIdentifyFile(inPath, &identity) == 0;
}

TwBackup MakeBackup(const TwFile& inFile, const uint8_t* inBytes, uint32_t inSize,
                    const MizerPrefs& inPrefs) {
  TwBackup made;
  if (inPrefs.Read(kPrefBackup) == 0) return made;
  try {
    made.mPlace = PfBeside(inFile.mEntry, BackupNameOf(inFile.mEntry.mName));
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  // An existing backup holds an older state of the file and is kept, also
  // when it cannot be read.
  const bool taken = PfNameIsTaken(made.mPlace);
  // What is returned here already carries the backup's place, though nothing was written.
  if (inPrefs.Read(kPrefOverwriteBackup) == 0 && taken) return made;
  PfReplaceOptions options;
  options.mCopyOf = &inFile.mFile;
  options.mKeepModified = true;  // as a copy keeps it
  const PfReplaceResult done = PfReplaceFile(made.mPlace, inBytes, inSize, options);
  if (done.mStatus != PfReplaceResult::kReplaced) TwThrowReplaceFailure(done);
  made.mMade = true;
  // Relies on the test made before the write, since afterwards the name is taken in either case.
  made.mNew = !taken;
  made.mIdentity = done.mWritten;
  return made;
}
