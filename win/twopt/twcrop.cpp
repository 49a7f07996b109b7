#include "twcrop.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "lmanimation.h"
#include "lmbitmapimage.h"
#include "lmgifframe.h"
#include "lmgifinfo.h"
#include "lmpixellock.h"
#include "twanimaccess.h"
#include "twscreenarea.h"

namespace {

// A record of the screen pixels that frames so far leave painted.
class PaintedScreen {
 public:
  explicit PaintedScreen(const LmAnimation& inAnimation) : mArea(inAnimation) {}

  // Marks the opaque pixels of the frame at its place on the screen.
  void Paint(const LmGIFFrame& inFrame, const LmGIFFrameInfo& inInfo) {
    const LmBitmapImage& mask = *inFrame.GetMask();
    const uint32_t width = inFrame.GetWidth(), height = inFrame.GetHeight();
    if (width == 0 || height == 0) return;
    const LmPixelLock lock(mask);
    const uint8_t* bits = lock.Pixels();
    const uint32_t rowBytes = mask.GetRowBytes();
    // A pixel is visible when its bit differs from the masked-out value.
    const uint8_t flip = mask.GetMaskedOutValue() != 0 ? 0xFF : 0x00;
    auto rows = mArea.Rows(inInfo.mLeft, inInfo.mTop);
    for (uint32_t y = 0; y < height; ++y, bits += rowBytes) {
      uint8_t* screen = rows.At(inInfo.mTop + y);
      for (uint32_t x = 0; x < width; x += 8) {
        const uint8_t visible = bits[x / 8] ^ flip;
        if (visible == 0) continue;
        for (uint32_t k = 0; k < 8 && x + k < width; ++k) {
          if (visible & (0x80 >> k)) screen[x + k] = 1;
        }
      }
    }
  }

  // The bounding box, in frame coordinates, of the frame's pixels that are
  // painted on the screen; false when there is none.
  bool PaintedBox(const LmGIFFrame& inFrame, const LmGIFFrameInfo& inInfo, LmRect* outBox) const {
    const uint32_t width = inFrame.GetWidth(), height = inFrame.GetHeight();
    if (width == 0 || height == 0) return false;
    uint32_t left = width, right = 0, top = height, bottom = 0;
    auto rows = mArea.Rows(inInfo.mLeft, inInfo.mTop);
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* screen = rows.At(inInfo.mTop + y);
      const uint8_t* first = std::find_if(screen, screen + width, [](uint8_t b) { return b != 0; });
      if (first == screen + width) continue;
      uint32_t last = width;
      while (screen[last - 1] == 0) --last;
      left = std::min(left, uint32_t(first - screen));
      right = std::max(right, last);
      top = std::min(top, y);
      bottom = y + 1;
    }
    if (left >= right || top >= bottom) return false;
    *outBox = LmRect{left, top, bottom, right};
    return true;
  }

  // Clears the rectangle of a frame at (inLeft, inTop).
  void Clear(uint32_t inLeft, uint32_t inTop, uint32_t inWidth, uint32_t inHeight) {
    if (inWidth == 0 || inHeight == 0) return;
    auto rows = mArea.Rows(inLeft, inTop);
    for (uint32_t y = 0; y < inHeight; ++y) {
      uint8_t* screen = rows.At(inTop + y);
      std::fill(screen, screen + inWidth, uint8_t(0));
    }
  }

  // What lies under a frame's rectangle, and putting it back.
  std::vector<uint8_t> Save(const LmRect& inRect) const { return mArea.Save(inRect); }
  void Restore(const LmRect& inRect, const std::vector<uint8_t>& inSaved) {
    mArea.Restore(inRect, inSaved);
  }

 private:
  TwScreenArea mArea;
};

// The frame cropped to inBox (frame coordinates), its record moved with it.
LmGIFFrame* CropFrameTo(const LmGIFFrame& inFrame, const LmRect& inBox) {
  std::unique_ptr<LmGIFFrame> cropped(static_cast<LmGIFFrame*>(inFrame.Crop(inBox)));
  std::unique_ptr<LmGIFFrameInfo> info(static_cast<LmGIFFrameInfo*>(GIFInfoOf(&inFrame).Clone()));
  info->mLeft = uint16_t(info->mLeft + inBox.left);
  info->mTop = uint16_t(info->mTop + inBox.top);
  info->mWidth = uint16_t(inBox.right - inBox.left);
  info->mHeight = uint16_t(inBox.bottom - inBox.top);
  cropped->SetFrameInfo(info.release());
  return cropped.release();
}

bool AnyFrameRestoresToBackground(LmAnimation* inAnimation) {
  for (LmGIFFrame* frame : GIFFrames(inAnimation)) {
    if (GIFInfoOf(frame).mDisposal == km_DisposalBackground) return true;
  }
  return false;
}

void PutFrame(LmAnimation* ioAnimation, int32_t inIndex, LmGIFFrame* inFrame) {
  std::unique_ptr<LmGIFFrame> owned(inFrame);
  delete ioAnimation->ReplaceFrame(inIndex, owned.get());
  owned.release();
}

// Put the frame at inIndex cropped to its opaque pixels, or to inBox (frame
// coordinates), in its place, and return the frame now there. A crop that
// would copy the whole frame leaves it as it is.
LmGIFFrame* CropTo(LmAnimation* ioAnimation, int32_t inIndex, LmGIFFrame* inFrame,
                   const LmRect& inBox) {
  if (inBox.left == 0 && inBox.top == 0 && inBox.right == inFrame->GetWidth() &&
      inBox.bottom == inFrame->GetHeight()) {
    return inFrame;
  }
  LmGIFFrame* cropped = CropFrameTo(*inFrame, inBox);
  PutFrame(ioAnimation, inIndex, cropped);
  return cropped;
}

LmGIFFrame* CropToOpaque(LmAnimation* ioAnimation, int32_t inIndex, LmGIFFrame* inFrame) {
  if (!inFrame->HasTransparentPixels()) return inFrame;
  LmGIFFrame* cropped = inFrame->CropToOpaque();
  PutFrame(ioAnimation, inIndex, cropped);
  return cropped;
}

}  // namespace

void CropAllFrames(LmAnimation* ioAnimation, const TwContext& inContext) {
  const int32_t count = ioAnimation->GetCount();
  if (count <= 1 && !(inContext.mAllowCrop && inContext.mAllowCrop())) return;
  // Only a frame that restores to background needs to know what earlier
  // frames painted.
  if (!AnyFrameRestoresToBackground(ioAnimation)) {
    // Each frame is cropped by itself, side by side; the list of frames
    // changes one frame at a time.
    std::mutex listMutex;
    ForEachGIFFrame(inContext.mRunner, ioAnimation, [&](LmGIFFrame* ioFrame, uint32_t inIndex) {
      if (!ioFrame->HasTransparentPixels()) return;
      std::unique_ptr<LmGIFFrame> cropped(ioFrame->CropToOpaque());
      const std::lock_guard<std::mutex> lock(listMutex);
      PutFrame(ioAnimation, int32_t(inIndex), cropped.release());
    });
    return;
  }
  PaintedScreen painted(*ioAnimation);
  for (int32_t i = 0; i < count; ++i) {
    LmGIFFrame* frame = GIFFrameAt(ioAnimation, i);
    const LmGIFFrameInfo& info = GIFInfoOf(frame);
    const uint32_t disposal = info.mDisposal;
    // Restore to previous undoes what the frame paints, all under its own
    // rectangle.
    const LmRect area{info.mLeft, info.mTop, info.mTop + frame->GetHeight(),
                      info.mLeft + frame->GetWidth()};
    std::vector<uint8_t> before;
    if (disposal == km_DisposalPrevious) before = painted.Save(area);
    painted.Paint(*frame, info);
    LmGIFFrame* cropped;
    if (disposal == km_DisposalBackground) {
      LmRect box{0, 0, 1, 1};
      painted.PaintedBox(*frame, info, &box);
      cropped = CropTo(ioAnimation, i, frame, box);
    } else {
      cropped = CropToOpaque(ioAnimation, i, frame);
    }
    if (disposal == km_DisposalBackground) {
      const LmGIFFrameInfo& croppedInfo = GIFInfoOf(cropped);
      painted.Clear(croppedInfo.mLeft, croppedInfo.mTop, croppedInfo.mWidth, croppedInfo.mHeight);
    } else if (disposal == km_DisposalPrevious) {
      painted.Restore(area, before);
    }
  }
}
