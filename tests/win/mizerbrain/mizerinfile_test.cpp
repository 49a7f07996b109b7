// Work inside one file on the driver's workers: the optimiser writes the same
// bytes and reports the same sizes with any number of workers lent to it as
// alone, on the sample corpora and on generated dithered animations; and
// trimwise-cli leaves one such animation the same with 1, 2 or 16 workers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gif_builder.h"
#include "gif_file.h"
#include "mizer_test_env.h"
#include "mizerbrain.h"
#include "mizerprefs.h"
#include "mizerworkers.h"
#include "test_random.h"
#include "twopt.h"
#include "twtaskrunner.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs trimwise-cli with inArgs, its output discarded; its exit status.
int RunProgram(const std::vector<std::string>& inArgs) {
  const std::string cli = TRIMWISE_BIN_DIR "/trimwise-cli";
  std::vector<std::string> words{cli};
  words.insert(words.end(), inArgs.begin(), inArgs.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The driver's workers, counting the pieces the optimiser hands them, so
// that a test knows the work was split.
class CountingRunner : public TwTaskRunner {
 public:
  explicit CountingRunner(uint32_t inThreads) : mWorkers(inThreads) {}
  void RunAll(uint32_t inCount, const std::function<void(uint32_t)>& inTask) override {
    if (inCount > 1) ++mSplits;
    mWorkers.RunAll(inCount, inTask);
  }
  uint32_t Splits() const { return mSplits; }

 private:
  MizerWorkers mWorkers;
  std::atomic<uint32_t> mSplits{0};
};

// How a generated animation is made.
struct AnimationCase {
  const char* mName;
  uint16_t mWidth, mHeight, mFrames;
  uint32_t mDisposal;
  int mTransparentIndex;  // -1: none
  bool mInterlaced;
};

// A dithered scene of 40 colours that drifts a little from frame to frame,
// with a block that moves: two colours alternate pixel by pixel where the
// gradient falls between them, as a dither leaves them.
LoadedGIF MakeDitheredAnimation(const AnimationCase& inCase) {
  TestRandom numbers(inCase.mWidth * 31u + inCase.mFrames);
  std::vector<LmRGBColor> palette;
  for (uint32_t i = 0; i < 40; ++i) {
    palette.push_back({uint8_t(i * 6), uint8_t(255 - i * 5), uint8_t(numbers.Next(256))});
  }
  std::vector<FrameSpec> frames;
  for (uint32_t f = 0; f < inCase.mFrames; ++f) {
    FrameSpec spec{0, 0, inCase.mWidth, inCase.mHeight, {}};
    spec.disposal = f % 2 == 1 ? inCase.mDisposal : 1;
    spec.transparentIndex = inCase.mTransparentIndex;
    for (uint32_t y = 0; y < inCase.mHeight; ++y) {
      for (uint32_t x = 0; x < inCase.mWidth; ++x) {
        const uint32_t level = (x + y + f) * 38 / (inCase.mWidth + inCase.mHeight + inCase.mFrames);
        uint8_t value = uint8_t(level + ((x + y + numbers.Next(3)) % 2));
        const bool inBlock = x / 12 == (f + 1) % (inCase.mWidth / 12) && y / 12 == f % 3;
        if (inBlock) value = uint8_t(39);
        if (inCase.mTransparentIndex >= 0 && numbers.Next(50) == 0) {
          value = uint8_t(inCase.mTransparentIndex);
        }
        spec.pixels.push_back(value);
      }
    }
    frames.push_back(std::move(spec));
  }
  LoadedGIF gif = MakeGIF(inCase.mWidth, inCase.mHeight, frames, palette);
  for (const auto& image : gif.mImages) {
    static_cast<LmGIFFrameInfo*>(image->GetFrameInfo())->mInterlaced = inCase.mInterlaced;
  }
  return gif;
}

const AnimationCase kAnimations[] = {
    {"dithered.gif", 120, 90, 10, 1, -1, false},
    {"disposal-background.gif", 64, 64, 8, 2, 5, false},
    // Large enough that its frames are differenced in bands on the workers.
    {"disposal-background-banded.gif", 160, 112, 8, 2, 5, false},
    {"interlaced.gif", 101, 77, 6, 1, -1, true},
    {"still.gif", 150, 150, 1, 1, -1, false},
};

class InFileTest : public MizerTestEnv {};

// The GIFs to optimise, by group: a folder of the corpora, or the generated
// animations (written under inRoot).
std::vector<fs::path> Sources(const std::string& inGroup, const std::string& inRoot) {
  std::vector<fs::path> sources;
  if (inGroup == "made") {
    for (const AnimationCase& c : kAnimations) {
      const std::string path = inRoot + "/" + c.mName;
      SaveGIF(path, MakeDitheredAnimation(c));
      sources.push_back(path);
    }
    return sources;
  }
  for (const auto& entry : fs::directory_iterator(fs::path(TRIMWISE_CORPUS) / inGroup)) {
    if (entry.path().extension() == ".gif") sources.push_back(entry.path());
  }
  std::sort(sources.begin(), sources.end());
  return sources;
}

class SameBytesTest : public MizerTestEnv, public testing::WithParamInterface<const char*> {};

// What one optimisation leaves: the file's bytes and the result's figures.
struct Outcome {
  std::string mBytes;
  TwOutcome mOutcome;
  uint32_t mSize, mFullSize, mRepackSize;
  TwStrategy mKept;
  int32_t mError;

  bool operator==(const Outcome&) const = default;
};

TEST_P(SameBytesTest, TheOptimiserWritesTheSameBytesWithAnyNumberOfWorkers) {
  const std::vector<fs::path> sources = Sources(GetParam(), Files());
  const auto optimise = [&](const fs::path& inSource, TwTaskRunner* inRunner,
                            const std::string& inCopy) {
    fs::copy_file(inSource, inCopy, fs::copy_options::overwrite_existing);
    TwContext context;
    context.mAllowCrop = [] { return true; };
    context.mRunner = inRunner;
    const TwResult result =
        OptimizeNamedGIF(inCopy.c_str(), uint32_t(fs::file_size(inCopy)), context);
    return Outcome{ReadText(inCopy),   result.mOutcome, result.mSize, result.mFullSize,
                   result.mRepackSize, result.mKept,    result.mError};
  };
  // Two workers (the calling thread and one of the runner's) and eight.
  std::vector<std::unique_ptr<CountingRunner>> runners;
  for (const uint32_t threads : {1u, 7u}) {
    runners.push_back(std::make_unique<CountingRunner>(threads));
  }
  const std::string copy = mRoot + "/copy.gif";
  int smaller = 0;
  for (const fs::path& source : sources) {
    SCOPED_TRACE(source.string());
    const Outcome alone = optimise(source, nullptr, copy);
    smaller += alone.mOutcome == TwOutcome::kSmaller;
    for (const auto& runner : runners) {
      EXPECT_EQ(optimise(source, runner.get(), copy), alone);
    }
  }
  EXPECT_GT(smaller, 0);
  for (const auto& runner : runners) EXPECT_GT(runner->Splits(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Groups, SameBytesTest,
                         testing::Values("conformance", "malformed", "made"));

TEST_F(InFileTest, CommandLineLeavesOneAnimationTheSameWithAnyNumberOfJobs) {
  const std::string source = mRoot + "/source.gif";
  SaveGIF(source, MakeDitheredAnimation({"", 160, 120, 16, 2, 3, false}));
  std::string first;
  for (const char* jobs : {"1", "2", "16"}) {
    SCOPED_TRACE(jobs);
    const std::string copy = Files() + "/jobs-" + jobs + ".gif";
    fs::copy_file(source, copy);
    const int status = RunProgram({"--jobs", jobs, "--no-backup", "--no-log", "--quiet", copy});
    EXPECT_EQ(status, 0);
    const std::string bytes = ReadText(copy);
    EXPECT_LT(bytes.size(), fs::file_size(source));
    if (first.empty()) first = bytes;
    EXPECT_EQ(bytes, first);
  }
}

// The optimiser is lent threads inside each file: the run's workers with
// several jobs, the driver's own for one job at a time when it is given
// threads for a file; none by default. Pieces run on as many threads as lent.
TEST_F(InFileTest, TheDriverLendsThreadsToTheOptimiserInsideAFile) {
  struct Case {
    uint32_t mJobs, mFileThreads;
    size_t mThreads;  // that the pieces of one file run on, at most
  };
  for (const Case& c : {Case{1, 1, 1}, Case{1, 3, 3}, Case{3, 1, 3}}) {
    SCOPED_TRACE(testing::Message() << c.mJobs << " jobs, " << c.mFileThreads << " file threads");
    std::mutex mutex;
    std::set<std::thread::id> threads;
    bool lent = false;
    const MizerEngine engine = [&](const TwFile&, uint32_t inSize, const TwContext& inContext) {
      lent = inContext.mRunner != nullptr;
      // Pieces that wait until as many threads as the case allows have
      // joined (or a while has passed), so that idle threads take some.
      TwRunAll(inContext.mRunner, 64, [&](uint32_t) {
        {
          const std::lock_guard<std::mutex> lock(mutex);
          threads.insert(std::this_thread::get_id());
        }
        for (int i = 0; i < 200; ++i) {
          {
            const std::lock_guard<std::mutex> lock(mutex);
            if (threads.size() >= c.mThreads) break;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
      return SizedResult(inSize, inSize);
    };
    RecordingUI ui;
    MizerBrain brain(ui, MizerPrefs(), engine);
    brain.SetJobs(c.mJobs);
    brain.SetFileThreads(c.mFileThreads);
    brain.AddPath(MakeFile("one.gif", 10).c_str());
    brain.Run();
    ASSERT_EQ(ui.mResults.size(), 1u);
    EXPECT_EQ(lent, c.mThreads > 1);
    EXPECT_EQ(threads.size(), c.mThreads);
  }
}

}  // namespace
