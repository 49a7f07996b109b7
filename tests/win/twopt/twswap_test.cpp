/*
 * Checks the estimate of a picture's LZW size and the pass that exchanges neighbouring pixels to
 * make it smaller. The estimate is compared with a plain estimator and with the codes a real
 * encoder writes. For the pass, two images are made from the same pixels, one goes through
 * SwapPixelPairs and the other through the plain search, and their pixels must agree. The pass
 * measures its candidates up to a budget that depends on the picture's area and exchanges them
 * unmeasured beyond it, so tests count candidates first to know which way is taken.
 */
#include "twswap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "indexed_image_helpers.h"
#include "lmerrorcode.h"
#include "lmfile.h"
#include "lmgiffile.h"
#include "lmgifinfo.h"
#include "lmlzw.h"
#include "lmpostdither.h"
#include "lzw_stream.h"
#include "swap_oracle.h"
#include "swap_pictures.h"
#include "temp_dir.h"

namespace {

// Pixels of inWidth x inHeight with row stride inRowBytes.
struct Raster {
  uint32_t width;
  uint32_t height;
  // At least the width; the difference is padding that must not influence an estimate.
  uint32_t rowBytes;
  // The size of the table, which the pixel values may exceed where a case asks for it.
  uint32_t colors;
  std::vector<uint8_t> pixels;
};

// Each pixel from inValue(x, y); the bytes beyond the width hold 0xEE.
template <class Value>
Raster MakeRaster(uint32_t inWidth, uint32_t inHeight, uint32_t inPadding, uint32_t inColors,
                  Value inValue) {
  Raster raster{inWidth, inHeight, inWidth + inPadding, inColors, {}};
  // The filler makes a reader that runs past the width see foreign values, which would disturb its
  // strings and so its count.
  raster.pixels.assign(size_t(raster.rowBytes) * inHeight, 0xEE);
  for (uint32_t y = 0; y < inHeight; ++y) {
    for (uint32_t x = 0; x < inWidth; ++x) {
      raster.pixels[size_t(y) * raster.rowBytes + x] = uint8_t(inValue(x, y) % inColors);
    }
  }
  return raster;
}

Raster Noise(uint32_t inWidth, uint32_t inHeight, uint32_t inColors, uint32_t inSeed,
             uint32_t inPadding = 0) {
  // The standard fixes the output of mt19937 for a seed, and the raw numbers are used without a
  // distribution, so the noise is the same with every library. Values are drawn for real pixels
  // only, so padding does not shift them.
  std::mt19937 random(inSeed);
  return MakeRaster(inWidth, inHeight, inPadding, inColors,
                    [&](uint32_t, uint32_t) { return uint32_t(random()); });
}

// ---------------------------------------------------------------------------
// The estimate

TEST(EstimateLZWBitsTest, OneColourFiveByTwoCountsSeventeenBits) {
  // Code size 2: codes 0, 6, 7 at 3 bits, 8 and the end code at 4 bits.
  const std::vector<uint8_t> pixels(10, 0);
  // The ten equal pixels split into strings of 1, 2, 3 and 4, which makes four codes and the end
  // code: 3 * 3 + 2 * 4 = 17. The leading clear code is not counted.
  EXPECT_EQ(EstimateLZWBits(pixels.data(), 5, 2, 5, 2, false), 17u);
}

TEST(EstimateLZWBitsTest, ColourCountMustFitATable) {
  const std::vector<uint8_t> pixels(4, 0);
  // The two counts lie just outside the accepted range of 1 to 256.
  for (uint32_t count : {0u, 257u}) {
    try {
      EstimateLZWBits(pixels.data(), 2, 2, 2, count, false);
      // Records the failure without leaving the test, so the other count is still tried.
      ADD_FAILURE() << count << " colours accepted";
    } catch (const LmErrorCode& error) {
      EXPECT_EQ(error.GetCode(), km_BadParamErr) << count;
    }
  }
}

struct RasterCase {
  const char* name;
  Raster raster;
  bool withinTable = true;  // every pixel value is an entry of the table
};

// Pixel values beyond a table of inColors entries (the string table is then
// keyed by the values the pixels hold).
Raster BeyondTheTable(uint32_t inColors, uint32_t inLargest, uint32_t inSeed) {
  // The noise is drawn as if the table had inLargest + 1 entries and the colour count is lowered
  // afterwards: 4 and 40 give values from 0 to 40 over a table of 4.
  Raster raster = Noise(90, 50, inLargest + 1, inSeed);
  raster.colors = inColors;
  return raster;
}

// The cases run from no pixels at all, through long runs that build long strings, to noise that
// fills the dictionary many times. Some have padded rows or values past the table. Both estimate
// tests use them, so a case added here must suit the encoder or be marked as not within its table.
std::vector<RasterCase> EstimateCases() {
  return {
      {"empty", MakeRaster(0, 0, 0, 2, [](uint32_t, uint32_t) { return 0u; })},
      {"one pixel", MakeRaster(1, 1, 0, 4, [](uint32_t, uint32_t) { return 3u; })},
      {"flat long run", MakeRaster(300, 200, 0, 2, [](uint32_t, uint32_t) { return 1u; })},
      {"noise 2 colours", Noise(97, 61, 2, 1)},
      {"noise 3 colours padded rows", Noise(50, 40, 3, 2, 7)},
      {"noise 17 colours", Noise(120, 80, 17, 3)},
      {"noise 129 colours, several resets", Noise(257, 131, 129, 4)},
      {"noise 256 colours, many resets", Noise(400, 300, 256, 5, 3)},
      {"stripes 64 colours",
       MakeRaster(211, 53, 1, 64, [](uint32_t x, uint32_t y) { return (x / 5 + y * 3) % 64; })},
      {"values to 40 over 4 colours", BeyondTheTable(4, 40, 8), false},
      {"values to 255 over 2 colours", BeyondTheTable(2, 255, 9), false},
      {"dithered picture 32 colours",
       MakeRaster(160, 120, 0, 32,
                  [pixels = DitheredPicture(160, 120, 32, 0.5, 6)](uint32_t x, uint32_t y) {
                    // 160 is the width of the captured picture and has to match the raster's. The
                    // capture draws the picture once, not for each pixel.
                    return pixels[y * 160 + x];
                  })},
  };
}

TEST(EstimateLZWBitsTest, MatchesThePlainEstimator) {
  for (const RasterCase& c : EstimateCases()) {
    // Interlacing changes the order in which rows follow each other, and with it the strings that
    // run across row ends.
    for (bool interlaced : {false, true}) {
      const Raster& r = c.raster;
      EXPECT_EQ(
          EstimateLZWBits(r.pixels.data(), r.width, r.height, r.rowBytes, r.colors, interlaced),
          OracleEstimateLZWBits(r.pixels.data(), r.width, r.height, r.rowBytes, r.colors,
                                interlaced))
          << c.name << (interlaced ? ", interlaced" : "");
    }
  }
}

// The bits of every code after the leading clear code, the end code
// included, read from an LZW data stream (minimum code size byte,
// sub-blocks) at the widths a standard GIF decoder uses.
uint32_t CodeBitsAfterLeadingClear(const std::vector<uint8_t>& inStream, uint32_t* outDataBytes) {
  const int minCodeSize = inStream.at(0);
  const std::vector<uint8_t> data = Unblock(inStream);
  *outDataBytes = uint32_t(data.size());
  // The clear code is 1 << minCodeSize and the end code the next one: for size 2 these are 4 and
  // 5.
  const uint32_t endCode = (1u << minCodeSize) + 1;
  LzwCodeWidths widths(minCodeSize);
  size_t bitPos = 0;
  uint32_t counted = 0;
  for (bool first = true;; first = false) {
    // The width has to be asked before the code is taken, since taking it may widen the codes that
    // follow.
    const int width = widths.Width();
    const uint32_t code = BitsAt(data, bitPos, width);
    bitPos += size_t(width);
    // The first code is the clear code, which the estimate leaves out. It still goes through Take,
    // as it sets the state of the widths.
    if (!first) counted += uint32_t(width);
    // Tested after the addition, so the end code's own bits are in the sum.
    if (code == endCode) return counted;
    widths.Take(code);
  }
}

TEST(EstimateLZWBitsTest, CountsTheCodeBitsTheEncoderWrites) {
  TempDir dir;
  int files = 0;
  for (const RasterCase& c : EstimateCases()) {
    const Raster& r = c.raster;
    // The encoder is given whole rows of its table's entries only.
    if (r.width == 0 || !c.withinTable) continue;
    const std::string path = dir.File("stream" + std::to_string(files++));
    LmFile file;
    file.SetPath(path.c_str());
    file.Open(km_WritePerm);
    LmLZWEncoder encoder;
    const int bits = CodeSizeFor(r.colors);
    encoder.BeginEncode(file, bits);
    encoder.EncodeRows(file, r.pixels.data(), int32_t(r.width), int32_t(r.height),
                       ptrdiff_t(r.rowBytes));
    encoder.EndEncode(file);
    // The file is closed before it is read back, so that what was written is complete on disk.
    file.Close();

    uint32_t dataBytes = 0;
    const uint32_t written = CodeBitsAfterLeadingClear(ReadFileBytes(path), &dataBytes);
    const uint32_t estimate =
        EstimateLZWBits(r.pixels.data(), r.width, r.height, r.rowBytes, r.colors, false);
    EXPECT_EQ(estimate, written) << c.name;
    // GIF uses a minimum code size of 2 even for two colours, so the clear code is at least 3 bits
    // wide.
    const uint32_t clearWidth = uint32_t(std::max(bits, 2)) + 1;
    // Adding 7 rounds up to whole bytes: 3 + 17 = 20 bits need (20 + 7) / 8 = 3 bytes.
    EXPECT_EQ(dataBytes, (clearWidth + estimate + 7) / 8) << c.name;
  }
}

// ---------------------------------------------------------------------------
// The swap pass

struct Picture {
  std::string name;
  std::vector<LmRGBColor> colors;
  uint32_t width;
  std::vector<uint8_t> pixels;
  int32_t transparent;  // -1: the plain variant
};

// The two overloads are chosen by the sign, because any uint8_t, 0 included, is a valid
// transparent index.
void RunPass(LmIndexedImage* ioImage, int32_t inTransparent) {
  if (inTransparent < 0) {
    SwapPixelPairs(ioImage);
  } else {
    SwapPixelPairs(ioImage, uint8_t(inTransparent));
  }
}

// The largest number of candidates that is still measured: about 1102 for 150 x 150 pixels.
// Dividing twice, rather than by a product, keeps the result exact where a test needs the very
// edge.
float Limit(uint32_t inWidth, uint32_t inHeight) {
  return (24800000.0f / float(inWidth)) / float(inHeight);
}

std::vector<Picture> Pictures() {
  std::vector<Picture> pictures;
  // A name that begins with "near" is more than a label: the test then also demands that the
  // candidates exceed 0.6 of the limit.
  const auto add = [&](std::string inName, uint32_t inColors, uint32_t inWidth,
                       std::vector<uint8_t> inPixels, int32_t inTransparent = -1) {
    pictures.push_back({inName, GreyRamp(inColors), inWidth, std::move(inPixels), inTransparent});
  };
  add("dithered 16 colours 64x48", 16, 64, DitheredPicture(64, 48, 16, 0.5, 11));
  add("dithered 64 colours 90x70", 64, 90, DitheredPicture(90, 70, 64, 0.5, 12));
  add("dithered 128 colours 81x61", 128, 81, DitheredPicture(81, 61, 128, 0.5, 13));
  add("dithered 2 colours 70x50", 2, 70, DitheredPicture(70, 50, 2, 0.5, 14));
  add("flat art 120x80", 24, 120, FlatArt(120, 80, 15));
  add("flat art 37x13", 24, 37, FlatArt(37, 13, 16));
  // This and the next picture repeat the pixels of earlier ones, so the transparent index is the
  // one difference.
  add("transparent 16 colours", 16, 64, DitheredPicture(64, 48, 16, 0.5, 11), 7);
  add("transparent flat art", 24, 120, FlatArt(120, 80, 15), 5);
  // Pixel values beyond the 16-entry table are literal codes no longer.
  std::vector<uint8_t> beyond = DitheredPicture(64, 48, 16, 0.5, 11);
  // A value of 15 becomes 45, past the table of 16 entries.
  for (uint8_t& v : beyond) v = uint8_t(v * 3);
  add("values beyond the table", 16, 64, beyond);
  // Short strings: the dictionary resets a few times.
  std::mt19937 random(20);
  std::vector<uint8_t> noise(160 * 120);
  for (uint8_t& v : noise) v = uint8_t(random() % 16);
  add("noise of 16 levels, several resets", 16, 160, noise);
  // Near the budget: candidates x pixels close to 24.8 million.
  add("near the budget 200x150", 32, 200, DitheredPicture(200, 150, 32, 0.1, 17));
  add("near the budget 400x300", 128, 400, DitheredPicture(400, 300, 128, 0.021, 18));
  add("near the budget 157x311", 8, 157, DitheredPicture(157, 311, 8, 0.1, 19));
  // The dearest kinds per pixel: an exchange changes how the strings fall up
  // to the end of the dictionary's period. Sparse dither over flat colour
  // (long strings, the whole image one period) and dense dither whose
  // dictionary resets once.
  add("near the budget, sparse dither over flat colour", 128, 150, SparseDither(150, 150, 0.6, 41));
  add("near the budget, dense dither over two periods", 32, 150,
      DitheredPicture(150, 150, 32, 0.2, 42));
  return pictures;
}

TEST(SwapPixelPairsTest, MakesTheSameExchangesAsThePlainSearch) {
  for (const Picture& p : Pictures()) {
    auto fast = MakeIndexedImage(p.colors, p.width, p.pixels);
    auto plain = MakeIndexedImage(p.colors, p.width, p.pixels);
    // Counted before the pass runs, as the pass changes the pixels. With no candidates the
    // comparison would prove nothing, and above the limit it would test the unmeasured way.
    const uint32_t candidates = CountSwapCandidates(fast.get());
    ASSERT_GT(candidates, 0u) << p.name;
    EXPECT_LE(float(candidates), Limit(fast->GetWidth(), fast->GetHeight())) << p.name;
    if (p.name.rfind("near", 0) == 0) {
      EXPECT_GT(float(candidates), 0.6f * Limit(fast->GetWidth(), fast->GetHeight())) << p.name;
    }
    RunPass(fast.get(), p.transparent);
    OracleSwapPixelPairs(plain.get(), p.transparent);
    EXPECT_EQ(PixelsOf(*fast), PixelsOf(*plain)) << p.name;
    EXPECT_NE(PixelsOf(*fast), p.pixels) << p.name << ": nothing was exchanged";
  }
}

// Small frames of every kind at random sizes, colour counts and transparent
// indices.
TEST(SwapPixelPairsTest, MakesTheSameExchangesOnVariedSmallFrames) {
  for (uint32_t seed = 0; seed < 60; ++seed) {
    std::mt19937 random(seed);
    const uint32_t width = 5 + random() % 100, height = 2 + random() % 80;
    uint32_t colors = 2 + random() % 200;
    std::vector<uint8_t> pixels(size_t(width) * height);
    // Four kinds of picture against transparency on every third seed: as 4 and 3 share no factor,
    // each combination comes up once in twelve seeds, five times in the sixty.
    switch (seed % 4) {
      case 0:
        pixels = DitheredPicture(width, height, colors, 0.05 + (random() % 50) / 100.0, seed);
        break;
      // FlatArt is given no colour count, so the table is raised to at least 24 entries, the size
      // used for it in Pictures.
      case 1: colors = std::max<uint32_t>(colors, 24), pixels = FlatArt(width, height, seed); break;
      case 2:  // blocks of a few neighbouring levels
        for (uint32_t y = 0; y < height; ++y) {
          for (uint32_t x = 0; x < width; ++x) {
            // With 3 colours the difference is 0, and max turns it into 1 so that the modulo is
            // defined. The min below keeps the raised level inside the table.
            const uint32_t base = (x / 16 + y / 11) % std::max<uint32_t>(1, colors - 3);
            pixels[size_t(y) * width + x] =
                uint8_t(std::min<uint32_t>(colors - 1, base + random() % 3));
          }
        }
        break;
      default:
        for (uint8_t& v : pixels) v = uint8_t(random() % std::min<uint32_t>(colors, 3));
    }
    // The index is one of the lowest four, or fewer in a smaller table; -1 selects the plain
    // variant.
    const int32_t transparent =
        seed % 3 == 0 ? int32_t(random() % std::min<uint32_t>(colors, 4)) : -1;
    auto fast = MakeIndexedImage(GreyRamp(colors), width, pixels);
    auto plain = MakeIndexedImage(GreyRamp(colors), width, pixels);
    RunPass(fast.get(), transparent);
    OracleSwapPixelPairs(plain.get(), transparent);
    EXPECT_EQ(PixelsOf(*fast), PixelsOf(*plain))
        << "seed " << seed << ": " << width << "x" << height << ", " << colors << " colours";
  }
}

// Tiny frames of a few colours whose channels differ by up to 90, so that
// pairs lie near the edge limit: an exchange kept changes the edge strength
// of the pairs below it, which can then pass the candidate test where they
// failed on the unchanged frame (found for these seeds among many).
TEST(SwapPixelPairsTest, PairsThatAKeptExchangeMakesCandidatesAreTried) {
  // The seeds stand for particular frames, which depend on the order and number of the draws
  // below. Adding, removing or reordering a draw gives other frames, and the test would pass
  // without reaching its case.
  for (const uint32_t seed : {2648u, 21013u, 67693u, 81699u, 319727u}) {
    std::mt19937 random(seed);
    const uint32_t width = 9 + random() % 8, height = 3 + random() % 4;
    const uint32_t colors = 2 + random() % 3;
    std::vector<LmRGBColor> table;
    for (uint32_t i = 0; i < colors; ++i) {
      // Braces evaluate the three draws from left to right, so red, green and blue come from the
      // same numbers with every compiler.
      table.push_back({uint8_t(random() % 90), uint8_t(random() % 90), uint8_t(random() % 90)});
    }
    std::vector<uint8_t> pixels(size_t(width) * height);
    for (uint8_t& v : pixels) v = uint8_t(random() % colors);
    auto fast = MakeIndexedImage(table, width, pixels);
    auto plain = MakeIndexedImage(table, width, pixels);
    RunPass(fast.get(), -1);
    OracleSwapPixelPairs(plain.get(), -1);
    EXPECT_EQ(PixelsOf(*fast), PixelsOf(*plain)) << "seed " << seed;
  }
}

// Floyd-Steinberg dither of a real picture by ImageMagick (its built-in rose,
// enlarged to an icon's size), whose candidates come close to the budget.
TEST(SwapPixelPairsTest, MakesTheSameExchangesOnARealDither) {
  if (std::system("convert -version > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  TempDir dir;
  for (uint32_t colors : {16u, 64u}) {
    const std::string path = dir.File("rose" + std::to_string(colors) + ".gif");
    // The exclamation mark forces exactly 150 x 150 whatever the picture's proportions, which the
    // limits below count on.
    const std::string command = "convert rose: -resize 150x150! -dither FloydSteinberg -colors " +
                                std::to_string(colors) + " '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    LmGIFFile gif;
    gif.SetPath(path.c_str());
    gif.Open(km_ReadPerm);
    std::unique_ptr<LmIndexedImage> fast(static_cast<LmIndexedImage*>(gif.ReadNextImage()));
    gif.Close();
    // Pixels and table are copied before the pass, both to build the second image and to show at
    // the end that something was exchanged.
    const std::vector<uint8_t> pixels = PixelsOf(*fast);
    const std::vector<LmRGBColor> table = ColorsOf(fast->GetColorTable());
    auto plain = MakeIndexedImage(table, fast->GetWidth(), pixels);
    const uint32_t candidates = CountSwapCandidates(fast.get());
    EXPECT_GT(float(candidates), 0.6f * Limit(150, 150)) << colors;
    EXPECT_LE(float(candidates), Limit(150, 150)) << colors;
    SwapPixelPairs(fast.get());
    OracleSwapPixelPairs(plain.get(), -1);
    EXPECT_EQ(PixelsOf(*fast), PixelsOf(*plain)) << colors << " colours";
    EXPECT_NE(PixelsOf(*fast), pixels) << colors << " colours: nothing was exchanged";
  }
}

TEST(SwapPixelPairsTest, InterlacedFramesAreMeasuredInRowOrder) {
  const std::vector<uint8_t> pixels = DitheredPicture(60, 45, 16, 0.5, 21);
  auto fast = MakeIndexedImage(GreyRamp(16), 60, pixels);
  auto info = std::make_unique<LmGIFFrameInfo>();
  info->mInterlaced = 1;
  fast->SetFrameInfo(info.release());
  // This image gets no frame info, so it stands for plain row order; equal results show that the
  // interlaced flag does not change the measuring.
  auto plain = MakeIndexedImage(GreyRamp(16), 60, pixels);
  SwapPixelPairs(fast.get());
  OracleSwapPixelPairs(plain.get(), -1);
  EXPECT_EQ(PixelsOf(*fast), PixelsOf(*plain));
}

TEST(SwapPixelPairsTest, LargeImagesWithFewCandidatesMatchThePlainSearch) {
  // Beyond four million pixels: the few candidates are still measured.
  const uint32_t width = 2100, height = 2000;
  std::vector<uint8_t> pixels(size_t(width) * height, 0);
  // Four spots far apart on 4.2 million pixels, where the limit is about 5.9 candidates. Odd spots
  // repeat the pattern 1 2 1, so exchanges of different worth occur.
  for (uint32_t i = 0; i < 4; ++i) {
    uint8_t* row = &pixels[size_t(300 + 400 * i) * width];
    const uint32_t x = 101 + 400 * i;
    row[x] = 1, row[x + 1] = 2, row[x + 2] = 1;
    if (i % 2) row[x + 3] = 1, row[x + 4] = 2, row[x + 5] = 1;  // a run that pays
  }
  auto fast = MakeIndexedImage(GreyRamp(4), width, pixels);
  auto plain = MakeIndexedImage(GreyRamp(4), width, pixels);
  ASSERT_GE(CountSwapCandidates(fast.get()), 4u);
  SwapPixelPairs(fast.get());
  OracleSwapPixelPairs(plain.get(), -1);
  EXPECT_EQ(PixelsOf(*fast), PixelsOf(*plain));
}

// A background of 0 with inCount isolated patterns 0 1 2 1 0 on inner rows:
// exactly inCount candidates.
std::vector<uint8_t> IsolatedPatterns(uint32_t inWidth, uint32_t inHeight, uint32_t inCount) {
  std::vector<uint8_t> pixels(size_t(inWidth) * inHeight, 0);
  uint32_t placed = 0;
  // Rows are two apart and patterns eight columns apart, so none touches another, and the bounds
  // leave background on all sides. If the space runs out fewer are placed, which is why the caller
  // checks the count. At a width of 400 a row takes 50 patterns, so 200 fill four rows.
  for (uint32_t y = 1; y + 1 < inHeight && placed < inCount; y += 2) {
    for (uint32_t x = 1; x + 3 < inWidth && placed < inCount; x += 8, ++placed) {
      uint8_t* p = &pixels[size_t(y) * inWidth + x];
      p[0] = 1, p[1] = 2, p[2] = 1;
    }
  }
  return pixels;
}

TEST(SwapPixelPairsTest, AboveTheBudgetEveryCandidateIsExchangedUnmeasured) {
  // 400 x 310 pixels allow exactly 200 candidates.
  const uint32_t width = 400, height = 310;
  // Both divisions are exact in float, 62000 and then 200, so an equality test is sound and the
  // edge lies between 200 and 201.
  ASSERT_EQ(Limit(width, height), 200.0f);
  struct Case {
    uint32_t candidates;
    bool measured;
  };
  for (const Case& c : {Case{200, true}, Case{201, false}}) {
    const std::vector<uint8_t> pixels = IsolatedPatterns(width, height, c.candidates);
    auto image = MakeIndexedImage(GreyRamp(3), width, pixels);
    ASSERT_EQ(CountSwapCandidates(image.get()), c.candidates);
    auto dithered = MakeIndexedImage(GreyRamp(3), width, pixels);
    // PostDither gives the outcome of exchanging without measuring. The pass has to match it at
    // 201 candidates and to differ from it at 200, where some exchanges are turned down.
    PostDither(dithered.get());
    SwapPixelPairs(image.get());
    if (c.measured) {
      auto plain = MakeIndexedImage(GreyRamp(3), width, pixels);
      OracleSwapPixelPairs(plain.get(), -1);
      EXPECT_EQ(PixelsOf(*image), PixelsOf(*plain));
      EXPECT_NE(PixelsOf(*image), PixelsOf(*dithered));
    } else {
      EXPECT_EQ(PixelsOf(*image), PixelsOf(*dithered));
    }
  }
}

// Small images with exactly one candidate at (1, 1), whose exchange the plain
// estimator scores as shorter, equal or longer.
TEST(SwapPixelPairsTest, KeepsAnExchangeOnlyWhenTheEstimateShrinks) {
  int found[3] = {0, 0, 0};  // shorter, equal, longer
  std::mt19937 random(31);
  for (int attempt = 0; attempt < 4000 && (found[0] < 3 || found[1] < 3 || found[2] < 3);
       ++attempt) {
    const uint32_t width = 7, height = 3;
    std::vector<uint8_t> pixels(width * height);
    for (uint8_t& v : pixels) v = uint8_t(random() % 3);
    // With a width of 7 these are the first four pixels of row 1, so (1, 1) holds 1 and its right
    // neighbour 2.
    pixels[7] = 0, pixels[8] = 1, pixels[9] = 2, pixels[10] = 1;
    auto image = MakeIndexedImage(GreyRamp(3), width, pixels);
    // The random pixels around may add candidates or spoil this one. Only frames with the single
    // candidate are used, since they have just two possible results: exchanged or untouched.
    if (CountSwapCandidates(image.get()) != 1 ||
        !LmDitherPairs(pixels.data(), width, height, width, image->GetColorTable())
             .IsCandidate(1, 1)) {
      continue;
    }
    std::vector<uint8_t> swapped = pixels;
    std::swap(swapped[8], swapped[9]);
    const uint32_t before = OracleEstimateLZWBits(pixels.data(), width, height, width, 3, false);
    const uint32_t after = OracleEstimateLZWBits(swapped.data(), width, height, width, 3, false);
    // An equal estimate is a kind of its own because it must leave the pixels alone; the pass may
    // exchange on a strict gain only.
    const int kind = after < before ? 0 : after == before ? 1 : 2;
    ++found[kind];
    SwapPixelPairs(image.get());
    EXPECT_EQ(PixelsOf(*image), kind == 0 ? swapped : pixels) << "case kind " << kind;
  }
  // Makes sure that the search met each kind often enough, rather than ending at its limit of
  // attempts with a kind untried.
  EXPECT_GE(found[0], 3);
  EXPECT_GE(found[1], 3);
  EXPECT_GE(found[2], 3);
}

TEST(SwapPixelPairsTest, NeverExchangesTheTransparentIndex) {
  // Three colours at random: with 2 transparent, no pixel of value 2 may
  // move, whether the pass measures or falls back.
  for (uint32_t height : {40u, 1300u}) {
    const uint32_t width = 400;
    std::mt19937 random(height);
    std::vector<uint8_t> pixels(size_t(width) * height);
    for (uint8_t& v : pixels) v = uint8_t(1 + random() % 3);
    auto image = MakeIndexedImage(GreyRamp(4), width, pixels);
    // Has to be found before the pass alters the image; it serves only to label a failure.
    const bool measured = float(CountSwapCandidates(image.get())) <= Limit(width, height);
    SwapPixelPairs(image.get(), 2);
    const std::vector<uint8_t> result = PixelsOf(*image);
    EXPECT_NE(result, pixels) << height;
    for (size_t i = 0; i < pixels.size(); ++i) {
      // Compares in both directions: no 2 may leave its place and none may appear elsewhere.
      ASSERT_EQ(result[i] == 2, pixels[i] == 2) << "pixel " << i << (measured ? " measured" : "");
    }
  }
}

TEST(SwapPixelPairsTest, TooSmallImagesAreLeftAlone) {
  // One size is too narrow and two are too low, while the 7 x 3 frames used above can hold a
  // candidate.
  for (auto [width, height] : {std::pair{4u, 9u}, std::pair{9u, 1u}, std::pair{9u, 2u}}) {
    std::vector<uint8_t> pixels(width * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 3 == 1);
    auto image = MakeIndexedImage(GreyRamp(2), width, pixels);
    EXPECT_EQ(CountSwapCandidates(image.get()), 0u);
    SwapPixelPairs(image.get());
    EXPECT_EQ(PixelsOf(*image), pixels) << width << "x" << height;
  }
}

}  // namespace
