// Reading a whole GIF file (scan and decode every frame) and writing it
// again, through LmGIFFile and through giflib (DGifSlurp, EGifSpew), on the
// same files: the larger samples of the corpus and a generated
// animation of 60 frames of 400 x 300. Both sides read and write real files.
// The corpus is the one in tests/corpus.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gif_file.h"
#include "lmerrorcode.h"
#include "lmgiffile.h"
#include "lmindexedimage.h"
#include "temp_base.h"

namespace {

std::string CorpusFile(const std::string& inRelative) {
  return (std::filesystem::path(TRIMWISE_CORPUS) / inRelative).lexically_normal().string();
}

std::string TempPath() {
  std::string path;
  const int desc = MakeTempFile("trimwise-gif-bench-", &path);
  if (desc < 0) std::abort();
  ::close(desc);
  return path;
}

// 60 frames of 400 x 300 on one palette of 256 colours: a smooth field that
// drifts from frame to frame, with dither noise, as in a short video clip.
// A temporary file removed at exit.
struct TempFile {
  std::string mPath;
  ~TempFile() { ::unlink(mPath.c_str()); }
};

std::string GeneratedAnimation() {
  static const TempFile file{[] {
    constexpr uint32_t kWidth = 400, kHeight = 300, kFrames = 60;
    LmColorTable palette(256);
    for (uint32_t i = 0; i < 256; ++i) {
      palette.SetColor(i, static_cast<uint8_t>(i), static_cast<uint8_t>((i * 3) & 255),
                       static_cast<uint8_t>(255 - i));
    }
    std::mt19937 random(11);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    LoadedGIF gif;
    gif.mWidth = kWidth;
    gif.mHeight = kHeight;
    gif.mGlobal = std::make_unique<LmGIFGlobalInfo>();
    LmGIFFile maker;
    for (uint32_t f = 0; f < kFrames; ++f) {
      auto* image = new LmIndexedImage(kWidth, kHeight, &palette);
      uint8_t* row = image->LockPixels();
      for (uint32_t y = 0; y < kHeight; ++y, row += image->GetRowBytes()) {
        for (uint32_t x = 0; x < kWidth; ++x) {
          const double v = 0.5 + 0.22 * std::sin((x + 3.0 * f) / 37.0) +
                           0.18 * std::cos((y + 2.0 * f) / 23.0) +
                           0.08 * std::sin((x + 2 * y) / 9.0);
          const long level = std::lround(v * 255 + noise(random) * 3);
          row[x] = static_cast<uint8_t>(level < 0 ? 0 : level > 255 ? 255 : level);
        }
      }
      image->UnlockPixels();
      auto* info = static_cast<LmGIFFrameInfo*>(maker.NewFrameInfo(image));
      info->mHasControl = 1;
      info->mDelay = 4;
      image->SetFrameInfo(info);
      gif.mImages.emplace_back(image);
    }
    const std::string out = TempPath();
    SaveGIF(out, gif);
    return out;
  }()};
  return file.mPath;
}

void BM_OursRead(benchmark::State& ioState, const std::string& inPath) {
  for (auto _ : ioState) benchmark::DoNotOptimize(LoadGIF(inPath).mImages.size());
}

void BM_GiflibRead(benchmark::State& ioState, const std::string& inPath) {
  for (auto _ : ioState) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(inPath.c_str(), &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
      ioState.SkipWithError("giflib cannot read the file");
      if (gif != nullptr) DGifCloseFile(gif, &error);
      return;
    }
    benchmark::DoNotOptimize(gif->ImageCount);
    DGifCloseFile(gif, &error);
  }
}

// Both writers create their file afresh in every round (the old one is
// removed untimed), so neither pays for truncating the last round's file.
void BM_OursWrite(benchmark::State& ioState, const std::string& inPath) {
  const LoadedGIF gif = LoadGIF(inPath);
  const std::string out = TempPath();
  for (auto _ : ioState) {
    ioState.PauseTiming();
    ::unlink(out.c_str());
    ioState.ResumeTiming();
    SaveGIF(out, gif);
  }
  ::unlink(out.c_str());
}

// EGifSpew frees what it writes, so each round hands it a fresh copy of the
// slurped file, made untimed; opening, writing and closing are timed.
void BM_GiflibWrite(benchmark::State& ioState, const std::string& inPath) {
  int error = 0;
  GifFileType* source = DGifOpenFileName(inPath.c_str(), &error);
  if (source == nullptr || DGifSlurp(source) != GIF_OK) {
    ioState.SkipWithError("giflib cannot read the file");
    if (source != nullptr) DGifCloseFile(source, &error);
    return;
  }
  const std::string out = TempPath();
  for (auto _ : ioState) {
    ioState.PauseTiming();
    ::unlink(out.c_str());
    GifFileType prepared{};
    if (source->SColorMap != nullptr) {
      prepared.SColorMap =
          GifMakeMapObject(source->SColorMap->ColorCount, source->SColorMap->Colors);
    }
    for (int i = 0; i < source->ImageCount; ++i)
      GifMakeSavedImage(&prepared, &source->SavedImages[i]);
    ioState.ResumeTiming();
    GifFileType* copy = EGifOpenFileName(out.c_str(), false, &error);
    copy->SWidth = source->SWidth;
    copy->SHeight = source->SHeight;
    copy->SColorResolution = source->SColorResolution;
    copy->SBackGroundColor = source->SBackGroundColor;
    copy->AspectByte = source->AspectByte;
    copy->SColorMap = prepared.SColorMap;
    copy->ImageCount = prepared.ImageCount;
    copy->SavedImages = prepared.SavedImages;
    if (EGifSpew(copy) != GIF_OK) {
      ioState.SkipWithError("giflib cannot write the file");
      break;
    }
  }
  DGifCloseFile(source, &error);
  ::unlink(out.c_str());
}

struct Sample {
  const char* mName;
  std::string mPath;
};

const bool kRegistered = [] {
  const Sample samples[] = {
      {"max-codes", CorpusFile("conformance/max-codes.gif")},
      {"255-codes", CorpusFile("conformance/255-codes.gif")},
      {"4095-codes-clear", CorpusFile("conformance/4095-codes-clear.gif")},
      {"large-codes", CorpusFile("conformance/large-codes.gif")},
      {"max-width", CorpusFile("conformance/max-width.gif")},
      {"waves", CorpusFile("malformed/waves.gif")},
      {"generated-60x400x300", ""},
  };
  for (const Sample& sample : samples) {
    const std::string name = sample.mName;
    // The generated file is made on first use, not at start-up.
    auto path = [sample] { return sample.mPath.empty() ? GeneratedAnimation() : sample.mPath; };
    benchmark::RegisterBenchmark(("GIFRead/ours/" + name).c_str(), [path](benchmark::State& s) {
      BM_OursRead(s, path());
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("GIFRead/giflib/" + name).c_str(), [path](benchmark::State& s) {
      BM_GiflibRead(s, path());
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("GIFWrite/ours/" + name).c_str(), [path](benchmark::State& s) {
      BM_OursWrite(s, path());
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("GIFWrite/giflib/" + name).c_str(), [path](benchmark::State& s) {
      BM_GiflibWrite(s, path());
    })->Unit(benchmark::kMicrosecond);
  }
  return true;
}();

}  // namespace
