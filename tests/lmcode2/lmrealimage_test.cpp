#include "lmrealimage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "counting_frame_info.h"
#include "error_code_of.h"
#include "lmerrorcode.h"
#include "lmpixellock.h"

namespace {

// The storage bytes of an image, read through a lock.
std::vector<uint8_t> Bytes(const LmRealImage& inImage) {
  const uint8_t* p = inImage.LockPixels();
  std::vector<uint8_t> bytes(p, p + size_t(inImage.GetRowBytes()) * inImage.GetHeight());
  inImage.UnlockPixels();
  return bytes;
}

void Fill(LmRealImage& ioImage, uint32_t inSeed) {
  uint8_t* p = ioImage.LockPixels();
  std::mt19937 random(inSeed);
  for (size_t i = 0; i < size_t(ioImage.GetRowBytes()) * ioImage.GetHeight(); ++i) {
    p[i] = uint8_t(random());
  }
  ioImage.UnlockPixels();
}

// A buffer kind of its own that cannot make new buffers (NewEmpty of the base).
class PlainBuffer : public LmBaseBuffer {
 public:
  ~PlainBuffer() override = default;

 protected:
  void* DoLock() override { return mMemory; }
  void DoUnlock() override {}
  void* DoAllocate(uint32_t inSize) override {
    mMemory = std::malloc(inSize == 0 ? 1 : inSize);
    if (mMemory == nullptr) LmThrow(km_MemoryErr);
    return mMemory;
  }
  void DoFree() override {
    std::free(mMemory);
    mMemory = nullptr;
  }

 private:
  void* mMemory = nullptr;
};

// A heap buffer that refuses blocks above a limit, as does every buffer it makes.
class LimitedBuffer : public LmBuffer {
 public:
  explicit LimitedBuffer(uint32_t inLimit) : mLimit(inLimit) {}
  LmBaseBuffer* NewEmpty() const override { return new LimitedBuffer(mLimit); }

 protected:
  void* DoAllocate(uint32_t inSize) override {
    if (inSize > mLimit) LmThrow(km_MemoryErr);
    return LmBuffer::DoAllocate(inSize);
  }

 private:
  uint32_t mLimit;
};

TEST(LmRealImage, RowBytesProcedures) {
  struct Case {
    uint16_t depth, channels;
    uint32_t width, tight, aligned;
  };
  const Case cases[] = {
      {8, 1, 5, 5, 8}, {8, 3, 5, 15, 16}, {16, 3, 5, 30, 32}, {16, 1, 2, 4, 4}, {1, 1, 9, 2, 4},
      {1, 1, 8, 1, 4}, {1, 1, 0, 0, 0},   {1, 3, 3, 2, 4},    {8, 1, 0, 0, 0},  {8, 4, 1, 4, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LmTightRowBytes(nullptr, c.depth, c.channels, c.width, 1), c.tight)
        << c.depth << "/" << c.channels << "/" << c.width;
    EXPECT_EQ(LmAlignedRowBytes(nullptr, c.depth, c.channels, c.width, 1), c.aligned)
        << c.depth << "/" << c.channels << "/" << c.width;
  }
  EXPECT_EQ(CodeOf([] { LmTightRowBytes(nullptr, 16, 3, 0xFFFFFFFFu, 1); }), km_MemoryErr);
}

TEST(LmRealImage, ConstructionAllocatesErasedStorage) {
  LmRealImage image(7, 3, 16, 3, LmTightRowBytes);
  EXPECT_EQ(image.GetRowBytes(), 42u);
  EXPECT_TRUE(image.IsAllocated());
  EXPECT_FALSE(image.IsLocked());
  EXPECT_EQ(Bytes(image), std::vector<uint8_t>(42 * 3, 0));
}

TEST(LmRealImage, EmptyImageStillLocks) {
  LmRealImage image(0, 5, 8, 1, LmTightRowBytes);
  EXPECT_EQ(image.GetRowBytes(), 0u);
  EXPECT_FALSE(image.IsAllocated());
  uint8_t* p = image.LockPixels();
  ASSERT_NE(p, nullptr);
  *p = 1;  // the buffer holds at least one byte
  image.UnlockPixels();
}

TEST(LmRealImage, ImagesTooLargeForMemoryAreMemoryErrors) {
  EXPECT_EQ(CodeOf([] { LmRealImage image(65536, 65536, 8, 1, LmTightRowBytes); }), km_MemoryErr);
  EXPECT_EQ(CodeOf([] { LmRealImage image(0xFFFFFFFFu, 0xFFFFFFFFu, 16, 3, LmTightRowBytes); }),
            km_MemoryErr);
  LmRealImage image(2, 2, 8, 1, LmTightRowBytes);
  EXPECT_EQ(CodeOf([&] { image.SetSize(65536, 65536); }), km_MemoryErr);
  EXPECT_EQ(image.GetWidth(), 2u);
  EXPECT_EQ(image.GetRowBytes(), 2u);
}

TEST(LmRealImage, SetSizeToTheSameSizeKeepsStorageAndPixels) {
  LmRealImage image(5, 4, 8, 1, LmTightRowBytes);
  Fill(image, 1);
  const std::vector<uint8_t> before = Bytes(image);
  const uint8_t* address = image.LockPixels();
  image.UnlockPixels();
  image.SetSize(5, 4);
  EXPECT_EQ(image.LockPixels(), address);
  image.UnlockPixels();
  EXPECT_EQ(Bytes(image), before);
}

TEST(LmRealImage, SetSizeChangesGeometry) {
  LmRealImage image(5, 4, 1, 1, LmAlignedRowBytes);
  image.SetSize(40, 3);
  EXPECT_EQ(image.GetWidth(), 40u);
  EXPECT_EQ(image.GetHeight(), 3u);
  EXPECT_EQ(image.GetRowBytes(), 8u);
  EXPECT_EQ(Bytes(image).size(), 24u);
}

TEST(LmRealImage, FailedSetSizeLeavesTheImageAsItWas) {
  LmRealImage image(4, 4, 8, 1, LmTightRowBytes, new LimitedBuffer(100));
  Fill(image, 2);
  const std::vector<uint8_t> before = Bytes(image);
  const uint8_t* address = image.LockPixels();
  image.UnlockPixels();

  EXPECT_EQ(CodeOf([&] { image.SetSize(20, 20); }), km_MemoryErr);
  EXPECT_EQ(image.GetWidth(), 4u);
  EXPECT_EQ(image.GetHeight(), 4u);
  EXPECT_EQ(image.GetRowBytes(), 4u);
  EXPECT_EQ(image.LockPixels(), address);
  image.UnlockPixels();
  EXPECT_EQ(Bytes(image), before);

  image.SetSize(10, 10);  // within the limit of the new buffer of the same kind
  EXPECT_EQ(image.GetRowBytes(), 10u);
  EXPECT_EQ(CodeOf([&] { image.SetSize(11, 10); }), km_MemoryErr);
}

TEST(LmRealImage, SetSizeFallsBackToAHeapBuffer) {
  LmRealImage image(4, 4, 8, 1, LmTightRowBytes, new PlainBuffer);
  image.SetSize(300, 200);
  EXPECT_EQ(image.GetRowBytes(), 300u);
  uint8_t* p = image.LockPixels();
  p[300 * 200 - 1] = 9;
  image.UnlockPixels();
}

TEST(LmRealImage, DestroyingALockedImageReleasesItsStorage) {
  auto* image = new LmRealImage(10, 10, 8, 1, LmTightRowBytes);
  image->LockPixels();
  image->LockPixels();
  delete image;  // the leak checker sees whether the storage went
}

TEST(LmRealImage, CropCopiesTheRectangleAndTheRecord) {
  int live = 0;
  LmRealImage image(6, 5, 16, 3, LmTightRowBytes);
  Fill(image, 3);
  image.SetFrameInfo(new CountingFrameInfo(&live, 5));
  const std::vector<uint8_t> source = Bytes(image);

  std::unique_ptr<LmImage> cropped(image.Crop(LmRect{2, 1, 4, 5}));
  auto* result = dynamic_cast<LmRealImage*>(cropped.get());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetWidth(), 3u);
  EXPECT_EQ(result->GetHeight(), 3u);
  EXPECT_EQ(result->GetChannelDepth(), 16);
  EXPECT_EQ(result->GetNumChannels(), 3);
  const std::vector<uint8_t> bytes = Bytes(*result);
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t b = 0; b < 18; ++b) {
      ASSERT_EQ(bytes[y * 18 + b], source[(y + 1) * 36 + 2 * 6 + b]) << y << "," << b;
    }
  }
  auto* info = dynamic_cast<CountingFrameInfo*>(result->GetFrameInfo());
  ASSERT_NE(info, nullptr);
  EXPECT_NE(info, image.GetFrameInfo());
  EXPECT_EQ(info->mValue, 5);
  EXPECT_FALSE(image.IsLocked());
  EXPECT_FALSE(result->IsLocked());

  std::unique_ptr<LmImage> whole(image.Crop(LmRect{0, 0, 5, 6}));
  EXPECT_EQ(Bytes(*dynamic_cast<LmRealImage*>(whole.get())), source);
}

TEST(LmRealImage, CropOutsideOrEmptyIsABadParameter) {
  LmRealImage image(6, 5, 8, 1, LmTightRowBytes);
  const LmRect bad[] = {{0, 0, 5, 7}, {0, 0, 6, 6}, {3, 0, 5, 3}, {0, 2, 2, 6}, {6, 0, 5, 7}};
  for (const LmRect& r : bad) {
    EXPECT_EQ(CodeOf([&] { delete image.Crop(r); }), km_BadParamErr) << r.left << "," << r.top;
  }
}

TEST(LmRealImage, PasteCopiesIntoPlaceAndKeepsTheRest) {
  LmRealImage target(6, 4, 8, 2, LmAlignedRowBytes);
  Fill(target, 4);
  LmRealImage patch(3, 2, 8, 2, LmTightRowBytes);
  Fill(patch, 5);
  const std::vector<uint8_t> before = Bytes(target), patchBytes = Bytes(patch);
  target.Paste(LmPoint{3, 1}, &patch);
  const std::vector<uint8_t> after = Bytes(target);
  ASSERT_EQ(target.GetRowBytes(), 12u);
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t b = 0; b < 12; ++b) {
      const bool inside = y >= 1 && y < 3 && b >= 6 && b < 12;
      const uint8_t expected = inside ? patchBytes[(y - 1) * 6 + b - 6] : before[y * 12 + b];
      ASSERT_EQ(after[y * 12 + b], expected) << y << "," << b;
    }
  }
  EXPECT_FALSE(target.IsLocked());
  EXPECT_FALSE(patch.IsLocked());
}

TEST(LmRealImage, PasteKeepsTheCallersLock) {
  LmRealImage target(4, 4, 8, 1, LmTightRowBytes);
  LmRealImage patch(2, 2, 8, 1, LmTightRowBytes);
  uint8_t* p = target.LockPixels();
  target.Paste(LmPoint{2, 2}, &patch);
  EXPECT_TRUE(target.IsLocked());
  target.UnlockPixels();
  EXPECT_FALSE(target.IsLocked());
  EXPECT_NE(p, nullptr);
}

TEST(LmPixelLock, HoldsOneLockLevelForItsScopeOnEveryWayOut) {
  LmRealImage image(4, 3, 8, 1, LmTightRowBytes);
  uint8_t* const pixels = image.LockPixels();
  image.UnlockPixels();
  {
    const LmPixelLock outer(image);
    EXPECT_EQ(outer.Pixels(), pixels);
    {
      const LmPixelLock inner(image);
      inner.Pixels()[11] = 7;
    }
    EXPECT_TRUE(image.IsLocked()) << "the inner lock ended, the outer one holds";
  }
  EXPECT_FALSE(image.IsLocked());
  EXPECT_EQ(Bytes(image)[11], 7);

  EXPECT_EQ(CodeOf([&] {
              const LmPixelLock lock(image);
              LmThrow(km_BadFormatErr);
            }),
            km_BadFormatErr);
  EXPECT_FALSE(image.IsLocked()) << "an error leaving the scope releases the lock";
}

// One-bit rows compared with a plain model of the bits, at every offset.
uint8_t Bit(const std::vector<uint8_t>& inBytes, uint32_t inRowBytes, uint32_t x, uint32_t y) {
  return (inBytes[y * inRowBytes + x / 8] >> (7 - x % 8)) & 1;
}

TEST(LmRealImage, OneBitPasteAtAnyColumnLeavesNeighbouringBitsAlone) {
  for (uint32_t width = 1; width <= 21; ++width) {
    for (uint32_t column = 0; column + width <= 40; ++column) {
      LmRealImage target(40, 3, 1, 1, LmTightRowBytes);
      LmRealImage patch(width, 2, 1, 1, LmTightRowBytes);
      Fill(target, column);
      Fill(patch, width * 100 + column);
      const std::vector<uint8_t> before = Bytes(target), bits = Bytes(patch);
      target.Paste(LmPoint{column, 1}, &patch);
      const std::vector<uint8_t> after = Bytes(target);
      for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 40; ++x) {
          const bool inside = y >= 1 && x >= column && x < column + width;
          const uint8_t expected =
              inside ? Bit(bits, patch.GetRowBytes(), x - column, y - 1) : Bit(before, 5, x, y);
          ASSERT_EQ(Bit(after, 5, x, y), expected)
              << "width " << width << " column " << column << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(LmRealImage, OneBitCropAtAnyColumn) {
  LmRealImage image(37, 2, 1, 1, LmTightRowBytes);
  Fill(image, 6);
  const std::vector<uint8_t> source = Bytes(image);
  for (uint32_t left = 0; left < 37; ++left) {
    for (uint32_t right = left + 1; right <= 37; ++right) {
      std::unique_ptr<LmImage> cropped(image.Crop(LmRect{left, 1, 2, right}));
      const auto& result = dynamic_cast<const LmRealImage&>(*cropped);
      const std::vector<uint8_t> bits = Bytes(result);
      for (uint32_t x = 0; x < right - left; ++x) {
        ASSERT_EQ(Bit(bits, result.GetRowBytes(), x, 0), Bit(source, 5, left + x, 1))
            << left << ".." << right << " at " << x;
      }
    }
  }
}

TEST(LmRealImage, PasteBeyondTheEdgeFailsItsPrecondition) {
  LmRealImage target(4, 4, 8, 1, LmTightRowBytes);
  LmRealImage patch(2, 2, 8, 1, LmTightRowBytes);
  EXPECT_DEATH(target.Paste(LmPoint{3, 0}, &patch),
               "Assertion failed: \\(inTopLeft.h \\+ inImage->GetWidth\\(\\) <= GetWidth\\(\\)\\)");
  EXPECT_DEATH(target.Paste(LmPoint{0, 0xFFFFFFFFu}, &patch), "inTopLeft.v");
  LmRealImage deeper(2, 2, 16, 1, LmTightRowBytes);
  EXPECT_DEATH(target.Paste(LmPoint{0, 0}, &deeper), "GetChannelDepth\\(\\) == GetChannelDepth");
}

}  // namespace
