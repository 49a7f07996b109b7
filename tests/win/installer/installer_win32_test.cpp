// Trimwise-<version>-setup.exe under wine: a silent install puts both
// programs under Program Files with a Start-menu entry and an uninstaller
// that Windows knows; the installed program starts and works; the
// uninstaller removes all that and leaves the user's settings and log alone.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "pfwin32.h"
#include "temp_dir.h"
#include "win32_process.h"
#include "win32_windows.h"

namespace {

constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Trimwise";
constexpr wchar_t kSettingsKey[] = L"Software\\Tanager\\Trimwise\\1.x";

std::string KnownFolder(REFKNOWNFOLDERID inFolder) {
  wchar_t* path = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(inFolder, 0, nullptr, &path))) folder = PfNarrow(path);
  CoTaskMemFree(path);
  return folder;
}

bool Exists(const std::string& inPath) { return std::filesystem::exists(PathOf(inPath)); }

// Waits for inDone up to 60 seconds, a guard against a hanging test.
bool WaitUntil(const std::function<bool()>& inDone) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!inDone()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::optional<std::wstring> UninstallValue(const wchar_t* inName) {
  wchar_t value[1024];
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kUninstallKey, inName, RRF_RT_REG_SZ, nullptr, value,
                   &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

TEST(InstallerTest, SilentInstallRunAndUninstallLeavingTheUsersSettingsAndLog) {
  ASSERT_EQ(UninstallValue(L"UninstallString"), std::nullopt) << "installed before the test";
  TempDir dir;
  // Program Files of this build's programs: the 32-bit folder for 32-bit ones.
  const std::string folder = KnownFolder(FOLDERID_ProgramFiles) + "\\Trimwise";
  const std::string menu = KnownFolder(FOLDERID_CommonPrograms) + "\\Trimwise\\Trimwise.lnk";
  // The user's own: a setting, and a log in the application-data folder.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  const DWORD keepBackups = 1;
  RegSetValueExW(key, L"OBACK", 0, REG_NONE, reinterpret_cast<const BYTE*>(&keepBackups), 4);
  RegCloseKey(key);
  const std::string log = KnownFolder(FOLDERID_RoamingAppData) + "\\Tanager\\TWIZLog.TXT";
  std::filesystem::create_directories(PathOf(log).parent_path());
  const bool hadLog = Exists(log);
  if (!hadLog) WriteFileBytes(log, {'l', 'o', 'g', '\r', '\n'});

  {
    ChildProcess setup({TRIMWISE_INSTALLER, "/S"});
    ASSERT_EQ(setup.Finish(nullptr, nullptr), 0);
  }
  EXPECT_TRUE(Exists(folder + "\\trimwise.exe"));
  EXPECT_TRUE(Exists(folder + "\\trimwise-cli.exe"));
  EXPECT_TRUE(Exists(menu));
  const std::optional<std::wstring> uninstall = UninstallValue(L"UninstallString");
  ASSERT_TRUE(uninstall.has_value());
  EXPECT_EQ(*uninstall, L"\"" + PfWide(folder) + L"\\uninstall.exe\"");
  EXPECT_EQ(UninstallValue(L"DisplayName"), L"Trimwise " TRIMWISE_VERSION);

  // The installed program optimises a file and ends through File > Exit.
  const std::string picture = dir.File("picture.gif");
  WriteFileBytes(picture, ReadFileBytes(TRIMWISE_CORPUS "/conformance/large-comment.gif"));
  const size_t oldSize = ReadFileBytes(picture).size();
  {
    ChildProcess program({folder + "\\trimwise.exe", picture});
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
      return (window = FindProcessWindow(program.GetId(), L"MAINCONTAINERWINDOW")) != nullptr;
    }));
    EXPECT_TRUE(WaitUntil([&] { return Exists(picture + ".BAK"); }));
    EXPECT_TRUE(WaitUntil([&] { return ReadFileBytes(picture).size() < oldSize; }));
    PostMessageW(window, WM_COMMAND, 40002, 0);
    EXPECT_EQ(program.Finish(nullptr, nullptr), 0);
  }

  // The log as the program left it, with its record.
  const std::vector<uint8_t> logBytes = ReadFileBytes(log);
  EXPECT_GT(logBytes.size(), 5u);

  // The uninstaller runs a copy of itself from the temporary folder and ends
  // at once; its copy removes the files.
  {
    ChildProcess uninstaller({folder + "\\uninstall.exe", "/S"});
    EXPECT_EQ(uninstaller.Finish(nullptr, nullptr), 0);
  }
  EXPECT_TRUE(WaitUntil([&] { return !Exists(folder) && !UninstallValue(L"UninstallString"); }));
  EXPECT_FALSE(Exists(menu));
  EXPECT_FALSE(Exists(PathOf(menu).parent_path().string()));

  DWORD value = 0, size = sizeof value;
  EXPECT_EQ(
      RegGetValueW(HKEY_CURRENT_USER, kSettingsKey, L"OBACK", RRF_RT_ANY, nullptr, &value, &size),
      ERROR_SUCCESS);
  EXPECT_EQ(value, 1u) << "the user's settings stay";
  EXPECT_EQ(ReadFileBytes(log), logBytes) << "the user's log stays";
  if (!hadLog) std::filesystem::remove(PathOf(log));
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tanager\\Trimwise");
}

}  // namespace
