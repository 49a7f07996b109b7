#include "twdiff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gif_builder.h"
#include "gif_test_support.h"
#include "lmanimation.h"
#include "lmbitmapimage.h"
#include "lmgifframe.h"
#include "temp_dir.h"
#include "twopt.h"

namespace {

LmGIFFrame* FrameAt(LmAnimation& inAnimation, int32_t inIndex) {
  return static_cast<LmGIFFrame*>(inAnimation.GetFrame(inIndex));
}

LmGIFFrameInfo& InfoAt(LmAnimation& inAnimation, int32_t inIndex) {
  return *static_cast<LmGIFFrameInfo*>(FrameAt(inAnimation, inIndex)->GetFrameInfo());
}

// The animation of a GIF made from the frame specs, as the engine loads it.
std::unique_ptr<LmAnimation> Load(const TempDir& inDir, const LoadedGIF& inGIF) {
  const std::string path = inDir.File("anim.gif");
  SaveGIF(path, inGIF);
  return std::unique_ptr<LmAnimation>(LoadAnimation(path.c_str()));
}

// 'o' for an opaque pixel, 't' for a transparent one, along the frame's rows.
std::string MaskPattern(const LmGIFFrame& inFrame) {
  std::string pattern;
  for (uint32_t y = 0; y < inFrame.GetHeight(); ++y) {
    for (uint32_t x = 0; x < inFrame.GetWidth(); ++x) {
      pattern += inFrame.GetMask()->IsVisible(x, y) ? 'o' : 't';
    }
  }
  return pattern;
}

// Frame 0 paints every pixel with colour 1; frame 1 is a row in which 'm'
// repeats that colour, 'o' shows another and 't' is transparent.
TEST(DifferenceFrames, ShortRunsBeforeAnOpaquePixelAreRestored) {
  const struct {
    const char* row;
    const char* expected;
  } cases[] = {
      {"omo", "ooo"},
      {"otmo", "otoo"},
      {"ommo", "oooo"},
      {"ommmo", "ottto"},
      {"omto", "otto"},
      {"ommm", "ottt"},
      // The first pixel of a frame is never restored.
      {"mmo", "too"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    const std::string row = c.row;
    const uint16_t width = uint16_t(row.size());
    std::vector<uint8_t> pixels;
    for (char ch : row) pixels.push_back(ch == 'm' ? 1 : ch == 'o' ? 2 : 7);
    auto animation = Load(dir, MakeGIF(width, 1,
                                       {FrameSpec{0, 0, width, 1, {}, 1},
                                        FrameSpec{0, 0, width, 1, pixels, 0, 1, 7}}));
    ASSERT_TRUE(animation);
    DifferenceFrames(animation.get());
    EXPECT_EQ(MaskPattern(*FrameAt(*animation, 1)), c.expected);
    EXPECT_EQ(MaskPattern(*FrameAt(*animation, 0)), std::string(width, 'o'));
  }
}

TEST(DifferenceFrames, ColoursWithin28PerChannelMatch) {
  const std::vector<LmRGBColor> palette = {{100, 100, 100}, {128, 100, 100}, {100, 72, 100},
                                           {100, 100, 128}, {129, 100, 100}, {100, 71, 100},
                                           {100, 100, 129}, {0, 0, 0}};
  TempDir dir;
  for (uint8_t candidate = 1; candidate < 7; ++candidate) {
    SCOPED_TRACE(int(candidate));
    auto animation = Load(
        dir, MakeGIF(4, 1, {FrameSpec{0, 0, 4, 1, {}, 0}, FrameSpec{0, 0, 4, 1, {}, candidate}},
                     palette));
    ASSERT_TRUE(animation);
    DifferenceFrames(animation.get());
    const bool matches = candidate <= 3;
    EXPECT_EQ(MaskPattern(*FrameAt(*animation, 1)), matches ? "tttt" : "oooo");
    EXPECT_EQ(FrameAt(*animation, 1)->IsTransparent(), matches);
  }
}

TEST(DifferenceFrames, DisposalsAndTheScreenModel) {
  TempDir dir;
  // Restore to background leaves nothing for the next frame to repeat.
  auto cleared =
      Load(dir, MakeGIF(6, 1, {FrameSpec{0, 0, 6, 1, {}, 1, 2}, FrameSpec{0, 0, 6, 1, {}, 1, 0}}));
  ASSERT_TRUE(cleared);
  DifferenceFrames(cleared.get());
  EXPECT_EQ(MaskPattern(*FrameAt(*cleared, 1)), "oooooo");
  EXPECT_EQ(InfoAt(*cleared, 0).mDisposal, 2u);
  EXPECT_EQ(InfoAt(*cleared, 1).mDisposal, 1u);  // 0 becomes 1

  // Restore to previous: after the overlay the screen shows colour 1 again,
  // so the third frame's colour 1 pixels repeat it, also under the overlay.
  auto restored =
      Load(dir, MakeGIF(6, 1,
                        {FrameSpec{0, 0, 6, 1, {}, 1, 1}, FrameSpec{0, 0, 6, 1, {}, 2, 3},
                         FrameSpec{0, 0, 6, 1, {}, 1, 1}}));
  ASSERT_TRUE(restored);
  DifferenceFrames(restored.get());
  EXPECT_EQ(InfoAt(*restored, 1).mDisposal, 3u);
  EXPECT_EQ(MaskPattern(*FrameAt(*restored, 1)), "oooooo");
  EXPECT_EQ(MaskPattern(*FrameAt(*restored, 2)), "tttttt");
}

// What every frame shows after differencing is within the tolerance of what
// it showed before, and nothing transparent becomes visible or back.
TEST(DifferenceFrames, FramesShowWhatTheyShowedWithinTheTolerance) {
  std::vector<uint8_t> patch(64, 7);
  for (int i = 18; i < 46; ++i) patch[i] = uint8_t(i % 3 + 1);
  std::vector<uint8_t> bands(64);
  for (int i = 0; i < 64; ++i) bands[i] = uint8_t((i / 3 + i / 16) % 6);
  const struct {
    const char* name;
    std::vector<FrameSpec> frames;
  } cases[] = {
      {"overlay restored to previous, then a small frame",
       {FrameSpec{0, 0, 8, 8, bands, 0, 1}, FrameSpec{0, 0, 8, 8, patch, 0, 3, 7},
        FrameSpec{6, 6, 2, 2, {}, 4, 1}}},
      {"repeats, clears and overlays",
       {FrameSpec{0, 0, 8, 8, bands, 0, 1}, FrameSpec{0, 0, 8, 8, bands, 0, 2},
        FrameSpec{0, 0, 8, 8, patch, 0, 1, 7}, FrameSpec{2, 2, 4, 4, {}, 5, 0},
        FrameSpec{0, 0, 8, 8, bands, 0, 1}}},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LoadedGIF gif = MakeGIF(8, 8, c.frames);
    const std::vector<RGBAImage> expected = Composite(gif);
    auto animation = Load(dir, gif);
    ASSERT_TRUE(animation);
    DifferenceFrames(animation.get());
    const std::string path = dir.File("anim.gif");
    SaveAnimation(path.c_str(), animation.get(), LmRGBColor{0, 0, 0});
    const std::vector<RGBAImage> shown = Composite(LoadGIF(path));
    ASSERT_EQ(shown.size(), expected.size());
    for (size_t f = 0; f < shown.size(); ++f) {
      for (size_t p = 0; p < shown[f].size(); p += 4) {
        ASSERT_EQ(shown[f][p + 3], expected[f][p + 3]) << "frame " << f << " pixel " << p / 4;
        for (int ch = 0; ch < 3; ++ch) {
          ASSERT_LE(std::abs(int(shown[f][p + ch]) - int(expected[f][p + ch])), 28)
              << "frame " << f << " pixel " << p / 4;
        }
      }
    }
  }
}

}  // namespace
