#include "swap_oracle.h"

#include <memory>

#include "lmgifinfo.h"
#include "lmindexedimage.h"
#include "lmpostdither.h"

namespace {

class PlainBitCounter {
 public:
  explicit PlainBitCounter(uint32_t inColorCount) {
    int m = CodeSizeFor(inColorCount);
    if (m == 1) m = 2;
    mClear = uint16_t(1u << m);
    mEnd = uint16_t(mClear + 1);
    mFirstFree = uint16_t(mClear + 2);
    mInitCodeSize = uint8_t(m + 1);
    mCodeSize = mInitCodeSize;
    mPendingWidth = mCodeSize;
    Reset();
    Emit(mClear);
    mTotal = 0;
  }

  void Feed(uint8_t inPixel) {
    if (mPrefix < 0) {
      mPrefix = inPixel;
      return;
    }
    int32_t i = mPrefix;
    if (mDict[i].code == -1) {
      Insert(i, inPixel);
    } else {
      for (;;) {
        if (mDict[i].ch == inPixel) {
          mPrefix = mDict[i].code;
          return;
        }
        if (mDict[i].next == -1) break;
        i = mDict[i].next;
      }
      if (mNextCode < (1u << mCodeSize)) {
        mDict[i].next = int16_t(mOverflow);
        Insert(mOverflow, inPixel);
      }
    }
    Emit(uint16_t(mPrefix));
    if (mNextCode >= (1u << mCodeSize)) {
      if (mCodeSize < 12) {
        ++mCodeSize;
      } else {
        Reset();
        Emit(mClear);
      }
    }
    mPrefix = inPixel;
  }

  uint32_t Finish() {
    if (mPrefix >= 0) Emit(uint16_t(mPrefix));
    Emit(mEnd);
    return mTotal;
  }

 private:
  struct Entry {
    int16_t code;
    int16_t next;
    uint8_t ch;
  };

  void Insert(int32_t inEntry, uint8_t inPixel) {
    mDict[inEntry].code = int16_t(mNextCode);
    mDict[inEntry].ch = inPixel;
    mDict[inEntry].next = -1;
    ++mNextCode;
    ++mOverflow;
  }
  void Emit(uint16_t) {
    mTotal += mPendingWidth;
    mPendingWidth = mCodeSize;
  }
  void Reset() {
    mPendingWidth = mCodeSize;
    mCodeSize = mInitCodeSize;
    mNextCode = mFirstFree;
    mOverflow = 4096;
    for (Entry& entry : mDict) entry = Entry{-1, -1, 0};
  }

  uint16_t mNextCode = 0, mClear = 0, mEnd = 0, mFirstFree = 0;
  int32_t mPrefix = -1;
  uint8_t mCodeSize = 0, mInitCodeSize = 0, mPendingWidth = 0;
  Entry mDict[8192];
  uint16_t mOverflow = 4096;
  uint32_t mTotal = 0;
};

}  // namespace

uint32_t OracleEstimateLZWBits(const uint8_t* inPixels, uint32_t inWidth, uint32_t inHeight,
                               uint32_t inRowBytes, uint32_t inColorCount, bool inInterlaced) {
  auto counter = std::make_unique<PlainBitCounter>(inColorCount);
  const auto feedRow = [&](uint32_t y) {
    for (uint32_t x = 0; x < inWidth; ++x) counter->Feed(inPixels[y * inRowBytes + x]);
  };
  if (inInterlaced) {
    const uint32_t firsts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (uint32_t y = firsts[pass]; y < inHeight; y += steps[pass]) feedRow(y);
    }
  } else {
    for (uint32_t y = 0; y < inHeight; ++y) feedRow(y);
  }
  return counter->Finish();
}

void OracleSwapPixelPairs(LmIndexedImage* ioImagePtr, int32_t inTransparentIndex) {
  const uint32_t w = ioImagePtr->GetWidth(), h = ioImagePtr->GetHeight();
  if (w < 5 || h < 2) return;
  uint8_t* pixels = ioImagePtr->LockPixels();
  const uint32_t stride = ioImagePtr->GetRowBytes();
  const LmColorTable& table = ioImagePtr->GetColorTable();
  uint32_t c = 0;
  LmDitherPairs(pixels, w, h, stride, table).ForEachCandidate([&c](uint32_t, uint32_t) { ++c; });
  const float limit = (24800000.0f / float(w)) / float(h);
  if (float(c) > limit) {
    ioImagePtr->UnlockPixels();
    if (inTransparentIndex < 0) {
      PostDither(ioImagePtr);
    } else {
      PostDither(ioImagePtr, uint8_t(inTransparentIndex));
    }
    return;
  }
  const uint32_t n = table.GetSize();
  uint32_t best = OracleEstimateLZWBits(pixels, w, h, stride, n, false);
  LmDitherPairs pairs(pixels, w, h, stride, table, inTransparentIndex);
  pairs.ForEachCandidate([&](uint32_t x, uint32_t y) {
    pairs.Swap(x, y);
    const uint32_t e = OracleEstimateLZWBits(pixels, w, h, stride, n, false);
    if (e < best) {
      best = e;
    } else {
      pairs.Swap(x, y);
    }
  });
  ioImagePtr->UnlockPixels();
}
