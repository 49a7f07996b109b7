// Shared pieces of the Windows desktop program's tests: the program's
// registry key and data folder of the test's own, GIF-named files in a
// temporary folder, a stand-in optimiser, steps run from timer messages of
// whatever message loop is running (modal dialogs and message boxes
// included), and ways to find and read the real windows.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
// clang-format off
#include <shellapi.h>  // after windows.h, which it needs
// clang-format on

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "kappcommands.h"
#include "kappwin.h"
#include "mizerbrain.h"
#include "mizerprefs.h"
#include "temp_dir.h"
#include "win32_registry.h"
#include "win32_windows.h"

namespace kappwintest {

// The program's settings key cleared before and after the test, and the
// user's application-data folder pointed into the test's temporary folder.
class UserFoldersTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A file of inSize bytes under the temporary folder (inRelativePath with
  // "/" between names); its path with "\" between names.
  std::string MakeFile(const std::string& inRelativePath, size_t inSize) const;
  // A copy of a sample of the conformance corpus.
  std::string CopySample(const std::string& inSample, const std::string& inRelativePath) const;
  // The path of inRelativePath under the temporary folder, with "\".
  std::string Path(const std::string& inRelativePath) const;
  std::string LogPath() const;

  // A value of the program's key under HKEY_CURRENT_USER: its 32-bit
  // contents when it is REG_NONE of 4 bytes (any other form fails the test).
  std::optional<uint32_t> StoredValue(const MizerSetting& inSetting) const;
  void StoreValue(const MizerSetting& inSetting, uint32_t inValue) const;

  TempDir mDir;

 private:
  std::unique_ptr<TestUserData> mUserData;
};

// The application and its batch driver on the stand-in optimiser, with the
// windows on the screen; the test runs the messages itself.
class AppTest : public UserFoldersTest {
 protected:
  // The application as started as Path("program/trimwise.exe").
  void Start();
  void TearDown() override;
  // Works through the queue as a tick does; the optimiser's calls.
  std::vector<std::string> RunQueue();

  FakeEngine mEngine;
  std::unique_ptr<KApp> mApp;
  std::unique_ptr<MizerBrain> mBrain;
};

// Steps run one after another from a timer of the thread every 10 ms, in any
// message loop: a step that returns false runs again at the next tick. A
// step still not done after 10 seconds fails the test, and inAbort then gets
// the program unstuck; so does a loop still running 10 seconds after the
// last step.
class Script {
 public:
  Script(std::vector<std::function<bool()>> inSteps, std::function<void()> inAbort);
  ~Script();
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;
  bool IsDone() const { return mNext == mSteps.size(); }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR inId, DWORD);
  void Step();

  std::vector<std::function<bool()>> mSteps;
  std::function<void()> mAbort;
  size_t mNext = 0;
  int mTicks = 0;
  UINT_PTR mTimer;
};

// Handles the thread's messages until inDone returns true or 20 seconds have
// passed (a guard against a hanging test, not a measure); false then.
bool RunMessagesUntil(const std::function<bool()>& inDone);

// The visible dialog or message box (class "#32770") of this thread with the
// caption inCaption, or null.
HWND FindDialog(const std::wstring& inCaption);

// A window's text as UTF-8 (ClassOf and FindProcessWindow: win32_windows.h).
std::string TextOf(HWND inWindow);
// The text of the control inId of inDialog.
std::string ItemText(HWND inDialog, int inId);
// inWindow's place in its parent's client area.
RECT PlaceIn(HWND inWindow, HWND inParent);
// A rectangle of dialog units of inDialog in pixels.
RECT DialogRect(HWND inDialog, int inX, int inY, int inWidth, int inHeight);
// The children of inParent, in their order.
std::vector<HWND> ChildrenOf(HWND inParent);
// The face name of the font inWindow draws with.
std::string FontOf(HWND inWindow);

// Presses a dialog's button as a click does: the command reaches the dialog.
void Press(HWND inDialog, int inId);
// Gives inKey to the control of inDialog that has the focus, as the keyboard
// does; false while the focus is not in inDialog yet (it comes with the
// dialog's activation).
bool PressKey(HWND inDialog, WPARAM inKey);
// Clicks a check box or radio button (its state changes, and the dialog hears).
void Click(HWND inDialog, int inId);
bool IsChecked(HWND inDialog, int inId);
bool IsEnabled(HWND inDialog, int inId);

// A WM_DROPFILES block for inPaths, as the shell hands it over.
HDROP MakeDrop(const std::vector<std::string>& inPaths);

}  // namespace kappwintest

inline bool operator==(const RECT& inA, const RECT& inB) {
  return inA.left == inB.left && inA.top == inB.top && inA.right == inB.right &&
         inA.bottom == inB.bottom;
}
inline std::ostream& operator<<(std::ostream& ioStream, const RECT& inRect) {
  return ioStream << "(" << inRect.left << ", " << inRect.top << ", " << inRect.right << ", "
                  << inRect.bottom << ")";
}
