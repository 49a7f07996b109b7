#include "pfplace.h"

#include <aclapi.h>
#include <windows.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "pfpath.h"
#include "pfwin32.h"

namespace {

PfLocation Failed(int inError) { return {PfLocation::kFailed, inError, false, {}}; }
PfSubfolder SubfolderFailed(int inError) { return {PfSubfolder::kFailed, inError, {}}; }

// What a folder is opened with: renaming and removing are not shared (see
// PfFolder); inFlags chooses whether a link is followed.
HANDLE OpenFolderHandle(const std::wstring& inPath, DWORD inFlags) {
  return CreateFileW(inPath.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | inFlags, nullptr);
}

bool IsFolder(HANDLE inEntry) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(inEntry, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The owner of an open file or link, as its security descriptor says.
bool OwnerOf(HANDLE inEntry, std::vector<BYTE>* outOwner) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(inEntry, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  const bool valid = owner != nullptr && IsValidSid(owner);
  if (valid) {
    const BYTE* bytes = static_cast<const BYTE*>(owner);
    outOwner->assign(bytes, bytes + GetLengthSid(owner));
  }
  LocalFree(descriptor);
  return valid;
}

// The user this process runs as.
bool RunningUser(std::vector<BYTE>* outUser) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  const PfHandle held(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    return false;
  }
  const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const BYTE* bytes = static_cast<const BYTE*>(user);
  outUser->assign(bytes, bytes + GetLengthSid(user));
  return true;
}

// Whether the link inLink may be followed to the file or folder inTarget: the
// running user owns the link, or the link's owner owns what it leads to.
bool IsTrustedLink(HANDLE inLink, HANDLE inTarget) {
  std::vector<BYTE> linkOwner;
  std::vector<BYTE> targetOwner;
  std::vector<BYTE> self;
  return OwnerOf(inLink, &linkOwner) &&
         ((RunningUser(&self) && self == linkOwner) ||
          (OwnerOf(inTarget, &targetOwner) && targetOwner == linkOwner));
}

// The full path that the open folder has now: the system's own word, or
// where it gives none (some give none of a long path), the full form of the
// path it was opened by, once that is seen to name this very folder.
int FolderPathOf(HANDLE inFolder, const char* inPath, std::wstring* outPath) {
  if (PfFinalPathOf(inFolder, outPath) == 0) return 0;
  const std::wstring given = PfWide(inPath);
  const DWORD needed = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return PfLastErrno();
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return PfLastErrno();
  full.resize(length);
  if (!full.starts_with(L"\\\\?\\")) {
    full = full.starts_with(L"\\\\") ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
  }
  while (full.size() > 7 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  PfIdentity held;
  PfIdentity named;
  const PfHandle again(CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES, kPfShareAll, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!again.IsOpen() || PfIdentityOf(inFolder, &held) != 0 ||
      PfIdentityOf(again.Get(), &named) != 0 || !named.IsSameFile(held)) {
    return ENOENT;
  }
  *outPath = std::move(full);
  return 0;
}

}  // namespace

int PfFinalPathOf(HANDLE inEntry, std::wstring* outPath) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetFinalPathNameByHandleW(inEntry, path.data(), DWORD(path.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return PfLastErrno();
    if (length < path.size()) {
      path.resize(length);
      *outPath = std::move(path);
      return 0;
    }
    path.resize(length + 1);
  }
}

bool PfIsLink(HANDLE inEntry) {
  FILE_ATTRIBUTE_TAG_INFO tag;
  return GetFileInformationByHandleEx(inEntry, FileAttributeTagInfo, &tag, sizeof tag) &&
         (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         IsReparseTagNameSurrogate(tag.ReparseTag);
}

std::wstring PfSystemPathOf(const PfPlace& inPlace) {
  return inPlace.mFolder->SystemPath() + L"\\" + PfWide(inPlace.mName);
}

int PfOpenFolder(const char* inPath, PfFolderRef* outFolder) {
  PfHandle folder(OpenFolderHandle(PfSystemPath(inPath), 0));
  if (!folder.IsOpen()) return PfLastErrno();
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(folder.Get(), &info)) return PfLastErrno();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
  try {
    std::wstring systemPath;
    if (const int error = FolderPathOf(folder.Get(), inPath, &systemPath)) return error;
    if (systemPath.ends_with(L'\\')) systemPath.pop_back();  // a drive's root
    *outFolder = std::make_shared<const PfFolder>(folder.Get(), inPath, std::move(systemPath));
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
  folder.Release();
  return 0;
}

const std::string& PfFolderPath(const PfFolder& inFolder) { return inFolder.Path(); }

bool PfNameFits(const PfFolder&, const std::string& inName) { return PfWide(inName).size() <= 255; }

PfLocation PfLocateFile(const PfPlace& inEntry, PfLinks inLinks) {
  const std::wstring path = PfSystemPathOf(inEntry);
  const PfHandle entry(CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, kPfShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!entry.IsOpen()) return Failed(PfLastErrno());
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(entry.Get(), &info)) return Failed(PfLastErrno());
  if (!PfIsLink(entry.Get())) {
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Failed(EINVAL);
    return {PfLocation::kFound, 0, false, inEntry};
  }
  // The file at the link's end, opened through the link once.
  const PfHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, kPfShareAll,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.IsOpen()) return Failed(PfLastErrno());
  PfIdentity target;
  if (const int error = PfIdentityOf(file.Get(), &target)) return Failed(error);
  BY_HANDLE_FILE_INFORMATION targetInfo;
  if (!GetFileInformationByHandle(file.Get(), &targetInfo)) return Failed(PfLastErrno());
  if ((targetInfo.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      GetFileType(file.Get()) != FILE_TYPE_DISK) {
    return Failed(EINVAL);
  }
  PfLocation found{PfLocation::kFound, 0, true, {}};
  try {
    if (inLinks == PfLinks::kFollowTrusted && !IsTrustedLink(entry.Get(), file.Get())) {
      return {PfLocation::kUntrusted, 0, true, {}};
    }
    std::wstring where;
    if (const int error = PfFinalPathOf(file.Get(), &where)) return Failed(error);
    if (const int error = PfPlaceOf(PfNarrow(where).c_str(), &found.mFile)) return Failed(error);
  } catch (const std::bad_alloc&) {
    return Failed(ENOMEM);
  }
  // The folder found by that path holds this very file under that name, or
  // the file moved meanwhile.
  PfHandle named;
  PfIdentity there;
  if (PfOpenRegular(found.mFile, FILE_READ_ATTRIBUTES, &named, &there) != 0 ||
      !there.IsSameFile(target)) {
    return Failed(ENOENT);
  }
  return found;
}

PfSubfolder PfOpenSubfolder(const PfFolderRef& inParent, const std::string& inName,
                            std::optional<PfLinks> inLinks) {
  try {
    std::string path = PfJoinPath(inParent->Path(), inName);
    std::wstring systemPath = PfSystemPathOf({inParent, inName});
    // The entry itself: a link there is not followed. Held without sharing
    // removal, it keeps its name while it is open.
    PfHandle entry(OpenFolderHandle(systemPath, FILE_FLAG_OPEN_REPARSE_POINT));
    if (!entry.IsOpen()) return SubfolderFailed(PfLastErrno());
    if (PfIsLink(entry.Get())) {
      if (!inLinks) return {PfSubfolder::kLink, 0, {}};
      PfHandle reached(OpenFolderHandle(systemPath, 0));
      if (!reached.IsOpen()) return SubfolderFailed(PfLastErrno());
      if (!IsFolder(reached.Get())) return SubfolderFailed(ENOTDIR);
      if (*inLinks == PfLinks::kFollowTrusted && !IsTrustedLink(entry.Get(), reached.Get())) {
        return {PfSubfolder::kUntrusted, 0, {}};
      }
      if (const int error = PfFinalPathOf(reached.Get(), &systemPath)) {
        return SubfolderFailed(error);
      }
      if (systemPath.ends_with(L'\\')) systemPath.pop_back();  // a drive's root
      entry.Reset(reached.Release());
    } else if (!IsFolder(entry.Get())) {
      return SubfolderFailed(ENOTDIR);
    }
    PfSubfolder opened{
        PfSubfolder::kOpened, 0,
        std::make_shared<const PfFolder>(entry.Get(), std::move(path), std::move(systemPath))};
    entry.Release();
    return opened;
  } catch (const std::bad_alloc&) {
    return SubfolderFailed(ENOMEM);
  }
}

PfSubfolder PfMakeSubfolder(const PfFolderRef& inParent, const std::string& inName) {
  try {
    if (!CreateDirectoryW(PfSystemPathOf({inParent, inName}).c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      return SubfolderFailed(PfLastErrno());
    }
  } catch (const std::bad_alloc&) {
    return SubfolderFailed(ENOMEM);
  }
  return PfOpenSubfolder(inParent, inName);
}
