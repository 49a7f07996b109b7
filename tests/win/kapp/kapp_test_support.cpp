/*
 * Gives the desktop program's tests a running toolkit, private preference folders and ways to act
 * on live windows. A global test environment starts wxWidgets before the first test. Each fixture
 * then points the XDG variables at fresh folders, and the application is built on top of them.
 * With no application main loop, tests run short event loops of their own. Repeating timers polled
 * inside those loops check conditions or carry out steps, also while a modal dialog runs its
 * nested loop.
 */
#include "kapp_test_support.h"

#include <stdlib.h>
#include <wx/app.h>
#include <wx/control.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include <chrono>
#include <fstream>

#include "kappids.h"
#include "kappmainframe.h"
#include "mizerprefs.h"
#include "temp_base.h"
#include "wnpref.h"

// The toolkit's own allocations that live as long as the process.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer finds this function by its C name and reads one pattern per line, so every entry
  // needs its own newline. Patterns match as substrings: leak:libpango also covers libpangocairo.
  return "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libgio-2.0.so\n"
         "leak:libfontconfig.so\n"
         "leak:libpango\n"
         "leak:libcairo.so\n"
         "leak:libharfbuzz.so\n"
         "leak:libX11.so\n"
         "leak:libatk\n"
         "leak:libdbus\n"
         "leak:libwx_gtk3u_core\n"
         "leak:libwx_baseu\n";
}

namespace kapptest {
namespace {

// The toolkit is brought up once for the whole test program.
class ToolkitEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // The instance has to be set before wxEntryStart, which otherwise creates an application
    // object of its own.
    wxApp::SetInstance(new wxApp);
    // Static storage keeps the argument pointers valid for as long as the toolkit runs.
    static char name[] = "kapp_tests";
    static char* arguments[] = {name, nullptr};
    int count = 1;
    ASSERT_TRUE(wxEntryStart(count, arguments)) << "no display: run the tests under xvfb-run";
    // Tests create and delete the main frame repeatedly, and deleting the last one must not ask
    // the toolkit to exit.
    wxTheApp->SetExitOnFrameDelete(false);
    wxImage::AddHandler(new wxPNGHandler);
    // A failed toolkit assertion fails the test instead of opening a dialog.
    wxSetAssertHandler([](const wxString& inFile, int inLine, const wxString& inFunction,
                          const wxString& inCondition, const wxString& inMessage) {
      ADD_FAILURE() << "toolkit assertion " << inCondition << " in " << inFunction << " (" << inFile
                    << ":" << inLine << "): " << inMessage;
    });
  }
  void TearDown() override { wxEntryCleanup(); }
};

// The initialiser runs before main, so the environment is registered before the tests start.
// GoogleTest takes ownership and deletes it.
[[maybe_unused]] testing::Environment* const kToolkit =
    testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

}  // namespace

void UserFoldersTest::SetUp() {
  const std::string root = MakeTempFolder("kapp-test-");
  ASSERT_FALSE(root.empty()) << "cannot make a folder under " << TempBase();
  mRoot = root;
  for (const char* folder : {"config", "system", "data"}) {
    std::filesystem::create_directories(mRoot / folder);
  }
  // The final 1 overwrites the value left by the previous test, as TearDown does not restore the
  // variables.
  setenv("XDG_CONFIG_HOME", (mRoot / "config").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (mRoot / "system").c_str(), 1);
  setenv("XDG_DATA_HOME", (mRoot / "data").c_str(), 1);
}

void UserFoldersTest::TearDown() {
  // With an error code, a failed removal is ignored instead of throwing out of TearDown.
  std::error_code ignored;
  std::filesystem::remove_all(mRoot, ignored);
}

std::string UserFoldersTest::MakeFile(const std::string& inRelativePath, size_t inSize) const {
  const std::filesystem::path path = mRoot / inRelativePath;
  std::filesystem::create_directories(path.parent_path());
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // its path is returned.
  std::ofstream(path, std::ios::binary) << std::string(inSize, 'x');
  return path.string();
}

uint32_t UserFoldersTest::StoredValue(const MizerSetting& inSetting, uint32_t inDefault) const {
  uint32_t value = inDefault;
  WnPref(kPrefProduct, kPrefVersion).ReadInt(inSetting.mName, &value);
  return value;
}

void UserFoldersTest::StoreValue(const MizerSetting& inSetting, uint32_t inValue) const {
  // A failed ASSERT leaves only this helper; the calling test carries on.
  ASSERT_TRUE(WnPref(kPrefProduct, kPrefVersion).WriteInt(inSetting.mName, inValue));
}

void AppTest::Start(const std::string& inProgramPath) {
  // The application comes first because the batch driver is built from its UI and store.
  // Preferences that should be seen at startup must be stored before this call.
  mApp = std::make_unique<KApp>(inProgramPath.c_str());
  mBrain = std::make_unique<MizerBrain>(mApp->GetUI(), MizerPrefs(mApp->GetStore()), mEngine.Get());
  // Let the window come up on the screen.
  RunLoopUntil([this] { return mApp->GetMainFrame().IsShownOnScreen(); });
}

void AppTest::TearDown() {
  // Reverse order of Start: the driver goes before the application it was built from, and the
  // folders go last.
  mBrain.reset();
  mApp.reset();
  UserFoldersTest::TearDown();
}

KAppMainFrame& AppTest::Frame() { return mApp->GetMainFrame(); }

void AppTest::Choose(int inCommand) {
  // QueueEvent takes ownership of the event and returns at once. The command runs only when an
  // event loop dispatches it.
  Frame().GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, KAppMenuItemId(inCommand)));
}

DialogHook::DialogHook(std::function<int(wxDialog*)> inAnswer) : mAnswer(std::move(inAnswer)) {
  Register();
}

int DialogHook::Enter(wxDialog* inDialog) {
  Seen seen{inDialog->GetClassInfo()->GetClassName(), inDialog->GetTitle(), wxString(),
            inDialog->GetWindowStyleFlag(), wxString()};
  if (auto* message = dynamic_cast<wxMessageDialog*>(inDialog)) {
    seen.mTitle = message->GetTitle();
    seen.mMessage = message->GetMessage();
  }
  if (auto* file = dynamic_cast<wxFileDialog*>(inDialog)) seen.mWildcard = file->GetWildcard();
  // Recorded before the answer is asked for, so a dialog that is shown after all is listed too.
  mSeen.push_back(seen);
  return mAnswer(inDialog);
}

Ticker::Ticker(std::function<bool()> inStep) : mStep(std::move(inStep)) { Start(10); }

void Ticker::Notify() {
  if (mDone) return;
  mDone = mStep();
  if (mDone) Stop();
}

Script::Script(std::vector<std::function<bool()>> inSteps, std::function<void()> inAbort)
    : mSteps(std::move(inSteps)), mAbort(std::move(inAbort)) {
  Start(10);
}

void Script::Notify() {
  // Also covers an empty list of steps, which is done from the start and has no mSteps[0] to call.
  if (IsDone()) return;
  if (mSteps[mNext]()) {
    ++mNext;
    // Each step gets its own allowance: the 1001st false result in a row, about 10 seconds at 10
    // ms a tick, fails the test.
    mTicks = 0;
  } else if (++mTicks > 1000) {
    ADD_FAILURE() << "step " << mNext << " of the script never finished";
    // Marks the script as done before mAbort runs, so the remaining steps are skipped.
    mNext = mSteps.size();
    mAbort();
  }
  if (IsDone()) Stop();
}

bool RunLoopUntil(const std::function<bool()>& inDone) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  wxGUIEventLoop loop;
  bool timedOut = false;
  // Declared after the loop and the flag it captures by reference, so it is destroyed before them.
  Ticker ticker([&] {
    // Read on every tick, before the condition: a condition first met on a tick past the deadline
    // still counts as a timeout.
    timedOut = std::chrono::steady_clock::now() > deadline;
    if (!inDone() && !timedOut) return false;
    // Perhaps from inside a modal dialog's loop: this loop ends after it.
    loop.ScheduleExit();
    return true;
  });
  loop.Run();
  return !timedOut;
}

KAppMainFrame* FindMainFrame() { return FindWindowOf<KAppMainFrame>(); }

wxString LabelOf(wxWindow* inWindow) {
  if (auto* control = dynamic_cast<wxControl*>(inWindow)) return control->GetLabelText();
  return inWindow->GetLabel();
}

wxString TextOf(wxWindow* inParent, int inId) {
  wxWindow* window = inParent->FindWindow(inId);
  // A missing window and an empty label give the same result; use FindWindow where the difference
  // matters.
  return window != nullptr ? LabelOf(window) : wxString();
}

void ClickOn(wxWindow* inWindow) {
  wxUIActionSimulator simulator;
  // Top-left corner plus half the size: a 50 by 14 window at (100, 50) is clicked at (125, 57).
  simulator.MouseMove(inWindow->GetScreenRect().GetPosition() + inWindow->GetSize() / 2);
  simulator.MouseClick();
}

}  // namespace kapptest
