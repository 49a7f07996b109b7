// Post-dither: swaps horizontally adjacent pixels of dither patterns so that
// equal indices come together, where the area is not an edge and the two
// colours are not far apart.
#pragma once

#include <cstdint>

#include "lmcolortable.h"

class LmIndexedImage;

// True when, in some channel, inColor1 - inColor2 is below -128 or above 128.
bool ColorsFarApart(LmRGBColor inColor1, LmRGBColor inColor2);

// The swap candidates of one indexed image whose pixels the caller holds
// locked. A candidate (x, y) is a pair Z A B A at columns x - 1 .. x + 2 of an
// inner row, with x = 1, 3, 5, ... and x + 2 <= width - 2, where Z != A,
// B != A, neither pixel of the pair is an edge (strength below 180) and the
// colours of A and B are not far apart. Swapping makes it Z B A A.
class LmDitherPairs {
 public:
  // ioPixels is the top row; inTransparentIndex is an index that is never
  // swapped, or negative for none.
  LmDitherPairs(uint8_t* ioPixels, uint32_t inWidth, uint32_t inHeight, uint32_t inRowBytes,
                const LmColorTable& inTable, int32_t inTransparentIndex = -1);

  // The largest channel value of a Sobel-like gradient over the colours of
  // the eight neighbours of (x, y), 0 to 255; all eight must be inside.
  uint32_t EdgeStrength(uint32_t x, uint32_t y) const;
  bool IsCandidate(uint32_t x, uint32_t y) const {
    // The pixel tests, which settle most pairs, here; the colour and edge
    // tests out of line.
    const uint8_t* const row = mPixels + y * mRowBytes;
    const uint8_t a = row[x];
    const uint8_t b = row[x + 1];
    if (row[x + 2] != a || b == a || row[x - 1] == a) return false;
    if (mTransparentIndex >= 0 && (a == mTransparentIndex || b == mTransparentIndex)) return false;
    return ColorsFit(x, y, a, b);
  }
  void Swap(uint32_t x, uint32_t y) {
    uint8_t* const p = mPixels + y * mRowBytes + x;
    const uint8_t a = p[0];
    p[0] = p[1];
    p[1] = a;
  }

  // Calls inVisit(x, y) for every candidate, rows top to bottom, pairs left
  // to right; each test sees the pixels as inVisit left them.
  template <class Visit>
  void ForEachCandidate(Visit inVisit) {
    ForEachCandidateWhile([&](uint32_t x, uint32_t y) {
      inVisit(x, y);
      return true;
    });
  }
  // The same until inVisit returns false; false then.
  template <class Visit>
  bool ForEachCandidateWhile(Visit inVisit) {
    if (mWidth < 5 || mHeight < 2) return true;
    const uint32_t pairs = (mWidth - 3) / 2;
    for (uint32_t y = 1; y + 1 < mHeight; ++y) {
      for (uint32_t k = 0, x = 1; k < pairs; ++k, x += 2) {
        if (IsCandidate(x, y) && !inVisit(x, y)) return false;
      }
    }
    return true;
  }

 private:
  LmRGBColor ColorAt(uint32_t x, uint32_t y) const { return mColors[mPixels[y * mRowBytes + x]]; }
  // The colours of A and B are not far apart, and neither pixel is an edge.
  bool ColorsFit(uint32_t x, uint32_t y, uint8_t inA, uint8_t inB) const;

  uint8_t* mPixels;
  uint32_t mWidth;
  uint32_t mHeight;
  uint32_t mRowBytes;
  int32_t mTransparentIndex;
  LmRGBColor mColors[256];  // the table; black beyond its size
};

// Swaps every candidate of the image in place.
void PostDither(LmIndexedImage* ioImagePtr);
// The same, never swapping a pair in which either pixel is inTransparentIndex.
void PostDither(LmIndexedImage* ioImagePtr, uint8_t inTransparentIndex);
