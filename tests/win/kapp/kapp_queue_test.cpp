// How drops, the open-file dialog's choice and the command line reach the
// batch driver's queue.
#include <unistd.h>
#include <wx/dirdlg.h>
#include <wx/dnd.h>

#include <algorithm>

#include "kapp_test_support.h"
#include "kappmainframe.h"

namespace kapptest {
namespace {

// Feeds paths into the queue by the three ways in and compares what the engine was then called
// with. SetUp starts the program, a test hands over its paths, and RunQueue works the queue off
// directly instead of waiting for a tick. The fake engine's call list is the evidence for what was
// queued and in which order.
class QueueTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Start();
  }
  // Works through the queue as a tick does.
  std::vector<std::string> RunQueue() {
    // Emptied first, so the result holds this run's files alone.
    mEngine.mCalls.clear();
    mBrain->Run();
    return mEngine.mCalls;
  }
  void Drop(const std::vector<std::string>& inPaths) {
    wxArrayString paths;
    for (const std::string& path : inPaths) paths.push_back(wxString::FromUTF8(path));
    // Calls the drop target directly, with no real drag; the position 0, 0 plays no part in these
    // checks.
    static_cast<wxFileDropTarget*>(Frame().GetDropTarget())->OnDropFiles(0, 0, paths);
  }
  std::string Path(const std::string& inRelative) const { return (mRoot / inRelative).string(); }
};

TEST_F(QueueTest, DroppedFilesAndFoldersAreQueuedInTheOrderOfTheDrop) {
  const std::string first = MakeFile("one.gif", 200);
  const std::string second = MakeFile("two.GIF", 200);
  MakeFile("folder/a.gif", 200);
  MakeFile("folder/b.GIF", 200);
  MakeFile("folder/notes.txt", 200);
  MakeFile("folder/sub/c.gif", 200);

  Drop({first, Path("folder"), second, Path("missing.gif")});
  // The same items again before the tick: nothing is queued twice.
  Drop({Path("folder"), first});

  const std::vector<std::string> calls = RunQueue();
  // Four of the items count: the two single files and the folder's two GIFs. The missing file, the
  // text file, the GIF in the subfolder and the repeats add nothing.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0], first);
  // A folder's files come in the order the file system lists them.
  std::vector<std::string> folder(calls.begin() + 1, calls.begin() + 3);
  std::sort(folder.begin(), folder.end());
  EXPECT_EQ(folder, (std::vector<std::string>{Path("folder/a.gif"), Path("folder/b.GIF")}));
  EXPECT_EQ(calls[3], second);
}

TEST_F(QueueTest, ChosenFilesAreQueuedAsTheyAreInTheirOrder) {
  // Chosen as b before a, so a queue that sorted its files would fail.
  const std::string second = MakeFile("pictures/b.gif", 200);
  const std::string first = MakeFile("pictures/a.gif", 200);
  wxArrayString chosen;
  chosen.push_back(wxString::FromUTF8(second));
  chosen.push_back(wxString::FromUTF8(first));
  Frame().QueueChosenFiles(chosen);
  EXPECT_EQ(RunQueue(), (std::vector<std::string>{second, first}));
}

TEST_F(QueueTest, FolderChooserAsksForAFolderToOptimize) {
  MakeFile("a.gif", 200);
  wxString title;
  // The hook has to be in place before the command, because the chooser is answered from inside
  // its own modal loop.
  DialogHook hook([&](wxDialog* inDialog) {
    // The chooser's title is its message.
    if (auto* chooser = dynamic_cast<wxDirDialog*>(inDialog)) title = chooser->GetMessage();
    return wxID_CANCEL;
  });
  Choose(kIdMenuOpenFolder);
  ASSERT_TRUE(RunLoopUntil([&] { return !hook.mSeen.empty(); }));
  EXPECT_EQ(title, "Choose a Folder To Optimize");
  EXPECT_TRUE(RunQueue().empty()) << "a cancelled choice queues nothing";
}

TEST_F(QueueTest, EachCommandLineWordIsAFileOrAFolder) {
  MakeFile("photo.gif", 200);
  MakeFile("my picture.gif", 200);
  MakeFile("pics/a.gif", 200);
  MakeFile("more/b.gif", 200);
  const std::string absolute = MakeFile("elsewhere/c.gif", 200);
  const std::filesystem::path before = std::filesystem::current_path();
  // The relative words are looked up from here. The old folder comes back before the check.
  std::filesystem::current_path(mRoot);

  mApp->QueueCommandLine({"photo.gif", "pics", "", "my picture.gif", "more/", absolute, "missing",
                          "my", "picture.gif"});
  std::vector<std::string> calls = RunQueue();
  std::filesystem::current_path(before);

  // A bare file name gets "./" in front, "more/" gives no double slash, and the absolute path
  // stays as it is. The empty word and the missing names are dropped, and "my" and "picture.gif"
  // are not joined.
  EXPECT_EQ(calls, (std::vector<std::string>{"./photo.gif", "pics/a.gif", "./my picture.gif",
                                             "more/b.gif", absolute}));
}

}  // namespace
}  // namespace kapptest
