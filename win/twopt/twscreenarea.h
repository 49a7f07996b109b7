// A byte for every screen position that some frame of an animation covers,
// in each of one or more planes, as the passes that follow what frames
// leave on the screen need. Only the positions inside frames are held: a
// huge screen, or frames far apart on it, cost what the frames cover, never
// what the screen or the rectangle around the frames declares.
//
// The covered positions are held band by band: a band is a range of screen
// rows that the same frames cross, and within it the covered columns are
// runs (the frames' columns joined where they meet or overlap), each row of
// the band holding its runs' bytes one after the other. So a frame's row
// lies inside one run, and its bytes follow each other. The planes share
// the bands and the runs.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "lmimage.h"

class LmAnimation;

class TwScreenArea {
  // Rows mTop .. mBottom - 1 and their runs mRuns[mFirstRun .. mEndRun - 1],
  // mWidth bytes a row, from mOffset on.
  struct Band {
    uint32_t mTop, mBottom;
    uint32_t mFirstRun, mEndRun;
    uint32_t mWidth;
    uint32_t mOffset;
  };
  // Columns from mLeft on, from byte mStart of its band's rows on; the run
  // ends where the next one's bytes begin (the last where the row ends).
  struct Run {
    uint16_t mLeft;
    uint16_t mStart;
  };

 public:
  // inPlanes planes, all bytes 0. Every frame of the animation must lie
  // inside its screen, and no screen is wider than 65535 columns.
  explicit TwScreenArea(const LmAnimation& inAnimation, uint32_t inPlanes = 1);

  // The bytes of a frame's rows in a plane, from screen column inLeft on,
  // asked for top to bottom from row inTop on: At(row) is the byte of
  // (inLeft, row), and the bytes of the rest of the frame's row follow it.
  // The band and the run are looked up only when a row lies in another band
  // than the row before. A frame without pixels covers nothing: no rows of
  // it may be asked for.
  template <class Byte>
  class BasicRows {
   public:
    BasicRows(Byte* inBytes, const TwScreenArea& inArea, uint32_t inLeft, uint32_t inTop)
        : mBytes(inBytes), mArea(inArea), mLeft(inLeft), mBand(inArea.BandOf(inTop)) {
      mStart = inArea.StartOf(*mBand, inLeft);
    }
    Byte* At(uint32_t inRow) {
      if (inRow >= mBand->mBottom) {
        while (mBand->mBottom <= inRow) ++mBand;
        mStart = mArea.StartOf(*mBand, mLeft);
      }
      return mBytes + mStart + size_t(inRow - mBand->mTop) * mBand->mWidth;
    }

   private:
    Byte* const mBytes;
    const TwScreenArea& mArea;
    const uint32_t mLeft;
    const Band* mBand;
    size_t mStart;  // of the column's byte in the band's top row
  };
  BasicRows<uint8_t> Rows(uint32_t inLeft, uint32_t inTop, uint32_t inPlane = 0) {
    return BasicRows<uint8_t>(Plane(inPlane), *this, inLeft, inTop);
  }
  BasicRows<const uint8_t> Rows(uint32_t inLeft, uint32_t inTop, uint32_t inPlane = 0) const {
    return BasicRows<const uint8_t>(Plane(inPlane), *this, inLeft, inTop);
  }

  // The bytes of a rectangle (screen coordinates, inside a frame) in a
  // plane, row by row, and putting them back: how a frame that restores the
  // screen to its previous state undoes what it painted, at the cost of its
  // own area.
  std::vector<uint8_t> Save(const LmRect& inRect, uint32_t inPlane = 0) const;
  void Restore(const LmRect& inRect, const std::vector<uint8_t>& inSaved, uint32_t inPlane = 0);

  // The bytes of a plane: one for each screen position that a frame covers.
  uint32_t GetSize() const { return mSize; }

 private:
  struct Free {
    void operator()(uint8_t* inBytes) const { std::free(inBytes); }
  };

  // The band that holds row inRow, which a frame covers.
  const Band* BandOf(uint32_t inRow) const;
  // Where the bytes of column inLeft, which a frame covers, begin in the
  // band's top row.
  size_t StartOf(const Band& inBand, uint32_t inLeft) const;
  uint8_t* Plane(uint32_t inPlane) const { return mBytes.get() + size_t(inPlane) * mSize; }

  std::vector<Band> mBands;  // top to bottom
  std::vector<Run> mRuns;    // each band's runs, left to right
  uint32_t mSize = 0;
  std::unique_ptr<uint8_t[], Free> mBytes;
};
