// Whole program runs: the command line, the real 800 ms timer, the progress
// dialog and the menu during and after a run, Pause and Cancel through the
// buttons, the close box, drops and Ctrl+O during a run, Exit, and
// trimwise.exe itself.
#include <chrono>
#include <map>

#include "kappcommands.h"
#include "kappwin_test_support.h"
#include "kappwinprogress.h"
#include "mizerlog.h"
#include "mizerprefs.h"
#include "mizertext.h"
#include "pfwin32.h"
#include "twopt.h"
#include "win32_process.h"

namespace kappwintest {
namespace {

// What the window shows at one moment.
struct Snapshot {
  std::map<int, std::string> mTexts;
  std::string mStatus;
  bool mPauseButton, mCancelButton, mPauseItem, mCancelItem;
};

// Reads the live controls and menu of the running application, so both KApp and its progress
// dialog must exist. Calling it from the engine's mDuring hook gives the window's state in the
// middle of a file, and calling it from a Script step gives the state between messages.
Snapshot Take() {
  Snapshot shot;
  const HWND progress = KAppProgressDialog();
  for (int id : {kIdFileName, kIdFileSize, kIdFilesToDate, kIdFileSaved, kIdBatchSaved,
                 kIdDateSaved, kIdFilePercent, kIdDatePercent, kIdBatchPercent}) {
    shot.mTexts[id] = ItemText(progress, id);
  }
  shot.mStatus = TextOf(KApp::Get()->GetStatusBar());
  shot.mPauseButton = IsEnabled(progress, kIdPauseButton);
  shot.mCancelButton = IsEnabled(progress, kIdCancelButton);
  const HMENU menu = KApp::Get()->GetMenu();
  // GetMenuState returns all bits set for an item that does not exist, so a missing item counts as
  // disabled here.
  shot.mPauseItem = !(GetMenuState(menu, kIdMenuPause, MF_BYCOMMAND) & MF_GRAYED);
  shot.mCancelItem = !(GetMenuState(menu, kIdMenuCancel, MF_BYCOMMAND) & MF_GRAYED);
  return shot;
}

HWND MainWindow() { return KApp::Get()->GetMainWindow(); }

// Holds Control down for this thread, as the accelerator looks at it.
void HoldControl(bool inDown) {
  // The whole table is read first because SetKeyboardState replaces all 256 entries; only
  // Control's changes. The high bit, 0x80, means down. The setting stays until the next call, so a
  // test that presses Control must also release it.
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_CONTROL] = inDown ? 0x80 : 0;
  SetKeyboardState(keys);
}

// Ctrl+O as the keyboard gives it to the main window.
void PressCtrlO() {
  // Control is left down on purpose: the key message is only posted, and letting go here would
  // make it arrive as a plain O. The caller calls HoldControl(false) once the key has been
  // handled.
  HoldControl(true);
  PostMessageW(MainWindow(), WM_KEYDOWN, 'O', 1);
}

class ProgramRunTest : public UserFoldersTest {
 protected:
  // Runs the program on inWords until it ends by itself; a program still
  // running after 30 seconds is made to end and fails the test.
  int RunProgram(const std::vector<std::string>& inWords) {
    return RunProgram(inWords, mEngine.Get());
  }
  int RunProgram(const std::vector<std::string>& inWords, MizerEngine inEngine) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Script watchdog({[&] {
                      if (std::chrono::steady_clock::now() < deadline) return false;
                      ADD_FAILURE() << "the program did not end";
                      if (MizerBrain* brain = MizerBrain::Get()) brain->RequestQuit();
                      return true;
                    }},
                    [] {});
    return KApp::RunProgram(GetModuleHandleW(nullptr), "C:\\Trimwise\\trimwise.exe", inWords,
                            std::move(inEngine));
  }
  // Once the run has worked through inCalls files: inCheck, then File > Exit.
  std::unique_ptr<Script> ExitAfterRun(size_t inCalls, std::function<void()> inCheck) {
    // The caller must keep the returned Script alive until RunProgram returns, because its
    // destructor stops the timer. The step copies inCheck, as this function has returned long
    // before the step runs, while variables that inCheck itself refers to must outlive the program
    // run.
    return std::make_unique<Script>(
        std::vector<std::function<bool()>>{[this, inCalls, inCheck] {
          MizerBrain* brain = MizerBrain::Get();
          // Not being busy is also true before the first timer tick, so the number of calls is
          // needed to tell "finished" from "not started". The brain is null while the program is
          // still starting.
          if (brain == nullptr || brain->IsBusy() || mEngine.mCalls.size() < inCalls) return false;
          // The check comes before the exit command is posted, so the windows it reads are still
          // there.
          inCheck();
          PostMessageW(MainWindow(), WM_COMMAND, kIdMenuExit, 0);
          return true;
        }},
        [] {});
  }
  // The real optimiser, its calls recorded.
  MizerEngine RealEngine() {
    return [this](const TwFile& inFile, uint32_t inSize, const TwContext& inContext) {
      mEngine.mCalls.push_back(inFile.mPath.c_str());
      return OptimizeGIF(inFile, inSize, inContext);
    };
  }

  // Shared by the engine, the scripts and the checks: mCalls lists the paths in order and doubles
  // as a progress counter, and mDuring runs while a file is in progress. Tests count on the
  // current file already being in mCalls when mDuring runs.
  FakeEngine mEngine;
};

TEST_F(ProgramRunTest, TimerOptimisesTheCommandLineFilesAndShowsTheirFigures) {
  // Totals that do not start at zero show that a run adds to what is stored: 1000 + 2 * 100 = 1200
  // bytes and 5 + 2 = 7 files at the end.
  StoreValue(kPrefBytesSaved, 1000);
  StoreValue(kPrefFilesProcessed, 5);
  const std::string first = MakeFile("pictures/first picture.gif", 1000);
  const std::string second = MakeFile("pictures/second.GIF", 500);
  Snapshot idle;
  Script beforeRun({[&] {
                     // The script's timer exists before the program does, so early ticks can find
                     // neither object. Once both are there, the 10 ms steps normally get in well
                     // ahead of the first 800 ms tick, and the snapshot shows the idle window.
                     if (KApp::Get() == nullptr || MizerBrain::Get() == nullptr) return false;
                     idle = Take();
                     return true;
                   }},
                   [] {});
  std::vector<Snapshot> during;
  mEngine.mDuring = [&](const char*) { during.push_back(Take()); };
  Snapshot after;
  const auto exit = ExitAfterRun(2, [&] { after = Take(); });

  EXPECT_EQ(RunProgram({first, second}), 0);

  EXPECT_FALSE(idle.mPauseButton || idle.mCancelButton || idle.mPauseItem || idle.mCancelItem);
  EXPECT_EQ(mEngine.mCalls, (std::vector<std::string>{first, second}));
  ASSERT_EQ(during.size(), 2u);
  EXPECT_EQ(during[0].mTexts[kIdFileName], ShortenPath(first.c_str()));
  EXPECT_EQ(during[0].mTexts[kIdFileSize], "1000 bytes unoptimized");
  // The file in progress is already counted: 5 stored + 1 = 6.
  EXPECT_EQ(during[0].mTexts[kIdFilesToDate], "6 Files processed to date.");
  EXPECT_EQ(during[0].mTexts[kIdFileSaved], "Processing File");
  EXPECT_EQ(during[0].mTexts[kIdFilePercent], "0.0%");
  EXPECT_EQ(during[1].mTexts[kIdFileSize], "500 bytes unoptimized");
  // While the second file is in progress the batch figure holds only the first file's 100 bytes.
  EXPECT_EQ(during[1].mTexts[kIdBatchSaved], "100 bytes saved");
  EXPECT_EQ(during[0].mStatus, "File 1 of 2");
  EXPECT_EQ(during[1].mStatus, "File 2 of 2");
  for (const Snapshot& shot : during) {
    EXPECT_TRUE(shot.mPauseButton && shot.mCancelButton && shot.mPauseItem && shot.mCancelItem);
  }
  EXPECT_EQ(after.mTexts[kIdFileSaved], "100 bytes saved");
  // The file figures belong to the last file, 100 of 500 bytes, while the batch percentage below
  // covers both files: 200 of 1000 + 500 bytes is 13.3%.
  EXPECT_EQ(after.mTexts[kIdFilePercent], "20.0%");
  EXPECT_EQ(after.mTexts[kIdBatchSaved], "200 bytes saved");
  EXPECT_EQ(after.mTexts[kIdBatchPercent], "13.3%");
  EXPECT_EQ(after.mTexts[kIdDateSaved], "1200 bytes saved");
  EXPECT_EQ(after.mTexts[kIdFilesToDate], "7 Files processed to date.");
  EXPECT_EQ(after.mTexts[kIdDatePercent], "");
  EXPECT_EQ(after.mStatus, "Done: 2 made smaller, 0 unchanged; 200 bytes saved");
  EXPECT_FALSE(after.mPauseButton || after.mCancelButton || after.mPauseItem || after.mCancelItem);
  // Read from the registry after the program has returned, so this checks what was saved and not
  // just what was shown.
  EXPECT_EQ(StoredValue(kPrefBytesSaved), 1200u);
  EXPECT_EQ(StoredValue(kPrefFilesProcessed), 7u);
}

TEST_F(ProgramRunTest, RealOptimiserShrinksTheFileKeepsABackupAndLogsIt) {
  // The sample's long comment is dropped, so it always gets smaller.
  const std::string file = CopySample("large-comment.gif", "pictures/picture.gif");
  // Must be read before the run, which replaces the file's contents; the backup is compared with
  // it later.
  const std::vector<uint8_t> original = ReadFileBytes(file);
  Snapshot after;
  const auto exit = ExitAfterRun(1, [&] { after = Take(); });

  EXPECT_EQ(RunProgram({file}, RealEngine()), 0);

  const uint32_t oldSize = uint32_t(original.size());
  const uint32_t newSize = uint32_t(ReadFileBytes(file).size());
  // A fatal check, because the unsigned difference oldSize - newSize used below would wrap round
  // if the file had grown.
  ASSERT_LT(newSize, oldSize);
  EXPECT_EQ(ReadFileBytes(file + ".BAK"), original);
  EXPECT_EQ(after.mTexts[kIdFileSize], MizerFormat("%u bytes unoptimized", oldSize));
  EXPECT_EQ(after.mTexts[kIdFileSaved], MizerFormat("%u bytes saved", oldSize - newSize));
  const std::vector<uint8_t> log = ReadFileBytes(LogPath());
  EXPECT_NE(std::string(log.begin(), log.end())
                .find(MizerFormat("File: \"%s\" \r\n     %u bytes saved (%u - %u)", file.c_str(),
                                  oldSize - newSize, oldSize, newSize)),
            std::string::npos);
}

TEST_F(ProgramRunTest, PauseButtonHoldsTheRunUntilTheMessageIsDismissed) {
  const std::vector<std::string> files = {MakeFile("a.gif", 300), MakeFile("b.gif", 300),
                                          MakeFile("c.gif", 300)};
  size_t callsWhenPaused = 0;
  std::string text;
  int boxes = 0;
  // Script leaves a step behind once it returns true, so only one box is answered. A second one
  // would keep the program waiting until the script reports a stuck loop.
  Script answer({[&] {
                  const HWND box = FindDialog(L"OPERATION PAUSED");
                  if (box == nullptr) return false;
                  ++boxes;
                  // Taken while the box is still open. A run that went on behind the box, or
                  // paused later, would give more than 1.
                  callsWhenPaused = mEngine.mCalls.size();
                  // The message is read from the box's control 0xFFFF, and before Press, which
                  // makes the box go away.
                  text = ItemText(box, 0xFFFF);
                  Press(box, IDOK);
                  return true;
                }},
                [] {});
  mEngine.mDuring = [&](const char*) {
    // A click on the button, handled in the pump after this file.
    if (mEngine.mCalls.size() == 1) {
      // Posted and not sent: a sent click would be handled at once, inside the optimiser call. The
      // size check keeps it to the first file, so the run pauses once.
      PostMessageW(GetDlgItem(KAppProgressDialog(), kIdPauseButton), BM_CLICK, 0, 0);
    }
  };
  const auto exit = ExitAfterRun(3, [] {});

  EXPECT_EQ(RunProgram(files), 0);

  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(text, "Click 'OK' to continue...");
  EXPECT_EQ(callsWhenPaused, 1u) << "paused in the pump after the first file";
  EXPECT_EQ(mEngine.mCalls, files);
}

TEST_F(ProgramRunTest, CancelButtonEndsTheRunAfterTheFileInProgress) {
  const std::vector<std::string> files = {MakeFile("a.gif", 300), MakeFile("b.gif", 300),
                                          MakeFile("c.gif", 300)};
  mEngine.mDuring = [&](const char*) {
    PostMessageW(GetDlgItem(KAppProgressDialog(), kIdCancelButton), BM_CLICK, 0, 0);
  };
  // The queue is gone: later ticks find nothing to do.
  const auto start = std::chrono::steady_clock::now();
  Snapshot after;
  Script exit({[&] {
                // The wait is counted from before the program starts. Three seconds leave room for
                // ticks at about 800, 1600 and 2400 ms, so a file left in the queue would be
                // picked up and appear in mCalls. It also stays below the 10 seconds Script allows
                // a step.
                if (std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
                  return false;
                after = Take();
                PostMessageW(MainWindow(), WM_COMMAND, kIdMenuExit, 0);
                return true;
              }},
              [] {});

  EXPECT_EQ(RunProgram(files), 0);

  EXPECT_EQ(mEngine.mCalls, std::vector<std::string>{files[0]});
  // The file in progress is finished and counted before the cancel takes effect, hence one file
  // and its 100 bytes.
  EXPECT_EQ(after.mTexts[kIdFilesToDate], "1 Files processed to date.");
  EXPECT_EQ(after.mTexts[kIdDateSaved], "100 bytes saved");
  EXPECT_FALSE(after.mPauseButton || after.mCancelButton || after.mPauseItem || after.mCancelItem);
}

TEST_F(ProgramRunTest, CloseBoxDuringARunEndsTheProgramAfterTheFileInProgress) {
  StoreValue(kPrefFilesProcessed, 10);
  const std::vector<std::string> files = {MakeFile("a.gif", 300), MakeFile("b.gif", 300),
                                          MakeFile("c.gif", 300)};
  bool windowStayed = false;
  mEngine.mDuring = [&](const char*) {
    // The close box, handled in the run's next pump.
    PostMessageW(MainWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
  };
  // This script posts no exit, so RunProgram returning at all shows that the close request made
  // during the run ends the program.
  Script check({[&] {
                 // The order matters: the brain can still be null before the first call, and the
                 // empty list then returns before it is used.
                 if (mEngine.mCalls.empty() || MizerBrain::Get()->IsBusy()) return false;
                 windowStayed = IsWindowVisible(MainWindow()) != FALSE;
                 return true;
               }},
               [] {});

  EXPECT_EQ(RunProgram(files), 0);

  EXPECT_TRUE(windowStayed) << "the close request only ends the run";
  EXPECT_EQ(mEngine.mCalls, std::vector<std::string>{files[0]});
  // 10 stored + the one finished file = 11; the two files left in the queue do not count.
  EXPECT_EQ(StoredValue(kPrefFilesProcessed), 11u);
  EXPECT_EQ(StoredValue(kPrefBytesSaved), 100u);
}

TEST_F(ProgramRunTest, FilesAndFoldersDroppedDuringARunJoinTheSameRun) {
  const std::string first = MakeFile("a.gif", 300);
  const std::string dropped = MakeFile("dropped/b.gif", 300);
  MakeFile("dropped/c.gif", 300);
  // Stays 0 if the script never gets to its check, which the expected 3 would reveal.
  size_t callsWhenRunEnded = 0;
  mEngine.mDuring = [&](const char*) {
    // Without this guard each of the three files would post another drop.
    if (mEngine.mCalls.size() != 1) return;
    // Handled in the pump after this file: a file and a folder in one drop.
    PostMessageW(MainWindow(), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(MakeDrop({dropped, Path("dropped")})), 0);
  };
  // Waits for one call and not three, so the check runs at the end of the first run. Had the
  // dropped files been left to a second run, the count here would be 1.
  const auto exit = ExitAfterRun(1, [&] { callsWhenRunEnded = mEngine.mCalls.size(); });

  EXPECT_EQ(RunProgram({first}), 0);

  EXPECT_EQ(callsWhenRunEnded, 3u);
  // b.gif is dropped twice, by its own path and through its folder, yet is optimised once: a.gif,
  // b.gif and c.gif make three calls.
  EXPECT_EQ(mEngine.mCalls, (std::vector<std::string>{first, dropped, Path("dropped/c.gif")}));
}

TEST_F(ProgramRunTest, CtrlOOpensTheFileChooserOnlyBetweenRuns) {
  const std::string file = MakeFile("a.gif", 300);
  int dialogs = 0;
  // Starts at -1 so that a script that never reaches its first step cannot pass for "no dialog
  // during the run".
  int dialogsDuringRun = -1;
  Script answer({[&] {
                  const HWND open = FindDialog(L"Open");
                  if (open == nullptr) return false;
                  ++dialogs;
                  Press(open, IDCANCEL);
                  return true;
                }},
                [] {});
  // During the run: handled by the pump after the file, which translates no
  // accelerator.
  mEngine.mDuring = [&](const char*) { PressCtrlO(); };
  std::chrono::steady_clock::time_point pressed;
  Script script({[&] {
                   MizerBrain* brain = MizerBrain::Get();
                   if (brain == nullptr || brain->IsBusy() || mEngine.mCalls.empty()) return false;
                   // The count is saved before the second key press, so a dialog seen later can
                   // only belong to the press between runs.
                   dialogsDuringRun = dialogs;
                   PressCtrlO();
                   pressed = std::chrono::steady_clock::now();
                   return true;
                 },
                 [&] {
                   // Ends when the chooser has been seen or after 5 seconds. The limit is shorter
                   // than Script's own, so a chooser that never opens still leads to a normal exit
                   // and fails in the final count.
                   if (dialogs == dialogsDuringRun &&
                       std::chrono::steady_clock::now() - pressed < std::chrono::seconds(5)) {
                     return false;
                   }
                   // PressCtrlO left Control down twice by now; it is let go before the program is
                   // told to exit.
                   HoldControl(false);
                   PostMessageW(MainWindow(), WM_COMMAND, kIdMenuExit, 0);
                   return true;
                 }},
                [] {});

  EXPECT_EQ(RunProgram({file}), 0);

  EXPECT_EQ(dialogsDuringRun, 0);
  EXPECT_EQ(dialogs, 1) << "Ctrl+O between runs";
}

TEST_F(ProgramRunTest, OpenFilesFromTheMenuWorksDuringARun) {
  const std::string file = MakeFile("a.gif", 300);
  int dialogs = 0;
  Script answer({[&] {
                  const HWND open = FindDialog(L"Open");
                  if (open == nullptr) return false;
                  ++dialogs;
                  Press(open, IDCANCEL);
                  return true;
                }},
                [] {});
  mEngine.mDuring = [&](const char*) {
    // A menu command arrives as WM_COMMAND and needs no accelerator translation, so the pump
    // inside the run can deliver it, unlike Ctrl+O in the test above.
    PostMessageW(MainWindow(), WM_COMMAND, kIdMenuOpenFiles, 0);
  };
  int dialogsDuringRun = 0;
  // Saved at the end of the run, so a chooser that opened only afterwards would leave 0 here.
  const auto exit = ExitAfterRun(1, [&] { dialogsDuringRun = dialogs; });

  EXPECT_EQ(RunProgram({file}), 0);

  EXPECT_EQ(dialogsDuringRun, 1);
}

TEST_F(ProgramRunTest, ExitWhileIdleEndsTheProgramAtTheNextTickWithoutARun) {
  const std::string file = MakeFile("a.gif", 300);
  // Chosen before the first tick.
  Script exit({[&] {
                // Only the window is needed to post the command, so this does not wait for the
                // brain and gets in as early as possible.
                if (KApp::Get() == nullptr) return false;
                PostMessageW(MainWindow(), WM_COMMAND, kIdMenuExit, 0);
                return true;
              }},
              [] {});
  EXPECT_EQ(RunProgram({file}), 0);
  EXPECT_TRUE(mEngine.mCalls.empty());
  // StoredValue gives an empty optional for a value that is absent, and that does not equal 0u, so
  // this passes only if a zero was really written.
  EXPECT_EQ(StoredValue(kPrefFilesProcessed), 0u) << "the totals are saved all the same";
}

// trimwise.exe picture.gif: the window comes up, the timer optimises the file
// with a backup, and File > Exit ends the program with 0.
TEST_F(ProgramRunTest, TheProgramOptimisesItsCommandLineAndEndsThroughFileExit) {
  const std::string file = CopySample("large-comment.gif", "my pictures/picture.gif");
  const std::vector<uint8_t> original = ReadFileBytes(file);
  // The program has its own process here, so Script and FindDialog, which work on this thread
  // only, cannot reach it. The test polls its windows and files from outside instead.
  ChildProcess program({TRIMWISE_BIN_DIR "/trimwise.exe", file});
  HWND window = nullptr;
  ASSERT_TRUE(RunMessagesUntil([&] {
    window = FindProcessWindow(program.GetId(), L"MAINCONTAINERWINDOW");
    return window != nullptr;
  }));
  EXPECT_EQ(TextOf(window), "Trimwise " TRIMWISE_VERSION);
  EXPECT_TRUE(RunMessagesUntil([&] { return ReadFileBytes(file).size() < original.size(); }));
  EXPECT_EQ(ReadFileBytes(file + ".BAK"), original);
  // The run is over once the Cancel button is greyed again.
  const HWND progress = FindWindowExW(FindWindowExW(window, nullptr, L"MAINAPPWINDOW", nullptr),
                                      nullptr, nullptr, nullptr);
  // This has to hold before the wait below: in a wrong window the Cancel button would not be
  // found, IsEnabled would return false for it, and the wait would end at once.
  ASSERT_EQ(ClassOf(progress), L"#32770");
  // The smaller file can be on disk while the run is still finishing, so the file's size alone
  // does not show that it is time to exit.
  EXPECT_TRUE(RunMessagesUntil([&] { return !IsEnabled(progress, kIdCancelButton); }));
  PostMessageW(window, WM_COMMAND, kIdMenuExit, 0);
  EXPECT_EQ(program.Finish(nullptr, nullptr), 0);
  EXPECT_EQ(StoredValue(kPrefFilesProcessed), 1u);
}

}  // namespace
}  // namespace kappwintest
