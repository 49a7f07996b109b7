#include "twscreenarea.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "lmerrorcode.h"
#include "twanimaccess.h"

TwScreenArea::TwScreenArea(const LmAnimation& inAnimation) {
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
      if (rect.right > 0xFFFF) LmThrow(km_BadParamErr);
      frames.push_back(rect);
      edges.push_back(rect.top);
      edges.push_back(rect.bottom);
    }
    std::stable_sort(frames.begin(), frames.end(),
                     [](const LmRect& inA, const LmRect& inB) { return inA.top < inB.top; });
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    std::vector<LmRect> crossing;                        // the frames that cross a band
    std::vector<std::pair<uint32_t, uint32_t>> columns;  // their columns, left to right
    size_t next = 0;
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
      const uint32_t top = edges[e], bottom = edges[e + 1];
      crossing.erase(std::remove_if(crossing.begin(), crossing.end(),
                                    [top](const LmRect& inRect) { return inRect.bottom <= top; }),
                     crossing.end());
      for (; next < frames.size() && frames[next].top == top; ++next) {
        crossing.push_back(frames[next]);
      }
      if (crossing.empty()) continue;
      columns.clear();
      for (const LmRect& rect : crossing) columns.emplace_back(rect.left, rect.right);
      std::sort(columns.begin(), columns.end());
      const uint32_t firstRun = uint32_t(mRuns.size());
      uint32_t width = 0, end = 0;
      for (const auto& [left, right] : columns) {
        if (mRuns.size() > firstRun && left <= end) {
          // Joins the run before it.
          if (right > end) width += right - std::exchange(end, right);
          continue;
        }
        mRuns.push_back(Run{uint16_t(left), uint16_t(width)});
        width += right - left;
        end = right;
      }
      // A band whose runs are those of the band just above it extends that
      // band.
      const auto sameRuns = [&](const Band& inAbove) {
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
  mBytes.reset(static_cast<uint8_t*>(std::calloc(std::max<size_t>(mSize, 1), 1)));
  if (mBytes == nullptr) LmThrow(km_MemoryErr);
}

size_t TwScreenArea::Offset(uint32_t inLeft, uint32_t inTop) const {
  const Band& band =
      *(std::upper_bound(mBands.begin(), mBands.end(), inTop,
                         [](uint32_t inRow, const Band& inBand) { return inRow < inBand.mTop; }) -
        1);
  const Run& run = *(
      std::upper_bound(mRuns.begin() + band.mFirstRun, mRuns.begin() + band.mEndRun, inLeft,
                       [](uint32_t inColumn, const Run& inRun) { return inColumn < inRun.mLeft; }) -
      1);
  return size_t(band.mOffset) + size_t(inTop - band.mTop) * band.mWidth + run.mStart +
         (inLeft - run.mLeft);
}

std::vector<uint8_t> TwScreenArea::Save(const LmRect& inRect) const {
  const uint32_t width = inRect.right - inRect.left;
  std::vector<uint8_t> saved;
  try {
    saved.resize(LmCheckedSize(width, inRect.bottom - inRect.top));
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  if (saved.empty()) return saved;  // a rectangle without pixels covers nothing
  for (uint32_t y = inRect.top; y < inRect.bottom; ++y) {
    std::memcpy(&saved[size_t(y - inRect.top) * width], At(inRect.left, y), width);
  }
  return saved;
}

void TwScreenArea::Restore(const LmRect& inRect, const std::vector<uint8_t>& inSaved) {
  const uint32_t width = inRect.right - inRect.left;
  if (inSaved.empty()) return;
  for (uint32_t y = inRect.top; y < inRect.bottom; ++y) {
    std::memcpy(At(inRect.left, y), &inSaved[size_t(y - inRect.top) * width], width);
  }
}
