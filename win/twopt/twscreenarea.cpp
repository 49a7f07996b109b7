#include "twscreenarea.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "lmerrorcode.h"
#include "twanimaccess.h"

TwScreenArea::TwScreenArea(const LmAnimation& inAnimation)
    : mArea{UINT32_MAX, UINT32_MAX, 0, 0}, mWidth(0) {
  for (const LmGIFFrame* frame : GIFFrames(&inAnimation)) {
    const LmGIFFrameInfo& info = GIFInfoOf(frame);
    mArea.left = std::min<uint32_t>(mArea.left, info.mLeft);
    mArea.top = std::min<uint32_t>(mArea.top, info.mTop);
    mArea.right = std::max<uint32_t>(mArea.right, info.mLeft + frame->GetWidth());
    mArea.bottom = std::max<uint32_t>(mArea.bottom, info.mTop + frame->GetHeight());
  }
  if (mArea.left >= mArea.right || mArea.top >= mArea.bottom) mArea = LmRect{0, 0, 0, 0};
  mWidth = mArea.right - mArea.left;
  // calloc, unlike a vector, leaves fresh pages untouched until they are used.
  mBytes.reset(static_cast<uint8_t*>(
      std::calloc(std::max<size_t>(LmCheckedSize(mWidth, mArea.bottom - mArea.top), 1), 1)));
  if (mBytes == nullptr) LmThrow(km_MemoryErr);
}

std::vector<uint8_t> TwScreenArea::Save(const LmRect& inRect) const {
  const uint32_t width = inRect.right - inRect.left;
  std::vector<uint8_t> saved;
  try {
    saved.resize(LmCheckedSize(width, inRect.bottom - inRect.top));
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  for (uint32_t y = inRect.top; y < inRect.bottom; ++y) {
    std::memcpy(&saved[size_t(y - inRect.top) * width], At(inRect.left, y), width);
  }
  return saved;
}

void TwScreenArea::Restore(const LmRect& inRect, const std::vector<uint8_t>& inSaved) {
  const uint32_t width = inRect.right - inRect.left;
  for (uint32_t y = inRect.top; y < inRect.bottom; ++y) {
    std::memcpy(At(inRect.left, y), &inSaved[size_t(y - inRect.top) * width], width);
  }
}
