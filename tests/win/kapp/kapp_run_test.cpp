// Whole program runs: the command line, the real 800 ms tick, the progress
// panel during and after a run, Pause, Cancel and the close request.
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "kapp.h"
#include "kapp_test_support.h"
#include "kappdroptarget.h"
#include "kappids.h"
#include "kappmainframe.h"
#include "kappprogress.h"
#include "kapprunend.h"
#include "kappusage.h"
#include "mizerlog.h"
#include "mizerprefs.h"
#include "mizertext.h"
#include "twopt.h"

namespace kapptest {
namespace {

// What the window shows at one moment.
struct Snapshot {
  // The panel's texts by control id.
  std::map<int, wxString> mTexts;
  wxString mStatus;
  bool mPauseButton, mCancelButton, mPauseItem, mCancelItem;
};

// Copies everything at once, so a test can look at the state after the window is gone. It has to
// run while the frame and its panel exist.
Snapshot Take(KAppMainFrame& inFrame) {
  Snapshot shot;
  KAppProgress& panel = *inFrame.GetProgress();
  for (int id : {kIdFileName, kIdFileSize, kIdFilesToDate, kIdFileSaved, kIdBatchSaved,
                 kIdDateSaved, kIdFilePercent, kIdDatePercent, kIdBatchPercent}) {
    shot.mTexts[id] = TextOf(&panel, id);
  }
  shot.mStatus = inFrame.GetStatusBar()->GetStatusText();
  shot.mPauseButton = panel.FindWindow(kIdPauseButton)->IsEnabled();
  shot.mCancelButton = panel.FindWindow(kIdCancelButton)->IsEnabled();
  // Menu items go by ids that KAppMenuItemId works out from the command ids, while the panel's
  // controls are found by theirs directly.
  shot.mPauseItem = inFrame.GetMenuBar()->IsEnabled(KAppMenuItemId(kIdMenuPause));
  shot.mCancelItem = inFrame.GetMenuBar()->IsEnabled(KAppMenuItemId(kIdMenuCancel));
  return shot;
}

// Waits until the X server has handled the simulated input and handed its
// events to the program (a round trip on the program's own connection), so
// that the next pump handles them.
void LetInputArrive() { SyncWithDisplay(); }

// Runs the program in this process from its start to its exit status. RunProgram blocks until
// then, so whatever a test wants to do or see meanwhile is set up beforehand: mDuring runs inside
// each engine call, and Tickers poll from the program's event loop until they return true.
class ProgramRunTest : public UserFoldersTest {
 protected:
  // Runs the program on inWords until it ends by itself; a program still
  // running after 30 seconds is made to end and fails the test.
  int RunProgram(const std::vector<std::string>& inWords) {
    return RunProgram(inWords, mEngine.Get());
  }
  int RunProgram(const std::vector<std::string>& inWords, MizerEngine inEngine) {
    // The deadline uses the steady clock, which a change of the system time does not move.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Ticker watchdog([&] {
      if (std::chrono::steady_clock::now() < deadline) return false;
      ADD_FAILURE() << "the program did not end";
      // There may be no brain yet, or none any more, so the pointer is checked before it is asked
      // to quit.
      if (MizerBrain* brain = MizerBrain::Get()) brain->RequestQuit();
      return true;
    });
    return KApp::RunProgram("/usr/bin/trimwise", inWords, std::move(inEngine));
  }

  // Once the run has worked through inCalls files: inCheck, then a close
  // request through the window.
  std::unique_ptr<Ticker> CloseAfterRun(size_t inCalls, std::function<void()> inCheck) {
    // The caller has to keep the returned Ticker until RunProgram is back; the unnamed result of a
    // call would be destroyed at once and never close the window.
    return std::make_unique<Ticker>([this, inCalls, inCheck] {
      MizerBrain* brain = MizerBrain::Get();
      // Not busy is also true before the first tick has begun a run, so the number of calls has to
      // be reached as well. Files that never get to the engine do not count towards inCalls.
      if (brain == nullptr || brain->IsBusy() || mEngine.mCalls.size() < inCalls) return false;
      inCheck();
      FindMainFrame()->Close();
      return true;
    });
  }

  // Notes each path in mCalls and then runs mDuring, so inside mDuring the list already holds the
  // current file. The figures in these tests show 100 bytes saved for each file.
  FakeEngine mEngine;
};

TEST_F(ProgramRunTest, TickOptimisesTheCommandLineFilesAndShowsTheirFigures) {
  // Totals from earlier runs, so that the figures to date differ from those of this batch.
  StoreValue(kPrefBytesSaved, 1000);
  StoreValue(kPrefFilesProcessed, 5);
  const std::string first = MakeFile("pictures/first picture.gif", 1000);
  const std::string second = MakeFile("pictures/second.GIF", 500);
  std::vector<Snapshot> during;
  // Taken while the engine has the file, so these snapshots show the panel before that file's
  // result.
  mEngine.mDuring = [&](const char*) { during.push_back(Take(*FindMainFrame())); };
  Snapshot after;
  const auto closer = CloseAfterRun(2, [&] { after = Take(*FindMainFrame()); });

  EXPECT_EQ(RunProgram({first, second}), 0);

  EXPECT_EQ(mEngine.mCalls, (std::vector<std::string>{first, second}));
  ASSERT_EQ(during.size(), 2u);
  EXPECT_EQ(during[0].mTexts[kIdFileName], wxString::FromUTF8(ShortenPath(first.c_str())));
  EXPECT_EQ(during[0].mTexts[kIdFileSize], "1000 bytes unoptimized");
  // The file in progress counts already: 5 stored and this one make 6.
  EXPECT_EQ(during[0].mTexts[kIdFilesToDate], "6 Files processed to date.");
  EXPECT_EQ(during[0].mTexts[kIdFileSaved], "Processing File");
  EXPECT_EQ(during[0].mTexts[kIdFilePercent], "0.0%");
  EXPECT_EQ(during[1].mTexts[kIdFileSize], "500 bytes unoptimized");
  // The batch figure at the second file holds the first file's 100 bytes and nothing yet for the
  // second.
  EXPECT_EQ(during[1].mTexts[kIdBatchSaved], "100 bytes saved");
  EXPECT_EQ(during[0].mStatus, "File 1 of 2");
  EXPECT_EQ(during[1].mStatus, "File 2 of 2");
  for (const Snapshot& shot : during) {
    EXPECT_TRUE(shot.mPauseButton && shot.mCancelButton && shot.mPauseItem && shot.mCancelItem);
  }
  EXPECT_EQ(after.mTexts[kIdFileSaved], "100 bytes saved");
  // The last file alone: 100 of 500 bytes are 20.0%.
  EXPECT_EQ(after.mTexts[kIdFilePercent], "20.0%");
  EXPECT_EQ(after.mTexts[kIdBatchSaved], "200 bytes saved");
  // The whole batch: 200 of 1000 + 500 bytes are 13.3%.
  EXPECT_EQ(after.mTexts[kIdBatchPercent], "13.3%");
  // The stored 1000 and this batch's 200.
  EXPECT_EQ(after.mTexts[kIdDateSaved], "1200 bytes saved");
  EXPECT_EQ(after.mTexts[kIdFilesToDate], "7 Files processed to date.");
  EXPECT_EQ(after.mTexts[kIdDatePercent], "");
  EXPECT_EQ(after.mStatus, "Done: 2 made smaller, 0 unchanged; 200 bytes saved");
  EXPECT_FALSE(after.mPauseButton || after.mCancelButton || after.mPauseItem || after.mCancelItem);
  // The totals are read from the store after the program has ended, so they were saved and not
  // merely shown.
  EXPECT_EQ(StoredValue(kPrefBytesSaved, 0), 1200u);
  EXPECT_EQ(StoredValue(kPrefFilesProcessed, 0), 7u);
}

// What the X server shows of inWindow, as ImageMagick reads it off the screen.
wxImage ScreenImageOf(wxWindow* inWindow, const std::filesystem::path& inFile) {
  const wxRect area = inWindow->GetScreenRect();
  // Builds a crop of the form WIDTHxHEIGHT+X+Y in screen pixels, so what is compared is what was
  // really drawn, not what the control would draw if asked.
  const std::string command = "import -silent -window root -crop " +
                              std::to_string(area.GetWidth()) + "x" +
                              std::to_string(area.GetHeight()) + "+" + std::to_string(area.GetX()) +
                              "+" + std::to_string(area.GetY()) + " '" + inFile.string() + "'";
  // A failed capture gives an invalid image, which a caller has to tell from a real one with IsOk.
  if (std::system(command.c_str()) != 0) return wxImage();
  wxImage image;
  image.LoadFile(inFile.string(), wxBITMAP_TYPE_PNG);
  return image;
}

bool SameImage(const wxImage& inA, const wxImage& inB) {
  // The sizes are compared first, because the data of inB is read to the length of inA's: three
  // bytes, red, green and blue, for each pixel.
  return inA.GetSize() == inB.GetSize() &&
         std::equal(inA.GetData(), inA.GetData() + inA.GetWidth() * inA.GetHeight() * 3,
                    inB.GetData());
}

TEST_F(ProgramRunTest, PanelIsOnTheScreenAsItStandsWhileTheOptimiserWorks) {
  // Two files one right after the other: the second starts within the same
  // moment the first has ended.
  const std::vector<std::string> files = {MakeFile("a.gif", 1000), MakeFile("b.gif", 1000)};
  wxImage idleButton;
  std::vector<wxImage> busyButton, busyName;
  // Takes one picture of the Pause button as soon as the window is on the screen, then stops.
  Ticker idle([&] {
    KAppMainFrame* frame = FindMainFrame();
    if (frame == nullptr || !frame->IsShownOnScreen()) return false;
    idleButton =
        ScreenImageOf(frame->GetProgress()->FindWindow(kIdPauseButton), mRoot / "idle.png");
    return true;
  });
  // Captures from within the engine call, when no events are being handled; the panel has to be
  // drawn before the engine gets the file.
  mEngine.mDuring = [&](const char*) {
    KAppProgress* panel = FindMainFrame()->GetProgress();
    busyButton.push_back(ScreenImageOf(panel->FindWindow(kIdPauseButton), mRoot / "button.png"));
    busyName.push_back(ScreenImageOf(panel->FindWindow(kIdFileName), mRoot / "name.png"));
  };
  const auto closer = CloseAfterRun(2, [] {});

  EXPECT_EQ(RunProgram(files), 0);

  // Without this check a failed first capture would differ from any real picture and let the
  // comparisons below pass.
  ASSERT_TRUE(idleButton.IsOk());
  ASSERT_EQ(busyButton.size(), 2u);
  for (const wxImage& button : busyButton) {
    EXPECT_FALSE(SameImage(idleButton, button)) << "Pause is drawn enabled";
  }
  EXPECT_FALSE(SameImage(busyName[0], busyName[1])) << "the second file's name is drawn";
}

TEST_F(ProgramRunTest, RealOptimiserShrinksTheFileKeepsABackupAndLogsIt) {
  // The sample's long comment is dropped, so it always gets smaller.
  const std::filesystem::path sample =
      std::filesystem::path(TRIMWISE_CORPUS) / "conformance" / "large-comment.gif";
  const std::string file = (mRoot / "pictures" / "with comment.gif").string();
  std::filesystem::create_directories(mRoot / "pictures");
  std::filesystem::copy_file(sample, file);
  // Read from the sample, since the copy is about to be replaced by a smaller file.
  const uint32_t oldSize = static_cast<uint32_t>(std::filesystem::file_size(sample));
  Snapshot after;
  const auto closer = CloseAfterRun(1, [&] { after = Take(*FindMainFrame()); });

  EXPECT_EQ(RunProgram({file},
                       [&](const TwFile& inFile, uint32_t inSize, const TwContext& inContext) {
                         // The real optimiser does not fill mCalls, and CloseAfterRun would wait
                         // in vain without this entry.
                         mEngine.mCalls.push_back(inFile.mPath.c_str());
                         return OptimizeGIF(inFile, inSize, inContext);
                       }),
            0);

  const uint32_t newSize = static_cast<uint32_t>(std::filesystem::file_size(file));
  // Asserted before the sizes are subtracted: they are unsigned, and a larger result would wrap
  // round to a huge number.
  ASSERT_LT(newSize, oldSize);
  EXPECT_EQ(after.mTexts[kIdFileSize], wxString::Format("%u bytes unoptimized", oldSize));
  EXPECT_EQ(after.mTexts[kIdFileSaved], wxString::Format("%u bytes saved", oldSize - newSize));
  // The backup has to hold the original's bytes, not just its size.
  EXPECT_EQ(ReadFileText(file + ".BAK"), ReadFileText(sample.string()));
  EXPECT_NE(ReadFileText(MizerLog::GetLogPath())
                .find(MizerFormat("File: \"%s\" \n     %u bytes saved (%u - %u)", file.c_str(),
                                  oldSize - newSize, oldSize, newSize)),
            std::string::npos);
  const std::string check = "identify '" + file + "' > /dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0) << "ImageMagick reads the result";
}

TEST_F(ProgramRunTest, AFileTrimwiseCliOptimisedIsLeftAloneAndShownUnchanged) {
  std::filesystem::create_directories(mRoot / "pictures");
  const std::string done = (mRoot / "pictures" / "done.gif").string();
  std::filesystem::copy_file(
      std::filesystem::path(TRIMWISE_CORPUS) / "conformance" / "large-comment.gif", done);
  // The command-line tool optimises it and keeps it in the shared record.
  ASSERT_EQ(std::system(("'" TRIMWISE_BIN_DIR "/trimwise-cli' --quiet '" + done + "'").c_str()), 0);
  // The tool's result is the state that the program has to leave untouched.
  const std::string written = ReadFileText(done);
  const std::string fresh = MakeFile("pictures/fresh.gif", 1000);
  Snapshot after;
  // Waits for one call although two files are given, because the finished one is not passed to the
  // engine.
  const auto closer = CloseAfterRun(1, [&] { after = Take(*FindMainFrame()); });
  // The file that is no GIF is told in one message at the end of the run.
  DialogHook hook([](wxDialog*) { return wxID_OK; });

  EXPECT_EQ(RunProgram({done, fresh},
                       [&](const TwFile& inFile, uint32_t inSize, const TwContext& inContext) {
                         mEngine.mCalls.push_back(inFile.mPath.c_str());
                         return OptimizeGIF(inFile, inSize, inContext);
                       }),
            0);

  EXPECT_EQ(mEngine.mCalls, std::vector<std::string>{fresh});
  EXPECT_EQ(ReadFileText(done), written);
  EXPECT_EQ(after.mTexts[kIdFilesToDate],
            "3 Files processed to date.");  // the tool's, then these two
  // The panel and the log have one word for a file left as it is; the
  // window says what kept it.
  EXPECT_NE(
      ReadFileText(MizerLog::GetLogPath()).find("File: \"" + done + "\" \n    File Unchanged.\n"),
      std::string::npos);
  // One message for the run, not one for each file.
  ASSERT_EQ(hook.mSeen.size(), 1u);
  EXPECT_EQ(hook.mSeen[0].mTitle, "Some files were not optimised");
  EXPECT_EQ(hook.mSeen[0].mMessage,
            "1 file was not optimised:\n- 1 could not be read as a GIF\n\n" + fresh +
                "\n\nSee the log file for the run's results (File > Open Log File...).");
}

TEST_F(ProgramRunTest, PauseButtonHoldsTheRunUntilTheMessageIsDismissed) {
  const std::vector<std::string> files = {MakeFile("a.gif", 300), MakeFile("b.gif", 300),
                                          MakeFile("c.gif", 300)};
  size_t callsWhenPaused = 0;
  // The count is taken while the message is open, before the answer lets the run go on.
  DialogHook hook([&](wxDialog*) {
    callsWhenPaused = mEngine.mCalls.size();
    return wxID_OK;
  });
  mEngine.mDuring = [&](const char*) {
    // Pauses at the first file only; a click at each file would open a message each time.
    if (mEngine.mCalls.size() != 1) return;
    ClickOn(FindMainFrame()->GetProgress()->FindWindow(kIdPauseButton));
    LetInputArrive();
  };
  const auto closer = CloseAfterRun(3, [] {});

  EXPECT_EQ(RunProgram(files), 0);

  ASSERT_EQ(hook.mSeen.size(), 1u);
  EXPECT_EQ(hook.mSeen[0].mTitle, "OPERATION PAUSED");
  EXPECT_EQ(hook.mSeen[0].mMessage, "Click 'OK' to continue...");
  EXPECT_EQ(callsWhenPaused, 1u) << "paused in the pump after the first file";
  // After the message the run goes on with the two files left, so pausing loses nothing.
  EXPECT_EQ(mEngine.mCalls, files);
}

TEST_F(ProgramRunTest, CancelButtonEndsTheRunAfterTheFileInProgress) {
  const std::vector<std::string> files = {MakeFile("a.gif", 300), MakeFile("b.gif", 300),
                                          MakeFile("c.gif", 300)};
  mEngine.mDuring = [&](const char*) {
    // The click comes while the first file is in the engine. That file is finished and counted,
    // and the other two are not started.
    ClickOn(FindMainFrame()->GetProgress()->FindWindow(kIdCancelButton));
    LetInputArrive();
  };
  // The queue is gone: a later tick finds nothing to do.
  const auto start = std::chrono::steady_clock::now();
  Snapshot after;
  Ticker closer([&] {
    // Waits three seconds instead of closing when the run ends: several ticks of 800 ms pass, and
    // a queue that was still there would be worked on again.
    if (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) return false;
    after = Take(*FindMainFrame());
    FindMainFrame()->Close();
    return true;
  });

  EXPECT_EQ(RunProgram(files), 0);

  EXPECT_EQ(mEngine.mCalls, std::vector<std::string>{files[0]});
  EXPECT_EQ(after.mTexts[kIdFilesToDate], "1 Files processed to date.");
  // The file that was in progress at the click keeps its saving.
  EXPECT_EQ(after.mTexts[kIdDateSaved], "100 bytes saved");
  EXPECT_FALSE(after.mPauseButton || after.mCancelButton || after.mPauseItem || after.mCancelItem);
}

TEST_F(ProgramRunTest, CloseDuringARunEndsTheProgramAfterTheFileInProgress) {
  StoreValue(kPrefFilesProcessed, 10);
  const std::vector<std::string> files = {MakeFile("a.gif", 300), MakeFile("b.gif", 300),
                                          MakeFile("c.gif", 300)};
  mEngine.mDuring = [&](const char*) {
    // The close box: handled in the run's next pump.
    KAppMainFrame* frame = FindMainFrame();
    // Queued rather than sent, so the close is handled after the engine has returned, not inside
    // its call. The event belongs to the queue from here on, which deletes it.
    frame->GetEventHandler()->QueueEvent(new wxCloseEvent(wxEVT_CLOSE_WINDOW, frame->GetId()));
  };

  EXPECT_EQ(RunProgram(files), 0);

  EXPECT_EQ(mEngine.mCalls, std::vector<std::string>{files[0]});
  // The 10 stored before and the one file finished before the close.
  EXPECT_EQ(StoredValue(kPrefFilesProcessed, 0), 11u);
  EXPECT_EQ(StoredValue(kPrefBytesSaved, 0), 100u);
}

TEST_F(ProgramRunTest, FilesDroppedDuringARunJoinTheSameRun) {
  const std::string first = MakeFile("a.gif", 300);
  const std::string dropped = MakeFile("dropped/b.gif", 300);
  MakeFile("dropped/c.gif", 300);
  size_t callsWhenRunEnded = 0;
  mEngine.mDuring = [&](const char*) {
    // Without this the drops would be repeated at each further file.
    if (mEngine.mCalls.size() != 1) return;
    // Handled in the pump after this file: first a file, then a folder.
    wxTheApp->CallAfter([&] {
      auto* target = static_cast<wxFileDropTarget*>(FindMainFrame()->GetDropTarget());
      target->OnDropFiles(0, 0, wxArrayString(1, wxString(dropped)));
      target->OnDropFiles(0, 0, wxArrayString(1, wxString((mRoot / "dropped").string())));
    });
  };
  // One call is enough to close, so the window closes at the first idle moment. Had the dropped
  // files waited for a run of their own, the count here would be 1 and not 3.
  const auto closer = CloseAfterRun(1, [&] { callsWhenRunEnded = mEngine.mCalls.size(); });

  EXPECT_EQ(RunProgram({first}), 0);

  EXPECT_EQ(callsWhenRunEnded, 3u);
  ASSERT_EQ(mEngine.mCalls.size(), 3u);
  EXPECT_EQ(mEngine.mCalls[0], first);
  // The file dropped by itself comes before the rest of its folder and is not taken a second time
  // when the folder brings it again.
  EXPECT_EQ(mEngine.mCalls[1], dropped);
  EXPECT_EQ(mEngine.mCalls[2], (mRoot / "dropped" / "c.gif").string());
}

TEST_F(ProgramRunTest, CtrlOOpensTheFileChooserOnlyBetweenRuns) {
  const std::string file = MakeFile("a.gif", 300);
  // Cancels each chooser, so no files are added, and keeps a record of those that opened.
  DialogHook hook([](wxDialog*) { return wxID_CANCEL; });
  auto pressCtrlO = [] {
    wxUIActionSimulator keys;
    keys.MouseMove(FindMainFrame()->GetProgress()->GetScreenRect().GetPosition() + wxPoint(5, 5));
    keys.Char('o', wxMOD_CONTROL);
  };
  // During the run: handled by the pump after the file.
  mEngine.mDuring = [&](const char*) {
    pressCtrlO();
    LetInputArrive();
  };
  size_t dialogsDuringRun = 0;
  // Still at the clock's zero point means that the keys have not been pressed between runs yet.
  std::chrono::steady_clock::time_point pressed;
  Ticker script([&] {
    MizerBrain* brain = MizerBrain::Get();
    if (brain == nullptr || brain->IsBusy() || mEngine.mCalls.empty()) return false;
    // First pass after the run: notes how many dialogs the run itself brought, then presses the
    // keys and returns false to be called again.
    if (pressed == std::chrono::steady_clock::time_point()) {
      dialogsDuringRun = hook.mSeen.size();
      pressCtrlO();
      pressed = std::chrono::steady_clock::now();
      return false;
    }
    // Later passes wait for a new dialog, for five seconds at most, so a shortcut that does
    // nothing ends in a failed check and not in the watchdog.
    if (hook.mSeen.size() == dialogsDuringRun &&
        std::chrono::steady_clock::now() - pressed < std::chrono::seconds(5)) {
      return false;
    }
    FindMainFrame()->Close();
    return true;
  });

  EXPECT_EQ(RunProgram({file}), 0);

  EXPECT_EQ(dialogsDuringRun, 0u);
  ASSERT_EQ(hook.mSeen.size(), 1u) << "Ctrl+O between runs";
  // Each letter stands in both cases, so that names such as A.GIF are listed where the file system
  // tells cases apart.
  EXPECT_EQ(hook.mSeen[0].mWildcard, "GIF files|*.[gG][iI][fF]");
  EXPECT_TRUE(hook.mSeen[0].mStyle & wxFD_MULTIPLE);
}

TEST_F(ProgramRunTest, OpenFilesFromTheMenuWorksDuringARun) {
  const std::string file = MakeFile("a.gif", 300);
  DialogHook hook([](wxDialog*) { return wxID_CANCEL; });
  size_t dialogsDuringRun = 0;
  mEngine.mDuring = [&](const char*) {
    // Sent as the menu command itself, not as a key: the menu opens the chooser during a run,
    // where Ctrl+O does not.
    wxCommandEvent* command = new wxCommandEvent(wxEVT_MENU, KAppMenuItemId(kIdMenuOpenFiles));
    FindMainFrame()->GetEventHandler()->QueueEvent(command);
  };
  const auto closer = CloseAfterRun(1, [&] { dialogsDuringRun = hook.mSeen.size(); });

  EXPECT_EQ(RunProgram({file}), 0);

  EXPECT_EQ(dialogsDuringRun, 1u);
}

TEST_F(ProgramRunTest, ExitWhileIdleEndsTheProgramAtTheNextTickWithoutARun) {
  const std::string file = MakeFile("a.gif", 300);
  // Chosen before the first tick.
  wxTheApp->CallAfter([] {
    FindMainFrame()->GetEventHandler()->QueueEvent(
        new wxCommandEvent(wxEVT_MENU, KAppMenuItemId(kIdMenuExit)));
  });
  EXPECT_EQ(RunProgram({file}), 0);
  // The file was queued from the command line, but the exit comes before a run can start on it.
  EXPECT_TRUE(mEngine.mCalls.empty());
  EXPECT_EQ(StoredValue(kPrefFilesProcessed, 99), 0u) << "the totals are saved all the same";
}

// The real program with inArguments and no display: its exit status (-1
// when it did not exit) and what it printed.
std::pair<int, std::string> RunWithoutADisplay(const std::string& inArguments) {
  // Both display variables are removed, so neither X11 nor Wayland can be reached. The leak check
  // is turned off so that its report cannot alter the status or the text, and 2>&1 puts error
  // output into the same text.
  const std::string command =
      std::string("env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 ") +
      TRIMWISE_BIN_DIR + "/trimwise " + inArguments + " 2>&1";
  FILE* output = popen(command.c_str(), "r");
  if (output == nullptr) return {-1, ""};
  std::string text;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, output) != nullptr) text += buffer;
  // pclose gives a wait status, not an exit status: it has to be taken apart, and a program ended
  // by a signal comes out as -1.
  const int status = pclose(output);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// Asked for its help, it prints it and ends, with no display and no window,
// whatever paths come with it.
TEST(ProgramTest, HelpIsPrintedWithoutADisplayOrAWindow) {
  const auto [status, text] = RunWithoutADisplay("some.gif --help");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(text, KAppUsageText());
  // Searching backwards from position 0 can match only at the very start, so this checks how the
  // text begins.
  EXPECT_EQ(text.rfind("Usage: trimwise [PATH...]\n", 0), 0u) << text;
}

TEST(ProgramTest, WithoutADisplayItSaysSoAndEndsWithOne) {
  const auto [status, text] = RunWithoutADisplay("");
  EXPECT_EQ(status, 1);
  EXPECT_NE(text.find("Unable To Initialize Trimwise"), std::string::npos) << text;
}

}  // namespace
// The message at the end of a run: each reason counted once, the first
// five files named, the others counted; nothing when every file went well.
TEST(RunEndText, CountsEachReasonAndNamesTheFirstFiles) {
  // With files only made smaller or unchanged there is nothing to tell, and the text is empty.
  MizerRunEnd end;
  end.mSmaller = 3;
  end.mUnchanged = 2;
  EXPECT_EQ(KAppRunEndText(end), "");
  end.mUnreadable = 1;
  end.mLeft = 5;
  end.mFailed = 1;
  // Seven names, to agree with the counts 1 + 5 + 1 above. One holds a line break, which would
  // otherwise split it over two lines of the list.
  for (const char* name :
       {"/a.gif", "/b.gif", "/c\nd.gif", "/e.gif", "/f.gif", "/g.gif", "/h.gif"}) {
    end.mNotOptimised.push_back(name);
  }
  // "Left alone" adds the unreadable file to those left: 1 + 5 = 6.
  EXPECT_EQ(KAppRunResultLine(end),
            "Done: 3 made smaller, 2 unchanged, 6 left alone, 1 failed; 0 bytes saved");
  // Works on a copy, so the message checked last still describes the run that was not cancelled.
  MizerRunEnd cancelled = end;
  cancelled.mCancelled = true;
  // More than 32 bits can hold (4294967295), so a narrower sum would show a wrong number.
  cancelled.mSavedBytes = 5000000000;
  EXPECT_EQ(
      KAppRunResultLine(cancelled),
      "Cancelled: 3 made smaller, 2 unchanged, 6 left alone, 1 failed; 5000000000 bytes saved");
  // Five of the seven names are listed, which leaves "2 more", and the line break in the third is
  // written as \x0a.
  EXPECT_EQ(KAppRunEndText(end),
            "7 files were not optimised:\n"
            "- 1 could not be read as a GIF\n"
            "- 5 were left as they were: another program held or changed them, or replacing "
            "them would lose what they are\n"
            "- 1 failed\n\n"
            "/a.gif\n/b.gif\n/c\\x0ad.gif\n/e.gif\n/f.gif\nand 2 more\n\n"
            "See the log file for the run's results (File > Open Log File...).");
}

}  // namespace kapptest
