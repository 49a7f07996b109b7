// The palette of an indexed image and of a GIF file: an ordered list of RGB
// colours addressed by index, with exactly as much storage as entries.
#pragma once

#include <cstdint>

#include "lmerrorcode.h"

// One colour: red, green and blue, 8 bits each, in that order.
struct LmRGBColor {
  uint8_t red;
  uint8_t green;
  uint8_t blue;

  bool operator==(const LmRGBColor&) const = default;
};
static_assert(sizeof(LmRGBColor) == 3, "a table entry is three bytes");

class LmColorTable {
 public:
  LmColorTable();
  // inSize entries, all black.
  explicit LmColorTable(uint32_t inSize);
  LmColorTable(const LmColorTable& inOther);
  LmColorTable& operator=(const LmColorTable&) = delete;
  ~LmColorTable();

  // Becomes a copy of inOther. On a memory error the table is left empty.
  void CopyFrom(const LmColorTable& inOther);
  void Clear();

  uint32_t GetSize() const { return mTableSize; }
  // Keeps the leading min(old, new) entries; entries beyond the old size are
  // unset until written. On a memory error the table is unchanged.
  void SetSize(uint32_t inNewSize);

  LmRGBColor GetColor(uint32_t inIndex) const {
    LmAssert(inIndex < mTableSize && mTable);
    return mTable[inIndex];
  }
  void GetColor(uint32_t inIndex, uint8_t* outRed, uint8_t* outGreen, uint8_t* outBlue) const {
    LmAssert(inIndex < mTableSize && mTable);
    *outRed = mTable[inIndex].red;
    *outGreen = mTable[inIndex].green;
    *outBlue = mTable[inIndex].blue;
  }
  void SetColor(uint32_t inIndex, uint8_t inRed, uint8_t inGreen, uint8_t inBlue) {
    LmAssert(inIndex < mTableSize);
    mTable[inIndex] = LmRGBColor{inRed, inGreen, inBlue};
  }

  // The entries as mTableSize * 3 bytes (red, green, blue per entry); null
  // when the table is empty.
  uint8_t* GetBytes() { return reinterpret_cast<uint8_t*>(mTable); }
  const uint8_t* GetBytes() const { return reinterpret_cast<const uint8_t*>(mTable); }

  // Same size and identical bytes.
  bool operator==(const LmColorTable& inOther) const;

  // The squared Euclidean RGB distance, 0 to 3 * 255 * 255.
  static uint32_t ColorDistance(const LmRGBColor* inColor1, const LmRGBColor* inColor2) {
    LmAssert(inColor1);
    LmAssert(inColor2);
    const int32_t dr = int32_t(inColor1->red) - inColor2->red;
    const int32_t dg = int32_t(inColor1->green) - inColor2->green;
    const int32_t db = int32_t(inColor1->blue) - inColor2->blue;
    return uint32_t(dr * dr + dg * dg + db * db);
  }

  // The index of the entry nearest to inColor, skipping excludeIndex unless it
  // is negative; on equal distances the lower index wins.
  uint32_t FindClosestColor(LmRGBColor inColor, int32_t excludeIndex) const;
  // The entry nearest to the colour of entry inIndex, other than inIndex.
  uint32_t FindClosestOtherEntry(uint32_t inIndex) const;

  // A new table (owned by the caller) with each distinct colour once, in the
  // order of first occurrence. With outIndexMap (mTableSize bytes), entry j of
  // the map receives the new index of old entry j's colour.
  LmColorTable* CopyUnique() const;
  LmColorTable* CopyUnique(uint8_t* outIndexMap) const;

 private:
  LmRGBColor* mTable;
  uint32_t mTableSize;
};
