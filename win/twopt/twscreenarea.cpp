/*
 * Stores bytes only for the screen pixels that some frame covers. The constructor sweeps the frame
 * rectangles from top to bottom, cuts the screen into bands of rows with the same coverage, and
 * merges the columns covered in each band into separate runs. A pixel's place is then found by
 * band and by run. Since a frame crossing a band lies wholly inside one run there, each of its
 * rows is contiguous in memory, which Save and Restore rely on when they copy whole rows.
 */
#include "twscreenarea.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "lmerrorcode.h"
#include "twanimaccess.h"

TwScreenArea::TwScreenArea(const LmAnimation& inAnimation, uint32_t inPlanes) {
  try {
    // The frames that cover anything, by their top rows, and the rows where
    // a frame begins or ends: the bands lie between those.
    std::vector<LmRect> frames;
    std::vector<uint32_t> edges;
    for (const LmGIFFrame* frame : GIFFrames(&inAnimation)) {
      const LmGIFFrameInfo& info = GIFInfoOf(frame);
      const LmRect rect{info.mLeft, info.mTop, info.mTop + frame->GetHeight(),
                        info.mLeft + frame->GetWidth()};
      if (rect.left >= rect.right || rect.top >= rect.bottom) continue;
      // Runs keep their left column and start in 16 bits. With this bound both fit, as the runs of
      // a band do not overlap.
      if (rect.right > 0xFFFF) LmThrow(km_BadParamErr);
      frames.push_back(rect);
      edges.push_back(rect.top);
      edges.push_back(rect.bottom);
    }
    std::stable_sort(frames.begin(), frames.end(),
                     [](const LmRect& inA, const LmRect& inB) { return inA.top < inB.top; });
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    // The frames that cross a band, by their left columns.
    std::vector<LmRect> crossing;
    const auto byColumns = [](const LmRect& inA, const LmRect& inB) {
      return inA.left != inB.left ? inA.left < inB.left : inA.right < inB.right;
    };
    size_t next = 0;
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
      const uint32_t top = edges[e], bottom = edges[e + 1];
      // remove_if keeps the order of what remains, so the survivors are still sorted by column.
      // Only the frames added below need sorting before the merge.
      crossing.erase(std::remove_if(crossing.begin(), crossing.end(),
                                    [top](const LmRect& inRect) { return inRect.bottom <= top; }),
                     crossing.end());
      const size_t kept = crossing.size();
      for (; next < frames.size() && frames[next].top == top; ++next) {
        crossing.push_back(frames[next]);
      }
      // Rows between frames that nothing covers get no band and no bytes.
      if (crossing.empty()) continue;
      std::sort(crossing.begin() + kept, crossing.end(), byColumns);
      std::inplace_merge(crossing.begin(), crossing.begin() + kept, crossing.end(), byColumns);
      const uint32_t firstRun = uint32_t(mRuns.size());
      uint32_t width = 0, end = 0;
      for (const LmRect& rect : crossing) {
        // The size test makes the first rectangle of a band open a new run; with end still 0, one
        // at column 0 would otherwise join a run of the band above. Rectangles that merely touch
        // are joined too.
        if (mRuns.size() > firstRun && rect.left <= end) {
          // Joins the run before it.
          if (rect.right > end) width += rect.right - std::exchange(end, rect.right);
          continue;
        }
        // The width so far is where the run starts within a stored row. Columns 0 to 10, 5 to 15
        // and 20 to 30 give runs at left 0, start 0 and left 20, start 15, with a width of 25.
        mRuns.push_back(Run{uint16_t(rect.left), uint16_t(width)});
        width += rect.right - rect.left;
        end = rect.right;
      }
      // A band whose runs are those of the band just above it extends that
      // band.
      const auto sameRuns = [&](const Band& inAbove) {
        // Equal starts and an equal total width also imply equal run lengths, so right edges need
        // no comparison. The row test keeps a band from growing across an uncovered gap.
        return inAbove.mBottom == top && inAbove.mWidth == width &&
               inAbove.mEndRun - inAbove.mFirstRun == mRuns.size() - firstRun &&
               std::equal(mRuns.begin() + inAbove.mFirstRun, mRuns.begin() + inAbove.mEndRun,
                          mRuns.begin() + firstRun, [](const Run& inA, const Run& inB) {
                            return inA.mLeft == inB.mLeft && inA.mStart == inB.mStart;
                          });
      };
      if (!mBands.empty() && sameRuns(mBands.back())) {
        mRuns.resize(firstRun);
        mBands.back().mBottom = bottom;
      } else {
        mBands.push_back(Band{top, bottom, firstRun, uint32_t(mRuns.size()), width, 0});
      }
    }
    // Offsets wait until here because a band's bottom can still move while bands are being joined.
    // The sum is kept in 64 bits so that an area too large for 32-bit offsets is noticed.
    uint64_t size = 0;
    for (Band& band : mBands) {
      band.mOffset = uint32_t(size);
      size += uint64_t(band.mBottom - band.mTop) * band.mWidth;
      if (size > UINT32_MAX) LmThrow(km_MemoryErr);
    }
    mSize = uint32_t(size);
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  // calloc starts all planes at zero. At least one element is requested because a null result for
  // an empty area would be taken for lack of memory.
  mBytes.reset(static_cast<uint8_t*>(std::calloc(std::max<size_t>(mSize, 1), inPlanes)));
  if (mBytes == nullptr) LmThrow(km_MemoryErr);
}

const TwScreenArea::Band* TwScreenArea::BandOf(uint32_t inRow) const {
  // Takes the last band that starts at or above the row, so the row must lie in a covered band.
  return &*(
      std::upper_bound(mBands.begin(), mBands.end(), inRow,
                       [](uint32_t inRow, const Band& inBand) { return inRow < inBand.mTop; }) -
      1);
}

size_t TwScreenArea::StartOf(const Band& inBand, uint32_t inLeft) const {
  const Run& run = *(
      std::upper_bound(mRuns.begin() + inBand.mFirstRun, mRuns.begin() + inBand.mEndRun, inLeft,
                       [](uint32_t inColumn, const Run& inRun) { return inColumn < inRun.mLeft; }) -
      1);
  // In the band with runs at 0 and 20, column 23 is 15 + 3 = 18 bytes into the row.
  return size_t(inBand.mOffset) + run.mStart + (inLeft - run.mLeft);
}

std::vector<uint8_t> TwScreenArea::Save(const LmRect& inRect, uint32_t inPlane) const {
  const uint32_t width = inRect.right - inRect.left;
  std::vector<uint8_t> saved;
  try {
    saved.resize(LmCheckedSize(width, inRect.bottom - inRect.top));
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  // Leaves before any row is looked up, since an empty rectangle need not lie in a band. Restore
  // accepts the empty result and does nothing.
  if (saved.empty()) return saved;  // a rectangle without pixels covers nothing
  BasicRows<const uint8_t> rows = Rows(inRect.left, inRect.top, inPlane);
  for (uint32_t y = inRect.top; y < inRect.bottom; ++y) {
    std::memcpy(&saved[size_t(y - inRect.top) * width], rows.At(y), width);
  }
  return saved;
}

void TwScreenArea::Restore(const LmRect& inRect, const std::vector<uint8_t>& inSaved,
                           uint32_t inPlane) {
  // The rectangle must be the one given to Save, as its width sets the row spacing in the saved
  // bytes.
  const uint32_t width = inRect.right - inRect.left;
  if (inSaved.empty()) return;
  BasicRows<uint8_t> rows = Rows(inRect.left, inRect.top, inPlane);
  for (uint32_t y = inRect.top; y < inRect.bottom; ++y) {
    std::memcpy(rows.At(y), &inSaved[size_t(y - inRect.top) * width], width);
  }
}
