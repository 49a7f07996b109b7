// The frames of an animation as a browser shows them: each frame drawn over
// what the frames before it leave on a screen that starts transparent, its
// transparent pixels showing what lies beneath, and its rectangle then
// disposed of as its record says (restore to background clears it to
// transparent, restore to previous puts back what it covered; every other
// value leaves it).
#pragma once

#include <cstdint>
#include <vector>

class LmAnimation;

// A screen pixel: 0 when transparent, else 0xFF000000 | red << 16 | green << 8
// | blue.
using TwScreenPixel = uint32_t;
inline constexpr TwScreenPixel kTwClearPixel = 0;

inline constexpr TwScreenPixel TwOpaquePixel(uint8_t inRed, uint8_t inGreen, uint8_t inBlue) {
  return 0xFF000000u | uint32_t(inRed) << 16 | uint32_t(inGreen) << 8 | inBlue;
}

// Delays shorter than this many hundredths are shown longer by some
// browsers, so frames that have them are never shown together.
inline constexpr uint16_t kTwShortestDelay = 2;

// Shows the screens of an animation one after another. Frames that show the
// same screen as the frame before, each for at least kTwShortestDelay, are
// one screen shown for their delays together, as long as a delay holds it:
// a browser shows them so, and a file may write them as one frame. The
// animation is lent and must outlive the composer; every frame lies inside
// the screen and its pixel values inside its colour table, as loading makes
// sure.
class TwScreenComposer {
 public:
  explicit TwScreenComposer(const LmAnimation& inAnimation);

  uint32_t Width() const { return mWidth; }
  uint32_t Height() const { return mHeight; }
  // Whether Next has a screen left to show.
  bool HasNext() const { return mAhead || mNext < mCount; }
  // The next screen, row by row; the frame after it is then drawn over the
  // screen as its last frame's disposal leaves it.
  const std::vector<TwScreenPixel>& Next();
  // How long the screen Next gave last is shown, in hundredths of a second.
  uint16_t Delay() const { return mDelay; }

 private:
  // Draws the next frame: mFrame is what it shows, mFrameDelay its delay.
  void Draw();

  const LmAnimation& mAnimation;
  uint32_t mWidth;
  uint32_t mHeight;
  uint32_t mCount;
  uint32_t mNext = 0;
  uint16_t mDelay = 0;
  uint16_t mFrameDelay = 0;
  bool mAhead = false;                 // mFrame holds a frame drawn but not given yet
  std::vector<TwScreenPixel> mScreen;  // what the next frame is drawn over
  std::vector<TwScreenPixel> mFrame;   // what the last frame drawn shows
  std::vector<TwScreenPixel> mShown;   // the screen Next gave last
};
