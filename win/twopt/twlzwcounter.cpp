/*
 * Keeps the LZW dictionary and the running bit total without producing codes. The counter adds
 * each code at the pending width, then moves to the next width, or starts a new period once 12
 * bits are used up. Skipping follows the same widths but leaves the table alone.
 */
#include "twlzwcounter.h"

#include <algorithm>
#include <cstdlib>

#include "lmerrorcode.h"
#include "lmgifinfo.h"

LZWStringTable::LZWStringTable(uint32_t inPixelBits)
    : mChild(nullptr), mPixelBits(inPixelBits), mClearedRows(0), mCount(0) {
  // Counting every row as cleared makes ClearRowsBelow do nothing here.
  if (inPixelBits > kFlatPixelBits) {
    mClearedRows = 4096;
    std::fill(mSlots, mSlots + (1u << kSlotBits), 0u);  // a flat table never reads them
    return;
  }
  mChild = static_cast<uint16_t*>(std::malloc((size_t(4096) << inPixelBits) * sizeof(uint16_t)));
  if (!mChild) LmThrow(km_MemoryErr);
  // The rows of the pixels' own strings.
  ClearRows(1u << inPixelBits);
}

// Starts at mClearedRows, so strings in earlier rows survive; 65 codes clear rows up to 128.
void LZWStringTable::ClearRows(uint32_t inCodes) {
  constexpr uint32_t kRowsAtOnce = 64;
  const uint32_t end = std::min(4096u, (inCodes + kRowsAtOnce - 1) / kRowsAtOnce * kRowsAtOnce);
  std::fill(mChild + (size_t(mClearedRows) << mPixelBits), mChild + (size_t(end) << mPixelBits),
            uint16_t(0));
  mClearedRows = end;
}

LZWStringTable::~LZWStringTable() { std::free(mChild); }

LZWBitCounter::LZWBitCounter(uint32_t inColorCount, LZWStringTable* inTable,
                             LZWStringTable* inSpareTable)
    : mTable(inTable), mSpare(inSpareTable), mPrefix(-1), mTotal(0), mCodeCount(0) {
  uint32_t minCodeSize = uint32_t(CodeSizeFor(inColorCount));
  // Two colours thus give clear code 4, first string code 6 and 3-bit codes.
  if (minCodeSize == 1) minCodeSize = 2;
  mClearCode = 1u << minCodeSize;
  mFirstFree = mClearCode + 2;
  mInitCodeSize = minCodeSize + 1;
  mCodeSize = mInitCodeSize;
  mTable->Clear();
  mTable->ClearRowsBelow(1u << mCodeSize);
  mNextCode = mFirstFree;
  // The leading clear code is not part of the count.
  mPendingWidth = mCodeSize;
}

void LZWBitCounter::GrowCodeSize() {
  ++mCodeSize;
  mTable->ClearRowsBelow(1u << mCodeSize);
}

void LZWBitCounter::ResetCodes() {
  // Saved before the width drops, so the clear code is counted at the old width.
  mPendingWidth = mCodeSize;
  mCodeSize = mInitCodeSize;
  mNextCode = mFirstFree;
}

void LZWBitCounter::Reset() {
  ResetCodes();
  // The swap comes before Clear(), so the finished period's table keeps its strings.
  if (mSpare) {
    mTable = mSpare;
    mSpare = nullptr;
  }
  mTable->Clear();
  mTable->ClearRowsBelow(1u << mCodeSize);
}

// With next code 6 at 3 bits, three strings cost 9 bits: the second makes code 7 and widens to 4
// bits, but the third is still counted at 3.
void LZWBitCounter::SkipStrings(uint32_t inCount) {
  uint32_t left = inCount;
  while (left > 0) {
    // The strings before the one that fills the current width are all
    // counted at that width (the first at the pending one).
    const uint32_t same = std::min(left, (1u << mCodeSize) - mNextCode - 1);
    if (same > 0) {
      mTotal += mPendingWidth + (same - 1) * mCodeSize;
      mPendingWidth = mCodeSize;
      mCodeCount += same;
      mNextCode += same;
      left -= same;
      if (left == 0) break;
    }
    ++mNextCode;
    if (!CountCode()) {
      ResetCodes();
      CountClear();
    }
    --left;
  }
}

// Without pixels only the end code is counted. Each call adds another end code, so call it once.
uint32_t LZWBitCounter::Finish() {
  if (mPrefix >= 0) {
    mTotal += mPendingWidth;
    mPendingWidth = mCodeSize;
    ++mCodeCount;
    mPrefix = -1;
  }
  mTotal += mPendingWidth;  // the end code
  return mTotal;
}
