/*
 * Checks that an animation can be brought down to one shared palette and that equal palette
 * entries can be merged without changing what is seen. Each test builds a small GIF in memory,
 * saves and loads it through a temporary directory, runs the palette step in place and looks at
 * frame 0 or both frames again. Index values may be renumbered on the way, so pictures are
 * compared by the colours their pixels show through the image's own table, with a copy taken
 * before the step wherever exact colours matter.
 */
#include "twpalette.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gif_builder.h"
#include "gif_test_support.h"
#include "lmanimation.h"
#include "lmgifframe.h"
#include "lmgifinfo.h"
#include "temp_dir.h"
#include "twopt.h"

namespace {

LmGIFFrame* FrameAt(LmAnimation& inAnimation, int32_t inIndex) {
  return static_cast<LmGIFFrame*>(inAnimation.GetFrame(inIndex));
}

LmGIFGlobalInfo& GlobalOf(LmAnimation& inAnimation) {
  return *static_cast<LmGIFGlobalInfo*>(inAnimation.GetGlobalInfo());
}

// The file name is fixed, so a second load with the same directory overwrites the first file.
// Callers assert the result before use, as a failed load would leave nothing to inspect.
std::unique_ptr<LmAnimation> Load(const TempDir& inDir, const LoadedGIF& inGIF) {
  const std::string path = inDir.File("anim.gif");
  SaveGIF(path, inGIF);
  return std::unique_ptr<LmAnimation>(LoadAnimation(path.c_str()));
}

// Collects the distinct index values, in ascending order, so that the last element is the largest
// index in use.
std::set<uint8_t> ValuesOf(const LmIndexedImage& inImage) {
  const std::vector<uint8_t> pixels = PixelsOf(inImage);
  return std::set<uint8_t>(pixels.begin(), pixels.end());
}

// The colour each pixel shows through the image's own table.
std::vector<LmRGBColor> ColoursShown(const LmIndexedImage& inImage) {
  std::vector<LmRGBColor> colours;
  for (uint8_t value : PixelsOf(inImage))
    colours.push_back(inImage.GetColorTable().GetColor(value));
  return colours;
}

TEST(SharedPalette, FewColoursSurviveAndDuplicatesAreMerged) {
  std::vector<uint8_t> bands(96);
  for (int i = 0; i < 96; ++i) bands[i] = uint8_t(i % 8);
  LoadedGIF gif = MakeGIF(12, 8, {FrameSpec{0, 0, 12, 8, bands}, FrameSpec{0, 0, 12, 8, {}, 3}});
  // The second frame brings its own table.
  auto& info = const_cast<LmGIFFrameInfo&>(gif.Info(1));
  // The copy holds the same entries as the global table. Two tables therefore supply colours, yet
  // the shared palette needs no more entries than one of them.
  info.mHasColorTable = 1;
  info.mColorTable.CopyFrom(gif.mGlobal->mColorTable);
  TempDir dir;
  auto animation = Load(dir, gif);
  ASSERT_TRUE(animation);
  const std::vector<LmRGBColor> before0 = ColoursShown(*FrameAt(*animation, 0)->GetImage());
  const std::vector<LmRGBColor> before1 = ColoursShown(*FrameAt(*animation, 1)->GetImage());

  BuildSharedPalette(animation.get(), kPaletteMode128);
  LmGIFGlobalInfo& global = GlobalOf(*animation);
  EXPECT_EQ(global.mHasColorTable, 1);
  ASSERT_EQ(global.mColorTable.GetSize(), 128u);
  for (int32_t i = 0; i < 2; ++i) {
    const LmIndexedImage& image = *FrameAt(*animation, i)->GetImage();
    // In a GIF a frame's local table takes precedence over the global one, so the flag has to be
    // off for the shared palette to apply. The second frame started with it on.
    EXPECT_EQ(static_cast<LmGIFFrameInfo*>(image.GetFrameInfo())->mHasColorTable, 0);
    EXPECT_TRUE(image.GetColorTable() == global.mColorTable);
  }
  // Eight colours far apart come through exactly; the rest of the table is black.
  EXPECT_EQ(ColoursShown(*FrameAt(*animation, 0)->GetImage()), before0);
  EXPECT_EQ(ColoursShown(*FrameAt(*animation, 1)->GetImage()), before1);
  for (uint32_t i = 8; i < 128; ++i)
    EXPECT_EQ(global.mColorTable.GetColor(i), (LmRGBColor{0, 0, 0}));

  // The 120 black fillers at 8 to 127 equal the black among the used colours, so 128 entries
  // shrink to 8.
  MergeGlobalDuplicates(animation.get());
  EXPECT_EQ(global.mColorTable.GetSize(), 8u);  // black is among the eight
  EXPECT_EQ(ColoursShown(*FrameAt(*animation, 0)->GetImage()), before0);
}

TEST(SharedPalette, EachFrameUsesAtMost120Colours) {
  // 216 colours of a colour cube in one 18 x 12 frame.
  std::vector<LmRGBColor> cube;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b)
        cube.push_back(LmRGBColor{uint8_t(r * 51), uint8_t(g * 51), uint8_t(b * 51)});
    }
  }
  std::vector<uint8_t> pixels(216);
  // 18 x 12 is 216 pixels, so each colour of the cube occurs exactly once and the frame asks for
  // far more than its share.
  for (int i = 0; i < 216; ++i) pixels[i] = uint8_t(i);
  TempDir dir;
  auto animation = Load(dir, MakeGIF(18, 12, {FrameSpec{0, 0, 18, 12, pixels}}, cube));
  ASSERT_TRUE(animation);
  BuildSharedPalette(animation.get(), kPaletteMode128);
  const std::set<uint8_t> used = ValuesOf(*FrameAt(*animation, 0)->GetImage());
  EXPECT_LE(used.size(), 120u);
  // The lower bound catches a reduction that throws away many more colours than the limit of 120
  // demands.
  EXPECT_GT(used.size(), 100u);
  EXPECT_LT(*used.rbegin(), 128);
}

// A palette size other than the default's keeps colours exactly when they all
// fit, also colours the octree would average together; more colours than
// fit are reduced, each frame to its share.
TEST(SharedPalette, ColoursThatFitTheAskedSizeStayExact) {
  const std::vector<LmRGBColor> close = {{100, 100, 100}, {101, 101, 101}, {102, 103, 101},
                                         {0, 0, 0},       {255, 255, 255}, {250, 253, 251}};
  std::vector<uint8_t> pixels(36);
  for (int i = 0; i < 36; ++i) pixels[i] = uint8_t(i % 6);
  TempDir dir;
  auto animation = Load(dir, MakeGIF(6, 6, {FrameSpec{0, 0, 6, 6, pixels}}, close));
  ASSERT_TRUE(animation);
  const std::vector<LmRGBColor> before = ColoursShown(*FrameAt(*animation, 0)->GetImage());
  // The size equals the number of distinct colours, the tightest case in which nothing may be
  // averaged, although 100, 100, 100 and 101, 101, 101 are only one step apart.
  BuildSharedPaletteOf(animation.get(), 6);
  EXPECT_EQ(ColoursShown(*FrameAt(*animation, 0)->GetImage()), before);
  EXPECT_EQ(GlobalOf(*animation).mColorTable.GetSize(), 6u);

  // The first call changed its animation in place, so the reduction needs a fresh load. Five
  // entries cannot show six colours, hence at least one pixel must differ.
  auto reduced = Load(dir, MakeGIF(6, 6, {FrameSpec{0, 0, 6, 6, pixels}}, close));
  ASSERT_TRUE(reduced);
  BuildSharedPaletteOf(reduced.get(), 5);
  EXPECT_NE(ColoursShown(*FrameAt(*reduced, 0)->GetImage()), before);
  EXPECT_LE(ValuesOf(*FrameAt(*reduced, 0)->GetImage()).size(), 5u);
}

// A table with repeated colours ahead of used ones: the images take the
// merged table, so every pixel keeps its colour.
TEST(MergeGlobalDuplicates, RenumberingKeepsEveryPixelsColour) {
  const std::vector<LmRGBColor> repeated = {{10, 10, 10}, {200, 0, 0}, {10, 10, 10}, {0, 0, 200}};
  // Entries 0 and 2 are equal, so the merge drops one and old index 3 becomes 2. Pixels that use 3
  // must be renumbered and their image takes the table of 3; an image with just 0 and 1 needs no
  // change and keeps its 4 entries.
  const struct {
    const char* name;
    std::vector<uint8_t> pixels;
    uint32_t imageTableSize;  // after the merge
  } cases[] = {
      {"a used value moves", {0, 1, 3, 3, 1, 0}, 3},
      {"only an unused value moves", {0, 1, 1, 0, 1, 0}, 4},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto animation = Load(dir, MakeGIF(6, 1, {FrameSpec{0, 0, 6, 1, c.pixels}}, repeated));
    ASSERT_TRUE(animation);
    // The reference is read again after the merge, which therefore has to alter this image object
    // rather than replace it.
    const LmIndexedImage& image = *FrameAt(*animation, 0)->GetImage();
    const std::vector<LmRGBColor> before = ColoursShown(image);
    MergeGlobalDuplicates(animation.get());
    EXPECT_EQ(GlobalOf(*animation).mColorTable.GetSize(), 3u);
    EXPECT_EQ(image.GetColorTable().GetSize(), c.imageTableSize);
    EXPECT_EQ(ColoursShown(image), before);
  }
}

TEST(MergeGlobalDuplicates, OneEntryTableIsLeftAlone) {
  TempDir dir;
  auto animation = Load(dir, MakeGIF(2, 1, {FrameSpec{0, 0, 2, 1, {}, 0}}, {{5, 5, 5}, {5, 5, 5}}));
  ASSERT_TRUE(animation);
  // A GIF colour table has at least two entries, so a table of one is made by cutting it after the
  // load.
  GlobalOf(*animation).mColorTable.SetSize(1);
  MergeGlobalDuplicates(animation.get());
  EXPECT_EQ(GlobalOf(*animation).mColorTable.GetSize(), 1u);
}

}  // namespace
