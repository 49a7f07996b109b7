// Trimwise-<version>-setup.exe under wine, driven as a user would: silent
// installs for the user (the user's own programs folder and registry
// branch) and for the machine (Program Files and the machine's branch),
// each with its Start-menu entries, Explorer's entries, Send to, the folder
// on PATH and an uninstaller in Windows' list; Explorer's entries and Send
// to, started as Explorer starts them, give one program all the files; an
// upgrade keeps the user's settings, totals, log and record and closes the
// running program first; both installs live side by side; uninstalling
// leaves nothing of ours but the user's data.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "kappcommands.h"
#include "kappwin.h"
#include "mizerui.h"
#include "pfwin32.h"
#include "temp_dir.h"
#include "win32_process.h"
#include "win32_registry.h"
#include "win32_version.h"
#include "win32_windows.h"

namespace {

constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Trimwise";
constexpr wchar_t kFileVerb[] = L"Software\\Classes\\SystemFileAssociations\\.gif\\shell\\Trimwise";
constexpr wchar_t kFolderVerb[] = L"Software\\Classes\\Directory\\shell\\Trimwise";
constexpr wchar_t kUserEnvironment[] = L"Environment";
constexpr wchar_t kMachineEnvironment[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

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

// What a program that does not get on shows, and since when it runs.
std::string StateOf(const ChildProcess& inProgram,
                    std::chrono::steady_clock::time_point inStarted) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::steady_clock::now() - inStarted);
  return std::to_string(seconds.count()) + " s after its start, " +
         (inProgram.HasEnded()
              ? std::string("ended")
              : "showing " + testing::PrintToString(WindowTextsOf(inProgram.GetId())));
}

std::wstring Expanded(const std::wstring& inText) {
  std::wstring text(32768, L'\0');
  text.resize(ExpandEnvironmentStringsW(inText.c_str(), text.data(), DWORD(text.size())));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return text;
}

// A shortcut's target (environment variables filled in, and as it stands)
// and arguments.
struct Link {
  std::string mTarget;
  std::string mRawTarget;
  std::string mArguments;
};

std::optional<Link> ReadLink(const std::string& inPath) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    return std::nullopt;
  }
  std::optional<Link> result;
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    wchar_t target[MAX_PATH] = L"", arguments[1024] = L"";
    if (SUCCEEDED(file->Load(PfWide(inPath).c_str(), STGM_READ)) &&
        SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
        SUCCEEDED(link->GetArguments(arguments, 1024))) {
      result = Link{PfNarrow(Expanded(target)), PfNarrow(target), PfNarrow(arguments)};
    }
    file->Release();
  }
  link->Release();
  return result;
}

// The entries of a PATH value.
std::vector<std::wstring> EntriesOf(const std::wstring& inPath) {
  std::vector<std::wstring> entries;
  for (size_t start = 0;;) {
    const size_t end = inPath.find(L';', start);
    entries.push_back(inPath.substr(start, end - start));
    if (end == std::wstring::npos) return entries;
    start = end + 1;
  }
}

// The files under inFolder and their bytes.
std::map<std::string, std::vector<uint8_t>> FilesUnder(const std::string& inFolder) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(PathOf(inFolder))) {
    if (entry.is_regular_file()) files[Utf8Of(entry.path())] = ReadFileBytes(Utf8Of(entry.path()));
  }
  return files;
}

// An install for the user or for the machine, and where it puts things.
struct Mode {
  const char* mName;
  const char* mSwitch;
  HKEY mRoot;
  HKEY mOtherRoot;
  std::string (*mProgramFiles)();
  const KNOWNFOLDERID* mStartMenu;
  const KNOWNFOLDERID* mDesktop;
  const wchar_t* mEnvironment;
  // The Start menu's log entry: the installing user's log, or every user's
  // own (a link that keeps %APPDATA%, which Windows fills in when it is
  // opened).
  bool mLogOfEveryUser;

  std::string Folder() const { return mProgramFiles() + "\\Trimwise"; }
  std::string MenuFolder() const { return KnownFolder(*mStartMenu) + "\\Trimwise"; }
  std::string DesktopLink() const { return KnownFolder(*mDesktop) + "\\Trimwise.lnk"; }
  std::optional<std::wstring> UninstallText(const wchar_t* inName) const {
    return ReadText(mRoot, kUninstallKey, inName);
  }
  std::optional<RegistryValue> Path() const { return ReadValue(mRoot, mEnvironment, L"Path"); }
};

void PrintTo(const Mode& inMode, std::ostream* outStream) { *outStream << inMode.mName; }

// The user's own programs folder; where Windows does not name it (wine), the
// folder it stands for.
std::string UserProgramFiles() {
  const std::string folder = KnownFolder(FOLDERID_UserProgramFiles);
  return folder.empty() ? KnownFolder(FOLDERID_LocalAppData) + "\\Programs" : folder;
}
std::string ProgramFiles() { return KnownFolder(FOLDERID_ProgramFiles); }

const Mode kUser{"User",
                 "/CurrentUser",
                 HKEY_CURRENT_USER,
                 HKEY_LOCAL_MACHINE,
                 UserProgramFiles,
                 &FOLDERID_Programs,
                 &FOLDERID_Desktop,
                 kUserEnvironment,
                 false};
const Mode kMachine{"Machine",
                    "/AllUsers",
                    HKEY_LOCAL_MACHINE,
                    HKEY_CURRENT_USER,
                    ProgramFiles,
                    &FOLDERID_CommonPrograms,
                    &FOLDERID_PublicDesktop,
                    kMachineEnvironment,
                    true};

std::string SendToLink() { return KnownFolder(FOLDERID_SendTo) + "\\Trimwise.lnk"; }

int Install(const Mode& inMode, const std::vector<std::string>& inChoices = {}) {
  std::vector<std::string> command = {TRIMWISE_INSTALLER, "/S", inMode.mSwitch};
  command.insert(command.end(), inChoices.begin(), inChoices.end());
  ChildProcess setup(command);
  return setup.Finish(nullptr, nullptr);
}

// The uninstaller runs a copy of itself from the temporary folder and ends
// at once; the copy removes the entry in Windows' list last.
void Uninstall(const Mode& inMode) {
  ChildProcess uninstaller({inMode.Folder() + "\\uninstall.exe", "/S"});
  EXPECT_EQ(uninstaller.Finish(nullptr, nullptr), 0);
  EXPECT_TRUE(WaitUntil([&] { return !KeyExists(inMode.mRoot, kUninstallKey); }));
}

// What a new console's PATH is: the machine's entries, then the user's.
std::wstring NewConsolePath() {
  std::wstring path;
  for (const auto& [root, key] : {std::pair{HKEY_LOCAL_MACHINE, kMachineEnvironment},
                                  std::pair{HKEY_CURRENT_USER, kUserEnvironment}}) {
    if (const std::optional<std::wstring> text = ReadText(root, key, L"Path")) {
      if (!path.empty()) path += L';';
      path += Expanded(*text);
    }
  }
  return path;
}

// Where a new console finds trimwise-cli.exe, or "".
std::string CliOnPath() {
  wchar_t found[MAX_PATH] = L"";
  if (SearchPathW(NewConsolePath().c_str(), L"trimwise-cli.exe", nullptr, MAX_PATH, found,
                  nullptr) == 0) {
    return "";
  }
  return PfNarrow(found);
}

class InstallerTest : public testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    for (const Mode* mode : {&kUser, &kMachine}) {
      ASSERT_FALSE(KeyExists(mode->mRoot, kUninstallKey)) << mode->mName << ": installed before";
    }
  }
  // A test that failed half-way leaves no install behind for the next.
  void TearDown() override {
    for (const Mode* mode : {&kUser, &kMachine}) {
      if (KeyExists(mode->mRoot, kUninstallKey)) {
        ADD_FAILURE() << mode->mName << ": left installed";
        Uninstall(*mode);
      }
    }
    CoUninitialize();
  }

  std::string File(const std::string& inName) const {
    std::string path = mDir.File(inName);
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    return path;
  }
  // A copy of the sample that always gets smaller (its long comment goes).
  std::string Picture(const std::string& inName) const {
    const std::string path = File(inName);
    std::filesystem::create_directories(PathOf(path).parent_path());
    WriteFileBytes(path, ReadFileBytes(TRIMWISE_CORPUS "/conformance/large-comment.gif"));
    return path;
  }
  std::string DataFolder() const { return File("appdata\\Tanager"); }

  TempDir mDir;
  // The user's data of this test's own; PATH as it was, whatever happens.
  TestUserData mUserData{PfWide(File("appdata"))};
  SavedValue mUserPath{HKEY_CURRENT_USER, kUserEnvironment, L"Path"};
  SavedValue mMachinePath{HKEY_LOCAL_MACHINE, kMachineEnvironment, L"Path"};
};

// Of several starts, the one still running once the others have ended (all
// of them with 0): the program they handed their paths to.
ChildProcess* TheOneProgram(const std::vector<std::unique_ptr<ChildProcess>>& inStarts) {
  auto running = [&] {
    std::vector<ChildProcess*> left;
    for (const auto& start : inStarts) {
      if (!start->HasEnded()) left.push_back(start.get());
    }
    return left;
  };
  if (!WaitUntil([&] { return running().size() == 1; })) return nullptr;
  ChildProcess* const program = running()[0];
  for (const auto& start : inStarts) {
    if (start.get() != program) {
      EXPECT_EQ(start->Finish(nullptr, nullptr), 0);
    }
  }
  return program;
}

// Once inFiles are all smaller than inOldSize and the run is over, ends
// inProgram through File > Exit; its exit code.
int ExitAfterRun(ChildProcess& inProgram, const std::vector<std::string>& inFiles, size_t inOldSize,
                 std::chrono::steady_clock::time_point inStarted) {
  HWND window = nullptr;
  EXPECT_TRUE(WaitUntil([&] {
    window = FindProcessWindow(inProgram.GetId(), kMainWindowClass);
    return window != nullptr;
  })) << StateOf(inProgram, inStarted);
  EXPECT_TRUE(WaitUntil([&] {
    for (const std::string& file : inFiles) {
      if (ReadFileBytes(file).size() >= inOldSize) return false;
    }
    return true;
  })) << StateOf(inProgram, inStarted);
  // The run is over once the Cancel button is greyed again.
  const HWND progress = FindWindowExW(FindWindowExW(window, nullptr, kAppWindowClass, nullptr),
                                      nullptr, nullptr, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowEnabled(GetDlgItem(progress, kIdCancelButton)); }));
  PostMessageW(window, WM_COMMAND, kIdMenuExit, 0);
  return inProgram.Finish(nullptr, nullptr);
}

class InstallModeTest : public InstallerTest, public testing::WithParamInterface<Mode> {};

TEST_P(InstallModeTest, InstallsItsEntriesRunsFromExplorerAndUninstallsLeavingTheUsersData) {
  const Mode& mode = GetParam();
  const std::optional<RegistryValue> pathBefore = mode.Path();
  ASSERT_EQ(Install(mode), 0);
  const std::string folder = mode.Folder();
  const std::string program = folder + "\\trimwise.exe";

  for (const char* name : {"trimwise.exe", "trimwise-cli.exe", "uninstall.exe"}) {
    EXPECT_TRUE(Exists(folder + "\\" + name)) << name;
  }
  // Windows' list of programs: the user's or the machine's.
  EXPECT_EQ(mode.UninstallText(L"DisplayName"), L"Trimwise " TRIMWISE_VERSION);
  EXPECT_EQ(mode.UninstallText(L"DisplayVersion"), L"" TRIMWISE_VERSION);
  EXPECT_EQ(mode.UninstallText(L"InstallLocation"), PfWide(folder));
  EXPECT_EQ(mode.UninstallText(L"UninstallString"), L"\"" + PfWide(folder) + L"\\uninstall.exe\"");
  EXPECT_EQ(mode.UninstallText(L"QuietUninstallString"),
            L"\"" + PfWide(folder) + L"\\uninstall.exe\" /S");
  EXPECT_FALSE(KeyExists(mode.mOtherRoot, kUninstallKey));

  // The Start menu: the program and its log.
  const std::optional<Link> menu = ReadLink(mode.MenuFolder() + "\\Trimwise.lnk");
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->mTarget, program);
  const std::optional<Link> log = ReadLink(mode.MenuFolder() + "\\Trimwise Log File.lnk");
  ASSERT_TRUE(log);
  if (mode.mLogOfEveryUser) {
    EXPECT_TRUE(log->mRawTarget.ends_with("%APPDATA%\\Tanager\\TWIZLog.TXT")) << log->mRawTarget;
  } else {
    EXPECT_EQ(log->mTarget, KnownFolder(FOLDERID_RoamingAppData) + "\\Tanager\\TWIZLog.TXT");
  }
  EXPECT_FALSE(Exists(mode.DesktopLink())) << "a desktop shortcut only when chosen";

  // Explorer's entries in the install's branch, none in the other.
  for (const wchar_t* verb : {kFileVerb, kFolderVerb}) {
    EXPECT_EQ(ReadText(mode.mRoot, verb, L""), L"Optimize with Trimwise");
    EXPECT_EQ(ReadText(mode.mRoot, verb, L"MultiSelectModel"), L"Player");
    EXPECT_FALSE(KeyExists(mode.mOtherRoot, verb));
  }

  // PATH: a new console finds the installed trimwise-cli.
  const std::optional<std::wstring> path = ReadText(mode.mRoot, mode.mEnvironment, L"Path");
  ASSERT_TRUE(path);
  EXPECT_EQ(EntriesOf(*path).back(), PfWide(folder));
  ASSERT_EQ(CliOnPath(), folder + "\\trimwise-cli.exe");
  {
    ChildProcess cli({CliOnPath(), "--version"});
    std::string out;
    EXPECT_EQ(cli.Finish(&out, nullptr), 0);
    EXPECT_NE(out.find("Trimwise " TRIMWISE_VERSION), std::string::npos) << out;
  }

  // Explorer starts a command verb once for each chosen item, with the
  // item for "%1", and a Send to shortcut once with all the items.
  const std::vector<std::string> chosen = {Picture("chosen\\one.gif"), Picture("chosen\\two.gif"),
                                           Picture("chosen\\three.gif")};
  const std::vector<std::string> inFolder = {Picture("folder\\a.gif"), Picture("folder\\b.gif")};
  const std::vector<std::string> sent = {Picture("sent\\x.gif"), Picture("sent\\y.gif")};
  const size_t oldSize = ReadFileBytes(chosen[0]).size();
  auto command = [&](const wchar_t* inVerb, const std::string& inItem) {
    std::wstring line =
        ReadText(mode.mRoot, (std::wstring(inVerb) + L"\\command").c_str(), L"").value_or(L"");
    const size_t at = line.find(L"%1");
    EXPECT_NE(at, std::wstring::npos) << PfNarrow(line);
    if (at != std::wstring::npos) line.replace(at, 2, PfWide(inItem));
    return line;
  };
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<ChildProcess>> starts;
  for (const std::string& file : chosen) {
    starts.push_back(std::make_unique<ChildProcess>(command(kFileVerb, file).c_str()));
  }
  starts.push_back(std::make_unique<ChildProcess>(command(kFolderVerb, File("folder")).c_str()));
  const std::optional<Link> sendTo = ReadLink(SendToLink());
  ASSERT_TRUE(sendTo);
  EXPECT_EQ(sendTo->mTarget, program);
  starts.push_back(
      std::make_unique<ChildProcess>(std::vector<std::string>{sendTo->mTarget, sent[0], sent[1]}));
  ChildProcess* const one = TheOneProgram(starts);
  ASSERT_NE(one, nullptr) << "more than one program runs";
  std::vector<std::string> all = chosen;
  all.insert(all.end(), inFolder.begin(), inFolder.end());
  all.insert(all.end(), sent.begin(), sent.end());
  EXPECT_EQ(ExitAfterRun(*one, all, oldSize, started), 0);
  EXPECT_EQ(ReadStoredNumber(L"FILESPROCESSED"), 7u) << "one program counted them all";

  const auto userData = FilesUnder(DataFolder());
  EXPECT_TRUE(userData.count(Utf8Of(PathOf(DataFolder() + "\\TWIZLog.TXT")))) << "a log";
  Uninstall(mode);
  EXPECT_FALSE(Exists(folder));
  EXPECT_FALSE(Exists(mode.MenuFolder()));
  EXPECT_FALSE(Exists(SendToLink()));
  for (const wchar_t* verb : {kFileVerb, kFolderVerb}) EXPECT_FALSE(KeyExists(mode.mRoot, verb));
  EXPECT_EQ(mode.Path(), pathBefore) << "PATH as it was";
  EXPECT_EQ(CliOnPath(), "");
  // The user's own: settings, totals, log and record, as they were.
  EXPECT_EQ(ReadStoredNumber(L"FILESPROCESSED"), 7u);
  EXPECT_EQ(FilesUnder(DataFolder()), userData);
}

TEST_P(InstallModeTest, EveryProgramAndTheInstallerCarryTheirVersionInformation) {
  const Mode& mode = GetParam();
  ExpectTrimwiseVersion(TRIMWISE_INSTALLER, TRIMWISE_VERSION, "");
  ASSERT_EQ(Install(mode), 0);
  const std::string folder = mode.Folder();
  ExpectTrimwiseVersion(folder + "\\trimwise.exe", TRIMWISE_VERSION, "trimwise.exe");
  ExpectTrimwiseVersion(folder + "\\trimwise-cli.exe", TRIMWISE_VERSION, "trimwise-cli.exe");
  ExpectTrimwiseVersion(folder + "\\uninstall.exe", TRIMWISE_VERSION, "");
  EXPECT_NE(ProgramVersion(folder + "\\trimwise.exe").Text(L"FileDescription"),
            ProgramVersion(folder + "\\trimwise-cli.exe").Text(L"FileDescription"));
  Uninstall(mode);
}

// Installing the same version again over a running program: the program is
// closed (it ends as after File > Exit, keeping its totals), the programs
// are replaced, and the user's settings, totals, log and record stay.
TEST_P(InstallModeTest, AnUpgradeClosesTheRunningProgramAndKeepsTheUsersData) {
  const Mode& mode = GetParam();
  const std::optional<RegistryValue> pathBefore = mode.Path();
  ASSERT_EQ(Install(mode), 0);
  const std::string folder = mode.Folder();
  const uint32_t overwrite = 1, saved = 1000, files = 5;
  for (const auto& [name, value] : {std::pair{L"OBACK", overwrite}, std::pair{L"BYTESSAVED", saved},
                                    std::pair{L"FILESPROCESSED", files}}) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&value);
    WriteValue(HKEY_CURRENT_USER, kTestSettingsKey, name,
               RegistryValue{REG_NONE, std::vector<BYTE>(bytes, bytes + 4)});
  }
  const std::string picture = Picture("picture.gif");
  const size_t oldSize = ReadFileBytes(picture).size();
  const auto started = std::chrono::steady_clock::now();
  ChildProcess running({folder + "\\trimwise.exe", picture});
  HWND window = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    window = FindProcessWindow(running.GetId(), kMainWindowClass);
    return window != nullptr;
  })) << StateOf(running, started);
  ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(picture).size() < oldSize; }))
      << StateOf(running, started);
  const HWND progress = FindWindowExW(FindWindowExW(window, nullptr, kAppWindowClass, nullptr),
                                      nullptr, nullptr, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindowEnabled(GetDlgItem(progress, kIdCancelButton)); }));
  const auto userData = FilesUnder(DataFolder());
  // An installed program that the upgrade is to replace.
  WriteFileBytes(folder + "\\trimwise-cli.exe", {'o', 'l', 'd'});

  EXPECT_EQ(Install(mode), 0);
  EXPECT_EQ(running.Finish(nullptr, nullptr), 0) << "closed as after File > Exit";
  running.Terminate();
  EXPECT_EQ(ReadFileBytes(folder + "\\trimwise-cli.exe"),
            ReadFileBytes(TRIMWISE_BIN_DIR "/trimwise-cli.exe"));
  EXPECT_EQ(ReadStoredNumber(L"OBACK"), overwrite);
  EXPECT_EQ(ReadStoredNumber(L"FILESPROCESSED"), files + 1);
  EXPECT_EQ(ReadStoredNumber(L"BYTESSAVED"), saved + oldSize - ReadFileBytes(picture).size());
  EXPECT_EQ(FilesUnder(DataFolder()), userData);
  const std::optional<std::wstring> path = ReadText(mode.mRoot, mode.mEnvironment, L"Path");
  ASSERT_TRUE(path);
  const std::vector<std::wstring> entries = EntriesOf(*path);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), PfWide(folder)), 1) << "on PATH once";

  Uninstall(mode);
  EXPECT_EQ(mode.Path(), pathBefore);
}

INSTANTIATE_TEST_SUITE_P(Modes, InstallModeTest, testing::Values(kUser, kMachine),
                         [](const testing::TestParamInfo<Mode>& inInfo) {
                           return std::string(inInfo.param.mName);
                         });

TEST_F(InstallerTest, ADesktopShortcutWhenChosenAndPathLeftAloneWhenNot) {
  const std::optional<RegistryValue> pathBefore = kUser.Path();
  ASSERT_EQ(Install(kUser, {"/DesktopShortcut", "/NoPath"}), 0);
  const std::optional<Link> desktop = ReadLink(kUser.DesktopLink());
  ASSERT_TRUE(desktop);
  EXPECT_EQ(desktop->mTarget, kUser.Folder() + "\\trimwise.exe");
  EXPECT_EQ(kUser.Path(), pathBefore);
  Uninstall(kUser);
  EXPECT_FALSE(Exists(kUser.DesktopLink()));
  EXPECT_EQ(kUser.Path(), pathBefore);
}

// The user's install and the machine's side by side, each removed by its
// own uninstaller without touching the other.
TEST_F(InstallerTest, InstallsForTheUserAndForTheMachineLiveSideBySide) {
  ASSERT_EQ(Install(kUser), 0);
  ASSERT_EQ(Install(kMachine), 0);
  auto installed = [](const Mode& inMode) {
    const std::wstring program = PfWide(inMode.Folder()) + L"\\trimwise.exe";
    const std::optional<std::wstring> path = ReadText(inMode.mRoot, inMode.mEnvironment, L"Path");
    const std::vector<std::wstring> entries = path ? EntriesOf(*path) : std::vector<std::wstring>();
    return Exists(inMode.Folder() + "\\trimwise.exe") && KeyExists(inMode.mRoot, kUninstallKey) &&
           ReadText(inMode.mRoot, (std::wstring(kFileVerb) + L"\\command").c_str(), L"") ==
               L"\"" + program + L"\" \"%1\"" &&
           std::count(entries.begin(), entries.end(), PfWide(inMode.Folder())) == 1;
  };
  EXPECT_TRUE(installed(kUser));
  EXPECT_TRUE(installed(kMachine));
  Uninstall(kUser);
  EXPECT_FALSE(Exists(kUser.Folder()));
  EXPECT_TRUE(installed(kMachine)) << "the machine's install stays whole";
  const std::optional<Link> sendTo = ReadLink(SendToLink());
  ASSERT_TRUE(sendTo) << "Send to stays for the machine's install";
  EXPECT_EQ(sendTo->mTarget, kMachine.Folder() + "\\trimwise.exe");
  Uninstall(kMachine);
  EXPECT_FALSE(Exists(kMachine.Folder()));
  EXPECT_FALSE(Exists(SendToLink()));
}

}  // namespace
