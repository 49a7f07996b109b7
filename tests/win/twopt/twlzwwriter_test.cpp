// The LZW writer's data, read back by the library's decoder and by Pillow,
// for every clearing policy and parsing, on pixels that fill the string
// table many times over and on pixels that never do.
#include "twlzwwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lmbytereader.h"
#include "lmlzw.h"
#include "pillow_decode.h"
#include "temp_dir.h"
#include "test_random.h"

namespace {

// One test picture. mValues holds mWidth * mHeight colour indices row by row, each below 1 <<
// mBits; mName only labels failures.
struct Pixels {
  const char* mName;
  uint16_t mWidth, mHeight;
  int mBits;
  std::vector<uint8_t> mValues;
};

std::vector<Pixels> Cases() {
  std::vector<Pixels> cases;
  // One generator runs through all the cases, so adding, removing or reordering a noisy one
  // changes the pixels of those after it.
  TestRandom random(24);
  const auto make = [&](const char* inName, uint16_t inWidth, uint16_t inHeight, int inBits,
                        auto inValue) {
    Pixels pixels{inName, inWidth, inHeight, inBits, {}};
    for (uint32_t y = 0; y < inHeight; ++y) {
      for (uint32_t x = 0; x < inWidth; ++x) pixels.mValues.push_back(uint8_t(inValue(x, y)));
    }
    cases.push_back(std::move(pixels));
  };
  make("one colour", 5, 2, 1, [](uint32_t, uint32_t) { return 0; });
  make("noise", 300, 200, 8, [&](uint32_t, uint32_t) { return random.Next(256); });
  // A checkerboard whose pair of values changes every 64 columns: 0 and 1, then 2 and 3. At x =
  // 70, y = 1 it gives 1 + 2 = 3, the largest value two bits hold.
  make("dither", 256, 256, 2,
       [](uint32_t x, uint32_t y) { return (x + y) % 2 + (x / 64) % 2 * 2; });
  // Steps seven pixels wide with one random bit: x = 20 gives 2 or 3. The remainder keeps x = 55
  // within three bits, where 7 + 1 wraps to 0.
  make("few noisy", 400, 120, 3,
       [&](uint32_t x, uint32_t) { return (x / 7 + random.Next(2)) % 8; });
  make("flat then noise", 512, 64, 4,
       [&](uint32_t, uint32_t y) { return y < 32 ? 5u : random.Next(16); });
  return cases;
}

std::vector<uint8_t> Decoded(const std::vector<uint8_t>& inData, const Pixels& inPixels) {
  // The filler 0xEE is above every value of the cases with fewer than eight bits, so a pixel the
  // decoder leaves unwritten shows up there as a mismatch.
  std::vector<uint8_t> out(inPixels.mValues.size(), 0xEE);
  LmByteReader reader(inData.data(), uint32_t(inData.size()), 0);
  LmLZWDecoder decoder;
  // The code size is the first byte of the data, so it has to be read before the rows.
  decoder.ReadCodeSize(reader);
  decoder.DecodeRows(reader, out.data(), inPixels.mWidth, inPixels.mHeight, inPixels.mWidth);
  return out;
}

TEST(LZWWriterTest, EveryPolicyAndParsingDecodesToThePixels) {
  const TempDir dir;
  std::vector<std::string> paths;
  // Runs parallel to paths. The pointers lead into cases, which must stay alive and unchanged
  // until the last comparison.
  std::vector<const Pixels*> written;
  const std::vector<Pixels> cases = Cases();
  for (const Pixels& pixels : cases) {
    for (TwParsing parsing : {TwParsing::kGreedy, TwParsing::kFlexible}) {
      for (TwClearPolicy policy : {TwClearPolicy::kWhenFull, TwClearPolicy::kNever}) {
        std::vector<uint8_t> data;
        TwWriteLZW(pixels.mValues.data(), pixels.mValues.size(), pixels.mBits, policy, parsing,
                   data);
        EXPECT_EQ(Decoded(data, pixels), pixels.mValues) << pixels.mName;
        const std::string path = dir.File("case" + std::to_string(paths.size()) + ".gif");
        const std::vector<uint8_t> gif = GreyGIF(pixels.mWidth, pixels.mHeight, 8, data);
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(gif.data(), 1, gif.size(), file);
        std::fclose(file);
        paths.push_back(path);
        written.push_back(&pixels);
      }
    }
  }
  // Pillow gets all the files in one call, after the loops have closed them.
  const std::vector<std::vector<uint8_t>> pillow = PillowPixels(paths);
  ASSERT_EQ(pillow.size(), paths.size());
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(pillow[i], written[i]->mValues) << paths[i];
}

// The smallest of the ways is never larger than the usual encoder's, and
// the one-colour case is the seventeen bits of the usual codes.
TEST(LZWWriterTest, SmallestIsNoLargerThanGreedyClearingWhenFull) {
  for (const Pixels& pixels : Cases()) {
    std::vector<uint8_t> usual, smallest;
    TwWriteLZW(pixels.mValues.data(), pixels.mValues.size(), pixels.mBits, TwClearPolicy::kWhenFull,
               TwParsing::kGreedy, usual);
    TwWriteSmallestLZW(pixels.mValues.data(), pixels.mValues.size(), pixels.mBits, smallest);
    EXPECT_LE(smallest.size(), usual.size()) << pixels.mName;
    // The size check alone would let truncated data pass.
    EXPECT_EQ(Decoded(smallest, pixels), pixels.mValues) << pixels.mName;
  }
  std::vector<uint8_t> data;
  const std::vector<uint8_t> one(10, 0);
  // Ten zeros become the codes 4 (clear), 0, 6, 7, 8 and 5 (end), the middle four standing for 1 +
  // 2 + 3 + 4 pixels. The first four codes take three bits each, the last two four.
  TwWriteLZW(one.data(), one.size(), 1, TwClearPolicy::kWhenFull, TwParsing::kGreedy, data);
  // Code size byte, one sub-block of three bytes, terminator.
  EXPECT_EQ(data, (std::vector<uint8_t>{2, 3, 0x84, 0x8F, 0x05, 0}));
}

}  // namespace
