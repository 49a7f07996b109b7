#include "lmlzw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lmerrorcode.h"
#include "lmfile.h"
#include "lzw_stream.h"
#include "pillow_decode.h"
#include "temp_dir.h"

namespace {

struct Code {
  uint32_t value;
  int width;
};

// The codes at the widths a standard GIF decoder reads them at.
std::vector<Code> StandardWidths(int inMinCodeSize, const std::vector<uint32_t>& inValues) {
  LzwCodeWidths widths(inMinCodeSize);
  std::vector<Code> codes;
  for (uint32_t value : inValues) {
    codes.push_back({value, widths.Width()});
    widths.Take(value);
  }
  return codes;
}

// Minimum code size byte, the codes packed least significant bit first in
// sub-blocks of 255 bytes, and the terminator.
std::vector<uint8_t> PackStream(int inMinCodeSize, const std::vector<Code>& inCodes) {
  std::vector<uint8_t> data;
  uint64_t bits = 0;
  int count = 0;
  for (const Code& code : inCodes) {
    bits |= static_cast<uint64_t>(code.value) << count;
    count += code.width;
    while (count >= 8) {
      data.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  }
  if (count > 0) data.push_back(static_cast<uint8_t>(bits));
  std::vector<uint8_t> stream = {static_cast<uint8_t>(inMinCodeSize)};
  for (size_t at = 0; at < data.size(); at += 255) {
    const size_t size = std::min<size_t>(255, data.size() - at);
    stream.push_back(static_cast<uint8_t>(size));
    stream.insert(stream.end(), data.begin() + static_cast<ptrdiff_t>(at),
                  data.begin() + static_cast<ptrdiff_t>(at + size));
  }
  stream.push_back(0);
  return stream;
}

std::vector<uint8_t> StandardStream(int inMinCodeSize, const std::vector<uint32_t>& inValues) {
  return PackStream(inMinCodeSize, StandardWidths(inMinCodeSize, inValues));
}

struct Image {
  int32_t width;
  int32_t height;
  std::vector<uint8_t> pixels;
};

Image MakeImage(int32_t inWidth, int32_t inHeight, int inBits, const std::string& inPattern,
                uint32_t inSeed) {
  Image image{inWidth, inHeight, std::vector<uint8_t>(static_cast<size_t>(inWidth * inHeight))};
  const uint32_t colours = 1u << inBits;
  std::mt19937 random(inSeed);
  uint32_t run = 0;
  uint32_t runValue = 0;
  for (int32_t y = 0; y < inHeight; ++y) {
    for (int32_t x = 0; x < inWidth; ++x) {
      uint32_t value;
      if (inPattern == "runs") {  // runs of 1 to 60 pixels of three values
        if (run == 0) {
          run = 1 + random() % 60;
          runValue = random() % 3;
        }
        --run;
        value = runValue;
      } else if (inPattern == "random") {
        value = random();
      } else if (inPattern == "flat") {
        value = inSeed;
      } else if (inPattern == "gradient") {
        value = static_cast<uint32_t>(x + y) * colours / static_cast<uint32_t>(inWidth + inHeight);
      } else {  // dither: two colours alternating, with runs
        value = ((x + y) % 2 == 0) ? 1 : (random() % 8 == 0 ? 2 : 3);
      }
      image.pixels[static_cast<size_t>(y * inWidth + x)] = static_cast<uint8_t>(value % colours);
    }
  }
  return image;
}

// Four row sets in GIF interlace order: first row, step.
constexpr std::pair<int32_t, int32_t> kPasses[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

int32_t PassRows(int32_t inHeight, std::pair<int32_t, int32_t> inPass) {
  return inHeight > inPass.first ? (inHeight - inPass.first + inPass.second - 1) / inPass.second
                                 : 0;
}

class LZWTest : public ::testing::Test {
 protected:
  std::string NextPath() { return mDir.File("stream" + std::to_string(mFiles++)); }

  // Encodes into a real file (in the given passes, or all rows at once) and
  // returns the bytes written. The counting mode must count the same bytes.
  std::vector<uint8_t> Encode(const Image& inImage, int inBits, bool inInterlaced = false) {
    const std::string path = NextPath();
    LmFile file;
    file.SetPath(path.c_str());
    file.Open(km_WritePerm);
    EncodeInto(file, inImage, inBits, inInterlaced);
    file.Close();

    LmFile counter;
    counter.Open(km_WritePerm | km_CountOnlyPerm);
    EncodeInto(counter, inImage, inBits, inInterlaced);
    counter.Close();

    std::vector<uint8_t> bytes = ReadFileBytes(path);
    EXPECT_EQ(static_cast<size_t>(counter.GetLength()), bytes.size());
    return bytes;
  }

  static void EncodeInto(LmFile& ioFile, const Image& inImage, int inBits, bool inInterlaced) {
    LmLZWEncoder encoder;
    encoder.BeginEncode(ioFile, inBits);
    if (inInterlaced) {
      for (auto pass : kPasses) {
        const int32_t rows = PassRows(inImage.height, pass);
        if (rows == 0) continue;
        encoder.EncodeRows(ioFile, inImage.pixels.data() + pass.first * inImage.width,
                           inImage.width, rows, pass.second * inImage.width);
      }
    } else {
      encoder.EncodeRows(ioFile, inImage.pixels.data(), inImage.width, inImage.height,
                         inImage.width);
    }
    encoder.EndEncode(ioFile);
  }

  // Decodes a stream into rows pre-filled with 0xAA, inRowsPerCall rows per
  // call (0: all at once; -1: the interlace passes).
  std::vector<uint8_t> Decode(const std::vector<uint8_t>& inStream, int32_t inWidth,
                              int32_t inHeight, int32_t inRowsPerCall = 0) {
    const std::string path = NextPath();
    WriteFileBytes(path, inStream);
    LmFile file;
    file.SetPath(path.c_str());
    file.Open(km_ReadPerm);
    std::vector<uint8_t> pixels(static_cast<size_t>(inWidth * inHeight), 0xAA);
    LmLZWDecoder decoder;
    decoder.ReadCodeSize(file);
    if (inRowsPerCall < 0) {
      for (auto pass : kPasses) {
        const int32_t rows = PassRows(inHeight, pass);
        if (rows == 0) continue;
        decoder.DecodeRows(file, pixels.data() + pass.first * inWidth, inWidth, rows,
                           pass.second * inWidth);
      }
    } else if (inRowsPerCall == 0) {
      decoder.DecodeRows(file, pixels.data(), inWidth, inHeight, inWidth);
    } else {
      for (int32_t y = 0; y < inHeight; y += inRowsPerCall) {
        decoder.DecodeRows(file, pixels.data() + y * inWidth, inWidth,
                           std::min(inRowsPerCall, inHeight - y), inWidth);
      }
    }
    file.Close();
    return pixels;
  }

  std::vector<std::vector<uint8_t>> DecodeWithPillow(
      const std::vector<std::pair<Image, std::vector<uint8_t>>>& inStreams, int inTableBits) {
    std::vector<std::string> paths;
    for (const auto& [image, stream] : inStreams) {
      paths.push_back(NextPath() + ".gif");
      WriteFileBytes(paths.back(),
                     GreyGIF(static_cast<uint16_t>(image.width),
                             static_cast<uint16_t>(image.height), inTableBits, stream));
    }
    return PillowPixels(paths);
  }

  TempDir mDir;
  int mFiles = 0;
};

TEST_F(LZWTest, SmallImagesEncodeToExactBytes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> row;
    int bits;
    std::vector<uint8_t> bytes;
  };
  const std::vector<Case> cases = {
      // Clear 4, pixel 0, end 5 at 3 bits each.
      {"one pixel of four colours", {0}, 2, {0x02, 0x02, 0x44, 0x01, 0x00}},
      // Two colours still use minimum code size 2: clear 4, 0, 1, end 5.
      {"two colours", {0, 1}, 1, {0x02, 0x02, 0x44, 0x0A, 0x00}},
  };
  for (const Case& test : cases) {
    const Image image{static_cast<int32_t>(test.row.size()), 1, test.row};
    EXPECT_EQ(Encode(image, test.bits), test.bytes) << test.name;
  }
}

TEST_F(LZWTest, LongRunOfOneColourNeedsNoReset) {
  const Image image = MakeImage(64, 64, 8, "flat", 0);
  // Code 256 + k covers k pixels: 0, then 258 .. 346 cover 4095 pixels, and
  // the last pixel goes out as 0 again.
  std::vector<uint32_t> codes = {256, 0};
  for (uint32_t code = 258; code <= 346; ++code) codes.push_back(code);
  codes.push_back(0);
  codes.push_back(257);
  EXPECT_EQ(Encode(image, 8), StandardStream(8, codes));
}

TEST_F(LZWTest, FullTableResetsWithTwelveBitClearThenNineBitCodes) {
  // 4000 pixels in which no pair of neighbours repeats: every code is a
  // literal and defines one string, so code 4095 is defined by the 3838th.
  Image image{100, 40, {}};
  std::mt19937 random(7);
  std::set<std::pair<int, int>> pairs;
  image.pixels.push_back(0);
  while (image.pixels.size() < 4000) {
    const int next = static_cast<int>(random() % 256);
    if (pairs.insert({image.pixels.back(), next}).second) {
      image.pixels.push_back(static_cast<uint8_t>(next));
    }
  }
  std::vector<uint32_t> codes = {256};
  for (size_t i = 0; i < 3838; ++i) codes.push_back(image.pixels[i]);
  codes.push_back(256);
  for (size_t i = 3838; i < 4000; ++i) codes.push_back(image.pixels[i]);
  codes.push_back(257);

  const std::vector<uint8_t> stream = Encode(image, 8);
  EXPECT_EQ(stream, StandardStream(8, codes));
  // 256 codes of 9 bits, 512 of 10, 1024 of 11 and 2047 of 12, then the
  // clear code at 12 bits and the next code at 9 bits.
  const std::vector<uint8_t> data = Unblock(stream);
  const size_t clearAt = 256 * 9 + 512 * 10 + 1024 * 11 + 2047 * 12;
  ASSERT_GT(data.size() * 8, clearAt + 21);
  EXPECT_EQ(BitsAt(data, clearAt, 12), 256u);
  EXPECT_EQ(BitsAt(data, clearAt + 12, 9), image.pixels[3838]);
}

TEST_F(LZWTest, EverySubBlockButTheLastHolds255Bytes) {
  const Image image = MakeImage(300, 200, 8, "random", 3);
  const std::vector<uint8_t> stream = Encode(image, 8);
  size_t at = 1;
  std::vector<size_t> sizes;
  while (stream.at(at) != 0) {
    sizes.push_back(stream[at]);
    at += stream[at] + 1u;
  }
  EXPECT_EQ(at + 1, stream.size()) << "nothing after the terminator";
  ASSERT_GT(sizes.size(), 2u);
  for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 255u);
  EXPECT_GE(sizes.back(), 1u);
}

TEST_F(LZWTest, RoundTripsAndPillowAgrees) {
  struct Shape {
    int32_t width;
    int32_t height;
  };
  const Shape shapes[] = {{1, 1}, {1, 37}, {2, 3}, {17, 9}, {64, 64}, {300, 41}, {255, 255}};
  const char* patterns[] = {"random", "flat", "gradient", "dither"};
  std::vector<std::pair<Image, std::vector<uint8_t>>> byBits[9];
  uint32_t seed = 1;
  for (int bits = 1; bits <= 8; ++bits) {
    for (const Shape& shape : shapes) {
      for (const char* pattern : patterns) {
        const Image image = MakeImage(shape.width, shape.height, bits, pattern, seed++);
        const std::vector<uint8_t> stream = Encode(image, bits);
        ASSERT_EQ(Decode(stream, image.width, image.height), image.pixels)
            << pattern << " " << shape.width << "x" << shape.height << " bits " << bits;
        byBits[bits].push_back({image, stream});
      }
    }
  }
  for (int bits = 1; bits <= 8; ++bits) {
    const auto pillow = DecodeWithPillow(byBits[bits], bits);
    ASSERT_EQ(pillow.size(), byBits[bits].size());
    for (size_t i = 0; i < pillow.size(); ++i) {
      EXPECT_EQ(pillow[i], byBits[bits][i].first.pixels) << "bits " << bits << " image " << i;
    }
  }
}

TEST_F(LZWTest, RowsInSeveralCallsShareOneState) {
  const Image image = MakeImage(45, 23, 5, "dither", 11);
  const std::vector<uint8_t> stream = Encode(image, 5);
  for (int32_t rowsPerCall : {1, 2, 7}) {
    EXPECT_EQ(Decode(stream, image.width, image.height, rowsPerCall), image.pixels)
        << rowsPerCall << " rows per call";
  }

  // Encoding in the four interlace passes is the same stream as encoding the
  // reordered rows in one call, and decodes back in four passes.
  for (int32_t height : {1, 2, 3, 4, 5, 9, 23}) {
    const Image original = MakeImage(13, height, 4, "random", static_cast<uint32_t>(height));
    Image reordered{original.width, original.height, {}};
    for (auto pass : kPasses) {
      for (int32_t y = pass.first; y < height; y += pass.second) {
        const auto row = original.pixels.begin() + y * original.width;
        reordered.pixels.insert(reordered.pixels.end(), row, row + original.width);
      }
    }
    const std::vector<uint8_t> interlaced = Encode(original, 4, true);
    EXPECT_EQ(interlaced, Encode(reordered, 4)) << "height " << height;
    EXPECT_EQ(Decode(interlaced, original.width, height, -1), original.pixels)
        << "height " << height;
  }
}

// Long strings, written whole where they fit in a row: those that end a row
// and begin the next, in rows side by side or in the interlace passes (rows
// apart), decode to the pixels encoded, also after the table restarts.
TEST_F(LZWTest, LongStringsDecodeAcrossRowsAndPasses) {
  for (int32_t width : {7, 16, 31, 64, 200}) {
    for (int32_t height : {9, 33, 120}) {
      for (const char* pattern : {"runs", "flat"}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height << " " << pattern);
        const Image image = MakeImage(width, height, 2, pattern, uint32_t(width * height));
        const std::vector<uint8_t> stream = Encode(image, 2);
        EXPECT_EQ(Decode(stream, width, height), image.pixels);
        EXPECT_EQ(Decode(stream, width, height, 3), image.pixels);
        EXPECT_EQ(Decode(Encode(image, 2, true), width, height, -1), image.pixels);
      }
    }
  }
}

std::vector<uint8_t> Repeat(uint8_t inValue, size_t inCount) {
  return std::vector<uint8_t>(inCount, inValue);
}

std::vector<uint8_t> Concat(std::vector<uint8_t> inFirst, const std::vector<uint8_t>& inSecond) {
  inFirst.insert(inFirst.end(), inSecond.begin(), inSecond.end());
  return inFirst;
}

TEST_F(LZWTest, DecodesHandMadeStreams) {
  struct Case {
    const char* name;
    int minCodeSize;
    std::vector<uint32_t> codes;
    int32_t width;
    int32_t height;
    std::vector<uint8_t> pixels;  // unreached pixels keep 0xAA
  };
  const Case cases[] = {
      {"clear then table codes", 2, {4, 1, 2, 6, 6, 5}, 6, 1, {1, 2, 1, 2, 1, 2}},
      {"double clears", 2, {4, 4, 3, 4, 4, 0, 5}, 2, 1, {3, 0}},
      {"code one past the table", 2, {4, 1, 6, 5}, 3, 1, {1, 1, 1}},
      // A forward code stands for the next free code: 1 1 again.
      {"code far past the table", 2, {4, 1, 7, 6, 5}, 5, 1, {1, 1, 1, 1, 1}},
      {"end code before the rows are full", 2, {4, 3, 2, 5}, 2, 2, {3, 2, 0xAA, 0xAA}},
      {"more pixels than rows", 2, {4, 1, 2, 3, 0, 1, 5}, 2, 1, {1, 2}},
      {"minimum code size 11", 11, {2048, 2047, 2046, 2049}, 2, 1, {0xFF, 0xFE}},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(Decode(StandardStream(test.minCodeSize, test.codes), test.width, test.height),
              test.pixels)
        << test.name;
  }
}

TEST_F(LZWTest, DataEndingWithoutEndCodeKeepsWhatWasDecoded) {
  // The sub-blocks end (size byte 0) where the next code would start.
  // Seven codes of 3, 3, 3, 3, 4, 4 and 4 bits fill exactly three bytes.
  std::vector<uint8_t> stream = StandardStream(2, {4, 1, 2, 3, 1, 2, 3});
  EXPECT_EQ(Decode(stream, 4, 2), Concat({1, 2, 3, 1, 2, 3}, Repeat(0xAA, 2)));
}

TEST_F(LZWTest, DeferredClearAndLongStreamsAfterAFullTable) {
  // After the table is full an encoder may go on with 12-bit codes without a
  // clear; more than 65,536 of them must not disturb the decoder.
  struct Case {
    int minCodeSize;
    size_t literals;
  };
  const Case cases[] = {{8, 6000}, {2, 80000}};
  for (const Case& test : cases) {
    std::mt19937 random(static_cast<uint32_t>(test.literals));
    std::vector<uint32_t> codes = {1u << test.minCodeSize};
    std::vector<uint8_t> pixels;
    for (size_t i = 0; i < test.literals; ++i) {
      pixels.push_back(static_cast<uint8_t>(random() % (1u << test.minCodeSize)));
      codes.push_back(pixels.back());
    }
    codes.push_back((1u << test.minCodeSize) + 1);
    const std::vector<uint8_t> stream = StandardStream(test.minCodeSize, codes);
    const Image image{static_cast<int32_t>(test.literals / 100), 100, pixels};
    EXPECT_EQ(Decode(stream, image.width, image.height), pixels) << test.literals;
    const auto pillow = DecodeWithPillow({{image, stream}}, test.minCodeSize);
    ASSERT_EQ(pillow.size(), 1u);
    EXPECT_EQ(pillow[0], pixels) << "Pillow, " << test.literals;
  }
}

TEST_F(LZWTest, StreamWithoutLeadingClearDecodesLikePillow) {
  // The first code has no previous code, so it defines no string: code 6 is
  // defined by the second code as 1 2.
  const std::vector<uint32_t> codes = {1, 2, 6, 6, 3, 0, 9, 5};
  const std::vector<uint8_t> stream = StandardStream(2, codes);
  const Image image{11, 1, {}};
  const std::vector<uint8_t> ours = Decode(stream, image.width, image.height);
  EXPECT_EQ(ours, std::vector<uint8_t>({1, 2, 1, 2, 1, 2, 3, 0, 1, 2, 3}));
  const auto pillow = DecodeWithPillow({{image, stream}}, 2);
  ASSERT_EQ(pillow.size(), 1u);
  EXPECT_EQ(pillow[0], ours);
}

TEST_F(LZWTest, DamagedDataRaisesBadFormat) {
  struct Case {
    const char* name;
    std::vector<uint8_t> stream;
  };
  const Case cases[] = {
      {"minimum code size 12", {0x0C, 0x02, 0x00, 0x10, 0x00}},
      {"minimum code size 255", {0xFF, 0x02, 0x00, 0x10, 0x00}},
      // The forward code 7 becomes the previous code; 7 again then stands
      // for the string of 7, which is not defined.
      {"chain through an undefined code", StandardStream(2, {4, 1, 7, 7, 5})},
      // The forward code 7 makes entry 7 its own prefix.
      {"string that is its own prefix", StandardStream(2, {4, 1, 7, 6, 7, 5})},
  };
  for (const Case& test : cases) {
    try {
      Decode(test.stream, 8, 8);
      ADD_FAILURE() << test.name << ": no error";
    } catch (const LmErrorCode& error) {
      EXPECT_EQ(error.GetCode(), km_BadFormatErr) << test.name;
    }
  }
}

TEST_F(LZWTest, RandomDataStaysInBoundsForEveryCodeSize) {
  std::mt19937 random(99);
  for (int minCodeSize = 0; minCodeSize <= 11; ++minCodeSize) {
    for (int round = 0; round < 20; ++round) {
      std::vector<uint8_t> stream = {static_cast<uint8_t>(minCodeSize)};
      for (int block = 0; block < 8; ++block) {
        stream.push_back(255);
        for (int i = 0; i < 255; ++i) stream.push_back(static_cast<uint8_t>(random()));
      }
      stream.push_back(0);
      try {
        Decode(stream, 97, 61);
      } catch (const LmErrorCode& error) {
        EXPECT_EQ(error.GetCode(), km_BadFormatErr);
      }
    }
  }
}

TEST_F(LZWTest, EmptyImageHoldsClearAndEndCode) {
  for (int bits = 1; bits <= 8; ++bits) {
    LmFile counter;
    counter.Open(km_WritePerm | km_CountOnlyPerm);
    LmLZWEncoder encoder;
    encoder.BeginEncode(counter, bits);
    encoder.EndEncode(counter);
    counter.Close();
    // Code size byte, one block of clear and end code, terminator.
    const uint32_t dataBytes = (2u * static_cast<uint32_t>(std::max(bits, 2) + 1) + 7) / 8;
    EXPECT_EQ(counter.GetLength(), static_cast<int32_t>(1 + 1 + dataBytes + 1)) << bits;
  }
}

}  // namespace
