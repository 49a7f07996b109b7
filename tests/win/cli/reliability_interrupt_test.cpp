// Interruptions: trimwise-cli killed with SIGKILL at random moments of a
// batch leaves every file as it was or as a complete, smaller, valid GIF, every
// backup equal to its file's original bytes, and the next run leaves no
// temporary file behind. TRIMWISE_KILL_ROUNDS sets how many batches are
// killed (scripts/killtest runs many), TRIMWISE_KILL_SEED the random seed.
// A second Ctrl+C or SIGTERM ends the program at once, also in the middle of
// a file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gif_builder.h"
#include "gif_test_support.h"
#include "lmanimation.h"
#include "mizer_test_env.h"
#include "mizerfiles.h"
#include "mizerstale.h"
#include "pftemporary.h"
#include "reliability_support.h"
#include "tw_file.h"
#include "twopt.h"

namespace fs = std::filesystem;

namespace {

using StaleTemporaryTest = MizerTestEnv;

TEST_F(StaleTemporaryTest, OnlyUnlockedTemporariesOfTheFileAndItsBackupGo) {
  const std::string file = MakeFile("a.gif", 10);
  const std::vector<std::string> stale = {".a.gif.trimwise-AbC123", ".a.gif.BAK.trimwise-x1y2z3"};
  const std::vector<std::string> kept = {
      ".a.gif.trimwise-short",    // not six characters
      ".a.gif.trimwise-ABCDEFG",  // seven
      "a.gif.trimwise-ABCDEF",    // not hidden
      ".b.gif.trimwise-ABCDEF",   // another file's
      ".a.gif.BAK.BAK.trimwise-ABCDEF",
      ".a.gif.trimwise-LOCKED",  // being written
      ".a.gif.trimwise-FOLDER",  // not a file
      ".a.gif.trimwise-SYMLNK",  // a link, even to a file
  };
  for (const std::string& name : stale) MakeFile(name, 3);
  for (const std::string& name : kept) {
    if (name.ends_with("FOLDER")) {
      fs::create_directory(Files() + "/" + name);
    } else if (name.ends_with("SYMLNK")) {
      fs::create_symlink(Files() + "/elsewhere", Files() + "/" + name);
    } else {
      MakeFile(name, 3);
    }
  }
  MakeFile("elsewhere", 3);
  const int locked = open((Files() + "/.a.gif.trimwise-LOCKED").c_str(), O_RDONLY);
  ASSERT_GE(locked, 0);
  ASSERT_EQ(flock(locked, LOCK_EX), 0);

  MizerStaleTemporaries().RemoveFor(TwFileOf(file));
  close(locked);

  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(Files() + "/" + name)) << name;
  for (const std::string& name : kept) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(Files() + "/" + name))) << name;
  }
  EXPECT_EQ(ReadText(Files() + "/elsewhere"), "xxx");
  EXPECT_EQ(ReadText(file), std::string(10, 'x'));
}

TEST_F(StaleTemporaryTest, EachFolderIsListedOnce) {
  const std::string file = MakeFile("a.gif", 10);
  const std::string other = MakeFile("b.gif", 10);
  MizerStaleTemporaries stale;
  stale.RemoveFor(TwFileOf(file));
  // Appeared after the folder was listed: left for the next run.
  MakeFile(".b.gif.trimwise-AbC123", 3);
  stale.RemoveFor(TwFileOf(other));
  EXPECT_TRUE(fs::exists(Files() + "/.b.gif.trimwise-AbC123"));
  MizerStaleTemporaries().RemoveFor(TwFileOf(other));
  EXPECT_FALSE(fs::exists(Files() + "/.b.gif.trimwise-AbC123"));
}

// One batch: the files, their original bytes, and what our reader and Pillow
// make of the originals.
class KillTest : public MizerTestEnv {
 protected:
  void SetUp() override {
    MizerTestEnv::SetUp();
    for (const char* folder : {"conformance", "malformed"}) {
      for (const auto& entry :
           fs::directory_iterator(std::string(TRIMWISE_CORPUS) + "/" + folder)) {
        if (entry.path().extension() != ".gif") continue;
        const std::string name = std::string(folder) + "-" + entry.path().filename().string();
        mOriginals[name] = ReadText(entry.path());
        std::unique_ptr<LmAnimation> animation(LoadAnimation(entry.path().c_str()));
        mFrames[name] = animation ? animation->GetCount() : -1;
      }
    }
    const char* rounds = std::getenv("TRIMWISE_KILL_ROUNDS");
    mRounds = rounds != nullptr ? std::atoi(rounds) : 3;
    const char* seed = std::getenv("TRIMWISE_KILL_SEED");
    mSeed = seed != nullptr ? std::strtoul(seed, nullptr, 10) : std::random_device()();
  }

  // A whole run exits with 2 when the batch holds a file that is not a
  // readable GIF, else with 0.
  int WholeRunStatus() const {
    for (const auto& [name, frames] : mFrames) {
      if (frames < 0) return 2;
    }
    return 0;
  }

  void FreshBatch() {
    fs::remove_all(Files());
    fs::create_directories(Files());
    for (const auto& [name, bytes] : mOriginals) MakeFileWith(name, bytes);
  }

  pid_t StartCli() {
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      const std::string folder = Files() + "/";
      execl(kTrimwiseCli.c_str(), kTrimwiseCli.c_str(), "-q", folder.c_str(), nullptr);
      _exit(122);
    }
    return pid;
  }

  // Every file is its original or a smaller GIF that both decoders read with
  // all its frames; every backup holds its file's original bytes; nothing
  // else is in the folder but temporaries, which inTemporariesAllowed allows.
  // Returns the number of temporaries.
  int CheckBatch(bool inTemporariesAllowed) {
    std::vector<std::string> changed;
    int temporaries = 0;
    for (const auto& [name, bytes] : FolderContents(Files())) {
      if (name.find(kPfTemporaryMark) != std::string::npos && name[0] == '.') {
        ++temporaries;
        continue;
      }
      const bool backup = name.ends_with(".BAK");
      const std::string file = backup ? name.substr(0, name.size() - 4) : name;
      const auto original = mOriginals.find(file);
      if (original == mOriginals.end()) {
        ADD_FAILURE() << "unexpected " << name;
        continue;
      }
      if (backup || bytes == original->second) {
        EXPECT_TRUE(bytes == original->second) << name << " differs from the original";
        continue;
      }
      EXPECT_LT(bytes.size(), original->second.size()) << name;
      const std::string path = Files() + "/" + name;
      std::unique_ptr<LmAnimation> animation(LoadAnimation(path.c_str()));
      EXPECT_TRUE(animation && animation->GetCount() == mFrames[name]) << name;
      changed.push_back(name);
    }
    for (const auto& [name, bytes] : mOriginals) {
      EXPECT_TRUE(fs::exists(Files() + "/" + name)) << name << " is gone";
    }
    std::vector<std::string> paths;
    for (const std::string& name : changed) paths.push_back(Files() + "/" + name);
    if (!paths.empty()) {
      const std::vector<int> counts = PillowFrameCounts(paths);
      for (size_t i = 0; i < counts.size(); ++i) {
        EXPECT_EQ(counts[i], mFrames[changed[i]]) << changed[i] << " as Pillow reads it";
      }
    }
    if (!inTemporariesAllowed) {
      EXPECT_EQ(temporaries, 0);
    }
    return temporaries;
  }

  std::map<std::string, std::string> mOriginals;
  std::map<std::string, int32_t> mFrames;  // frames our reader finds, -1 when it fails
  int mRounds = 0;
  unsigned long mSeed = 0;
};

TEST_F(KillTest, KilledBatchesLoseNothingAndTheNextRunCleansUp) {
  std::printf("%d rounds, TRIMWISE_KILL_SEED=%lu\n", mRounds, mSeed);
  // How long a whole batch takes sets the range of the moments to kill at.
  FreshBatch();
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(StartCli(), &status, 0);
  const auto whole = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == WholeRunStatus()) << status;
  CheckBatch(false);

  std::mt19937 random(static_cast<uint32_t>(mSeed));
  std::uniform_int_distribution<int64_t> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
  int killed = 0;
  int leftBehind = 0;
  for (int round = 0; round < mRounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    FreshBatch();
    const pid_t pid = StartCli();
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    killed += WIFSIGNALED(status) ? 1 : 0;
    leftBehind += CheckBatch(true);

    waitpid(StartCli(), &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == WholeRunStatus()) << status;
    CheckBatch(false);
  }
  std::printf("%d of %d batches killed in the middle; %d temporaries left by them\n", killed,
              mRounds, leftBehind);
}

}  // namespace

namespace {

using SignalTest = MizerTestEnv;

// A file that takes seconds to optimise and little memory: 300 frames of
// 128 x 128 pixels of grey noise in 64 shades, each frame near the last.
LoadedGIF NoisyAnimation() {
  std::vector<LmRGBColor> palette;
  for (uint32_t i = 0; i < 64; ++i)
    palette.push_back({uint8_t(i * 4), uint8_t(i * 4), uint8_t(i * 4)});
  uint32_t state = 12345;
  const auto uniform = [&] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % 32;
  };
  std::vector<FrameSpec> frames;
  for (int f = 0; f < 300; ++f) {
    FrameSpec frame{0, 0, 128, 128, std::vector<uint8_t>(128 * 128)};
    for (uint8_t& pixel : frame.pixels) pixel = uint8_t((uniform() + uniform()) / 2 + 16);
    frames.push_back(frame);
  }
  return MakeGIF(128, 128, frames, palette);
}

// Whether the process has taken inSignal and its handler has let go of it.
bool Handled(pid_t inPid, int inSignal) {
  std::ifstream status("/proc/" + std::to_string(inPid) + "/status");
  unsigned long long caught = ~0ull, pending = ~0ull;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) caught = std::stoull(line.substr(7), nullptr, 16);
    if (line.rfind("ShdPnd:", 0) == 0) pending = std::stoull(line.substr(7), nullptr, 16);
  }
  const unsigned long long bit = 1ull << (inSignal - 1);
  return (caught & bit) == 0 && (pending & bit) == 0;
}

// What /proc tells of a process.
bool HasOpen(pid_t inPid, const std::string& inPath) {
  std::error_code error;
  for (const auto& entry :
       fs::directory_iterator("/proc/" + std::to_string(inPid) + "/fd", error)) {
    std::error_code linkError;
    if (fs::read_symlink(entry.path(), linkError) == inPath) return true;
  }
  return false;
}
uint64_t BytesRead(pid_t inPid) {
  std::ifstream io("/proc/" + std::to_string(inPid) + "/io");
  for (std::string line; std::getline(io, line);) {
    if (line.rfind("rchar:", 0) == 0) return std::stoull(line.substr(6));
  }
  return 0;
}

// Waits until the process inPid has stopped (its state in /proc is "T").
void WaitUntilStopped(pid_t inPid) {
  for (int look = 0; look < 10000; ++look) {
    std::ifstream stat("/proc/" + std::to_string(inPid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t end = text.rfind(')');
    if (end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'T') return;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ADD_FAILURE() << "process " << inPid << " did not stop";
}

TEST_F(SignalTest, ASecondSignalEndsTheProgramAtOnceWhileAFileIsInProgress) {
  // The first signal lets the file in progress finish; the second, sent as
  // soon as the first has been taken, must end the program without waiting
  // for it, whether the file is being read or optimised and whatever thread
  // takes the signal. Had the file been finished, it would be smaller.
  const std::string original = Files() + "/noise.gif";
  ASSERT_GT(SaveGIF(original, NoisyAnimation()), 0);
  const std::string bytes = ReadText(original);
  const struct {
    int mSignal;
    const char* mJobs;
    bool mWhileReading;  // else once the file has been read
  } cases[] = {
      {SIGINT, "1", true}, {SIGTERM, "1", false}, {SIGINT, "3", false}, {SIGTERM, "3", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << strsignal(c.mSignal) << ", " << c.mJobs << " jobs, "
                                    << (c.mWhileReading ? "while reading" : "once read"));
    fs::remove_all(Files());
    fs::create_directories(Files());
    const std::string gif = MakeFileWith("noise.gif", bytes);
    // Started here so that the signals can be sent while it runs.
    const StartedProgram cli =
        StartProgram({kTrimwiseCli, "--jobs", c.mJobs, "--no-backup", gif}, mRoot + "/cli");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto reached = [&] {
      return c.mWhileReading ? HasOpen(cli.mPid, gif) : BytesRead(cli.mPid) >= bytes.size();
    };
    // The moment is held while it is checked and the first signal sent: the
    // program is stopped as soon as it seems reached, and goes on when it was
    // not after all.
    bool inProgress = false;
    while (!inProgress && std::chrono::steady_clock::now() < until) {
      if (!reached()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      kill(cli.mPid, SIGSTOP);
      WaitUntilStopped(cli.mPid);
      inProgress = reached();
      if (inProgress) kill(cli.mPid, c.mSignal);
      kill(cli.mPid, SIGCONT);
    }
    // Two signals sent together would arrive as one.
    while (!Handled(cli.mPid, c.mSignal) && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(cli.mPid, c.mSignal);
    const ProgramResult result = FinishProgram(cli);
    EXPECT_TRUE(inProgress);
    EXPECT_EQ(result.mSignal, c.mSignal) << result.mStatus << result.mOut << result.mErr;
    EXPECT_TRUE(ReadText(gif) == bytes);
    EXPECT_EQ(FolderContents(Files()).size(), 1u);  // nothing left beside it
  }
}

}  // namespace
