/*
 * Bounds, writes and checks the exact rewrite of an animation. Encoding composes the screens,
 * plans frames from them and writes the plan with the source's loop setting; the comparison
 * composes both animations again, side by side.
 */
#include "twlossless.h"

#include <algorithm>

#include "lmanimation.h"
#include "lmgifinfo.h"
#include "twanimaccess.h"
#include "twexactplan.h"
#include "twexactwriter.h"
#include "twscreencomposer.h"

// The screen is bounded before it is multiplied by the frame count. At a limit of 2^28 pixels, a
// 4096 x 4096 screen just passes the first test and may have 64 frames.
bool LosslessFits(const LmAnimation& inAnimation, uint64_t inMaxPixels) {
  const uint64_t screen = uint64_t(inAnimation.GetWidth()) * inAnimation.GetHeight();
  const uint64_t frames = uint64_t(std::max<int32_t>(inAnimation.GetCount(), 0));
  return screen <= inMaxPixels / kTwLosslessScreenShare &&
         screen * frames <= inMaxPixels * kTwLosslessWorkMultiple;
}

std::vector<uint8_t> EncodeLossless(const LmAnimation& inAnimation) {
  TwScreenComposer composer(inAnimation);
  const std::vector<TwExactFrame> plan = PlanExactFrames(composer);
  if (plan.empty()) return {};
  const LmGIFGlobalInfo& global = GIFGlobalOf(&inAnimation);
  TwExactScreen screen;
  screen.mWidth = inAnimation.GetWidth();
  screen.mHeight = inAnimation.GetHeight();
  screen.mHasLoop = global.mHasLoop != 0;
  screen.mLoopCount = global.mLoopCount;
  return WriteExactGIF(screen, plan);
}

bool ShowSameScreens(const LmAnimation& inFirst, const LmAnimation& inSecond) {
  const LmGIFGlobalInfo& first = GIFGlobalOf(&inFirst);
  const LmGIFGlobalInfo& second = GIFGlobalOf(&inSecond);
  if ((first.mHasLoop != 0) != (second.mHasLoop != 0)) return false;
  // The count matters only when both loop.
  if (first.mHasLoop != 0 && first.mLoopCount != second.mLoopCount) return false;
  TwScreenComposer a(inFirst), b(inSecond);
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  while (a.HasNext() && b.HasNext()) {
    // Next() runs on both composers before either Delay() is read.
    if (a.Next() != b.Next() || a.Delay() != b.Delay()) return false;
  }
  return !a.HasNext() && !b.HasNext();
}
