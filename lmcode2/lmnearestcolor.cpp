#include "lmnearestcolor.h"

#include <algorithm>

LmNearestColor::LmNearestColor(const LmColorTable& inTable, const uint8_t* inAllowed)
    : mCount(std::min<uint32_t>(inTable.GetSize(), 256)) {
  const auto* colors = reinterpret_cast<const LmRGBColor*>(inTable.GetBytes());
  for (uint32_t j = 0; j < mCount; ++j) {
    mRed[j] = colors[j].red;
    mGreen[j] = colors[j].green;
    mBlue[j] = colors[j].blue;
    mExcluded[j] = inAllowed != nullptr && inAllowed[j] == 0 ? UINT32_MAX : 0;
  }
}

uint32_t LmNearestColor::Find(LmRGBColor inColor) {
  // A key holds the distance (at most 3 * 255 * 255, 18 bits) above the
  // index, so the smallest key is the nearest entry and, among equals, the
  // lowest index; an excluded entry's key is the largest value.
  if (!mHaveKeys || !(inColor == mKeysColor)) {
    for (uint32_t j = 0; j < mCount; ++j) {
      const int32_t dr = mRed[j] - inColor.red;
      const int32_t dg = mGreen[j] - inColor.green;
      const int32_t db = mBlue[j] - inColor.blue;
      mKeys[j] = uint32_t(dr * dr + dg * dg + db * db) << 8 | j;
    }
    mKeysColor = inColor;
    mHaveKeys = true;
  }
  uint32_t best = UINT32_MAX;
  for (uint32_t j = 0; j < mCount; ++j) best = std::min(best, mKeys[j] | mExcluded[j]);
  return best == UINT32_MAX ? 0 : (best & 0xFF);
}
