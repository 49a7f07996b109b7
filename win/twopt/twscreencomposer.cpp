/*
 * Paints an animation's frames in turn onto one screen-sized buffer and gives out the screens that
 * differ, with the delays of equal neighbours summed. Draw paints a frame into mScreen, copies the
 * result to mFrame, then disposes of the frame in mScreen for its successor. Next learns that a
 * screen has ended only by drawing one frame too many, which waits in mFrame, marked by mAhead,
 * for the following call.
 */
#include "twscreencomposer.h"

#include <algorithm>

#include "lmanimation.h"
#include "lmindexedimage.h"
#include "lmpixellock.h"
#include "twanimaccess.h"

TwScreenComposer::TwScreenComposer(const LmAnimation& inAnimation)
    : mAnimation(inAnimation),
      mWidth(inAnimation.GetWidth()),
      mHeight(inAnimation.GetHeight()),
      mCount(uint32_t(inAnimation.GetCount())),
      mScreen(size_t(mWidth) * mHeight, kTwClearPixel) {}

const std::vector<TwScreenPixel>& TwScreenComposer::Next() {
  if (!mAhead) Draw();
  mAhead = false;
  // The swap reuses the buffers, so the reference returned by an earlier call now shows this
  // screen.
  mShown.swap(mFrame);
  uint32_t delay = mFrameDelay;
  while (mNext < mCount) {
    Draw();
    // Delays of 40000 and 30000 would sum to 70000, above 65535, so equal screens stay apart.
    if (mFrame != mShown || delay < kTwShortestDelay || mFrameDelay < kTwShortestDelay ||
        delay + mFrameDelay > UINT16_MAX) {
      mAhead = true;
      break;
    }
    delay += mFrameDelay;
  }
  mDelay = uint16_t(delay);
  return mShown;
}

void TwScreenComposer::Draw() {
  LmGIFFrame* frame = GIFFrameAt(&mAnimation, int32_t(mNext++));
  const LmGIFFrameInfo& info = GIFInfoOf(frame);
  const LmIndexedImage& image = *frame->GetImage();
  const LmColorTable& table = image.GetColorTable();
  TwScreenPixel colors[256] = {};
  for (uint32_t i = 0; i < std::min<uint32_t>(table.GetSize(), 256); ++i) {
    const LmRGBColor c = table.GetColor(i);
    colors[i] = TwOpaquePixel(c.red, c.green, c.blue);
  }
  // No pixel byte equals -1, so without transparency every pixel is painted.
  const int transparent = info.mTransparent ? info.mTransparentIndex : -1;
  const uint32_t width =
      std::min(image.GetWidth(), mWidth - std::min<uint32_t>(info.mLeft, mWidth));
  const uint32_t height =
      std::min(image.GetHeight(), mHeight - std::min<uint32_t>(info.mTop, mHeight));
  const uint32_t disposal = info.mDisposal;
  std::vector<TwScreenPixel> covered;
  if (disposal == km_DisposalPrevious) covered = mScreen;
  {
    const LmPixelLock lock(image);
    const uint8_t* pixels = lock.Pixels();
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* row = pixels + size_t(y) * image.GetRowBytes();
      TwScreenPixel* screen = &mScreen[size_t(info.mTop + y) * mWidth + info.mLeft];
      for (uint32_t x = 0; x < width; ++x) {
        if (row[x] != transparent) screen[x] = colors[row[x]];
      }
    }
  }
  // Must precede the disposal, which changes mScreen but not what this frame shows.
  mFrame = mScreen;
  mFrameDelay = info.mDelay;
  if (disposal == km_DisposalBackground) {
    for (uint32_t y = 0; y < height; ++y) {
      TwScreenPixel* screen = &mScreen[size_t(info.mTop + y) * mWidth + info.mLeft];
      std::fill(screen, screen + width, kTwClearPixel);
    }
  } else if (disposal == km_DisposalPrevious) {
    mScreen.swap(covered);
  }
}
