// One program per session: trimwise.exe started while the program runs
// hands its paths over and ends, and the running program queues them as it
// queues its command line; several starts at once, as Explorer makes them
// for files chosen together, give one program all the files; a program that
// is ending, and messages that are not hand-overs, take nothing.
#include <memory>

#include "kappcommands.h"
#include "kappwin_test_support.h"
#include "kappwininstance.h"
#include "mizerprefs.h"
#include "win32_process.h"

namespace kappwintest {
namespace {

constexpr char kProgram[] = TRIMWISE_BIN_DIR "/trimwise.exe";

// Runs this thread's messages (a hand-over is sent to its window) until
// inStart has ended; whether a window of inStart's own was ever seen.
bool WaitForTheEnd(const ChildProcess& inStart, bool* outWindowSeen) {
  *outWindowSeen = false;
  return RunMessagesUntil([&] {
    if (FindProcessWindow(inStart.GetId(), kMainWindowClass) != nullptr) *outWindowSeen = true;
    return inStart.HasEnded();
  });
}

class HandOverTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Start();
  }
  // A WM_COPYDATA message to the main window, as another program sends it.
  LRESULT Send(ULONG_PTR inTag, const std::string& inBytes) {
    COPYDATASTRUCT data{inTag, DWORD(inBytes.size()),
                        inBytes.empty() ? nullptr : const_cast<char*>(inBytes.data())};
    return SendMessageW(mApp->GetMainWindow(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  }
};

TEST_F(HandOverTest, AStartWhileTheProgramRunsHandsItsWordsOverAndEnds) {
  const std::string file = MakeFile("pictures/a picture.gif", 300);
  MakeFile("pictures/folder/b.gif", 300);
  MakeFile("pictures/folder/c.gif", 300);
  const std::string elsewhere = MakeFile("d.gif", 300);
  // The relative words mean the files of the start's own working folder.
  ChildProcess start({kProgram, "a picture.gif", "folder", elsewhere}, Path("pictures"));
  bool windowSeen = false;
  ASSERT_TRUE(WaitForTheEnd(start, &windowSeen));
  EXPECT_EQ(start.Finish(nullptr, nullptr), 0);
  EXPECT_FALSE(windowSeen);
  EXPECT_EQ(RunQueue(), (std::vector<std::string>{file, Path("pictures/folder/b.gif"),
                                                  Path("pictures/folder/c.gif"), elsewhere}));
}

TEST_F(HandOverTest, AProgramThatIsEndingLeavesTheStartToMakeItsOwnWindow) {
  PostMessageW(mApp->GetMainWindow(), WM_CLOSE, 0, 0);
  const std::string file = CopySample("large-comment.gif", "a.gif");
  ChildProcess start({kProgram, file});
  HWND own = nullptr;
  ASSERT_TRUE(RunMessagesUntil([&] {
    own = FindProcessWindow(start.GetId(), kMainWindowClass);
    return own != nullptr || start.HasEnded();
  }));
  ASSERT_NE(own, nullptr) << "the start ended instead of making its window";
  PostMessageW(own, WM_COMMAND, kIdMenuExit, 0);
  EXPECT_EQ(start.Finish(nullptr, nullptr), 0);
  EXPECT_EQ(RunQueue(), std::vector<std::string>{});
}

TEST_F(HandOverTest, OnlyWellFormedHandOversAreTaken) {
  const std::string a = MakeFile("a.gif", 300);
  const std::string b = MakeFile("b.gif", 300);
  const struct {
    const char* mWhat;
    ULONG_PTR mTag;
    std::string mBytes;
    LRESULT mTaken;
    std::vector<std::string> mQueued;
  } cases[] = {
      {"two words", kAppHandOverTag, a + '\0' + b + '\0', TRUE, {a, b}},
      {"no words (a start without any)", kAppHandOverTag, "", TRUE, {}},
      {"another sender's message", kAppHandOverTag + 1, a + '\0', FALSE, {}},
      {"words without their last NUL", kAppHandOverTag, a + '\0' + b, FALSE, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Send(c.mTag, c.mBytes), c.mTaken) << c.mWhat;
    EXPECT_EQ(RunQueue(), c.mQueued) << c.mWhat;
  }
}

// As Explorer starts the program for four files chosen together: once for
// each, all at once. One program works through all four; the other starts
// end.
TEST_F(UserFoldersTest, SeveralStartsAtOnceMakeOneProgramForAllTheirFiles) {
  std::vector<std::string> files;
  for (const char* name : {"one.gif", "two.gif", "three.gif", "four.gif"}) {
    files.push_back(CopySample("large-comment.gif", std::string("chosen/") + name));
  }
  const size_t oldSize = ReadFileBytes(files[0]).size();
  std::vector<std::unique_ptr<ChildProcess>> starts;
  for (const std::string& file : files) {
    starts.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{kProgram, file}));
  }
  auto running = [&] {
    std::vector<ChildProcess*> left;
    for (const auto& start : starts) {
      if (!start->HasEnded()) left.push_back(start.get());
    }
    return left;
  };
  ASSERT_TRUE(RunMessagesUntil([&] { return running().size() == 1; }));
  ChildProcess& program = *running()[0];
  for (const auto& start : starts) {
    if (start.get() != &program) {
      EXPECT_EQ(start->Finish(nullptr, nullptr), 0);
    }
  }
  HWND window = nullptr;
  ASSERT_TRUE(RunMessagesUntil([&] {
    window = FindProcessWindow(program.GetId(), kMainWindowClass);
    return window != nullptr;
  }));
  auto notSmaller = [&] {
    std::vector<std::string> left;
    for (const std::string& file : files) {
      if (ReadFileBytes(file).size() >= oldSize) left.push_back(file);
    }
    return left;
  };
  EXPECT_TRUE(RunMessagesUntil([&] { return notSmaller().empty(); }))
      << testing::PrintToString(notSmaller()) << " with the windows "
      << testing::PrintToString(WindowTextsOf(program.GetId()));
  // The run is over once the Cancel button is greyed again.
  const HWND progress = FindWindowExW(FindWindowExW(window, nullptr, kAppWindowClass, nullptr),
                                      nullptr, nullptr, nullptr);
  EXPECT_TRUE(RunMessagesUntil([&] { return !IsEnabled(progress, kIdCancelButton); }));
  PostMessageW(window, WM_COMMAND, kIdMenuExit, 0);
  EXPECT_EQ(program.Finish(nullptr, nullptr), 0);
  EXPECT_EQ(StoredValue(kPrefFilesProcessed), 4u) << "one program counted them all";
}

}  // namespace
}  // namespace kappwintest
