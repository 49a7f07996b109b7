// Pixel-pair swapping on frames near the work budget: the pass against the
// plain search it must agree with (every trial estimates the whole image).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "lmindexedimage.h"
#include "swap_oracle.h"
#include "swap_pictures.h"
#include "twswap.h"

namespace {

struct Frame {
  uint32_t width;
  uint32_t height;
  uint32_t colors;
  std::vector<uint8_t> pixels;
};

// Dithered photo-like frames whose candidates times pixels come close to
// the budget, flat art, and the dearest kinds per pixel at an icon's size:
// sparse dither over flat colour, and dense dither over two dictionary
// periods.
Frame MakeFrame(int inIndex) {
  switch (inIndex) {
    case 0: return {400, 300, 128, DitheredPicture(400, 300, 128, 0.021, 18)};
    case 1: return {200, 150, 32, DitheredPicture(200, 150, 32, 0.1, 17)};
    case 2: return {157, 311, 8, DitheredPicture(157, 311, 8, 0.1, 19)};
    case 3: return {120, 80, 24, FlatArt(120, 80, 15)};
    case 4: return {150, 150, 128, SparseDither(150, 150, 0.6, 41)};
    default: return {150, 150, 32, DitheredPicture(150, 150, 32, 0.2, 42)};
  }
}

std::unique_ptr<LmIndexedImage> MakeImage(const Frame& inFrame) {
  const std::vector<LmRGBColor> ramp = GreyRamp(inFrame.colors);
  LmColorTable table(inFrame.colors);
  for (uint32_t i = 0; i < inFrame.colors; ++i) {
    table.SetColor(i, ramp[i].red, ramp[i].green, ramp[i].blue);
  }
  auto image = std::make_unique<LmIndexedImage>(inFrame.width, inFrame.height, &table);
  uint8_t* pixels = image->LockPixels();
  for (uint32_t y = 0; y < inFrame.height; ++y) {
    for (uint32_t x = 0; x < inFrame.width; ++x) {
      pixels[y * image->GetRowBytes() + x] = inFrame.pixels[y * inFrame.width + x];
    }
  }
  image->UnlockPixels();
  return image;
}

template <bool kPlain>
void BM_SwapPixelPairs(benchmark::State& ioState) {
  const Frame frame = MakeFrame(int(ioState.range(0)));
  const auto source = MakeImage(frame);
  ioState.counters["candidates"] = double(CountSwapCandidates(source.get()));
  // Time per pixel of the frame, to compare frames of different sizes.
  ioState.counters["per_pixel"] =
      benchmark::Counter(double(frame.width) * frame.height,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  for (auto _ : ioState) {
    ioState.PauseTiming();
    auto image = MakeImage(frame);
    ioState.ResumeTiming();
    if (kPlain) {
      OracleSwapPixelPairs(image.get(), -1);
    } else {
      SwapPixelPairs(image.get());
    }
    benchmark::DoNotOptimize(image->LockPixels());
    image->UnlockPixels();
  }
}

BENCHMARK(BM_SwapPixelPairs<false>)
    ->Name("SwapPixelPairs/fast")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwapPixelPairs<true>)
    ->Name("SwapPixelPairs/plain")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
