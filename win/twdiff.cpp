#include "twdiff.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "lmanimation.h"
#include "lmbitmapimage.h"
#include "lmcolortable.h"
#include "lmerrorcode.h"
#include "lmgifframe.h"
#include "lmgifinfo.h"
#include "lmindexedimage.h"
#include "twanimaccess.h"
#include "twscreenarea.h"

namespace {

// Two colours match when no channel differs by more than 28.
constexpr int kTolerance = 28;

bool ColorsMatch(LmRGBColor inA, LmRGBColor inB) {
  return std::abs(int(inA.red) - int(inB.red)) <= kTolerance &&
         std::abs(int(inA.green) - int(inB.green)) <= kTolerance &&
         std::abs(int(inA.blue) - int(inB.blue)) <= kTolerance;
}

// What the frames so far leave on the screen: per position whether it is
// painted and the colour index painted there last.
struct Canvas {
  TwScreenArea painted;
  TwScreenArea index;
};

// Holds the pixel locks of a frame's image and mask.
class FrameLocks {
 public:
  explicit FrameLocks(LmGIFFrame* inFrame)
      : mImage(inFrame->GetImage()), mMask(inFrame->GetMask()) {
    if (mImage == nullptr || mMask == nullptr) LmThrow(km_MemoryErr);
    mPixels = mImage->LockPixels();
    try {
      mBits = mMask->LockPixels();
    } catch (...) {
      mImage->UnlockPixels();
      throw;
    }
  }
  ~FrameLocks() {
    mMask->UnlockPixels();
    mImage->UnlockPixels();
  }
  FrameLocks(const FrameLocks&) = delete;
  FrameLocks& operator=(const FrameLocks&) = delete;

  const uint8_t* Pixel(uint32_t inRow) const {
    return mPixels + size_t(inRow) * mImage->GetRowBytes();
  }
  uint8_t* Bits() const { return mBits; }
  uint32_t MaskRowBytes() const { return mMask->GetRowBytes(); }

 private:
  LmIndexedImage* mImage;
  LmBitmapImage* mMask;
  uint8_t* mPixels;
  uint8_t* mBits;
};

void DifferenceFrame(LmGIFFrame* ioFrame, Canvas& ioCanvas) {
  LmGIFFrameInfo& info = GIFInfoOf(ioFrame);
  if (info.mDisposal != 2 && info.mDisposal != 3) info.mDisposal = 1;
  const uint32_t disposal = info.mDisposal;
  const uint32_t left = info.mLeft, top = info.mTop;
  const uint32_t width = ioFrame->GetWidth(), height = ioFrame->GetHeight();
  const uint8_t transparent = ioFrame->GetMask()->GetMaskedOutValue();
  const uint8_t opaque = uint8_t(1 - transparent);
  const LmColorTable& table = ioFrame->GetImage()->GetColorTable();

  // Restore to previous: the screen goes back to what it was before, which
  // differs only under the frame.
  const LmRect area{left, top, top + height, left + width};
  std::vector<uint8_t> paintedBefore, indexBefore;
  if (disposal == 3) {
    paintedBefore = ioCanvas.painted.Save(area);
    indexBefore = ioCanvas.index.Save(area);
  }

  std::vector<uint8_t> changed(size_t(width) * height, 0);
  {
    const FrameLocks locks(ioFrame);
    uint8_t* bits = locks.Bits();
    const uint32_t maskRowBytes = locks.MaskRowBytes();
    for (uint32_t r = 0; r < height; ++r) {
      const uint8_t* row = locks.Pixel(r);
      uint8_t* painted = ioCanvas.painted.At(left, top + r);
      uint8_t* index = ioCanvas.index.At(left, top + r);
      for (uint32_t c = 0; c < width; ++c) {
        if (LmBitmapImage::GetPixel(bits, maskRowBytes, c, r) != transparent) {
          const uint8_t p = row[c];
          if (!painted[c]) {
            painted[c] = 1;
            index[c] = p;
          } else {
            const uint8_t q = index[c];
            if (p == q || ColorsMatch(table.GetColor(p), table.GetColor(q))) {
              LmBitmapImage::SetPixel(bits, maskRowBytes, c, r, transparent);
              changed[size_t(r) * width + c] = 1;
            } else {
              index[c] = p;
            }
          }
        }
        if (disposal == 2) painted[c] = 0;
      }
    }

    // Runs of one or two pixels made transparent just before an opaque pixel
    // cost more than they save: they become opaque again. The first pixel of
    // the frame is never restored.
    if (!changed.empty()) changed[0] = 0;
    uint32_t run = 0;
    for (size_t k = 0; k < changed.size(); ++k) {
      const uint32_t c = uint32_t(k % width), r = uint32_t(k / width);
      if (changed[k] || LmBitmapImage::GetPixel(bits, maskRowBytes, c, r) == transparent) {
        ++run;
        continue;
      }
      if (run > 0 && run < 3) {
        for (size_t j = k; j-- > 0 && changed[j];) {
          LmBitmapImage::SetPixel(bits, maskRowBytes, uint32_t(j % width), uint32_t(j / width),
                                  opaque);
        }
      }
      run = 0;
    }
  }
  if (disposal == 3) {
    ioCanvas.painted.Restore(area, paintedBefore);
    ioCanvas.index.Restore(area, indexBefore);
  }
  ioFrame->SetTransparent(ioFrame->HasTransparentPixels());
}

}  // namespace

void DifferenceFrames(LmAnimation* ioAnimation) {
  try {
    Canvas canvas{TwScreenArea(*ioAnimation), TwScreenArea(*ioAnimation)};
    for (int32_t i = 0; i < ioAnimation->GetCount(); ++i) {
      DifferenceFrame(GIFFrameAt(ioAnimation, i), canvas);
    }
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}
