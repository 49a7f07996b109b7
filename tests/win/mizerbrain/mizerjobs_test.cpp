// Several files optimised at once: the driver reports, logs and counts them
// in queue order exactly as with one at a time, never optimises one file
// through two paths at once, and a cancelled run reports every file it
// started; trimwise-cli --jobs leaves the same bytes as --jobs 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lmerrorcode.h"
#include "mizer_test_env.h"
#include "mizerbrain.h"
#include "mizerprefs.h"
#include "twpixelbudget.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The optimiser stand-in, safe on several threads: answers by the file's name
// (a new size, or an error code when negative; others stay unchanged), takes
// a few milliseconds that differ by name so that files finish out of order,
// and records which files were in the optimiser together.
class SharedEngine {
 public:
  struct State {
    std::mutex mMutex;
    std::map<std::string, int64_t> mOutcomes;
    std::vector<std::string> mCalls;
    std::multiset<ino_t> mInFlight;
    size_t mMostAtOnce = 0;
    bool mOneFileTwice = false;
  };

  MizerEngine Engine() const {
    return [state = mState](const TwFile& inFile, uint32_t inSize, const TwContext&) -> TwResult {
      struct stat info {};
      stat(inFile.mPath.c_str(), &info);
      const std::string name = fs::path(inFile.mPath).filename();
      int64_t outcome = inSize;
      {
        const std::lock_guard<std::mutex> lock(state->mMutex);
        state->mCalls.push_back(name);
        state->mOneFileTwice |= state->mInFlight.count(info.st_ino) != 0;
        state->mInFlight.insert(info.st_ino);
        state->mMostAtOnce = std::max(state->mMostAtOnce, state->mInFlight.size());
        const auto found = state->mOutcomes.find(name);
        if (found != state->mOutcomes.end()) outcome = found->second;
      }
      std::this_thread::sleep_for(
          std::chrono::milliseconds(2 + std::hash<std::string>()(name) % 7));
      {
        const std::lock_guard<std::mutex> lock(state->mMutex);
        state->mInFlight.erase(state->mInFlight.find(info.st_ino));
      }
      if (outcome < 0) LmThrow(static_cast<int32_t>(-outcome));
      return SizedResult(inSize, static_cast<uint32_t>(outcome));
    };
  }

  std::shared_ptr<State> mState = std::make_shared<State>();
};

// What a run showed, reported, logged and counted.
struct RunRecord {
  std::vector<std::string> mReports;
  std::vector<std::string> mTexts;
  std::string mLog;
  int64_t mBytesSaved;
  int64_t mFilesProcessed;

  bool operator==(const RunRecord&) const = default;
};

class JobsTest : public MizerTestEnv {
 protected:
  void SetUp() override {
    MizerTestEnv::SetUp();
    Store(kPrefBackup, 0);
  }

  // The files of every kind a run meets, in the order they are queued.
  std::vector<std::string> MakeMixedFiles() {
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) {
      const std::string n = std::to_string(i);
      paths.push_back(MakeFile("small" + n + ".gif", 100 + i));
      paths.push_back(MakeFile("same" + n + ".GIF", 50));
      paths.push_back(MakeFile("broken" + n + ".gif", 70));
      paths.push_back(MakeFile("empty" + n + ".gif", 0));
      paths.push_back(MakeFile("old" + n + ".gif.BAK", 9));
      paths.push_back(MakeFile("notes" + n + ".txt", 9));
      mEngine.mState->mOutcomes["small" + n + ".gif"] = 60 + i;
      mEngine.mState->mOutcomes["broken" + n + ".gif"] = -km_DiskFullErr;
    }
    // One file under a second name, queued while the first is optimised.
    const std::string link = Files() + "/link-to-small0.gif";
    fs::create_symlink(paths[0], link);
    paths.insert(paths.begin() + 1, link);
    return paths;
  }

  RunRecord RunWith(uint32_t inJobs, const std::vector<std::string>& inPaths) {
    Store(kPrefBytesSaved, 0);
    Store(kPrefFilesProcessed, 0);
    fs::remove(LogPath());
    RecordingUI ui;
    {
      MizerBrain brain(ui, MizerPrefs(), mEngine.Engine());
      brain.SetJobs(inJobs);
      for (const std::string& path : inPaths) brain.AddPath(path.c_str());
      brain.Run();
    }
    RunRecord record{
        {}, ui.mTextLog, ReadText(LogPath()), Stored(kPrefBytesSaved), Stored(kPrefFilesProcessed)};
    for (size_t i = 0; i < ui.mResults.size(); ++i) {
      const MizerFileResult& r = ui.mResults[i];
      std::ostringstream report;
      report << ui.mResultPaths[i] << " " << static_cast<int>(r.mStatus) << " " << r.mOldSize << " "
             << r.mNewSize << " " << r.mError;
      record.mReports.push_back(report.str());
    }
    // Time stamps differ between runs: each record's first line begins with
    // one, before " File: ".
    std::istringstream lines(record.mLog);
    record.mLog.clear();
    for (std::string line; std::getline(lines, line);) {
      const size_t file = line.find(" File: ");
      record.mLog += (file == std::string::npos ? line : line.substr(file)) + "\n";
    }
    return record;
  }

  SharedEngine mEngine;
};

TEST_F(JobsTest, ReportsLogAndTotalsAreThoseOfOneFileAtATime) {
  const std::vector<std::string> paths = MakeMixedFiles();
  const RunRecord one = RunWith(1, paths);
  ASSERT_FALSE(mEngine.mState->mOneFileTwice);
  mEngine.mState->mCalls.clear();
  const RunRecord four = RunWith(4, paths);
  EXPECT_EQ(four, one);
  EXPECT_EQ(one.mReports.size(), 6u * 4 + 1);  // the GIFs by name, the link too
  EXPECT_GT(mEngine.mState->mMostAtOnce, 1u);
  EXPECT_FALSE(mEngine.mState->mOneFileTwice);
}

TEST_F(JobsTest, CancelledRunReportsEveryFileItStarted) {
  std::vector<std::string> paths;
  for (int i = 100; i < 140; ++i) paths.push_back(MakeFile(std::to_string(i) + ".gif", 10));
  RecordingUI ui;
  MizerBrain brain(ui, MizerPrefs(), mEngine.Engine());
  brain.SetJobs(3);
  ui.mOnPump = [&] {
    if (ui.mResults.size() == 5) brain.Cancel();
  };
  for (const std::string& path : paths) brain.AddPath(path.c_str());
  brain.Run();

  // What was reported is the head of the queue, and holds every file the
  // optimiser was given; later files were never started.
  ASSERT_GE(ui.mResultPaths.size(), 5u);
  const std::vector<std::string> head(paths.begin(), paths.begin() + ui.mResultPaths.size());
  EXPECT_EQ(ui.mResultPaths, head);
  std::vector<std::string> started = mEngine.mState->mCalls;
  std::vector<std::string> reported;
  for (const std::string& path : ui.mResultPaths) reported.push_back(fs::path(path).filename());
  std::sort(started.begin(), started.end());
  std::sort(reported.begin(), reported.end());
  EXPECT_EQ(started, reported);
  EXPECT_LT(started.size(), paths.size());
  EXPECT_FALSE(brain.IsBusy());
}

TEST_F(JobsTest, FilesInProgressShareOnePixelBudget) {
  // Each file needs 60 of the 100 pixels allowed: two never run at once.
  struct Seen {
    std::mutex mMutex;
    std::set<TwPixelBudget*> mBudgets;
    int mInside = 0;
    int mMostInside = 0;
  };
  for (const uint32_t jobs : {1u, 4u}) {
    SCOPED_TRACE(testing::Message() << jobs << " jobs");
    Seen seen;
    const MizerEngine engine = [&](const TwFile&, uint32_t inSize, const TwContext& inContext) {
      TwPixelBudget* budget = inContext.mPixelBudget;
      {
        const std::lock_guard<std::mutex> lock(seen.mMutex);
        seen.mBudgets.insert(budget);
      }
      if (budget != nullptr) budget->Take(60, 100);
      {
        const std::lock_guard<std::mutex> lock(seen.mMutex);
        seen.mMostInside = std::max(seen.mMostInside, ++seen.mInside);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      {
        const std::lock_guard<std::mutex> lock(seen.mMutex);
        --seen.mInside;
      }
      if (budget != nullptr) budget->Give(60);
      return SizedResult(inSize, inSize);
    };
    RecordingUI ui;
    {
      MizerBrain brain(ui, MizerPrefs(), engine);
      brain.SetJobs(jobs);
      for (const char* name : {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7"}) {
        brain.AddPath(MakeFile(std::string(name) + ".gif", 10).c_str());
      }
      brain.Run();
    }
    EXPECT_EQ(ui.mResults.size(), 8u);
    EXPECT_EQ(seen.mMostInside, 1);
    ASSERT_EQ(seen.mBudgets.size(), 1u);  // one budget for the whole run
    EXPECT_EQ(*seen.mBudgets.begin() != nullptr, jobs > 1);
  }
}

TEST_F(JobsTest, ACancelEndsTheWaitsForPixels) {
  // a.gif holds the whole budget until b.gif, waiting for it, has given up:
  // only a cancel can end that wait.
  std::atomic<bool> aHolds{false};
  std::atomic<bool> gaveUp{false};
  std::atomic<bool> bStarted{false};
  bool aSawTheCancel = false;
  const auto waitFor = [](const std::atomic<bool>& inFlag) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!inFlag && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return inFlag.load();
  };
  const MizerEngine engine = [&](const TwFile& inFile, uint32_t inSize,
                                 const TwContext& inContext) {
    TwPixelBudget& budget = *inContext.mPixelBudget;
    if (fs::path(inFile.mPath).filename() == "a.gif") {
      budget.Take(100, 100);
      aHolds = true;
      aSawTheCancel = waitFor(gaveUp);
      budget.Give(100);
      return SizedResult(inSize, inSize - 1);
    }
    waitFor(aHolds);
    bStarted = true;
    try {
      budget.Take(100, 100);
    } catch (const LmErrorCode&) {
      gaveUp = true;
      throw;
    }
    budget.Give(100);
    return SizedResult(inSize, inSize);
  };
  RecordingUI ui;
  MizerBrain brain(ui, MizerPrefs(), engine);
  brain.SetJobs(2);
  ui.mOnPump = [&] {
    if (bStarted) brain.Cancel();
  };
  const std::string b = MakeFile("b.gif", 10);
  for (const char* name : {"a.gif", "b.gif", "c.gif", "d.gif"}) {
    brain.AddPath(MakeFile(name, 10).c_str());
  }
  brain.Run();
  EXPECT_TRUE(aSawTheCancel);
  // a.gif is reported; b.gif, cancelled before its optimisation, is not, and
  // nothing after it is.
  ASSERT_EQ(ui.mResults.size(), 1u);
  EXPECT_EQ(fs::path(ui.mResultPaths[0]).filename(), "a.gif");
  EXPECT_EQ(ui.mResults[0].mStatus, TwOutcome::kSmaller);
  EXPECT_EQ(ReadText(b), std::string(10, 'x'));
  EXPECT_FALSE(brain.IsBusy());
}

// trimwise-cli on two copies of a folder of real GIFs (one also under a
// second name): --jobs 4 prints the same lines and leaves the same bytes as
// --jobs 1.
TEST_F(JobsTest, CommandLineLeavesTheSameBytesWithSeveralJobs) {
  const fs::path corpus = std::string(TRIMWISE_CORPUS);
  std::vector<fs::path> sources;
  for (const char* folder : {"conformance", "malformed"}) {
    for (const auto& entry : fs::directory_iterator(corpus / folder)) {
      if (entry.path().extension() == ".gif") sources.push_back(entry.path());
    }
  }
  std::sort(sources.begin(), sources.end());
  const auto run = [&](const std::string& inFolder, const std::string& inJobs) {
    fs::create_directories(inFolder);
    for (const fs::path& source : sources) {
      fs::copy_file(source, inFolder + "/" + source.parent_path().filename().string() + "-" +
                                source.filename().string());
    }
    fs::create_symlink("conformance-" + sources.front().filename().string(),
                       inFolder + "/a-second-name.gif");
    const std::string out = inFolder + ".out";
    // Each run keeps a record of optimised files of its own, so that the
    // second does not know what the first wrote.
    setenv("XDG_DATA_HOME", (inFolder + ".data").c_str(), 1);
    std::vector<std::string> words = {"trimwise-cli", "--jobs",   inJobs,  "--json",
                                      "--no-backup",  "--no-log", inFolder};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const std::string cli = TRIMWISE_BIN_DIR "/trimwise-cli";
    EXPECT_EQ(posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    // The output names the folder given: compare without it.
    std::string lines = ReadText(out);
    for (size_t at; (at = lines.find(inFolder)) != std::string::npos;)
      lines.erase(at, inFolder.size());
    return lines;
  };
  const std::string one = mRoot + "/one", four = mRoot + "/four";
  const std::string linesOne = run(one, "1");
  const std::string linesFour = run(four, "4");
  EXPECT_EQ(linesFour, linesOne);
  EXPECT_NE(linesOne.find("\"smaller\""), std::string::npos);
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(one)) {
    const std::string name = entry.path().filename();
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadText(four + "/" + name), ReadText(entry.path()));
    ++compared;
  }
  EXPECT_EQ(compared, int(sources.size()) + 1);
  EXPECT_TRUE(fs::is_symlink(four + "/a-second-name.gif"));
}

}  // namespace
