#include "lmgiffile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "error_code_of.h"
#include "gif_test_support.h"
#include "lmbitmapimage.h"
#include "lmerrorcode.h"
#include "lmindexedimage.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes operator+(Bytes inLeft, const Bytes& inRight) {
  inLeft.insert(inLeft.end(), inRight.begin(), inRight.end());
  return inLeft;
}

Bytes Text(const std::string& inText) { return Bytes(inText.begin(), inText.end()); }

Bytes Word(uint16_t inValue) {
  return {static_cast<uint8_t>(inValue), static_cast<uint8_t>(inValue >> 8)};
}

// Signature, version and a screen with a two-entry global table, black and white.
Bytes Header(const std::string& inVersion = "GIF89a", uint16_t inWidth = 1, uint16_t inHeight = 1) {
  return Text(inVersion) + Word(inWidth) + Word(inHeight) +
         Bytes{0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};
}

Bytes Control(uint8_t inPacked, uint16_t inDelay, uint8_t inTransparentIndex) {
  return Bytes{0x21, 0xF9, 4, inPacked} + Word(inDelay) + Bytes{inTransparentIndex, 0};
}

// LZW data of minimum code size 2 holding only a clear and an end code: all
// pixels stay 0.
const Bytes kNoPixels = {0x02, 0x01, 0x2C, 0x00};
// LZW data of minimum code size 2 for one pixel 0.
const Bytes kPixelZero = {0x02, 0x02, 0x44, 0x01, 0x00};
// Minimum code size 2: clear, pixel 2, end.
const Bytes kPixelTwo = {0x02, 0x02, 0x54, 0x01, 0x00};
// Minimum code size 2, one sub-block of four zero bytes: codes for pixel 0,
// and data enough for frames of up to 4 x 2,732 pixels.
const Bytes kFourZeroBytes = {0x02, 0x04, 0, 0, 0, 0, 0x00};

// The LZW data (minimum code size byte, sub-blocks) of inPixels pixels of
// inColour at the best ratio LZW allows: each code stands for the last
// string and its first pixel (a code the width cannot hold yet is a literal)
// until the table is full, then the longest string comes again and again
// without a clear code.
Bytes BestRatioData(uint64_t inPixels, uint32_t inColour, uint8_t inMinCodeSize) {
  const uint32_t clear = 1u << inMinCodeSize;
  uint32_t width = inMinCodeSize + 1u;
  uint32_t nextFree = clear + 2;
  std::vector<uint32_t> codeOfLength = {0, inColour};  // a table code for each string length
  uint32_t last = 0;                                   // pixels of the last code's string
  uint64_t bits = 0;
  uint32_t bitCount = 0;
  Bytes codes;
  // Packs a code of inLength pixels at the width a decoder reads it with and
  // defines the table code that follows as the decoder does.
  const auto put = [&](uint32_t inCode, uint32_t inLength) {
    bits |= uint64_t(inCode) << bitCount;
    bitCount += width;
    for (; bitCount >= 8; bitCount -= 8, bits >>= 8) codes.push_back(uint8_t(bits));
    if (last != 0 && nextFree < 4096) {
      if (codeOfLength.size() == last + 1) codeOfLength.push_back(nextFree);
      if (++nextFree >= (1u << width) && width < 12) ++width;
    }
    last = inLength;
  };
  put(clear, 0);
  put(inColour, 1);
  for (uint64_t left = inPixels - 1; left > 0;) {
    if (nextFree < 4096 && nextFree < (1u << width) && left > last) {
      put(nextFree, last + 1);  // not defined yet: the last string and one pixel
    } else {
      const uint32_t length = uint32_t(std::min<uint64_t>(left, codeOfLength.size() - 1));
      put(codeOfLength[length], length);
    }
    left -= last;
  }
  put(clear + 1, 0);
  if (bitCount != 0) codes.push_back(uint8_t(bits));
  Bytes data{inMinCodeSize};
  for (size_t at = 0; at < codes.size(); at += 255) {
    const size_t size = std::min<size_t>(255, codes.size() - at);
    data.push_back(uint8_t(size));
    data.insert(data.end(), codes.begin() + at, codes.begin() + at + size);
  }
  data.push_back(0);
  return data;
}

Bytes Image(uint16_t inLeft, uint16_t inTop, uint16_t inWidth, uint16_t inHeight,
            const Bytes& inData = kNoPixels, uint8_t inPacked = 0) {
  return Bytes{0x2C} + Word(inLeft) + Word(inTop) + Word(inWidth) + Word(inHeight) +
         Bytes{inPacked} + inData;
}

const Bytes kTrailer = {0x3B};

LmIndexedImage* NewImage(uint32_t inWidth, uint32_t inHeight, uint32_t inColors,
                         const std::function<uint8_t(uint32_t, uint32_t)>& inPixel) {
  LmColorTable table(inColors);
  for (uint32_t i = 0; i < inColors; ++i) {
    table.SetColor(i, static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i), 3);
  }
  auto* image = new LmIndexedImage(inWidth, inHeight, &table);
  uint8_t* row = image->LockPixels();
  for (uint32_t y = 0; y < inHeight; ++y, row += image->GetRowBytes()) {
    for (uint32_t x = 0; x < inWidth; ++x) row[x] = inPixel(x, y);
  }
  image->UnlockPixels();
  return image;
}

class GIFFileTest : public testing::Test {
 protected:
  std::string Put(const Bytes& inBytes) {
    const std::string path = mDir.File("in" + std::to_string(mFiles++) + ".gif");
    WriteFileBytes(path, inBytes);
    return path;
  }
  int32_t LoadCode(const Bytes& inBytes) { return LoadErrorCode(Put(inBytes)); }
  // The code and the sub-code of the error loading raises.
  std::pair<int32_t, int32_t> LoadCodes(const Bytes& inBytes) {
    const LmErrorCode error = LoadError(Put(inBytes));
    return {error.GetCode(), error.GetSubCode()};
  }
  LoadedGIF Load(const Bytes& inBytes) { return LoadGIF(Put(inBytes)); }

  // The bytes a file gets from inWrite, called between Open and Close with a
  // screen of inWidth x inHeight, inFrames declared frames and inGlobal (or
  // the file's new global info when null).
  Bytes Written(int32_t inFrames, LmGIFGlobalInfo* inGlobal,
                const std::function<void(LmGIFFile&)>& inWrite, uint16_t inWidth = 1,
                uint16_t inHeight = 1) {
    const std::string path = mDir.File("out.gif");
    LmGIFFile file;
    file.SetPath(path.c_str());
    file.SetScreenSize(inWidth, inHeight);
    if (inGlobal != nullptr) file.SetGlobalInfo(inGlobal);
    file.SetNumberOfFrames(inFrames);
    file.Open(km_WritePerm);
    inWrite(file);
    file.Close();
    return ReadFileBytes(path);
  }

  TempDir mDir;
  int mFiles = 0;
};

TEST_F(GIFFileTest, SignatureAndVersionChecks) {
  const struct {
    const char* mStart;
    int32_t mCode;
  } cases[] = {{"GIF89a", km_NoErr},
               {"GIF87a", km_NoErr},
               {"GIF89A", km_BadVersionErr},
               {"GIF88a", km_BadVersionErr},
               {"gif89a", km_WrongFileTypeErr},
               {"\x89PNG\r\n", km_WrongFileTypeErr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mStart);
    const std::string path = Put(Header(c.mStart) + Image(0, 0, 1, 1) + kTrailer);
    EXPECT_EQ(LoadErrorCode(path), c.mCode);
    LmFile file;
    file.SetPath(path.c_str());
    file.Open(km_ReadPerm);
    EXPECT_EQ(CheckGIFHeader(file), c.mCode == km_NoErr);
    if (c.mCode != km_WrongFileTypeErr) {
      EXPECT_EQ(file.Tell(), 6);
    }
    file.Close();
  }
  LmFile shortFile;
  shortFile.SetPath(Put(Text("GIF8")).c_str());
  shortFile.Open(km_ReadPerm);
  try {
    CheckGIFHeader(shortFile);
    ADD_FAILURE() << "a four-byte file has a header";
  } catch (const LmErrorCode& error) {
    EXPECT_EQ(error.GetCode(), km_EndOfFileErr);
  }
  shortFile.Close();
}

TEST_F(GIFFileTest, DamagedStreamsRaiseTheirCodes) {
  const Bytes start = Header();
  const struct {
    const char* mWhat;
    Bytes mBytes;
    int32_t mCode;
  } cases[] = {
      {"no trailer", start + Image(0, 0, 1, 1), km_EndOfFileErr},
      {"short screen descriptor", Text("GIF89a") + Bytes{1, 0, 1}, km_EndOfFileErr},
      {"short global table", Text("GIF89a") + Word(1) + Word(1) + Bytes{0x81, 0, 0, 1, 2},
       km_EndOfFileErr},
      {"unknown block", start + Bytes{0x99} + kTrailer, km_BadFormatErr},
      {"end inside an extension", start + Bytes{0x21, 0x01, 12, 1, 2}, km_EndOfFileErr},
      {"end inside image data", start + Bytes{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 9, 1},
       km_EndOfFileErr},
      {"control block of size 5",
       start + Bytes{0x21, 0xF9, 5, 0, 0, 0, 0, 0, 0} + Image(0, 0, 1, 1) + kTrailer,
       km_BadFormatErr},
      {"damaged LZW data: codes beyond the table",
       Header("GIF89a", 2, 2) + Image(0, 0, 2, 2, {2, 2, 0xFF, 0xFF, 0}) + kTrailer,
       km_BadFormatErr},
      {"pixel beyond the colour table", start + Image(0, 0, 1, 1, kPixelTwo) + kTrailer,
       km_BadFormatErr},
      {"no colour table at all",
       Text("GIF89a") + Word(1) + Word(1) + Bytes{0, 0, 0} + Image(0, 0, 1, 1) + kTrailer,
       km_BadFormatErr},
  };
  for (const auto& c : cases) {
    // Damaged data has no sub-code: it is not a frame outside the screen.
    EXPECT_EQ(LoadCodes(c.mBytes), std::make_pair(c.mCode, 0)) << c.mWhat;
  }
}

// A transparent index just past the table, as gifsicle writes it when the
// colours fill the table: its pixels are transparent and the image's table
// grows to hold the index, never shown. Other pixels past the table, or a
// transparent index inside it, leave such a pixel damaged data.
TEST_F(GIFFileTest, TransparentIndexPastTheTableIsRead) {
  // Minimum code size 2: clear, pixel 0, pixel 2, end.
  const Bytes zeroThenTwo = {0x02, 0x02, 0x84, 0x0A, 0x00};
  const Bytes pastTable =
      Header("GIF89a", 2, 1) + Control(0x01, 0, 2) + Image(0, 0, 2, 1, zeroThenTwo) + kTrailer;
  const LoadedGIF gif = Load(pastTable);
  const LmIndexedImage& image = *gif.mImages.at(0);
  ASSERT_EQ(image.GetColorTable().GetSize(), 3u);
  EXPECT_EQ(image.GetColorTable().GetColor(1), (LmRGBColor{255, 255, 255}));
  EXPECT_EQ(gif.Info(0).mTransparentIndex, 2);
  EXPECT_EQ(PixelsOf(image), (std::vector<uint8_t>{0, 2}));
  const std::vector<RGBAImage> shown = Composite(gif);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (RGBAImage{0, 0, 0, 255, 0, 0, 0, 0}));

  const struct {
    const char* mWhat;
    Bytes mControl;
  } refused[] = {{"no transparency", Control(0x00, 0, 2)},
                 {"another index past the table", Control(0x01, 0, 3)},
                 {"a transparent index inside the table", Control(0x01, 0, 1)}};
  for (const auto& c : refused) {
    EXPECT_EQ(
        LoadCode(Header("GIF89a", 2, 1) + c.mControl + Image(0, 0, 2, 1, zeroThenTwo) + kTrailer),
        km_BadFormatErr)
        << c.mWhat;
  }
}

TEST_F(GIFFileTest, FramesMustLieOnTheScreen) {
  const struct {
    uint16_t mScreenWidth, mScreenHeight;
    uint16_t mLeft, mTop, mWidth, mHeight;
    bool mFits;
  } cases[] = {
      {100, 100, 90, 0, 10, 10, true},
      {100, 100, 95, 0, 10, 10, false},
      {100, 100, 100, 0, 1, 1, false},
      {100, 100, 0, 90, 10, 10, true},
      {100, 100, 0, 91, 10, 10, false},
      {100, 100, 0, 100, 0, 0, false},
      {100, 100, 99, 99, 1, 1, true},
      {100, 100, 0, 0, 100, 100, true},
      {100, 100, 0, 0, 101, 1, false},
      {100, 100, 0, 0, 0, 0, true},
      // No frame fits on a screen without pixels, not even one without any.
      {0, 0, 0, 0, 1, 1, false},
      {0, 0, 0, 0, 0, 0, false},
      {0, 100, 0, 0, 0, 10, false},
      {100, 0, 0, 0, 10, 0, false},
  };
  for (const auto& c : cases) {
    const Bytes gif = Header("GIF89a", c.mScreenWidth, c.mScreenHeight) +
                      Image(c.mLeft, c.mTop, c.mWidth, c.mHeight, kFourZeroBytes) + kTrailer;
    EXPECT_EQ(LoadCodes(gif), c.mFits ? std::make_pair(km_NoErr, 0)
                                      : std::make_pair(km_BadFormatErr, km_FrameOutsideScreen))
        << c.mScreenWidth << "x" << c.mScreenHeight << " screen, " << c.mLeft << "," << c.mTop
        << " " << c.mWidth << "x" << c.mHeight;
  }
}

TEST_F(GIFFileTest, ReadsTheScreenDescriptorFields) {
  // Packed 0xDB: global table, colour resolution 6, sorted, 16 entries.
  Bytes gif = Text("GIF87a") + Word(300) + Word(200) + Bytes{0xDB, 7, 49};
  for (int i = 0; i < 16; ++i) gif = gif + Bytes{uint8_t(i), uint8_t(2 * i), uint8_t(3 * i)};
  const LoadedGIF loaded = Load(gif + Image(0, 0, 1, 1, kPixelZero) + kTrailer);
  EXPECT_EQ(loaded.mWidth, 300);
  EXPECT_EQ(loaded.mHeight, 200);
  const LmGIFGlobalInfo& info = *loaded.mGlobal;
  EXPECT_EQ(info.mIs89a, 0u);
  EXPECT_EQ(info.mHasColorTable, 1);
  EXPECT_EQ(info.mColorResolution, 6);
  EXPECT_EQ(info.mSortFlag, 1);
  EXPECT_EQ(info.mColorTableSize, 16);
  EXPECT_EQ(info.mBackgroundIndex, 7);
  EXPECT_EQ(info.mAspectRatio, 49);
  EXPECT_EQ(info.mHasLoop, 0);
  ASSERT_EQ(info.mColorTable.GetSize(), 16u);
  EXPECT_EQ(info.mColorTable.GetColor(15), (LmRGBColor{15, 30, 45}));
  // The frame without a local table takes the global one.
  EXPECT_EQ(loaded.mImages[0]->GetColorTable(), info.mColorTable);
}

TEST_F(GIFFileTest, ScanFindsImagesControlsCommentsAndLoop) {
  const Bytes gif = Header() + Bytes{0, 0} + Bytes{0x21, 0xFF, 11} + Text("NETSCAPE2.0") +
                    Bytes{3, 1} + Word(7) + Bytes{0} + Bytes{0x21, 0xFE, 3} + Text("abc") +
                    Bytes{2} + Text("de") + Bytes{0} + Control(0x05 | 2 << 2, 10, 1) +
                    Control(0x01 | 3 << 2 | 2, 20, 0) + Bytes{0} + Image(0, 0, 1, 1) +
                    Bytes{0x21, 0x01, 12, 0, 0, 0, 0, 1, 0, 1, 0, 8, 8, 1, 0, 2} + Text("hi") +
                    Bytes{0} + Bytes{0x21, 0xFE, 0} + Image(0, 0, 1, 1, kPixelZero, 0x40) +
                    Control(0, 99, 0) + kTrailer + Text("trailing bytes");
  const LoadedGIF loaded = Load(gif);
  ASSERT_EQ(loaded.mImages.size(), 2u);
  const LmGIFGlobalInfo& info = *loaded.mGlobal;
  EXPECT_EQ(info.mHasLoop, 1);
  EXPECT_EQ(info.mLoopCount, 7);
  ASSERT_EQ(info.GetCommentCount(), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(info.GetComment(0)->mTextPtr), 5), "abcde");
  EXPECT_EQ(info.GetComment(1)->mLength, 0u);

  // The second of two control extensions belongs to the image.
  const LmGIFFrameInfo& first = loaded.Info(0);
  EXPECT_EQ(first.mHasControl, 1);
  EXPECT_EQ(first.mDelay, 20);
  EXPECT_EQ(first.mDisposal, 3u);
  EXPECT_EQ(first.mUserInput, 1);
  EXPECT_EQ(first.mTransparent, 1);
  EXPECT_EQ(first.mTransparentIndex, 0);
  EXPECT_EQ(first.mHasColorTable, 0);
  EXPECT_EQ(first.mCodeSize, 2);
  const LmGIFFrameInfo& second = loaded.Info(1);
  EXPECT_EQ(second.mHasControl, 0);
  EXPECT_EQ(second.mDelay, 0);
  EXPECT_EQ(second.mInterlaced, 1);
}

TEST_F(GIFFileTest, ApplicationBlocksThatAreNoLoop) {
  const Bytes loopStart = Bytes{0x21, 0xFF, 11} + Text("NETSCAPE2.0");
  const struct {
    const char* mWhat;
    Bytes mBlock;
  } cases[] = {
      {"first sub-block of size 5", loopStart + Bytes{5, 1, 9, 0, 0, 0, 0}},
      {"no sub-block", loopStart + Bytes{0}},
      {"other application", Bytes{0x21, 0xFF, 11} + Text("ANIMEXTS1.0") + Bytes{3, 1, 9, 0, 0}},
      {"header of 3 bytes", Bytes{0x21, 0xFF, 3} + Text("NET") + Bytes{3, 1, 9, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mWhat);
    const Bytes gif =
        Header() + c.mBlock + Bytes{0x21, 0xFE, 1, 'x', 0} + Image(0, 0, 1, 1) + kTrailer;
    const LoadedGIF loaded = Load(gif);
    EXPECT_EQ(loaded.mGlobal->mHasLoop, 0);
    EXPECT_EQ(loaded.mGlobal->GetCommentCount(), 1);
    EXPECT_EQ(loaded.mImages.size(), 1u);
  }
}

TEST_F(GIFFileTest, FramesCanBeReadInAnyOrder) {
  const std::string path =
      Put(Header("GIF89a", 3, 1) + Control(0, 11, 0) + Image(0, 0, 1, 1) + Image(1, 0, 1, 1) +
          Control(0, 33, 0) + Image(2, 0, 1, 1) + kTrailer);
  LmGIFFile file;
  file.SetPath(path.c_str());
  file.Open(km_ReadPerm);
  ASSERT_EQ(file.GetNumberOfFrames(), 3);
  EXPECT_EQ(file.CountFrameLocs(), 3);
  for (int32_t index : {2, 0, 1, 2}) {
    file.SeekFrame(index);
    std::unique_ptr<LmGIFFrameInfo> info(static_cast<LmGIFFrameInfo*>(file.ReadFrameInfo()));
    EXPECT_EQ(info->mLeft, index);
    EXPECT_EQ(info->mDelay, index == 0 ? 11 : index == 2 ? 33 : 0);
    std::unique_ptr<LmImage> image(file.ReadFrameImage());
    const auto* record = static_cast<const LmGIFFrameInfo*>(image->GetFrameInfo());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mLeft, index);
  }
  file.Close();
  EXPECT_EQ(file.CountFrameLocs(), 0);
}

TEST_F(GIFFileTest, AFrameThatItsDataCannotFillIsDamaged) {
  // A byte of LZW data gives at most 2,732 pixels; the frames are checked
  // before their pixels are allocated, also the 4 GB one.
  const struct {
    const char* mWhat;
    uint16_t mWidth, mHeight;
    Bytes mData;
    int32_t mCode;
  } cases[] = {
      {"one byte, 2,732 pixels", 2732, 1, kNoPixels, km_NoErr},
      {"one byte, 2,733 pixels", 2733, 1, kNoPixels, km_BadFormatErr},
      {"four bytes, 10,928 pixels", 4, 2732, kFourZeroBytes, km_NoErr},
      {"four bytes, 10,929 pixels", 10929, 1, kFourZeroBytes, km_BadFormatErr},
      {"no data at all, one pixel", 1, 1, {0x02, 0x00}, km_BadFormatErr},
      {"no data at all, no pixel", 0, 0, {0x02, 0x00}, km_NoErr},
      {"four bytes, 65535 x 65535", 65535, 65535, kFourZeroBytes, km_BadFormatErr},
  };
  for (const auto& c : cases) {
    const Bytes gif = Header("GIF89a", 65535, 65535) + Image(0, 0, c.mWidth, c.mHeight, c.mData) +
                      Image(0, 0, 1, 1, kPixelZero) + kTrailer;
    EXPECT_EQ(LoadCode(gif), c.mCode) << c.mWhat;
    // The file's pixels are counted, and the frame judged, before decoding.
    LmGIFFile file;
    file.SetPath(Put(gif).c_str());
    file.Open(km_ReadPerm);
    if (c.mCode == km_NoErr) {
      EXPECT_EQ(file.CountFramePixels(), uint64_t(c.mWidth) * c.mHeight + 1) << c.mWhat;
    } else {
      EXPECT_EQ(CodeOf([&] { file.CountFramePixels(); }), c.mCode) << c.mWhat;
    }
    file.Close();
  }
}

TEST_F(GIFFileTest, CompleteFramesAtTheBestRatioAreRead) {
  // Complete frames as dense as LZW makes them: one colour, strings growing
  // to the full table and repeated without a clear code. (The ratio nears
  // its limit of about 2,729 pixels a byte only in frames of a billion
  // pixels; AFrameThatItsDataCannotFillIsDamaged holds the bound itself.)
  const struct {
    uint8_t mMinCodeSize;
    uint16_t mSide;
  } cases[] = {{1, 4096}, {2, 4096}, {8, 2048}, {11, 2048}};
  for (const auto& c : cases) {
    const Bytes data = BestRatioData(uint64_t(c.mSide) * c.mSide, 1, c.mMinCodeSize);
    const Bytes gif =
        Header("GIF89a", c.mSide, c.mSide) + Image(0, 0, c.mSide, c.mSide, data) + kTrailer;
    SCOPED_TRACE(testing::Message()
                 << "minimum code size " << int(c.mMinCodeSize) << ", " << c.mSide << " x "
                 << c.mSide << " in " << data.size() << " bytes");
    const LoadedGIF loaded = Load(gif);
    ASSERT_EQ(loaded.mImages.size(), 1u);
    const std::vector<uint8_t> pixels = PixelsOf(*loaded.mImages[0]);
    EXPECT_EQ(pixels.size(), size_t(c.mSide) * c.mSide);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 1), std::ptrdiff_t(pixels.size()));
  }
}

TEST_F(GIFFileTest, WritesTheGlobalInfoByteForByte) {
  const auto header = [](const std::string& inVersion, uint8_t inPacked) {
    return Text(inVersion) + Word(1) + Word(1) + Bytes{inPacked, 0, 0};
  };
  const Bytes image = Image(0, 0, 1, 1, kPixelZero);
  struct Case {
    const char* mWhat;
    std::function<void(LmGIFGlobalInfo&)> mSet;
    Bytes mExpected;
    uint8_t mHasColorTableAfter;
  };
  const Case cases[] = {
      {"87a without table or loop",
       [](LmGIFGlobalInfo& ioInfo) {
         ioInfo.mIs89a = 0;
         ioInfo.mHasLoop = 0;
       },
       header("GIF87a", 0) + image + kTrailer, 0},
      {"89a stays 89a without control or loop",
       [](LmGIFGlobalInfo& ioInfo) { ioInfo.mHasLoop = 0; }, header("GIF89a", 0) + image + kTrailer,
       0},
      {"one entry is written as two",
       [](LmGIFGlobalInfo& ioInfo) {
         ioInfo.mHasLoop = 0;
         ioInfo.mHasColorTable = 1;
         ioInfo.mColorResolution = 3;
         ioInfo.mColorTable.SetSize(1);
         ioInfo.mColorTable.SetColor(0, 1, 2, 3);
       },
       header("GIF89a", 0xA0) + Bytes{1, 2, 3, 0, 0, 0} + image + kTrailer, 1},
      {"five entries are written as eight, sorted",
       [](LmGIFGlobalInfo& ioInfo) {
         ioInfo.mHasLoop = 0;
         ioInfo.mHasColorTable = 1;
         ioInfo.mSortFlag = 1;
         ioInfo.mColorTable.SetSize(5);
         for (uint8_t i = 0; i < 5; ++i) ioInfo.mColorTable.SetColor(i, i, i, i);
       },
       header("GIF89a", 0xFA) + Bytes{0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4} + Bytes(9, 0) +
           image + kTrailer,
       1},
      {"a flagged but empty table is not written",
       [](LmGIFGlobalInfo& ioInfo) {
         ioInfo.mHasLoop = 0;
         ioInfo.mHasColorTable = 1;
         ioInfo.mSortFlag = 1;
       },
       header("GIF89a", 0) + image + kTrailer, 0},
      {"loop block", [](LmGIFGlobalInfo& ioInfo) { ioInfo.mLoopCount = 0x1234; },
       header("GIF89a", 0) + Bytes{0x21, 0xFF, 11} + Text("NETSCAPE2.0") +
           Bytes{3, 1, 0x34, 0x12, 0} + image + kTrailer,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mWhat);
    auto* info = new LmGIFGlobalInfo;
    info->mBackgroundIndex = 0;
    c.mSet(*info);
    uint8_t hasColorTableAfter = 2;
    const Bytes written = Written(1, info, [&](LmGIFFile& ioFile) {
      std::unique_ptr<LmIndexedImage> pixel(
          NewImage(1, 1, 4, [](uint32_t, uint32_t) { return 0; }));
      LmGIFFrameInfo frame;
      frame.mWidth = frame.mHeight = 1;
      frame.mHasColorTable = 0;
      frame.mHasControl = 0;
      ioFile.WriteImage(pixel.get(), &frame);
      std::unique_ptr<LmGIFGlobalInfo> global(
          static_cast<LmGIFGlobalInfo*>(ioFile.GetGlobalInfo()));
      hasColorTableAfter = global->mHasColorTable;
    });
    EXPECT_EQ(written, c.mExpected);
    EXPECT_EQ(hasColorTableAfter, c.mHasColorTableAfter);
  }
}

TEST_F(GIFFileTest, CommentsGoBeforeTheFirstFrameInSubBlocks) {
  auto* info = new LmGIFGlobalInfo;
  info->mHasLoop = 0;
  const std::string text(600, 'c');
  for (const std::string& comment : {text, std::string(), std::string("end")}) {
    auto* record = new LmGIFComment;
    record->SetText(reinterpret_cast<const uint8_t*>(comment.data()),
                    static_cast<uint32_t>(comment.size()));
    info->AppendComment(record);
  }
  const Bytes written = Written(1, info, [](LmGIFFile& ioFile) {
    std::unique_ptr<LmIndexedImage> pixel(NewImage(1, 1, 2, [](uint32_t, uint32_t) { return 0; }));
    ioFile.WriteImageWithNewInfo(pixel.get());
  });
  const Bytes expected = Text("GIF89a") + Word(1) + Word(1) + Bytes{0, 0, 0} +
                         Bytes{0x21, 0xFE, 255} + Text(text.substr(0, 255)) + Bytes{255} +
                         Text(text.substr(0, 255)) + Bytes{90} + Text(text.substr(0, 90)) +
                         Bytes{0} + Bytes{0x21, 0xFE, 3} + Text("end") + Bytes{0};
  ASSERT_GE(written.size(), expected.size());
  EXPECT_EQ(Bytes(written.begin(), written.begin() + expected.size()), expected);
  EXPECT_EQ(written[expected.size()], 0x2C);
}

TEST_F(GIFFileTest, WritesTheFrameByteForByte) {
  std::unique_ptr<LmIndexedImage> pixel(NewImage(1, 1, 4, [](uint32_t, uint32_t) { return 0; }));
  LmGIFFrameInfo frame;
  frame.mLeft = 0x0102;
  frame.mTop = 3;
  frame.mWidth = frame.mHeight = 1;
  frame.mDisposal = 2;
  frame.mUserInput = 1;
  frame.mTransparent = 1;
  frame.mTransparentIndex = 4;
  frame.mDelay = 0x0506;
  frame.mSortFlag = 1;
  frame.mInterlaced = 1;
  frame.mCodeSize = 8;
  frame.mColorTable.SetSize(3);
  frame.mColorTable.SetColor(0, 0, 0, 0);
  frame.mColorTable.SetColor(1, 0, 0, 0);
  frame.mColorTable.SetColor(2, 9, 8, 7);
  auto* global = new LmGIFGlobalInfo;
  global->mHasLoop = 0;
  const Bytes written = Written(
      1, global, [&](LmGIFFile& ioFile) { ioFile.WriteImage(pixel.get(), &frame); }, 0x0104, 4);
  const Bytes expected = Text("GIF89a") + Word(0x0104) + Word(4) + Bytes{0, 0, 0} +
                         Bytes{0x21, 0xF9, 4, 0x0B, 0x06, 0x05, 4, 0} + Bytes{0x2C} + Word(0x0102) +
                         Word(3) + Word(1) + Word(1) + Bytes{0xE1} +
                         Bytes{0, 0, 0, 0, 0, 0, 9, 8, 7, 0, 0, 0} + kPixelZero + kTrailer;
  EXPECT_EQ(written, expected);
  // The code size follows the image's four colours, not the three of the table.
  EXPECT_EQ(frame.mCodeSize, 2);
}

TEST_F(GIFFileTest, NewInfosDescribeWhatIsWritten) {
  LmGIFFile file;
  std::unique_ptr<LmGIFGlobalInfo> global(static_cast<LmGIFGlobalInfo*>(file.NewGlobalInfo()));
  EXPECT_EQ(global->mIs89a, 0u);
  EXPECT_EQ(global->mColorResolution, 0);
  EXPECT_EQ(global->mHasLoop, 0);
  EXPECT_EQ(global->mHasColorTable, 0);

  std::unique_ptr<LmIndexedImage> image(NewImage(5, 3, 17, [](uint32_t x, uint32_t) { return x; }));
  std::unique_ptr<LmGIFFrameInfo> info(
      static_cast<LmGIFFrameInfo*>(file.NewFrameInfo(image.get())));
  EXPECT_EQ(info->mLeft, 0);
  EXPECT_EQ(info->mTop, 0);
  EXPECT_EQ(info->mWidth, 5);
  EXPECT_EQ(info->mHeight, 3);
  EXPECT_EQ(info->mHasColorTable, 1);
  EXPECT_EQ(info->mColorTable, image->GetColorTable());
  EXPECT_EQ(info->mCodeSize, 5);
  EXPECT_EQ(info->mHasControl, 0);
  EXPECT_EQ(info->mDisposal, 1u);
  EXPECT_EQ(info->mTransparent, 0);

  EXPECT_TRUE(file.CanWriteImage(image.get()));
  LmBitmapImage mask(2, 2);
  EXPECT_FALSE(file.CanWriteImage(&mask));
  EXPECT_FALSE(file.CanWriteImage(nullptr));
  EXPECT_STREQ(file.GetFormatName(), "GIF");

  // A file opened for writing without a global info writes an all-zero one.
  const Bytes written = Written(
      1, nullptr, [&](LmGIFFile& ioFile) { ioFile.WriteImageWithNewInfo(image.get()); }, 5, 3);
  const Bytes expectedStart = Text("GIF87a") + Word(5) + Word(3) + Bytes{0, 0, 0, 0x2C};
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 14), expectedStart);
  const LoadedGIF loaded = Load(written);
  ASSERT_EQ(loaded.mImages.size(), 1u);
  EXPECT_EQ(PixelsOf(*loaded.mImages[0]), PixelsOf(*image));
  EXPECT_EQ(loaded.mImages[0]->GetColorTable().GetSize(), 32u);
}

TEST_F(GIFFileTest, TrailerFollowsTheLastDeclaredFrame) {
  std::unique_ptr<LmIndexedImage> pixel(NewImage(1, 1, 2, [](uint32_t, uint32_t) { return 1; }));
  for (int32_t declared : {1, 2}) {
    const Bytes written = Written(
        declared, nullptr, [&](LmGIFFile& ioFile) { ioFile.WriteImageWithNewInfo(pixel.get()); });
    EXPECT_EQ(written.back() == 0x3B, declared == 1) << declared;
    EXPECT_EQ(LoadCode(written), declared == 1 ? km_NoErr : km_EndOfFileErr);
  }
}

TEST_F(GIFFileTest, CountingMeasuresWhatWritingWrites) {
  LoadedGIF gif;
  gif.mWidth = 40;
  gif.mHeight = 30;
  gif.mGlobal = std::make_unique<LmGIFGlobalInfo>();
  auto* comment = new LmGIFComment;
  comment->SetText(reinterpret_cast<const uint8_t*>("measured"), 8);
  gif.mGlobal->AppendComment(comment);
  LmGIFFile maker;
  for (uint32_t colors : {2u, 16u, 256u}) {
    gif.mImages.emplace_back(
        NewImage(40, 30, colors, [&](uint32_t x, uint32_t y) { return (x * 7 + y * y) % colors; }));
    gif.mImages.back()->SetFrameInfo(maker.NewFrameInfo(gif.mImages.back().get()));
  }
  const std::string path = mDir.File("counted.gif");
  const int32_t counted = SaveGIF(path, gif, km_WritePerm | km_CountOnlyPerm);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(SaveGIF(path, gif), counted);
  EXPECT_EQ(static_cast<int32_t>(ReadFileBytes(path).size()), counted);
}

// Interlaced frames of every small height: our reader gives back the pixels
// written, and Pillow sees the same rows.
TEST_F(GIFFileTest, InterlacedFramesKeepTheirRows) {
  for (uint32_t height : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 17u}) {
    SCOPED_TRACE("height " + std::to_string(height));
    LoadedGIF gif;
    gif.mWidth = 3;
    gif.mHeight = static_cast<int32_t>(height);
    gif.mGlobal = std::make_unique<LmGIFGlobalInfo>();
    gif.mImages.emplace_back(NewImage(3, height, 32, [](uint32_t x, uint32_t y) {
      return static_cast<uint8_t>((y + x * 11) % 32);
    }));
    LmGIFFile maker;
    auto* info = static_cast<LmGIFFrameInfo*>(maker.NewFrameInfo(gif.mImages[0].get()));
    info->mInterlaced = 1;
    gif.mImages[0]->SetFrameInfo(info);
    const std::string path = mDir.File("interlaced.gif");
    SaveGIF(path, gif);
    const LoadedGIF back = LoadGIF(path);
    ASSERT_EQ(back.mImages.size(), 1u);
    EXPECT_EQ(back.Info(0).mInterlaced, 1);
    EXPECT_EQ(PixelsOf(*back.mImages[0]), PixelsOf(*gif.mImages[0]));
    std::vector<RGBAImage> pillow;
    ASSERT_TRUE(PillowFrames(path, mDir.File("pillow"), &pillow));
    ASSERT_EQ(pillow.size(), 1u);
    EXPECT_EQ(pillow[0], Composite(gif)[0]);
  }
}

TEST(GIFFileDeathTest, WritingPixelsBeyondTheCodeSizeAsserts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Three colours give code size 2: pixel value 4 cannot be encoded.
  std::unique_ptr<LmIndexedImage> image(
      NewImage(4, 2, 3, [](uint32_t x, uint32_t y) { return x == 3 && y == 1 ? 4 : 0; }));
  LmGIFFile file;
  file.SetScreenSize(4, 2);
  file.SetNumberOfFrames(1);
  file.Open(km_WritePerm | km_CountOnlyPerm);
  EXPECT_DEATH(file.WriteImageWithNewInfo(image.get()),
               "Assertion failed: pixelBits < \\(1u << codeSize\\)");
  file.Close();
}

}  // namespace
