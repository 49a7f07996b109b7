// The whole optimiser on real files, side by side with gifsicle on the same
// files in the same run. Each iteration works on a fresh copy; the counters
// give the bytes before and after (gifsicle's result counts only when it is
// smaller, as ours does).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_scratch.h"
#include "twopt.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The sample files: the larger conformance samples and the one real-world
// animation among the hostile files.
std::vector<fs::path> SampleFiles() {
  std::vector<fs::path> files;
  const fs::path corpus = TRIMWISE_CORPUS;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(corpus / "conformance", error)) {
    if (entry.path().extension() == ".gif" && entry.file_size() >= 2048) {
      files.push_back(entry.path());
    }
  }
  if (fs::exists(corpus / "malformed/waves.gif")) files.push_back(corpus / "malformed/waves.gif");
  std::sort(files.begin(), files.end());
  return files;
}

void Report(benchmark::State& ioState, uintmax_t inBefore, uintmax_t inAfter) {
  ioState.counters["bytes_before"] = double(inBefore);
  ioState.counters["bytes_after"] = double(inAfter);
  ioState.counters["saved_pct"] = 100.0 * double(inBefore - inAfter) / double(inBefore);
}

void BM_Trimwise(benchmark::State& ioState, const fs::path& inSource) {
  const uintmax_t before = fs::file_size(inSource);
  uintmax_t after = before;
  for (auto _ : ioState) {
    ioState.PauseTiming();
    const fs::path copy = FreshCopy(inSource);
    ioState.ResumeTiming();
    after = OptimizeNamedGIF(copy.c_str(), uint32_t(before), TwContext()).mSize;
  }
  Report(ioState, before, after);
}

// gifsicle with inArgs on a copy; the output replaces the copy only when smaller.
void BM_Gifsicle(benchmark::State& ioState, const fs::path& inSource,
                 std::vector<std::string> inArgs) {
  const uintmax_t before = fs::file_size(inSource);
  uintmax_t after = before;
  for (auto _ : ioState) {
    ioState.PauseTiming();
    const fs::path copy = FreshCopy(inSource);
    const fs::path output = copy.string() + ".out";
    std::vector<std::string> words = {"gifsicle"};
    words.insert(words.end(), inArgs.begin(), inArgs.end());
    words.insert(words.end(), {copy.string(), "-o", output.string()});
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ioState.ResumeTiming();
    pid_t child = 0;
    int status = 0;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawnp(&child, "gifsicle", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0 || ::waitpid(child, &status, 0) < 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      ioState.SkipWithError("gifsicle failed");
      return;
    }
    const uintmax_t produced = fs::file_size(output);
    after = produced < before ? produced : before;
  }
  Report(ioState, before, after);
}

const bool kRegistered = [] {
  for (const fs::path& file : SampleFiles()) {
    const std::string name =
        file.parent_path().filename().string() + "/" + file.filename().string();
    benchmark::RegisterBenchmark(("Optimize/trimwise/" + name).c_str(), BM_Trimwise, file)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Optimize/gifsicle-O3-colors128-lossy20/" + name).c_str(),
                                 BM_Gifsicle, file,
                                 std::vector<std::string>{"-O3", "--colors", "128", "--lossy=20"})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return true;
}();

}  // namespace
