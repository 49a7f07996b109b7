// The user's data folder on Windows: the shell's application-data folder,
// created when missing; where the shell gives none, the folder of the old
// layout named after the logon name, else the one of all users.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pfuserfolders.h"
#include "pfwin32.h"
#include "temp_dir.h"

namespace {

constexpr wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Points the user's application-data folder somewhere else for one test.
class AppDataRedirect {
 public:
  AppDataRedirect() {
    RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &mKey,
                    nullptr);
    std::vector<BYTE> old(4096);
    DWORD size = DWORD(old.size());
    if (RegQueryValueExW(mKey, L"AppData", nullptr, &mOldType, old.data(), &size) ==
        ERROR_SUCCESS) {
      old.resize(size);
      mOld = old;
    }
    const DWORD length = GetEnvironmentVariableW(L"UserName", nullptr, 0);
    if (length > 0) {
      std::wstring user(length, L'\0');
      GetEnvironmentVariableW(L"UserName", user.data(), length);
      user.resize(length - 1);
      mOldUser = user;
    }
  }
  ~AppDataRedirect() {
    if (mOld) {
      RegSetValueExW(mKey, L"AppData", 0, mOldType, mOld->data(), DWORD(mOld->size()));
    } else {
      RegDeleteValueW(mKey, L"AppData");
    }
    RegCloseKey(mKey);
    SetEnvironmentVariableW(L"UserName", mOldUser ? mOldUser->c_str() : nullptr);
  }
  AppDataRedirect(const AppDataRedirect&) = delete;
  AppDataRedirect& operator=(const AppDataRedirect&) = delete;

  void PointAt(const std::wstring& inFolder) {
    RegSetValueExW(mKey, L"AppData", 0, REG_EXPAND_SZ,
                   reinterpret_cast<const BYTE*>(inFolder.c_str()),
                   DWORD((inFolder.size() + 1) * sizeof(wchar_t)));
  }

 private:
  HKEY mKey = nullptr;
  DWORD mOldType = REG_EXPAND_SZ;
  std::optional<std::vector<BYTE>> mOld;
  std::optional<std::wstring> mOldUser;
};

TEST(PfUserFoldersWin32, DataFolderFromTheShellElseTheOldLayout) {
  TempDir dir;
  AppDataRedirect redirect;
  // A folder of any script, made when missing.
  const std::filesystem::path appData =
      PathOf(dir.File("\xd0\xba\xd0\xbe\xd1\x82 AppData")).make_preferred();
  redirect.PointAt(appData.wstring());
  EXPECT_EQ(PathOf(PfUserDataFolder()), appData);
  EXPECT_TRUE(std::filesystem::is_directory(appData));

  // A drive that does not exist: the shell gives no folder.
  redirect.PointAt(L"Q:\\no-such-drive\\AppData");
  ASSERT_TRUE(SetEnvironmentVariableW(L"UserName", L"\u0434\u043e\u0441\u0442"));
  EXPECT_EQ(PfUserDataFolder(), "C:\\Documents and Settings\\" +
                                    PfNarrow(L"\u0434\u043e\u0441\u0442") + "\\Application Data");
  ASSERT_TRUE(SetEnvironmentVariableW(L"UserName", nullptr));
  EXPECT_EQ(PfUserDataFolder(), "C:\\Documents and Settings\\All Users\\Application Data");
}

}  // namespace
