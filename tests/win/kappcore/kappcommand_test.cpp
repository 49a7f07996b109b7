// The command switch and the queue-or-report step of both desktop shells.
#include "kappcommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "kappcommands.h"
#include "kappshell.h"
#include "lmerrorcode.h"
#include "mizer_test_env.h"
#include "mizerbrain.h"

namespace {

// Records what the shared steps ask of the shell; mFail, when set, is
// raised by the next call.
class RecordingShell : public KAppShell {
 public:
  void Exit() override { Record("Exit"); }
  void ShowAbout() override { Record("About"); }
  void ChooseFiles(bool inFromKeyboard) override {
    Record(inFromKeyboard ? "ChooseFiles keyboard" : "ChooseFiles menu");
  }
  void ChooseFolder() override { Record("ChooseFolder"); }
  void OpenLog() override { Record("OpenLog"); }
  void EditPreferences() override { Record("EditPreferences"); }
  void ShowMemoryMessage(const std::string& inItem) override { Record("Memory " + inItem); }

  std::vector<std::string> mCalls;
  // Stays in force until a test replaces it, so it hits every recorded call; empty, as it starts,
  // it lets the calls succeed.
  std::function<void()> mFail;

 private:
  // Notes the call before it raises mFail, so a call that fails is in the list all the same.
  void Record(const std::string& inCall) {
    mCalls.push_back(inCall);
    if (mFail) mFail();
  }
};

// The recorders belong to the fixture and are made anew for each test, while a test that needs a
// driver makes its own on mUI, which outlives it.
class KAppCommandTest : public MizerTestEnv {
 protected:
  RecordingUI mUI;
  RecordingShell mShell;
};

TEST_F(KAppCommandTest, EachCommandReachesTheShellOrTheDriver) {
  struct Case {
    int mCommand;
    const char* mShellCall;  // null: the driver's alone
  };
  // The pause and cancel commands have two ids each, one of the menu and one of the button, and
  // both ids must act alike.
  const Case cases[] = {
      {kIdMenuExit, "Exit"},
      {kIdMenuAbout, "About"},
      {kIdMenuOpenFiles, "ChooseFiles menu"},
      {kIdAccelOpenFiles, "ChooseFiles keyboard"},
      {kIdMenuOpenFolder, "ChooseFolder"},
      {kIdMenuOpenLog, "OpenLog"},
      {kIdMenuPreferences, "EditPreferences"},
      {kIdMenuPause, nullptr},
      {kIdPauseButton, nullptr},
      {kIdMenuCancel, nullptr},
      {kIdCancelButton, nullptr},
      {kIdMenuClearLog, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mCommand);
    // A driver of its own for each command keeps the cancel flag or pause of one case out of the
    // next.
    MizerBrain brain(mUI);
    mShell.mCalls.clear();
    mUI.mMessages.clear();
    std::filesystem::create_directories(std::filesystem::path(LogPath()).parent_path());
    // Opening for output empties the file, so each turn starts with this one record, and the
    // unnamed stream closes it before the command runs. Without the record an emptied log could
    // not be told from one left alone.
    std::ofstream(LogPath()) << "an old record\n";
    EXPECT_TRUE(KAppDoCommand(mShell, &brain, c.mCommand));
    if (c.mShellCall != nullptr) {
      EXPECT_EQ(mShell.mCalls, std::vector<std::string>{c.mShellCall});
    } else {
      EXPECT_TRUE(mShell.mCalls.empty());
    }
    const bool pause = c.mCommand == kIdMenuPause || c.mCommand == kIdPauseButton;
    const bool cancel = c.mCommand == kIdMenuCancel || c.mCommand == kIdCancelButton;
    EXPECT_EQ(mUI.mMessages.size(), pause ? 1u : 0u) << "the pause message";
    // PumpMessages answers true once a cancel was asked for, so it shows the flag here; it must be
    // false for the other ten ids.
    EXPECT_EQ(brain.PumpMessages(), cancel) << "the cancel flag";
    EXPECT_EQ(ReadText(LogPath()).empty(), c.mCommand == kIdMenuClearLog);
  }
}

TEST_F(KAppCommandTest, AnIdThatIsNoCommandDoesNothing) {
  MizerBrain brain(mUI);
  // These are dialog ids, 0 and 40003, the number after Exit's, which the table at the end gives
  // to no command.
  for (const int id : {0, kIdOK, kIdCancel, kIdPrefBackup, kIdFileName, kIdMenuExit + 1}) {
    EXPECT_FALSE(KAppDoCommand(mShell, &brain, id)) << id;
  }
  EXPECT_TRUE(mShell.mCalls.empty());
  EXPECT_TRUE(mUI.mMessages.empty());
  EXPECT_FALSE(brain.PumpMessages());
}

TEST_F(KAppCommandTest, WithoutADriverTheDriversCommandsDoNothingAndTheShellsStillWork) {
  for (const int id :
       {kIdMenuPause, kIdPauseButton, kIdMenuCancel, kIdCancelButton, kIdMenuClearLog}) {
    // True means that the id is known, not that something was done: with no driver the five are
    // still handled.
    EXPECT_TRUE(KAppDoCommand(mShell, nullptr, id)) << id;
  }
  EXPECT_TRUE(KAppDoCommand(mShell, nullptr, kIdMenuAbout));
  EXPECT_EQ(mShell.mCalls, std::vector<std::string>{"About"});
}

TEST_F(KAppCommandTest, AFailureInACommandDoesNotLeaveIt) {
  for (const std::function<void()>& fail : std::vector<std::function<void()>>{
           [] { LmThrow(km_MemoryErr); }, [] { throw std::bad_alloc(); },
           [] { throw std::runtime_error("any"); }}) {
    // Preferences leads to EditPreferences, where Record raises this; the three cover the
    // program's own error, a failed allocation and another standard exception.
    mShell.mFail = fail;
    bool handled = false;
    EXPECT_NO_THROW(handled = KAppDoCommand(mShell, nullptr, kIdMenuPreferences));
    EXPECT_TRUE(handled);
  }
}

TEST_F(KAppCommandTest, APathThatRunsOutOfMemoryIsReportedAfterTheFailure) {
  MizerBrain brain(mUI);
  bool failing = false;
  KAppQueueOrReport(mShell, &brain, "/pics/a & b.gif", [&](MizerBrain& ioBrain) {
    EXPECT_EQ(&ioBrain, &brain);
    failing = true;
    LmThrow(km_MemoryErr);
  });
  EXPECT_TRUE(failing);
  KAppQueueOrReport(mShell, &brain, "c.gif", [](MizerBrain&) { throw std::bad_alloc(); });
  // A step that succeeds after two failures gives no message and its path is counted, so the
  // driver is still usable: two messages and one queued file.
  KAppQueueOrReport(mShell, &brain, "d.gif", [](MizerBrain& ioBrain) { ioBrain.AddPath("d.gif"); });
  EXPECT_EQ(mShell.mCalls, (std::vector<std::string>{"Memory /pics/a & b.gif", "Memory c.gif"}));
  EXPECT_EQ(brain.CountQueuedGIFs(), 1u);
}

TEST_F(KAppCommandTest, WithoutADriverNothingIsQueuedOrReported) {
  bool ran = false;
  // The step takes the driver by reference, so with a null driver there is nothing to call it
  // with.
  KAppQueueOrReport(mShell, nullptr, "a.gif", [&](MizerBrain&) { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_TRUE(mShell.mCalls.empty());
}

// The shells' tests name the ids; the numbers are the program's interface
// (the resources' and the menu's), fixed here once.
TEST(KAppIdsTest, AreTheProgramsNumbers) {
  const std::pair<int, int> ids[] = {
      {kIdMenuExit, 40002},
      {kIdMenuAbout, 40009},
      {kIdMenuPause, 40015},
      {kIdMenuCancel, 40016},
      {kIdMenuOpenFiles, 40018},
      {kIdMenuOpenFolder, 40019},
      {kIdMenuOpenLog, 40020},
      {kIdMenuClearLog, 40021},
      {kIdAccelOpenFiles, 40022},
      {kIdMenuPreferences, 40023},
      {kIdOK, 1},
      {kIdCancel, 2},
      {kIdPrefBackup, 1000},
      {kIdPrefLog, 1001},
      {kIdMessageText, 1002},
      {kIdPrefOverwriteBackup, 1005},
      {kIdPauseButton, 1007},
      {kIdCancelButton, 1008},
      {kIdFileName, 1013},
      {kIdFileSize, 1015},
      {kIdFilesToDate, 1016},
      {kIdFileSaved, 1017},
      {kIdBatchSaved, 1018},
      {kIdDateSaved, 1019},
      {kIdFilePercent, 1020},
      {kIdDatePercent, 1021},
      {kIdBatchPercent, 1022},
      {kIdPrefLogAll, 1024},
      {kIdPrefLogResults, 1025},
      {kIdPrefAllowCrop, 1026},
      {kIdTimer, 42},
  };
  for (const auto& [id, number] : ids) EXPECT_EQ(id, number);
}

}  // namespace
