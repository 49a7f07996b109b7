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

// Shows the frames of an animation one after another. The animation is
// lent and must outlive the composer; every frame lies inside the screen and
// its pixel values inside its colour table, as loading makes sure.
class TwScreenComposer {
 public:
  explicit TwScreenComposer(const LmAnimation& inAnimation);

  uint32_t Width() const { return mWidth; }
  uint32_t Height() const { return mHeight; }
  uint32_t FrameCount() const { return mCount; }
  // Whether Next has a frame left to show.
  bool HasNext() const { return mNext < mCount; }
  // The screen, row by row, as the next frame leaves it shown; the frame
  // after it is then drawn over the screen so disposed of.
  const std::vector<TwScreenPixel>& Next();
  // The delay of the frame Next showed last, in hundredths of a second.
  uint16_t Delay() const { return mDelay; }

 private:
  const LmAnimation& mAnimation;
  uint32_t mWidth;
  uint32_t mHeight;
  uint32_t mCount;
  uint32_t mNext = 0;
  uint16_t mDelay = 0;
  std::vector<TwScreenPixel> mScreen;  // what the next frame is drawn over
  std::vector<TwScreenPixel> mShown;   // what the last frame left shown
};
