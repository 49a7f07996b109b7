// The palette image: one byte per pixel, each an index into the image's own
// colour table. Every pixel value is expected to be below the table size.
#pragma once

#include <cstdint>

#include "lmcolortable.h"
#include "lmrealimage.h"

class LmBitmapImage;

class LmIndexedImage : public LmRealImage {
 public:
  // Without inColorTable the table holds one entry, black. Pixels are 0.
  LmIndexedImage(uint32_t inWidth, uint32_t inHeight, const LmColorTable* inColorTable = nullptr,
                 LmRowBytesProc inRowBytesProcPtr = LmTightRowBytes,
                 LmBaseBuffer* inBuffer = nullptr);
  // Tight rows and a new buffer, then CopyFrom.
  LmIndexedImage(const LmIndexedImage& inOther);
  ~LmIndexedImage() override;

  // Size, background index, colour table, pixels and frame record of inOther.
  void CopyFrom(const LmIndexedImage& inOther);

  LmColorTable& GetColorTable() { return mColorTable; }
  const LmColorTable& GetColorTable() const { return mColorTable; }
  uint8_t GetBackgroundIndex() const { return mBackgroundIndex; }
  void SetBackgroundIndex(uint8_t inIndex) { mBackgroundIndex = inIndex; }

  // Colour statistics over 256 caller counters (all 256 are set to 0 first).
  void Histogram(uint32_t* outCounts) const;
  // Counts only the pixels that are visible in inMask (same size as this).
  void HistogramWithMask(uint32_t* outCounts, const LmBitmapImage* inMask) const;
  // The number of non-zero counters among the first inHistSize.
  static uint32_t CountUsedEntries(const uint32_t* inCounts, uint32_t inHistSize);
  // The lowest index below inHistSize whose counter is 0 (outFound true), or
  // inHistSize (outFound false).
  static uint32_t FindFirstUnusedEntry(uint32_t inHistSize, const uint32_t* inCounts,
                                       bool* outFound);

  // Index rewriting; the colour table is not changed.
  void ReplaceIndex(uint8_t inSrcIndex, uint8_t inDstIndex);
  // Every pixel value p becomes inMap[p]; inMap has 256 bytes.
  void RemapPixels(const uint8_t* inMap);

  LmImage* Clone() const override;
  void GetRGBPixels(const LmRect& inSourceRect, LmPoint inDestPoint, uint32_t inDestRowBytes,
                    uint32_t inDestPixelBytes, uint32_t inDestRedIndex, uint32_t inDestGreenIndex,
                    uint32_t inDestBlueIndex, uint8_t* outData) const override;
  // A new image sized by inRect with a copy of the colour table and
  // background index 0.
  LmRealImage* NewOfSameKind(const LmRect& inRect) const override;
  // The colour tables must be equal (km_BadParamErr otherwise).
  void CheckPasteCompatible(LmPoint inTopLeft, const LmImage* inImage) const override;
  // Every pixel becomes mBackgroundIndex.
  void Erase() override;

 private:
  LmColorTable mColorTable;
  uint8_t mBackgroundIndex;
};
