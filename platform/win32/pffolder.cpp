#include "pffolder.h"

#include <cerrno>

#include "pfpath.h"
#include "pfwin32.h"

namespace {

// What a path names, a link followed.
PfFolderEntry::Kind KindOfPath(const std::wstring& inPath) {
  const DWORD attributes = GetFileAttributesW(inPath.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return PfFolderEntry::kMissing;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PfFolderEntry::kFolder : PfFolderEntry::kFile;
  }
  // A link: what it leads to, if anything.
  const PfHandle target(CreateFileW(inPath.c_str(), 0, kPfShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info;
  if (!target.IsOpen() || !GetFileInformationByHandle(target.Get(), &info)) {
    return PfFolderEntry::kMissing;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return PfFolderEntry::kFolder;
  return GetFileType(target.Get()) == FILE_TYPE_DISK ? PfFolderEntry::kFile : PfFolderEntry::kOther;
}

}  // namespace

int PfListFolder(const PfFolder& inFolder, std::vector<PfFolderEntry>* outEntries) {
  const std::wstring pattern = inFolder.SystemPath() + L"\\*";
  WIN32_FIND_DATAW found;
  const HANDLE search =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    // A folder without entries (a drive's root has no "." and ".."): none.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? 0 : PfErrnoFromSystemError(error);
  }
  int result = 0;
  try {
    do {
      const std::wstring name(found.cFileName);
      if (name == L"." || name == L"..") continue;
      PfFolderEntry::Kind kind;
      const bool link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                        IsReparseTagNameSurrogate(found.dwReserved0);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        kind = KindOfPath(inFolder.SystemPath() + L"\\" + name);
      } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        kind = PfFolderEntry::kFolder;
      } else {
        kind = PfFolderEntry::kFile;
      }
      outEntries->push_back({PfNarrow(name), kind, link});
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    if (error != ERROR_NO_MORE_FILES) result = PfErrnoFromSystemError(error);
  } catch (...) {
    FindClose(search);
    throw;
  }
  FindClose(search);
  return result;
}

PfFolderEntry::Kind PfKindOf(const char* inPath) { return KindOfPath(PfSystemPath(inPath)); }

bool PfNameIsTaken(const PfPlace& inPlace) {
  return GetFileAttributesW(PfSystemPathOf(inPlace).c_str()) != INVALID_FILE_ATTRIBUTES;
}

PfWriteDenial PfWhatDeniesWriting(const char* inPath) {
  // The file: its read-only attribute, or rights that refuse writing.
  const std::wstring file = PfSystemPath(inPath);
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    return PfWriteDenial::kFile;
  }
  const PfHandle written(CreateFileW(file.c_str(), GENERIC_WRITE, kPfShareAll, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!written.IsOpen() && GetLastError() == ERROR_ACCESS_DENIED) return PfWriteDenial::kFile;
  // The folder: rights that refuse adding a file to it.
  const PfHandle folder(CreateFileW(PfSystemPath(PfFolderOf(inPath).c_str()).c_str(), FILE_ADD_FILE,
                                    kPfShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr));
  if (!folder.IsOpen() && GetLastError() == ERROR_ACCESS_DENIED) return PfWriteDenial::kFolder;
  return PfWriteDenial::kNone;
}

int PfMakeFolders(const char* inPath, bool) {
  // The folders above first, up to one that is there.
  const std::string folder = PfFolderOf(inPath);
  if (folder != inPath && folder != "." && PfKindOf(folder.c_str()) != PfFolderEntry::kFolder) {
    if (const int error = PfMakeFolders(folder.c_str(), false)) return error;
  }
  if (CreateDirectoryW(PfSystemPath(inPath).c_str(), nullptr)) return 0;
  const DWORD error = GetLastError();
  if (error != ERROR_ALREADY_EXISTS) return PfErrnoFromSystemError(error);
  return PfKindOf(inPath) == PfFolderEntry::kFolder ? 0 : EEXIST;
}
