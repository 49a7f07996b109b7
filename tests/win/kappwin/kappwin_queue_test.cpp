// How drops, the open-file dialog, the folder chooser and the command line
// reach the batch driver's queue, and the commands of the log file.
#include <windows.h>
// clang-format off
#include <commctrl.h>  // after windows.h, which it needs
// clang-format on
#include <shlobj.h>

#include <filesystem>
#include <optional>
#include <set>

#include "kappcommands.h"
#include "kappwin_test_support.h"
#include "kappwinopenfiles.h"
#include "pfwin32.h"

namespace kappwintest {
namespace {

// The Explorer-style open-file dialog's controls.
constexpr int kFileNameBox = 0x47c;  // the file name, a combo box
constexpr int kReadOnlyBox = 0x410;  // "Open as read-only"
constexpr int kFileTypeBox = 0x470;  // "Files of type", a combo box

// The selected item of a combo box.
std::string SelectedText(HWND inCombo) {
  const LRESULT selected = SendMessageW(inCombo, CB_GETCURSEL, 0, 0);
  if (selected == CB_ERR) return "";
  std::wstring text(size_t(SendMessageW(inCombo, CB_GETLBTEXTLEN, selected, 0)), L'\0');
  SendMessageW(inCombo, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(text.data()));
  return PfNarrow(text);
}

// The names that the dialog's list of files shows: the list view inside the
// shell's view of the folder.
std::set<std::string> ListedNames(HWND inDialog) {
  HWND list = nullptr;
  EnumChildWindows(
      inDialog,
      [](HWND inChild, LPARAM inFound) CALLBACK -> BOOL {
        if (ClassOf(inChild) != WC_LISTVIEWW) return TRUE;
        *reinterpret_cast<HWND*>(inFound) = inChild;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&list));
  std::set<std::string> names;
  const int count = list != nullptr ? int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
  for (int i = 0; i < count; ++i) {
    wchar_t text[MAX_PATH] = L"";
    LVITEMW item{};
    item.pszText = text;
    item.cchTextMax = MAX_PATH;
    SendMessageW(list, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
    names.insert(PfNarrow(text));
  }
  return names;
}

class QueueTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Start();
    // The test works through the queue itself.
    KillTimer(mApp->GetAppWindow(), kIdTimer);
  }
  // Opens the open-file dialog as File > Open File(s)... does, with the
  // working folder inFolder, and runs inStep on it until it returns true
  // (having closed the dialog).
  void InOpenFileDialog(const std::string& inFolder, const std::function<bool(HWND)>& inStep) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(PathOf(inFolder));
    Script script({[&] {
                    const HWND open = FindDialog(L"Open");
                    return open != nullptr && inStep(open);
                  }},
                  [] {});
    KAppOpenFiles(*mApp, mApp->GetMainWindow());
    EXPECT_TRUE(script.IsDone());
    std::filesystem::current_path(before);
  }
  // Types inNames (each quoted) in the dialog and presses Open.
  void ChooseFiles(const std::string& inFolder, const std::vector<std::string>& inNames) {
    std::wstring typed;
    for (const std::string& name : inNames) typed += L"\"" + PfWide(name) + L"\" ";
    InOpenFileDialog(inFolder, [&](HWND inOpen) {
      mReadOnlyShown = IsWindowVisible(GetDlgItem(inOpen, kReadOnlyBox)) != FALSE;
      SetDlgItemTextW(inOpen, kFileNameBox, typed.c_str());
      Press(inOpen, IDOK);
      return true;
    });
  }

  bool mReadOnlyShown = true;
};

TEST_F(QueueTest, DroppedFilesAndFoldersAreQueuedInTheOrderOfTheDrop) {
  const std::string first = MakeFile("one.gif", 200);
  // A name of another script, in a folder deeper than 260 characters.
  std::string deep = "deep";
  while (deep.size() < 280) deep += "/a-folder-with-a-long-name-" + std::to_string(deep.size());
  const std::string second = MakeFile(deep + "/\xd0\xba\xd0\xbe\xd1\x82.GIF", 200);
  MakeFile("folder/a.gif", 200);
  MakeFile("folder/b.GIF", 200);
  MakeFile("folder/notes.txt", 200);
  MakeFile("folder/sub/c.gif", 200);

  // Both windows take drops.
  SendMessageW(mApp->GetMainWindow(), WM_DROPFILES,
               reinterpret_cast<WPARAM>(MakeDrop({first, Path("folder"), second})), 0);
  SendMessageW(mApp->GetAppWindow(), WM_DROPFILES,
               reinterpret_cast<WPARAM>(MakeDrop({Path("missing.gif"), Path("folder"), first})), 0);

  EXPECT_EQ(RunQueue(),
            (std::vector<std::string>{first, Path("folder/a.gif"), Path("folder/b.GIF"), second}));
  // Both windows accept dropped files.
  for (HWND window : {mApp->GetMainWindow(), mApp->GetAppWindow()}) {
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);
  }
}

TEST(ChosenPathsTest, FromTheDialogsBuffer) {
  using namespace std::string_literals;
  const struct {
    std::wstring mBuffer;  // with its NULs
    bool mSingle;
    std::vector<std::string> mPaths;
  } cases[] = {
      {L"C:\\pics\\a.gif\0"s, true, {"C:\\pics\\a.gif"}},
      {L"C:\\pics\0a.gif\0b.gif\0\0"s, false, {"C:\\pics\\a.gif", "C:\\pics\\b.gif"}},
      // The root of a drive has its separator already.
      {L"C:\\\0a.gif\0b.gif\0\0"s, false, {"C:\\a.gif", "C:\\b.gif"}},
      {L"C:\\\u732b\0\u732b.gif\0\0"s, false, {"C:\\\xe7\x8c\xab\\\xe7\x8c\xab.gif"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KAppChosenPaths(c.mBuffer.c_str(), c.mSingle), c.mPaths) << c.mPaths[0];
  }
}

TEST_F(QueueTest, OpenFileDialogQueuesTheChosenFilesInTheirOrder) {
  const std::string a = MakeFile("pictures/a.gif", 200);
  const std::string b = MakeFile("pictures/b.gif", 200);
  ChooseFiles(Path("pictures"), {"b.gif", "a.gif"});
  EXPECT_FALSE(mReadOnlyShown);
  const std::vector<std::string> both = RunQueue();
  EXPECT_EQ(std::set<std::string>(both.begin(), both.end()), (std::set<std::string>{a, b}));
  ChooseFiles(Path("pictures"), {"b.gif"});
  EXPECT_EQ(RunQueue(), std::vector<std::string>{b});
}

// "GIF files" is the type shown, and the folder's GIF files alone are
// listed, whatever the case of their names.
TEST_F(QueueTest, OpenFileDialogListsTheGIFFilesAlone) {
  MakeFile("mixed/a.gif", 200);
  MakeFile("mixed/b.GIF", 200);
  MakeFile("mixed/notes.txt", 200);
  MakeFile("mixed/picture.png", 200);
  std::string type;
  std::set<std::string> listed;
  InOpenFileDialog(Path("mixed"), [&](HWND inOpen) {
    listed = ListedNames(inOpen);
    if (listed.size() < 2) return false;  // not filled yet
    type = SelectedText(GetDlgItem(inOpen, kFileTypeBox));
    Press(inOpen, IDCANCEL);
    return true;
  });
  EXPECT_EQ(type, "GIF files");
  EXPECT_EQ(listed, (std::set<std::string>{"a.gif", "b.GIF"}));
  EXPECT_TRUE(RunQueue().empty()) << "Cancel queues nothing";
}

TEST_F(QueueTest, ALongSelectionIsQueuedWhole) {
  // More than the 25000 bytes of names a fixed buffer of the old size held.
  std::vector<std::string> names;
  size_t total = 0;
  while (total <= 25000) {
    names.push_back(std::string(180, 'x') + "-" + std::to_string(names.size()) + ".gif");
    MakeFile("many/" + names.back(), 10);
    total += names.back().size() + 1;
  }
  ChooseFiles(Path("many"), names);
  EXPECT_EQ(RunQueue().size(), names.size());
}

TEST_F(QueueTest, FolderChooserAsksForAFolderToOptimizeAndQueuesItsFiles) {
  MakeFile("chosen/a.gif", 200);
  MakeFile("chosen/b.gif", 200);
  const std::wstring folder = PfWide(Path("chosen"));
  for (bool choose : {false, true}) {
    SCOPED_TRACE(choose);
    bool asked = false;
    Script script({[&] {
                    const HWND chooser = FindDialog(L"Browse for Folder");
                    if (chooser == nullptr) return false;
                    for (HWND child : ChildrenOf(chooser)) {
                      asked = asked || TextOf(child) == "Choose a Folder To Optimize";
                    }
                    SendMessageW(chooser, BFFM_SETSELECTIONW, TRUE,
                                 reinterpret_cast<LPARAM>(folder.c_str()));
                    Press(chooser, choose ? IDOK : IDCANCEL);
                    return true;
                  }},
                  [] {});
    PostMessageW(mApp->GetMainWindow(), WM_COMMAND, kIdMenuOpenFolder, 0);
    EXPECT_TRUE(RunMessagesUntil([&] { return script.IsDone(); }));
    EXPECT_TRUE(asked);
    RunMessagesUntil([&] { return FindDialog(L"Browse for Folder") == nullptr; });
    const std::vector<std::string> expected =
        choose ? std::vector<std::string>{Path("chosen/a.gif"), Path("chosen/b.gif")}
               : std::vector<std::string>{};
    EXPECT_EQ(RunQueue(), expected);
  }
}

TEST_F(QueueTest, EachCommandLineWordIsAFileOrAFolder) {
  MakeFile("photo.gif", 200);
  MakeFile("my picture.gif", 200);
  MakeFile("pics/a.gif", 200);
  MakeFile("more/b.gif", 200);
  const std::string absolute = MakeFile("elsewhere/c.gif", 200);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(PathOf(mDir.Path()));

  mApp->QueueCommandLine({"photo.gif", "pics", "", "my picture.gif", "more\\", absolute, "missing",
                          "my", "picture.gif"});
  const std::vector<std::string> calls = RunQueue();
  std::filesystem::current_path(before);

  EXPECT_EQ(calls, (std::vector<std::string>{".\\photo.gif", "pics\\a.gif", ".\\my picture.gif",
                                             "more\\b.gif", absolute}));
}

// Text files open with a recorder of its arguments, for the length of a test:
// the type's program as the shell finds it in the classes of the machine.
class LogCommandsTest : public QueueTest {
 protected:
  void SetUp() override {
    QueueTest::SetUp();
    mOldType = ReadDefault(L".txt");
    const std::wstring command =
        L"\"" + PfWide(TRIMWISE_BIN_DIR "/record_arguments.exe") + L"\" \"%1\"";
    ASSERT_TRUE(WriteDefault(kOpenCommand, command));
    ASSERT_TRUE(WriteDefault(L".txt", kType));
    mRecord = Path("record.txt");
    SetEnvironmentVariableW(L"TRIMWISE_RECORD", PfWide(mRecord).c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"TRIMWISE_RECORD", nullptr);
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kType);
    if (mOldType) WriteDefault(L".txt", *mOldType);
    QueueTest::TearDown();
  }
  static std::optional<std::wstring> ReadDefault(const wchar_t* inKey) {
    wchar_t value[512];
    LONG size = sizeof value;
    if (RegQueryValueW(HKEY_CLASSES_ROOT, inKey, value, &size) != ERROR_SUCCESS) return {};
    return std::wstring(value);
  }
  static bool WriteDefault(const wchar_t* inKey, const std::wstring& inValue) {
    return RegSetValueW(HKEY_CLASSES_ROOT, inKey, REG_SZ, inValue.c_str(),
                        DWORD(inValue.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
  }
  static constexpr wchar_t kType[] = L"TrimwiseTest.Text";
  static constexpr wchar_t kOpenCommand[] = L"TrimwiseTest.Text\\shell\\open\\command";

  std::optional<std::wstring> mOldType;
  std::string mRecord;
};

TEST_F(LogCommandsTest, OpenLogFileOpensTheLogInItsProgramOrSaysWhyNot) {
  // No log yet: nothing to open, and the message says so.
  std::string text;
  Script answer({[&] {
                  const HWND message = FindDialog(L"Open Log File");
                  if (message == nullptr) return false;
                  text = ItemText(message, kIdMessageText);
                  Press(message, kIdOK);
                  return true;
                }},
                [] {});
  SendMessageW(mApp->GetMainWindow(), WM_COMMAND, kIdMenuOpenLog, 0);
  EXPECT_TRUE(answer.IsDone());
  EXPECT_EQ(text, "The file could not be opened: no such file or folder.\n\n" + LogPath());

  WriteFileBytes(LogPath(), {'x', '\r', '\n'});
  SendMessageW(mApp->GetMainWindow(), WM_COMMAND, kIdMenuOpenLog, 0);
  ASSERT_TRUE(RunMessagesUntil([&] { return std::filesystem::exists(PathOf(mRecord)); }));
  const std::vector<uint8_t> record = ReadFileBytes(mRecord);
  EXPECT_EQ(std::string(record.begin(), record.end()),
            "1\n" + LogPath() + "\n" + Path("program") + "\n");
}

TEST_F(QueueTest, ClearLogFileLeavesAnEmptyLog) {
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing);
    std::filesystem::remove(PathOf(LogPath()));
    if (existing) WriteFileBytes(LogPath(), {'x', '\r', '\n'});
    SendMessageW(mApp->GetMainWindow(), WM_COMMAND, kIdMenuClearLog, 0);
    EXPECT_TRUE(std::filesystem::exists(PathOf(LogPath())));
    EXPECT_EQ(std::filesystem::file_size(PathOf(LogPath())), 0u);
  }
}

}  // namespace
}  // namespace kappwintest
