// The menu commands that end outside the batch driver's queue: the log file,
// the About box and Exit.
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "kapp.h"
#include "kapp_test_support.h"
#include "kappabout.h"
#include "kappids.h"
#include "kappmainframe.h"
#include "mizerlog.h"

namespace kapptest {
namespace {

// Picks commands from the menu of a started program and checks what they leave behind: a file, a
// message or a closed dialog. Start comes before Choose, and RunLoopUntil then lets the program
// handle events until the result is there or the wait fails. Dialogs are answered from inside by a
// DialogHook or a Script, which has to exist before the command that opens the dialog. The log
// tests swap PATH so that their own xdg-open script is found, and put it back before any assertion
// can leave the test.
class CommandsTest : public AppTest {};

TEST_F(CommandsTest, OpenLogFileHandsThePathToTheViewerAsOneArgument) {
  // A data folder whose name a shell would split and unquote.
  const std::filesystem::path data = mRoot / "my data 'quoted' \"$HOME\";";
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  const std::filesystem::path viewer = mRoot / "viewer";
  const std::filesystem::path record = mRoot / "record";
  std::filesystem::create_directories(viewer);
  // The script writes its argument count, its first argument and its working folder, one to a
  // line. It writes to a .part file and renames it, so once the record exists it is complete. A
  // path split at a space would show as a count above 1.
  std::ofstream(viewer / "xdg-open")
      << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" \"$(pwd -P)\" > \"" << record.string()
      << ".part\"\nmv \"" << record.string() << ".part\" \"" << record.string() << "\"\n";
  chmod((viewer / "xdg-open").c_str(), 0755);
  const std::string oldPath = getenv("PATH");
  // The viewer's folder goes first so that its xdg-open wins; the old folders stay because the
  // script needs mv.
  setenv("PATH", (viewer.string() + ":" + oldPath).c_str(), 1);
  std::filesystem::create_directories(mRoot / "program folder");
  Start((mRoot / "program folder" / "trimwise").string());

  Choose(kIdMenuOpenLog);
  const bool started = RunLoopUntil([&] { return std::filesystem::exists(record); });
  setenv("PATH", oldPath.c_str(), 1);

  ASSERT_TRUE(started);
  EXPECT_EQ(ReadFileText(record),
            "1\n" + MizerLog::GetLogPath() + "\n" + (mRoot / "program folder").string() + "\n");
}

TEST_F(CommandsTest, OpenLogFileSaysSoWhenItCannotBeOpened) {
  const std::filesystem::path viewer = mRoot / "viewer";
  std::filesystem::create_directories(viewer);
  const std::string oldPath = getenv("PATH");
  const struct {
    const char* mName;
    bool mLogExists;
    const char* mOpener;  // the script of xdg-open; null: there is none
    const char* mWhy;
  } cases[] = {
      {"no log yet", false, "#!/bin/sh\nexit 2\n", "no such file or folder"},
      {"no xdg-open", true, nullptr,
       "xdg-open, which opens files in their programs, cannot be "
       "started (it comes with xdg-utils)"},
      {"xdg-open fails", true, "#!/bin/sh\nexit 3\n",
       "no program opened it (is a program for text files set up on this desktop?)"},
  };
  // The opener runs in the program's folder, which must exist.
  std::filesystem::create_directories(mRoot / "program folder");
  Start((mRoot / "program folder" / "trimwise").string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    const std::string log = MizerLog::GetLogPath();
    // Each case starts without a log, so nothing from the case before can be opened.
    std::filesystem::remove(log);
    if (c.mLogExists)
      std::ofstream(log) << "1/2/2024  3:4:5 File: \"a.gif\" \n    File Unchanged.\n";
    std::filesystem::remove(viewer / "xdg-open");
    if (c.mOpener != nullptr) {
      // The unnamed stream closes at the end of this statement. A script still open for writing
      // could not be executed.
      std::ofstream(viewer / "xdg-open") << c.mOpener;
      chmod((viewer / "xdg-open").c_str(), 0755);
    }
    // Only the viewer's folder: no other xdg-open is found.
    setenv("PATH", viewer.c_str(), 1);
    wxString text;
    // The text is copied while the dialog still exists; the returned id then closes it.
    DialogHook hook([&](wxDialog* inDialog) {
      text = TextOf(inDialog, kIdMessageText);
      return wxID_OK;
    });
    Choose(kIdMenuOpenLog);
    const bool shown = RunLoopUntil([&] { return !hook.mSeen.empty(); });
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_TRUE(shown);
    EXPECT_EQ(hook.mSeen[0].mTitle, "Open Log File");
    // The dialog wraps the text at spaces.
    std::string said = text.ToStdString(wxConvUTF8);
    std::replace(said.begin(), said.end(), '\n', ' ');
    EXPECT_EQ(said, "The file could not be opened: " + std::string(c.mWhy) + ".  " + log);
  }
}

TEST_F(CommandsTest, ClearLogFileLeavesAnEmptyLog) {
  Start();
  // The command has to end with an empty file both when there was a log and when there was none.
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing);
    const std::string log = MizerLog::GetLogPath();
    std::filesystem::remove(log);
    if (existing) std::ofstream(log) << "1/2/2024  3:4:5 File: \"a.gif\" \n    File Unchanged.\n";
    Choose(kIdMenuClearLog);
    ASSERT_TRUE(RunLoopUntil(
        [&] { return std::filesystem::exists(log) && std::filesystem::file_size(log) == 0; }));
  }
}

TEST_F(CommandsTest, AboutBoxShowsTheReleaseAndOnlyOKClosesIt) {
  Start();
  KAppAbout* about = nullptr;
  // Counts the polls after Escape. That step is done at the 30th, which leaves time for a wrong
  // close to show before IsShown is checked.
  int ticksAfterEscape = 0;
  Script script(
      {
          [&] {
            about = FindWindowOf<KAppAbout>();
            return about != nullptr && about->IsShownOnScreen();
          },
          [&] {
            EXPECT_EQ(about->GetTitle(), "About Trimwise " TRIMWISE_VERSION);
            EXPECT_FALSE(about->GetWindowStyleFlag() & wxCLOSE_BOX);
            // The size is in dialog units, so the expected pixels follow the dialog's font.
            EXPECT_EQ(about->GetClientSize(), about->ConvertDialogToPixels(wxSize(232, 151)));
            std::vector<wxString> texts;
            for (wxWindow* child : about->GetChildren()) texts.push_back(LabelOf(child));
            for (const char* text :
                 {"Trimwise version " TRIMWISE_VERSION " for Linux", "Release - 6", "OK"}) {
              EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
            }
            wxUIActionSimulator keys;
            keys.MouseMove(about->GetScreenRect().GetPosition() + wxPoint(4, 4));
            keys.Char(WXK_ESCAPE);
            return true;
          },
          [&] { return ++ticksAfterEscape == 30; },
          [&] {
            EXPECT_TRUE(about->IsShown()) << "Escape leaves the About box open";
            ClickOn(about->FindWindow(kIdOK));
            return true;
          },
      },
      [&] { about->EndModal(kIdOK); });
  Choose(kIdMenuAbout);
  // The loop ends once the About box has closed.
  EXPECT_TRUE(RunLoopUntil([&] { return script.IsDone(); }));
  // The pointer kept by the steps may be stale by now, so the box is looked up afresh.
  EXPECT_EQ(FindWindowOf<KAppAbout>(), nullptr);
}

TEST_F(CommandsTest, MemoryMessageShowsThePathAsItIs) {
  Start();
  wxString caption, text;
  // Starts as false, so the test also fails if the hook never runs.
  bool escapeIgnored = false;
  DialogHook hook([&](wxDialog* inDialog) {
    caption = inDialog->GetTitle();
    text = TextOf(inDialog, kIdMessageText);
    escapeIgnored = inDialog->GetEscapeId() == wxID_NONE;
    return kIdOK;
  });
  Frame().ReportMemoryError("/pictures/cats & dogs.gif");
  EXPECT_EQ(caption, "Out of Availible Memory");
  // In a wxWidgets label a single ampersand marks a shortcut letter and is not drawn; here it has
  // to come through as text.
  EXPECT_EQ(text, "/pictures/cats & dogs.gif");
  EXPECT_TRUE(escapeIgnored);
}

}  // namespace
}  // namespace kapptest
