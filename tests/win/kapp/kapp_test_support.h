// Shared pieces of the desktop program's tests: a private set of user folders
// per test, GIF-named files, a stand-in optimiser, a hook on modal dialogs,
// and ways to act from inside a running event loop.
#pragma once

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "kapp.h"
#include "kappcommands.h"
#include "mizerbrain.h"
#include "temp_dir.h"

class KAppMainFrame;
class WnPref;

namespace kapptest {

// Points XDG_CONFIG_HOME, XDG_CONFIG_DIRS and XDG_DATA_HOME at new folders
// under a temporary folder for the test's length.
class UserFoldersTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A file under the temporary folder holding inSize bytes.
  std::string MakeFile(const std::string& inRelativePath, size_t inSize) const;
  // A preference as the program's store has it; inDefault when absent.
  uint32_t StoredValue(const MizerSetting& inSetting, uint32_t inDefault) const;
  void StoreValue(const MizerSetting& inSetting, uint32_t inValue) const;

  std::filesystem::path mRoot;
};

// The application and its batch driver on the stand-in optimiser, with the
// main window on the screen; the test drives the event loop itself.
class AppTest : public UserFoldersTest {
 protected:
  void Start(const std::string& inProgramPath = "/opt/trimwise/bin/trimwise");
  void TearDown() override;
  KAppMainFrame& Frame();
  // Posts a menu command as choosing it does.
  void Choose(int inCommand);

  FakeEngine mEngine;
  std::unique_ptr<KApp> mApp;
  std::unique_ptr<MizerBrain> mBrain;
};

// Answers every modal dialog without showing it: records it and returns what
// inAnswer gives (wxID_NONE shows the dialog after all).
// Returns once the X server has handled every request this program made and
// handed it the events they caused (a round trip on the program's own
// connection): simulated input has then reached the program's event queue.
void SyncWithDisplay();

class DialogHook : public wxModalDialogHook {
 public:
  struct Seen {
    wxString mClass;  // the dialog's class name, such as "wxMessageDialog"
    wxString mTitle;
    wxString mMessage;   // a message dialog's text
    long mStyle;         // the dialog's window style
    wxString mWildcard;  // a file dialog's filter
  };

  explicit DialogHook(std::function<int(wxDialog*)> inAnswer);

  std::vector<Seen> mSeen;

 protected:
  int Enter(wxDialog* inDialog) override;

 private:
  std::function<int(wxDialog*)> mAnswer;
};

// Calls inStep every 10 ms of any running event loop, modal ones included,
// until it returns true.
class Ticker : public wxTimer {
 public:
  explicit Ticker(std::function<bool()> inStep);
  void Notify() override;
  bool IsDone() const { return mDone; }

 private:
  std::function<bool()> mStep;
  bool mDone = false;
};

// Steps run one after another from ticks of any running event loop: a step
// that returns false runs again at the next tick. A step still not done after
// 10 seconds fails the test, and inAbort then gets the program unstuck.
class Script : public wxTimer {
 public:
  Script(std::vector<std::function<bool()>> inSteps, std::function<void()> inAbort);
  void Notify() override;
  bool IsDone() const { return mNext == mSteps.size(); }

 private:
  std::vector<std::function<bool()>> mSteps;
  std::function<void()> mAbort;
  size_t mNext = 0;
  int mTicks = 0;
};

// Runs an event loop until inDone returns true or 20 seconds have passed (a
// guard against a hanging test, not a measure); false in the second case.
bool RunLoopUntil(const std::function<bool()>& inDone);

// The top-level window of class T, or null.
template <typename T>
T* FindWindowOf() {
  for (wxWindow* window : wxTopLevelWindows) {
    if (auto* found = dynamic_cast<T*>(window)) return found;
  }
  return nullptr;
}

// The program's main window, once it exists.
KAppMainFrame* FindMainFrame();

// A window's label as shown, without mnemonic marks.
wxString LabelOf(wxWindow* inWindow);

// The label of the window with inId inside inParent; empty when none.
wxString TextOf(wxWindow* inParent, int inId);

// A real click with the pointer in the middle of inWindow.
void ClickOn(wxWindow* inWindow);

}  // namespace kapptest
