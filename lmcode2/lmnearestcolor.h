// The nearest entry of a colour table to a colour, by ColorDistance with the
// lower index winning on equal distances, among entries that can be taken out
// of the search. The table's channels are held apart, so that a search is
// a pass the compiler turns into vector code.
#pragma once

#include <cstdint>

#include "lmcolortable.h"

class LmNearestColor {
 public:
  // The first 256 entries of inTable, each a candidate unless inAllowed (256
  // flags, optional) holds 0 for it.
  explicit LmNearestColor(const LmColorTable& inTable, const uint8_t* inAllowed = nullptr);

  // The index of the nearest candidate, or 0 when there is none. The
  // distances to the colour asked last are kept, so asking again for it
  // after an exclusion (the next nearest) costs one pass over the keys.
  uint32_t Find(LmRGBColor inColor);
  // Takes entry inIndex out of the search.
  void Exclude(uint32_t inIndex) { mExcluded[inIndex] = UINT32_MAX; }

 private:
  uint32_t mCount;
  int32_t mRed[256];
  int32_t mGreen[256];
  int32_t mBlue[256];
  uint32_t mExcluded[256];  // 0 for a candidate, every bit set otherwise
  bool mHaveKeys = false;
  LmRGBColor mKeysColor{0, 0, 0};
  uint32_t mKeys[256];  // distance to mKeysColor above the index, per entry
};
