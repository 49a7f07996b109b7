#include "pfreplace.h"

#include <cerrno>
#include <new>
#include <random>
#include <string>

#include "pfpath.h"
#include "pftemporary.h"
#include "pfwin32.h"

namespace {

PfReplaceResult Done() { return {PfReplaceResult::kReplaced}; }
PfReplaceResult Changed() { return {PfReplaceResult::kChanged}; }
PfReplaceResult Refused(PfRefusal inRefusal, uint64_t inLinks = 0) {
  return {PfReplaceResult::kRefused, inRefusal, inLinks};
}
PfReplaceResult Failed(int inError) {
  return {PfReplaceResult::kFailed, PfRefusal::kNone, 0, inError, false};
}
PfReplaceResult FailedOpening(int inError) {
  return {PfReplaceResult::kFailed, PfRefusal::kNone, 0, inError, true};
}

// The attributes a new file takes over from the one it stands for. The
// read-only attribute is not among them: such a file is never replaced, and
// a read-only copy could not be replaced in turn.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The file to be replaced, as found before anything is written.
struct Target {
  std::string mPath;  // where the new file goes: the resolved file, or the copy's path
  bool mExists = false;
  DWORD mAttributes = 0;  // of mPath, not following a link, when it exists
};

// The file that inPath names, a link followed: the path itself unless it is
// a link, else the full path of the file the link leads to.
int ResolvedPath(const char* inPath, std::string* outPath) {
  const DWORD attributes = GetFileAttributesW(PfSystemPath(inPath).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PfLastErrno();
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    *outPath = inPath;
    return 0;
  }
  const PfHandle file(CreateFileW(PfSystemPath(inPath).c_str(), FILE_READ_ATTRIBUTES, kPfShareAll,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.IsOpen()) return PfLastErrno();
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(file.Get(), path.data(), DWORD(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return PfLastErrno();
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(length + 1);
  }
  *outPath = PfNarrow(path);
  return 0;
}

// The identity of the entry at inPath itself, a link not followed.
bool EntryIdentity(const std::string& inPath, PfIdentity* outIdentity) {
  const PfHandle entry(CreateFileW(
      PfSystemPath(inPath.c_str()).c_str(), FILE_READ_ATTRIBUTES, kPfShareAll, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return entry.IsOpen() && PfIdentityOf(entry.Get(), outIdentity) == 0;
}

// The file that the path names now, following links, and the name a rename
// replaces, both compared with the identity expected.
bool StillExpected(const char* inPath, const Target& inTarget, const PfIdentity& inExpected) {
  PfIdentity named;
  PfIdentity entry;
  return PfIdentifyFile(inPath, &named) == 0 && named == inExpected &&
         EntryIdentity(inTarget.mPath, &entry) && entry == inExpected;
}

// Finds the file and what stands in the way of replacing it.
PfReplaceResult Examine(const char* inPath, const PfReplaceOptions& inOptions, Target* outTarget) {
  try {
    if (inOptions.mCopyOf == nullptr) {
      // The file itself is replaced, wherever a link leads.
      if (const int error = ResolvedPath(inPath, &outTarget->mPath)) return FailedOpening(error);
    } else {
      outTarget->mPath = inPath;
    }
  } catch (const std::bad_alloc&) {
    return FailedOpening(ENOMEM);
  }
  const std::wstring path = PfSystemPath(outTarget->mPath.c_str());
  outTarget->mAttributes = GetFileAttributesW(path.c_str());
  outTarget->mExists = outTarget->mAttributes != INVALID_FILE_ATTRIBUTES;
  if (!outTarget->mExists) {
    const DWORD error = GetLastError();
    if (inOptions.mCopyOf == nullptr ||
        (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)) {
      return FailedOpening(PfErrnoFromSystemError(error));
    }
    // A copy whose folder is missing fails when its temporary is made.
    outTarget->mAttributes = 0;
  }
  const bool isFolder = outTarget->mExists && (outTarget->mAttributes & FILE_ATTRIBUTE_DIRECTORY);
  if (inOptions.mCopyOf != nullptr) {
    // A copy may take the place of a file or a link, nothing else.
    return isFolder ? Failed(EISDIR) : Done();
  }
  if (isFolder || (outTarget->mAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return Refused(PfRefusal::kNotRegular);
  }
  if (outTarget->mAttributes & FILE_ATTRIBUTE_READONLY) return Refused(PfRefusal::kReadOnly);
  // A file that may not be written (or that another program holds open
  // without sharing it) is not replaced, although its folder would allow it.
  const PfHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, kPfShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsOpen()) return FailedOpening(PfLastErrno());
  if (GetFileType(file.Get()) != FILE_TYPE_DISK) return Refused(PfRefusal::kNotRegular);
  if (inOptions.mExpected != nullptr && !StillExpected(inPath, *outTarget, *inOptions.mExpected)) {
    return Changed();
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.Get(), &info)) return FailedOpening(PfLastErrno());
  if (info.nNumberOfLinks > 1) return Refused(PfRefusal::kHardLinks, info.nNumberOfLinks);
  return Done();
}

int WriteAll(HANDLE inFile, const void* inData, size_t inSize) {
  const char* data = static_cast<const char*>(inData);
  while (inSize > 0) {
    const DWORD chunk = inSize > (1u << 30) ? (1u << 30) : DWORD(inSize);
    DWORD done = 0;
    if (!WriteFile(inFile, data, chunk, &done, nullptr)) return PfLastErrno();
    if (done == 0) return ENOSPC;
    data += done;
    inSize -= done;
  }
  return 0;
}

// The file's own bytes replaced where it is: its names and attributes stay
// whatever they are.
PfReplaceResult RewriteInPlace(const char* inPath, const Target& inTarget, const void* inData,
                               size_t inSize, const PfReplaceOptions& inOptions) {
  const PfHandle file(CreateFileW(PfSystemPath(inTarget.mPath.c_str()).c_str(),
                                  GENERIC_READ | GENERIC_WRITE, kPfShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.IsOpen()) return FailedOpening(PfLastErrno());
  PfIdentity identity;
  if (const int error = PfIdentityOf(file.Get(), &identity)) return FailedOpening(error);
  if (inOptions.mExpected != nullptr && (!(identity == *inOptions.mExpected) ||
                                         !StillExpected(inPath, inTarget, *inOptions.mExpected))) {
    return Changed();
  }
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN)) return Failed(PfLastErrno());
  if (const int error = WriteAll(file.Get(), inData, inSize)) return Failed(error);
  if (!SetEndOfFile(file.Get()) || !FlushFileBuffers(file.Get())) return Failed(PfLastErrno());
  return Done();
}

// A new temporary beside the target, open for writing and shared with no
// other writer: while it is open, no sweep of stale temporaries can open it
// (pfstale), which is its lock. Its path in outPath.
int CreateTemporary(const Target& inTarget, PfHandle* outFile, std::string* outPath) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  try {
    const std::string folder = PfFolderOf(inTarget.mPath);
    const std::string prefix = PfTemporaryPrefix(PfNameOf(inTarget.mPath));
    std::random_device random;
    std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = prefix;
      for (size_t i = 0; i < kPfTemporaryRandom; ++i) name += kLetters[letter(random)];
      const std::string path = PfJoinPath(folder, name);
      // Reading and removing stay shared: the rename opens it once more.
      PfHandle file(CreateFileW(PfSystemPath(path.c_str()).c_str(),
                                GENERIC_READ | GENERIC_WRITE | DELETE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN, nullptr));
      if (!file.IsOpen() && GetLastError() == ERROR_FILE_EXISTS) continue;
      if (!file.IsOpen()) return PfLastErrno();
      outFile->Reset(file.Release());
      *outPath = path;
      return 0;
    }
  } catch (const std::exception&) {
    return ENOMEM;
  }
  return EEXIST;
}

// Gives the temporary the attributes of the file it stands for (for a copy,
// of the file copied).
PfReplaceResult GiveWhatIsKept(const Target& inTarget, HANDLE inTemporary,
                               const PfReplaceOptions& inOptions) {
  DWORD attributes = inTarget.mAttributes;
  if (inOptions.mCopyOf != nullptr) {
    attributes = GetFileAttributesW(PfSystemPath(inOptions.mCopyOf).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FailedOpening(PfLastErrno());
  }
  FILE_BASIC_INFO basic{};
  basic.FileAttributes =
      (attributes & kKeptAttributes) ? (attributes & kKeptAttributes) : FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(inTemporary, FileBasicInfo, &basic, sizeof basic)) {
    return Failed(PfLastErrno());
  }
  return Done();
}

PfReplaceResult ReplaceByRename(const char* inPath, const Target& inTarget, const void* inData,
                                size_t inSize, const PfReplaceOptions& inOptions) {
  PfHandle temporary;
  std::string path;
  if (const int error = CreateTemporary(inTarget, &temporary, &path)) return FailedOpening(error);
  PfReplaceResult result = Done();
  if (const int error = WriteAll(temporary.Get(), inData, inSize)) result = Failed(error);
  if (result.mStatus == PfReplaceResult::kReplaced) {
    result = GiveWhatIsKept(inTarget, temporary.Get(), inOptions);
  }
  if (result.mStatus == PfReplaceResult::kReplaced && !FlushFileBuffers(temporary.Get())) {
    result = Failed(PfLastErrno());
  }
  // The last look at the file, with the temporary still held.
  if (result.mStatus == PfReplaceResult::kReplaced && inOptions.mExpected != nullptr &&
      !StillExpected(inPath, inTarget, *inOptions.mExpected)) {
    result = Changed();
  }
  if (result.mStatus == PfReplaceResult::kReplaced &&
      !MoveFileExW(PfSystemPath(path.c_str()).c_str(), PfSystemPath(inTarget.mPath.c_str()).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    result = Failed(PfLastErrno());
  }
  if (result.mStatus != PfReplaceResult::kReplaced) {
    FILE_DISPOSITION_INFO remove{TRUE};
    SetFileInformationByHandle(temporary.Get(), FileDispositionInfo, &remove, sizeof remove);
  }
  return result;  // the temporary's handle goes after the rename
}

}  // namespace

PfReplaceResult PfCheckReplace(const char* inPath, const PfReplaceOptions& inOptions) {
  Target target;
  return Examine(inPath, inOptions, &target);
}

PfReplaceResult PfReplaceFile(const char* inPath, const void* inData, size_t inSize,
                              const PfReplaceOptions& inOptions) {
  Target target;
  PfReplaceResult result = Examine(inPath, inOptions, &target);
  if (result.mStatus == PfReplaceResult::kReplaced) {
    result = ReplaceByRename(inPath, target, inData, inSize, inOptions);
  }
  // Only other names stand in the way on Windows: a file's owner stays with
  // a file that replaces it.
  if (inOptions.mRewriteInPlace && inOptions.mCopyOf == nullptr &&
      result.mStatus == PfReplaceResult::kRefused && result.mRefusal == PfRefusal::kHardLinks) {
    result = RewriteInPlace(inPath, target, inData, inSize, inOptions);
  }
  return result;
}
