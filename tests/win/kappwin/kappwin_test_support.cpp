/*
 * Gives each test its own settings and folders, and drives and reads the program's real windows
 * from the thread that owns them. A Script registers itself under its timer's id; whichever
 * message loop is running dispatches the timer to Tick, which finds the script and runs its
 * current step. RunMessagesUntil is such a loop for tests that have no other. In AppTest, Start
 * must come before RunQueue, and TearDown takes the objects apart in the reverse order of their
 * creation.
 */
#include "kappwin_test_support.h"

#include <shlobj.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "gif_test_support.h"
#include "mizerlog.h"
#include "mizerprefs.h"
#include "pfwin32.h"

namespace kappwintest {
namespace {

std::string Backslashed(std::string inPath) {
  for (char& c : inPath) {
    if (c == '/') c = '\\';
  }
  return inPath;
}

// A timer callback receives only the timer's id, so this map leads back to the script. It does not
// own the scripts: the constructor enters each one and the destructor takes it out.
std::map<UINT_PTR, Script*>& Scripts() {
  static std::map<UINT_PTR, Script*> scripts;
  return scripts;
}

}  // namespace

void UserFoldersTest::SetUp() {
  mUserData = std::make_unique<TestUserData>(PfWide(Path("appdata")));
}

// Released here, while mDir still exists, because the data folder lies inside that temporary
// folder.
void UserFoldersTest::TearDown() { mUserData.reset(); }

std::string UserFoldersTest::Path(const std::string& inRelativePath) const {
  return Backslashed(mDir.File(inRelativePath));
}

std::string UserFoldersTest::MakeFile(const std::string& inRelativePath, size_t inSize) const {
  const std::string path = Path(inRelativePath);
  std::filesystem::create_directories(PathOf(path).parent_path());
  WriteFileBytes(path, std::vector<uint8_t>(inSize, 'x'));
  return path;
}

std::string UserFoldersTest::CopySample(const std::string& inSample,
                                        const std::string& inRelativePath) const {
  const std::string path = Path(inRelativePath);
  std::filesystem::create_directories(PathOf(path).parent_path());
  WriteFileBytes(path, ReadFileBytes(CorpusPath("conformance/" + inSample)));
  return path;
}

std::string UserFoldersTest::LogPath() const { return MizerLog::GetLogPath(); }

std::optional<uint32_t> UserFoldersTest::StoredValue(const MizerSetting& inSetting) const {
  return ReadStoredNumber(PfWide(inSetting.mName).c_str());
}

void UserFoldersTest::StoreValue(const MizerSetting& inSetting, uint32_t inValue) const {
  // A failed ASSERT leaves only this helper; the test that called it goes on, marked as failed.
  ASSERT_TRUE(WnPref(kPrefProduct, kPrefVersion).WriteInt(inSetting.mName, inValue));
}

void AppTest::Start() {
  // The program's folder is the working folder of the log's program.
  std::filesystem::create_directories(PathOf(Path("program")));
  mApp = std::make_unique<KApp>(GetModuleHandleW(nullptr), Path("program/trimwise.exe").c_str());
  // Built from the application's UI and store, so mApp has to exist first.
  mBrain = std::make_unique<MizerBrain>(mApp->GetUI(), MizerPrefs(mApp->GetStore()), mEngine.Get());
  // Let the windows come up.
  RunMessagesUntil([this] { return IsWindowVisible(mApp->GetMainWindow()) != FALSE; });
}

void AppTest::TearDown() {
  // The brain was given the application's UI and store, so it goes before the application, and the
  // user's folders go last.
  mBrain.reset();
  mApp.reset();
  UserFoldersTest::TearDown();
}

std::vector<std::string> AppTest::RunQueue() {
  // Cleared so that the result holds this run's calls only, even when a test runs the queue
  // several times.
  mEngine.mCalls.clear();
  mBrain->Run();
  return mEngine.mCalls;
}

Script::Script(std::vector<std::function<bool()>> inSteps, std::function<void()> inAbort)
    : mSteps(std::move(inSteps)), mAbort(std::move(inAbort)) {
  // With no window, the system chooses the id and the timer message goes to the thread's queue.
  // Tick cannot run until a loop dispatches that message, so entering the script in the map
  // afterwards is early enough.
  mTimer = SetTimer(nullptr, 0, 10, Tick);
  Scripts()[mTimer] = this;
}

Script::~Script() {
  KillTimer(nullptr, mTimer);
  Scripts().erase(mTimer);
}

void CALLBACK Script::Tick(HWND, UINT, UINT_PTR inId, DWORD) {
  const auto found = Scripts().find(inId);
  // KillTimer does not remove a timer message already in the queue, so a tick can still arrive for
  // a script that is gone.
  if (found != Scripts().end()) found->second->Step();
}

void Script::Step() {
  if (IsDone()) {
    // The last step ends the loop the script runs in (a dialog closes, the
    // program ends): a loop still running 10 seconds later is stuck.
    if (++mTicks == 1000) {
      ADD_FAILURE() << "the loop did not end after the script's last step";
      mAbort();
    }
    return;
  }
  if (mSteps[mNext]()) {
    ++mNext;
    // Each step gets its own 1000 ticks, and so does the wait after the last one.
    mTicks = 0;
  } else if (++mTicks > 1000) {
    ADD_FAILURE() << "step " << mNext << " of the script never finished";
    // Skips the remaining steps and makes IsDone true. mTicks is already 1001 here and is not
    // reset, so the == 1000 check above does not abort a second time.
    mNext = mSteps.size();
    mAbort();
  }
}

bool RunMessagesUntil(const std::function<bool()>& inDone) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!inDone()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Wakes as soon as a message arrives, but after 10 ms at the latest, so that conditions no
    // message announces, such as a file's size, are tested again too.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

HWND FindDialog(const std::wstring& inCaption) {
  struct Search {
    const std::wstring& mCaption;
    HWND mFound;
  } search{inCaption, nullptr};
  // The callback must be a plain function and cannot capture, so the caption and the result travel
  // through the LPARAM. Returning FALSE stops at the first match.
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND inWindow, LPARAM inSearch) CALLBACK -> BOOL {
        Search& search = *reinterpret_cast<Search*>(inSearch);
        if (ClassOf(inWindow) != L"#32770" || !IsWindowVisible(inWindow)) return TRUE;
        wchar_t caption[256] = L"";
        GetWindowTextW(inWindow, caption, 256);
        if (search.mCaption != caption) return TRUE;
        search.mFound = inWindow;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.mFound;
}

std::string TextOf(HWND inWindow) {
  // One more than the length for the terminating null, then cut to the characters really copied:
  // "abc" takes a buffer of 4 and ends up with 3.
  std::wstring text(GetWindowTextLengthW(inWindow) + 1, L'\0');
  text.resize(GetWindowTextW(inWindow, text.data(), int(text.size())));
  return PfNarrow(text);
}

std::string ItemText(HWND inDialog, int inId) { return TextOf(GetDlgItem(inDialog, inId)); }

RECT PlaceIn(HWND inWindow, HWND inParent) {
  RECT place;
  GetWindowRect(inWindow, &place);
  // Converts the rectangle's two corners as two points, from screen coordinates (the null window)
  // to the parent's client area.
  MapWindowPoints(nullptr, inParent, reinterpret_cast<POINT*>(&place), 2);
  return place;
}

RECT DialogRect(HWND inDialog, int inX, int inY, int inWidth, int inHeight) {
  // The place and the size each turned into pixels, as the dialog manager
  // does when it creates the controls.
  RECT units{inX, inY, inWidth, inHeight};
  // right and bottom hold a width and a height here, not edges. Because each is rounded by itself,
  // the sum below can differ by a pixel from converting the far edge directly.
  MapDialogRect(inDialog, &units);
  return {units.left, units.top, units.left + units.right, units.top + units.bottom};
}

std::vector<HWND> ChildrenOf(HWND inParent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(inParent, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

std::string FontOf(HWND inWindow) {
  const HFONT font = reinterpret_cast<HFONT>(SendMessageW(inWindow, WM_GETFONT, 0, 0));
  LOGFONTW description{};
  if (font == nullptr || GetObjectW(font, sizeof description, &description) == 0) return "";
  return PfNarrow(description.lfFaceName);
}

void Press(HWND inDialog, int inId) {
  // Posted, so a script step can return before the dialog acts on it and closes.
  PostMessageW(inDialog, WM_COMMAND, MAKEWPARAM(inId, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(inDialog, inId)));
}

bool PressKey(HWND inDialog, WPARAM inKey) {
  const HWND focus = GetFocus();
  // Keys go to the control with the focus, so this returns false to let a script step try again.
  if (focus == nullptr || (focus != inDialog && !IsChild(inDialog, focus))) return false;
  PostMessageW(focus, WM_KEYDOWN, inKey, 0);
  return true;
}

// Sent, not posted: the button's new state can be read as soon as this returns.
void Click(HWND inDialog, int inId) { SendMessageW(GetDlgItem(inDialog, inId), BM_CLICK, 0, 0); }

bool IsChecked(HWND inDialog, int inId) {
  return IsDlgButtonChecked(inDialog, inId) == BST_CHECKED;
}

bool IsEnabled(HWND inDialog, int inId) {
  return IsWindowEnabled(GetDlgItem(inDialog, inId)) != FALSE;
}

HDROP MakeDrop(const std::vector<std::string>& inPaths) {
  std::wstring names;
  // Each path ends with a null and one more null ends the list, so two paths give "a\0b\0\0".
  for (const std::string& path : inPaths) names += PfWide(path) + L'\0';
  names += L'\0';
  const size_t bytes = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
  // The offset from the start of the block to the names, which follow the header directly.
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(),
         names.size() * sizeof(wchar_t));
  GlobalUnlock(block);
  // The block is not freed here; it is handed on with the drop message.
  return static_cast<HDROP>(block);
}

}  // namespace kappwintest
