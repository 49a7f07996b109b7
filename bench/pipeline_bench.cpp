// The whole optimiser against its plain form (tests/win/twopt/pipeline_oracle):
// the same file optimised by the engine and by the passes written plainly, as
// they stood before they were made fast. The samples are those
// bench/make-samples writes (in $TRIMWISE_SAMPLES, else in trimwise-samples
// under $TMPDIR or /tmp): the 660 x 666
// animation of 45 frames, the 400 x 300 dithered photo of 60 frames and the
// first hundred icons; a sample that is missing is not measured.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_scratch.h"
#include "pipeline_oracle.h"
#include "temp_base.h"
#include "twopt.h"

namespace {

namespace fs = std::filesystem;

// The file's size after optimising it with no backup.
using Optimizer = uint32_t (*)(const char*, uint32_t);

uint32_t Fast(const char* inPath, uint32_t inSize) {
  return OptimizeNamedGIF(inPath, inSize, TwContext()).mSize;
}
uint32_t Plain(const char* inPath, uint32_t inSize) {
  return OracleOptimizeGIF(inPath, inSize, TwContext());
}

fs::path SampleFolder() {
  const char* folder = std::getenv("TRIMWISE_SAMPLES");
  return folder != nullptr && *folder != 0 ? fs::path(folder)
                                           : fs::path(TempBase()) / "trimwise-samples";
}

void BM_Pipeline(benchmark::State& ioState, Optimizer inOptimize, std::vector<fs::path> inFiles) {
  uintmax_t before = 0, after = 0;
  for (auto _ : ioState) {
    before = after = 0;
    for (const fs::path& file : inFiles) {
      ioState.PauseTiming();
      const fs::path copy = FreshCopy(file);
      const uint32_t size = uint32_t(fs::file_size(copy));
      ioState.ResumeTiming();
      before += size;
      after += inOptimize(copy.c_str(), size);
    }
  }
  ioState.counters["files"] = double(inFiles.size());
  ioState.counters["bytes_before"] = double(before);
  ioState.counters["bytes_after"] = double(after);
}

const bool kRegistered = [] {
  const fs::path samples = SampleFolder();
  std::vector<std::pair<std::string, std::vector<fs::path>>> sets;
  for (const char* name : {"big.gif", "photo.gif"}) {
    if (fs::exists(samples / name)) sets.push_back({name, {samples / name}});
  }
  std::vector<fs::path> icons;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(samples / "icons", error)) {
    icons.push_back(entry.path());
  }
  std::sort(icons.begin(), icons.end());
  if (icons.size() > 100) icons.resize(100);
  if (!icons.empty()) sets.push_back({"icons", icons});
  for (const auto& [name, files] : sets) {
    for (const auto& [kind, optimize] :
         {std::pair<const char*, Optimizer>{"fast", Fast}, {"plain", Plain}}) {
      benchmark::RegisterBenchmark(("Pipeline/" + std::string(kind) + "/" + name).c_str(),
                                   BM_Pipeline, optimize, files)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  return true;
}();

}  // namespace
