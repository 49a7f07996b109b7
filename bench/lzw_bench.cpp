// LZW decode and encode throughput of our codec and of giflib on the same
// pixels, in megapixels per second. Our decoder reads a file through LmFile
// (as the GIF reader does); our encoder writes into a counting file (as the
// optimiser measures). giflib reads from memory and writes into a counting
// callback.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lmfile.h"
#include "lmlzw.h"
#include "temp_base.h"

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

struct Pixels {
  int bits;
  std::vector<uint8_t> data;
};

// A smooth photo-like field quantised to 2^bits levels with random dither,
// so that neighbouring indices vary as in a dithered photograph.
Pixels PhotoLike(int inBits) {
  const int levels = 1 << inBits;
  std::mt19937 random(42);
  std::uniform_real_distribution<double> noise(-0.5, 0.5);
  Pixels pixels{inBits, std::vector<uint8_t>(kWidth * kHeight)};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const double v = 0.5 + 0.22 * std::sin(x / 37.0) + 0.18 * std::cos(y / 23.0) +
                       0.08 * std::sin((x + 2 * y) / 9.0);
      const double level = v * (levels - 1) + noise(random) * 1.6;
      pixels.data[y * kWidth + x] =
          static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(level)), 0, levels - 1));
    }
  }
  return pixels;
}

// Flat art: a background with overlapping rectangles and discs of a few
// colours, as in logos, diagrams and cartoons.
Pixels FlatArt(int inBits) {
  const int levels = 1 << inBits;
  std::mt19937 random(7);
  Pixels pixels{inBits, std::vector<uint8_t>(kWidth * kHeight, 0)};
  for (int shape = 0; shape < 40; ++shape) {
    const int colour = static_cast<int>(random() % levels);
    const int cx = static_cast<int>(random() % kWidth);
    const int cy = static_cast<int>(random() % kHeight);
    const int r = 10 + static_cast<int>(random() % 60);
    const bool disc = shape % 2 == 0;
    for (int y = std::max(0, cy - r); y < std::min(kHeight, cy + r); ++y) {
      for (int x = std::max(0, cx - r); x < std::min(kWidth, cx + r); ++x) {
        if (!disc || (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r) {
          pixels.data[y * kWidth + x] = static_cast<uint8_t>(colour);
        }
      }
    }
  }
  return pixels;
}

const Pixels& Image(int inKind) {
  static const Pixels images[] = {PhotoLike(8), FlatArt(8), PhotoLike(4), FlatArt(4)};
  return images[inKind];
}

const char* const kImageNames[] = {"photo8", "flat8", "photo4", "flat4"};

void SetThroughput(benchmark::State& ioState) {
  ioState.counters["MP/s"] =
      benchmark::Counter(kWidth * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// ----------------------------------------------------------------- ours

std::vector<uint8_t> OurStream(const Pixels& inPixels) {
  std::string path;
  const int desc = MakeTempFile("trimwise-bench-", &path);
  if (desc < 0) std::abort();
  {
    LmFile file;
    file.Open(km_WritePerm, true, desc);
    LmLZWEncoder encoder;
    encoder.BeginEncode(file, inPixels.bits);
    encoder.EncodeRows(file, inPixels.data.data(), kWidth, kHeight, kWidth);
    encoder.EndEncode(file);
    file.Close();
  }
  FILE* in = std::fopen(path.c_str(), "rb");
  std::vector<uint8_t> bytes;
  int c;
  while ((c = std::fgetc(in)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(in);
  ::unlink(path.c_str());
  return bytes;
}

void BM_OursEncode(benchmark::State& ioState) {
  const Pixels& pixels = Image(static_cast<int>(ioState.range(0)));
  ioState.SetLabel(kImageNames[ioState.range(0)]);
  uint32_t bytes = 0;
  for (auto _ : ioState) {
    LmFile counter;
    counter.Open(km_WritePerm | km_CountOnlyPerm);
    LmLZWEncoder encoder;
    encoder.BeginEncode(counter, pixels.bits);
    encoder.EncodeRows(counter, pixels.data.data(), kWidth, kHeight, kWidth);
    encoder.EndEncode(counter);
    counter.Close();
    bytes = counter.GetByteCount();
    benchmark::DoNotOptimize(bytes);
  }
  ioState.counters["bytes"] = bytes;
  SetThroughput(ioState);
}

void BM_OursDecode(benchmark::State& ioState) {
  const Pixels& pixels = Image(static_cast<int>(ioState.range(0)));
  ioState.SetLabel(kImageNames[ioState.range(0)]);
  const std::vector<uint8_t> stream = OurStream(pixels);
  std::string path;
  const int desc = MakeTempFile("trimwise-bench-", &path);
  if (desc < 0 ||
      ::write(desc, stream.data(), stream.size()) != static_cast<ssize_t>(stream.size())) {
    std::abort();
  }
  ::unlink(path.c_str());
  LmFile file;
  file.Open(km_ReadPerm, true, desc);
  std::vector<uint8_t> out(pixels.data.size());
  for (auto _ : ioState) {
    file.Seek(0, 0);
    LmLZWDecoder decoder;
    decoder.ReadCodeSize(file);
    decoder.DecodeRows(file, out.data(), kWidth, kHeight, kWidth);
    benchmark::DoNotOptimize(out.data());
  }
  file.Close();
  if (out != pixels.data) ioState.SkipWithError("decoded pixels differ");
  SetThroughput(ioState);
}

// --------------------------------------------------------------- giflib

struct MemoryInput {
  const std::vector<uint8_t>* bytes;
  size_t position;
};

int ReadMemory(GifFileType* inGif, GifByteType* outBytes, int inCount) {
  auto* input = static_cast<MemoryInput*>(inGif->UserData);
  const size_t count =
      std::min(static_cast<size_t>(inCount), input->bytes->size() - input->position);
  std::memcpy(outBytes, input->bytes->data() + input->position, count);
  input->position += count;
  return static_cast<int>(count);
}

int CountOutput(GifFileType* inGif, const GifByteType*, int inCount) {
  *static_cast<size_t*>(inGif->UserData) += static_cast<size_t>(inCount);
  return inCount;
}

int AppendOutput(GifFileType* inGif, const GifByteType* inBytes, int inCount) {
  static_cast<std::vector<uint8_t>*>(inGif->UserData)
      ->insert(static_cast<std::vector<uint8_t>*>(inGif->UserData)->end(), inBytes,
               inBytes + inCount);
  return inCount;
}

// Writes one image with giflib; returns false on failure.
bool GiflibEncode(const Pixels& inPixels, void* inUserData, OutputFunc inOutput) {
  int error = 0;
  GifFileType* gif = EGifOpen(inUserData, inOutput, &error);
  if (gif == nullptr) return false;
  std::vector<GifColorType> colours(1u << inPixels.bits);
  for (size_t i = 0; i < colours.size(); ++i) {
    colours[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(i),
                  static_cast<GifByteType>(i)};
  }
  ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  std::vector<GifPixelType> line(inPixels.data.begin(), inPixels.data.end());
  const bool ok = EGifPutScreenDesc(gif, kWidth, kHeight, inPixels.bits, 0, map) == GIF_OK &&
                  EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr) == GIF_OK &&
                  EGifPutLine(gif, line.data(), kWidth * kHeight) == GIF_OK;
  GifFreeMapObject(map);
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

void BM_GiflibEncode(benchmark::State& ioState) {
  const Pixels& pixels = Image(static_cast<int>(ioState.range(0)));
  ioState.SetLabel(kImageNames[ioState.range(0)]);
  size_t bytes = 0;
  for (auto _ : ioState) {
    bytes = 0;
    if (!GiflibEncode(pixels, &bytes, CountOutput)) ioState.SkipWithError("giflib failed");
    benchmark::DoNotOptimize(bytes);
  }
  ioState.counters["bytes"] = static_cast<double>(bytes);
  SetThroughput(ioState);
}

void BM_GiflibDecode(benchmark::State& ioState) {
  const Pixels& pixels = Image(static_cast<int>(ioState.range(0)));
  ioState.SetLabel(kImageNames[ioState.range(0)]);
  std::vector<uint8_t> gifBytes;
  if (!GiflibEncode(pixels, &gifBytes, AppendOutput)) std::abort();
  std::vector<GifPixelType> out(pixels.data.size());
  for (auto _ : ioState) {
    MemoryInput input{&gifBytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, ReadMemory, &error);
    GifRecordType type;
    bool ok = gif != nullptr && DGifGetRecordType(gif, &type) == GIF_OK &&
              type == IMAGE_DESC_RECORD_TYPE && DGifGetImageDesc(gif) == GIF_OK &&
              DGifGetLine(gif, out.data(), kWidth * kHeight) == GIF_OK;
    if (gif != nullptr) ok = DGifCloseFile(gif, &error) == GIF_OK && ok;
    if (!ok) ioState.SkipWithError("giflib failed");
    benchmark::DoNotOptimize(out.data());
  }
  if (!std::equal(out.begin(), out.end(), pixels.data.begin())) {
    ioState.SkipWithError("decoded pixels differ");
  }
  SetThroughput(ioState);
}

}  // namespace

// Named LZW/..., so that --benchmark_filter=LZW picks them.
BENCHMARK(BM_OursDecode)->Name("LZW/decode/ours")->DenseRange(0, 3);
BENCHMARK(BM_GiflibDecode)->Name("LZW/decode/giflib")->DenseRange(0, 3);
BENCHMARK(BM_OursEncode)->Name("LZW/encode/ours")->DenseRange(0, 3);
BENCHMARK(BM_GiflibEncode)->Name("LZW/encode/giflib")->DenseRange(0, 3);
