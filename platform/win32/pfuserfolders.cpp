#include "pfuserfolders.h"

#include <shlobj.h>

#include "pfwin32.h"

namespace {

// A known folder of the shell, created when missing; empty when the shell
// cannot give it. The path may be of any length.
std::string KnownFolder(REFKNOWNFOLDERID inFolder) {
  wchar_t* path = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(inFolder, KF_FLAG_CREATE, nullptr, &path))) {
    folder = PfNarrow(path);
  }
  CoTaskMemFree(path);
  return folder;
}

}  // namespace

std::string PfMachineConfigFolder() { return KnownFolder(FOLDERID_ProgramData); }

std::string PfUserConfigFolder() { return KnownFolder(FOLDERID_RoamingAppData); }

const char kPfUserDataFolderName[] = "%APPDATA%";

std::string PfUserDataFolder() {
  std::string folder = KnownFolder(FOLDERID_RoamingAppData);
  if (!folder.empty()) return folder;
  // Where the shell gives no folder: the user's folder of the old layout,
  // named after the logon name, else the one of all users.
  const DWORD length = GetEnvironmentVariableW(L"UserName", nullptr, 0);
  std::wstring user(length, L'\0');
  if (length > 0 && GetEnvironmentVariableW(L"UserName", user.data(), length) == length - 1) {
    user.resize(length - 1);
    return "C:\\Documents and Settings\\" + PfNarrow(user) + "\\Application Data";
  }
  return "C:\\Documents and Settings\\All Users\\Application Data";
}
