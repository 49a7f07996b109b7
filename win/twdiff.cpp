#include "twdiff.h"

#include <algorithm>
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

// The state of each frame pixel while the frame is differenced, row by row.
enum PixelState : uint8_t {
  kOpaque = 0,
  kTransparent = 1,  // transparent in the mask as it came
  kMadeTransparent = 2,
};

// The mask's rows as one state per pixel.
void ReadMask(const uint8_t* inBits, uint32_t inRowBytes, uint8_t inTransparent, uint32_t inWidth,
              uint32_t inHeight, uint8_t* outStates) {
  for (uint32_t r = 0; r < inHeight; ++r, inBits += inRowBytes, outStates += inWidth) {
    for (uint32_t c = 0; c < inWidth; ++c) {
      outStates[c] =
          ((inBits[c >> 3] >> (7 - (c & 7))) & 1) == inTransparent ? kTransparent : kOpaque;
    }
  }
}

// Writes the states back: every pixel that is not opaque gets the transparent
// bit. The bits after the last pixel of a row stay as they are.
void WriteMask(const uint8_t* inStates, uint32_t inWidth, uint32_t inHeight, uint8_t inTransparent,
               uint8_t* ioBits, uint32_t inRowBytes) {
  for (uint32_t r = 0; r < inHeight; ++r, ioBits += inRowBytes, inStates += inWidth) {
    for (uint32_t c = 0; c < inWidth; c += 8) {
      uint8_t byte = ioBits[c >> 3];
      for (uint32_t k = c; k < c + 8 && k < inWidth; ++k) {
        const uint8_t bit = uint8_t(0x80 >> (k & 7));
        const bool set = (inStates[k] != kOpaque) == (inTransparent != 0);
        byte = set ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
      }
      ioBits[c >> 3] = byte;
    }
  }
}

void DifferenceFrame(LmGIFFrame* ioFrame, Canvas& ioCanvas) {
  LmGIFFrameInfo& info = GIFInfoOf(ioFrame);
  if (info.mDisposal != 2 && info.mDisposal != 3) info.mDisposal = 1;
  const uint32_t disposal = info.mDisposal;
  const uint32_t left = info.mLeft, top = info.mTop;
  const uint32_t width = ioFrame->GetWidth(), height = ioFrame->GetHeight();
  const uint8_t transparent = ioFrame->GetMask()->GetMaskedOutValue();
  const LmColorTable& table = ioFrame->GetImage()->GetColorTable();
  // The table's colours at hand; a value beyond the table fails the table's
  // own check.
  const uint32_t tableSize = table.GetSize();
  LmRGBColor colors[256] = {};
  for (uint32_t i = 0; i < tableSize && i < 256; ++i) colors[i] = table.GetColor(i);
  const auto colorOf = [&](uint8_t inIndex) {
    return inIndex < tableSize ? colors[inIndex] : table.GetColor(inIndex);
  };

  // Restore to previous: the screen goes back to what it was before, which
  // differs only under the frame.
  const LmRect area{left, top, top + height, left + width};
  std::vector<uint8_t> paintedBefore, indexBefore;
  if (disposal == 3) {
    paintedBefore = ioCanvas.painted.Save(area);
    indexBefore = ioCanvas.index.Save(area);
  }

  std::vector<uint8_t> states(size_t(width) * height);
  {
    const FrameLocks locks(ioFrame);
    ReadMask(locks.Bits(), locks.MaskRowBytes(), transparent, width, height, states.data());
    for (uint32_t r = 0; r < height; ++r) {
      const uint8_t* row = locks.Pixel(r);
      uint8_t* state = &states[size_t(r) * width];
      uint8_t* painted = ioCanvas.painted.At(left, top + r);
      uint8_t* index = ioCanvas.index.At(left, top + r);
      for (uint32_t c = 0; c < width; ++c) {
        if (state[c] != kOpaque) continue;
        const uint8_t p = row[c];
        if (!painted[c]) {
          painted[c] = 1;
          index[c] = p;
        } else if (p == index[c] || ColorsMatch(colorOf(p), colorOf(index[c]))) {
          state[c] = kMadeTransparent;
        } else {
          index[c] = p;
        }
      }
      // Restore to background: the frame's whole rectangle counts as unpainted
      // for the frames that follow.
      if (disposal == 2) std::fill_n(painted, width, uint8_t(0));
    }

    // Runs of one or two pixels made transparent just before an opaque pixel
    // cost more than they save: they become opaque again. The first pixel of
    // the frame is never restored.
    if (!states.empty() && states[0] == kMadeTransparent) states[0] = kTransparent;
    uint32_t run = 0;
    for (size_t k = 0; k < states.size(); ++k) {
      if (states[k] != kOpaque) {
        ++run;
        continue;
      }
      if (run > 0 && run < 3) {
        for (size_t j = k; j-- > 0 && states[j] == kMadeTransparent;) states[j] = kOpaque;
      }
      run = 0;
    }
    WriteMask(states.data(), width, height, transparent, locks.Bits(), locks.MaskRowBytes());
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
