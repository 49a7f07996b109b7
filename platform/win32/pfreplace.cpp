#include "pfreplace.h"

#include <cerrno>
#include <new>
#include <random>
#include <string>

#include "pfreplaceresults.h"
#include "pftemporary.h"
#include "pfwin32.h"

namespace {

using pfreplace::Changed;
using pfreplace::Done;
using pfreplace::Failed;
using pfreplace::FailedOpening;
using pfreplace::Refused;

// The attributes a new file takes over from the one it stands for. The
// read-only attribute is not among them: such a file is never replaced, and
// a read-only copy could not be replaced in turn.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The file to be replaced, as found before anything is written.
struct Target {
  std::wstring mPath;  // for the system's calls: the place's name in its folder
  const PfPlace* mPlace = nullptr;
  bool mExists = false;
  DWORD mAttributes = 0;  // of the entry, a link not followed, when it exists
};

// The identity of the entry at inPath itself, a link not followed, or what a
// link there leads to.
bool IdentityAt(const std::wstring& inPath, bool inFollowLink, PfIdentity* outIdentity) {
  const PfHandle entry(CreateFileW(
      inPath.c_str(), FILE_READ_ATTRIBUTES, kPfShareAll, nullptr, OPEN_EXISTING,
      (inFollowLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT) | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return entry.IsOpen() && PfIdentityOf(entry.Get(), outIdentity) == 0;
}

// The entry at the target's name, a link not followed, and what the link the
// file was found through leads to, compared with the identity expected.
bool StillExpected(const Target& inTarget, const PfReplaceOptions& inOptions) {
  PfIdentity entry;
  PfIdentity linked;
  return IdentityAt(inTarget.mPath, false, &entry) && entry == *inOptions.mExpected &&
         (inOptions.mLink == nullptr ||
          (IdentityAt(PfSystemPathOf(*inOptions.mLink), true, &linked) &&
           linked == *inOptions.mExpected));
}

// Finds the file and what stands in the way of replacing it.
PfReplaceResult Examine(const PfPlace& inFile, const PfReplaceOptions& inOptions,
                        Target* outTarget) {
  try {
    outTarget->mPath = PfSystemPathOf(inFile);
  } catch (const std::bad_alloc&) {
    return FailedOpening(ENOMEM);
  }
  outTarget->mPlace = &inFile;
  const std::wstring& path = outTarget->mPath;
  outTarget->mAttributes = GetFileAttributesW(path.c_str());
  outTarget->mExists = outTarget->mAttributes != INVALID_FILE_ATTRIBUTES;
  if (!outTarget->mExists) {
    const DWORD error = GetLastError();
    if ((inOptions.mCopyOf == nullptr && !inOptions.mCreate) ||
        (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)) {
      return FailedOpening(PfErrnoFromSystemError(error));
    }
    outTarget->mAttributes = 0;
    // A missing file that is to be created: nothing to keep, nothing expected.
    if (inOptions.mCopyOf == nullptr) return Done();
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
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.IsOpen()) return FailedOpening(PfLastErrno());
  if (GetFileType(file.Get()) != FILE_TYPE_DISK) return Refused(PfRefusal::kNotRegular);
  if (inOptions.mExpected != nullptr && !StillExpected(*outTarget, inOptions)) return Changed();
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
PfReplaceResult RewriteInPlace(const Target& inTarget, const void* inData, size_t inSize,
                               const PfReplaceOptions& inOptions) {
  const PfHandle file(CreateFileW(inTarget.mPath.c_str(), GENERIC_READ | GENERIC_WRITE, kPfShareAll,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.IsOpen()) return FailedOpening(PfLastErrno());
  PfIdentity identity;
  if (const int error = PfIdentityOf(file.Get(), &identity)) return FailedOpening(error);
  if (inOptions.mExpected != nullptr &&
      (!(identity == *inOptions.mExpected) || !StillExpected(inTarget, inOptions))) {
    return Changed();
  }
  FILE_BASIC_INFO times{};
  if (inOptions.mKeepModified &&
      !GetFileInformationByHandleEx(file.Get(), FileBasicInfo, &times, sizeof times)) {
    return FailedOpening(PfLastErrno());
  }
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN)) return Failed(PfLastErrno());
  if (const int error = WriteAll(file.Get(), inData, inSize)) return Failed(error);
  if (!SetEndOfFile(file.Get())) return Failed(PfLastErrno());
  if (inOptions.mKeepModified) {
    // Only the modification time is given back; 0 leaves the others.
    FILE_BASIC_INFO kept{};
    kept.LastWriteTime = times.LastWriteTime;
    if (!SetFileInformationByHandle(file.Get(), FileBasicInfo, &kept, sizeof kept)) {
      return Failed(PfLastErrno());
    }
  }
  if (!FlushFileBuffers(file.Get())) return Failed(PfLastErrno());
  return Done();
}

// A new temporary beside the target, open for writing and shared with no
// other writer: while it is open, no sweep of stale temporaries can open it
// (pfstale), which is its lock. Its path in outPath.
int CreateTemporary(const Target& inTarget, PfHandle* outFile, std::wstring* outPath) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  try {
    const std::string prefix = PfTemporaryPrefix(inTarget.mPlace->mName);
    std::random_device random;
    std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = prefix;
      for (size_t i = 0; i < kPfTemporaryRandom; ++i) name += kLetters[letter(random)];
      const std::wstring path = PfSystemPathOf(PfBeside(*inTarget.mPlace, name));
      // Reading and removing stay shared: the rename opens it once more.
      PfHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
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
  FILE_BASIC_INFO basic{};  // times of 0 stay as they are
  if (inOptions.mCopyOf != nullptr || (inOptions.mKeepModified && inTarget.mExists)) {
    // The file copied, or the one replaced; a link there not followed.
    PfHandle model;
    PfIdentity identity;
    if (const int error =
            PfOpenRegular(inOptions.mCopyOf != nullptr ? *inOptions.mCopyOf : *inTarget.mPlace,
                          FILE_READ_ATTRIBUTES, &model, &identity)) {
      return FailedOpening(error);
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(model.Get(), &info)) return FailedOpening(PfLastErrno());
    if (inOptions.mCopyOf != nullptr) attributes = info.dwFileAttributes;
    if (inOptions.mKeepModified) {
      basic.LastWriteTime.LowPart = info.ftLastWriteTime.dwLowDateTime;
      basic.LastWriteTime.HighPart = LONG(info.ftLastWriteTime.dwHighDateTime);
    }
  }
  basic.FileAttributes =
      (attributes & kKeptAttributes) ? (attributes & kKeptAttributes) : FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(inTemporary, FileBasicInfo, &basic, sizeof basic)) {
    return Failed(PfLastErrno());
  }
  return Done();
}

PfReplaceResult ReplaceByRename(const Target& inTarget, const void* inData, size_t inSize,
                                const PfReplaceOptions& inOptions) {
  PfHandle temporary;
  std::wstring path;
  if (const int error = CreateTemporary(inTarget, &temporary, &path)) return FailedOpening(error);
  PfReplaceResult result = Done();
  if (const int error = WriteAll(temporary.Get(), inData, inSize)) result = Failed(error);
  if (result.mStatus == PfReplaceResult::kReplaced) {
    result = GiveWhatIsKept(inTarget, temporary.Get(), inOptions);
  }
  if (result.mStatus == PfReplaceResult::kReplaced && !FlushFileBuffers(temporary.Get())) {
    result = Failed(PfLastErrno());
  }
  if (result.mStatus == PfReplaceResult::kReplaced) {
    if (const int error = PfIdentityOf(temporary.Get(), &result.mWritten)) result = Failed(error);
  }
  // The last look at the file, with the temporary still held.
  if (result.mStatus == PfReplaceResult::kReplaced && inOptions.mExpected != nullptr &&
      !StillExpected(inTarget, inOptions)) {
    result = Changed();
  }
  if (result.mStatus == PfReplaceResult::kReplaced &&
      !MoveFileExW(path.c_str(), inTarget.mPath.c_str(),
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

PfReplaceResult PfCheckReplace(const PfPlace& inFile, const PfReplaceOptions& inOptions) {
  Target target;
  return Examine(inFile, inOptions, &target);
}

PfReplaceResult PfReplaceFile(const PfPlace& inFile, const void* inData, size_t inSize,
                              const PfReplaceOptions& inOptions) {
  Target target;
  PfReplaceResult result = Examine(inFile, inOptions, &target);
  if (result.mStatus == PfReplaceResult::kReplaced) {
    result = ReplaceByRename(target, inData, inSize, inOptions);
  }
  // Only other names stand in the way on Windows: a file's owner stays with
  // a file that replaces it.
  if (inOptions.mRewriteInPlace && inOptions.mCopyOf == nullptr &&
      result.mStatus == PfReplaceResult::kRefused && result.mRefusal == PfRefusal::kHardLinks) {
    result = RewriteInPlace(target, inData, inSize, inOptions);
  }
  return result;
}

int PfRemoveIfUnchanged(const PfPlace& inPlace, const PfIdentity& inIdentity) {
  const PfHandle file(CreateFileW(PfSystemPathOf(inPlace).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                  kPfShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
  if (!file.IsOpen()) return PfLastErrno();
  PfIdentity found;
  if (const int error = PfIdentityOf(file.Get(), &found)) return error;
  if (!found.HasSameContents(inIdentity)) return ENOENT;
  FILE_DISPOSITION_INFO remove{TRUE};
  if (!SetFileInformationByHandle(file.Get(), FileDispositionInfo, &remove, sizeof remove)) {
    return PfLastErrno();
  }
  return 0;
}
