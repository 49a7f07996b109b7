/*
 * Exercises an animation as an ordered list of owned frames plus one optional global info record.
 * Small records that count themselves through a pointer to an int let the tests read ownership off
 * a live count: it must fall to zero, or to the number of objects handed out, once the animation's
 * scope closes. Frames also carry a number, so an expected order is written as a plain list of
 * ints. The last test takes frames and loop settings through a GIF file and back.
 */
#include "lmanimation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "counting_frame_info.h"
#include "error_code_of.h"
#include "indexed_image_helpers.h"
#include "lmerrorcode.h"
#include "lmgiffile.h"
#include "lmgifinfo.h"
#include "lmindexedimage.h"
#include "temp_dir.h"

namespace {

// Counts its live instances in an int that the test owns, so that int must outlive each instance.
// Clones share the counter and add to it through the constructor.
class CountingGlobalInfo : public LmImgFmtGlobalInfo {
 public:
  explicit CountingGlobalInfo(int* ioLive) : mLive(ioLive) { ++*mLive; }
  ~CountingGlobalInfo() override { --*mLive; }
  void GetFormatName(char* outName, uint32_t inNameSize) const override {
    std::strncpy(outName, "TEST", inNameSize);
  }
  LmImgFmtGlobalInfo* Clone() const override { return new CountingGlobalInfo(mLive); }

 private:
  int* mLive;
};

// A frame whose record counts the live frames and carries a name.
LmImage* NewFrame(int* ioLive, int inName, uint32_t inWidth = 1, uint32_t inHeight = 1) {
  // The image takes over the record, so deleting the image is what brings the live count down
  // again.
  auto* image = new LmIndexedImage(inWidth, inHeight);
  image->SetFrameInfo(new CountingFrameInfo(ioLive, inName));
  return image;
}

int NameOf(const LmImage* inFrame) {
  // The cast is unchecked, so this may be used only on frames that carry a CountingFrameInfo, as
  // those from NewFrame do.
  return static_cast<const CountingFrameInfo*>(inFrame->GetFrameInfo())->mValue;
}

std::vector<int> Names(const LmAnimation& inAnimation) {
  std::vector<int> names;
  for (int32_t i = 0; i < inAnimation.GetCount(); ++i)
    names.push_back(NameOf(inAnimation.GetFrame(i)));
  return names;
}

// The existing frames are numbered from 1 and the inserted one is 9, so its place shows in the
// expected list.
struct InsertCase {
  const char* name;
  int32_t existing;
  int32_t index;
  std::vector<int> expected;
};

TEST(LmAnimation, InsertFramePutsTheFrameAtItsIndex) {
  const std::vector<InsertCase> cases = {
      {"into an empty animation", 0, 0, {9}}, {"before the first of three", 3, 0, {9, 1, 2, 3}},
      {"in the middle", 3, 2, {1, 2, 9, 3}},  {"after the last", 3, 3, {1, 2, 3, 9}},
      {"before the only one", 1, 0, {9, 1}},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.name);
    int live = 0;
    {
      // The inner scope destroys the animation before the live count is checked.
      LmAnimation animation;
      for (int i = 1; i <= c.existing; ++i) animation.AppendFrame(NewFrame(&live, i), 0);
      // An index equal to the count is valid here and appends: with three frames, index 3 gives
      // {1, 2, 3, 9}.
      animation.InsertFrame(c.index, NewFrame(&live, 9), 1);
      EXPECT_EQ(Names(animation), c.expected);
      EXPECT_EQ(animation.GetCount(), c.existing + 1);
      // Deleting frames keeps the others in order.
      animation.DeleteFrame(c.index);
      std::vector<int> rest = c.expected;
      rest.erase(rest.begin() + c.index);
      EXPECT_EQ(Names(animation), rest);
    }
    EXPECT_EQ(live, 0);
  }
}

TEST(LmAnimation, OwnsItsFramesUntilTheyAreHandedOut) {
  // Declared before the two smart pointers so that it outlives them, since their frames still
  // update it when they are deleted at the end of the test.
  int live = 0;
  std::unique_ptr<LmImage> removed, replaced;
  LmImage* replacement = nullptr;
  {
    LmAnimation animation;
    for (int i = 0; i < 4; ++i) animation.AppendFrame(NewFrame(&live, i), 0);
    // RemoveFrame passes ownership to the caller, unlike DeleteFrame, and closes the gap: frame 2
    // moves from index 2 to index 1.
    removed.reset(animation.RemoveFrame(1));
    EXPECT_EQ(NameOf(removed.get()), 1);
    EXPECT_EQ(Names(animation), (std::vector<int>{0, 2, 3}));

    replacement = NewFrame(&live, 7);
    // Index 1 now holds frame 2, which comes back to the caller while the replacement becomes the
    // animation's.
    replaced.reset(animation.ReplaceFrame(1, replacement));
    EXPECT_EQ(NameOf(replaced.get()), 2);
    EXPECT_EQ(animation.GetFrame(1), replacement);
    EXPECT_EQ(Names(animation), (std::vector<int>{0, 7, 3}));
    // Four appended frames and the replacement make five; removing and replacing have deleted
    // none.
    EXPECT_EQ(live, 5);
  }
  // The three frames still in the animation are gone, the two handed out live.
  EXPECT_EQ(live, 2);
  EXPECT_EQ(NameOf(removed.get()), 1);
  EXPECT_EQ(NameOf(replaced.get()), 2);
}

TEST(LmAnimation, OwnsItsGlobalInfo) {
  int live = 0;
  std::unique_ptr<LmImgFmtGlobalInfo> detached, old;
  {
    LmAnimation animation;
    EXPECT_EQ(animation.GetGlobalInfo(), nullptr);
    animation.SetGlobalInfo(new CountingGlobalInfo(&live));
    animation.SetGlobalInfo(new CountingGlobalInfo(&live));  // deletes the first
    EXPECT_EQ(live, 1);
    // Remembered so that the next check can show detaching returns the same object, not a clone.
    LmImgFmtGlobalInfo* second = animation.GetGlobalInfo();
    detached.reset(animation.DetachGlobalInfo());
    EXPECT_EQ(detached.get(), second);
    EXPECT_EQ(animation.GetGlobalInfo(), nullptr);

    auto* third = new CountingGlobalInfo(&live);
    // Detaching left the slot empty, so there is no old record to hand back. The next replacement
    // returns the third record instead of deleting it, as SetGlobalInfo would.
    EXPECT_EQ(animation.ReplaceGlobalInfo(third), nullptr);
    old.reset(animation.ReplaceGlobalInfo(new CountingGlobalInfo(&live)));
    EXPECT_EQ(old.get(), third);
    // The detached record, the third one and the one still in the animation.
    EXPECT_EQ(live, 3);
  }
  EXPECT_EQ(live, 2);  // the animation's own info went with it
}

TEST(LmAnimation, MissingFramesRaiseNilObject) {
  int live = 0;
  {
    LmAnimation animation;
    EXPECT_EQ(CodeOf([&] { animation.RemoveFrame(0); }), km_NilObjectErr);
    for (int i = 0; i < 3; ++i) animation.AppendFrame(NewFrame(&live, i), 0);
    // The calls share one animation of three frames, and the check after the loop relies on each
    // failing before it changes anything. Index 3 is the first one past the end.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"GetFrame past the end", [&] { animation.GetFrame(3); }},
        {"GetFrame before the start", [&] { animation.GetFrame(-1); }},
        {"DeleteFrame past the end", [&] { animation.DeleteFrame(5); }},
        {"RemoveFrame past the end", [&] { animation.RemoveFrame(3); }},
        {"InsertFrame without frame", [&] { animation.InsertFrame(0, nullptr, 0); }},
        {"AppendFrame without frame", [&] { animation.AppendFrame(nullptr, 0); }},
        {"ReplaceFrame without frame", [&] { animation.ReplaceFrame(1, nullptr); }},
    };
    for (const auto& [name, call] : calls) {
      SCOPED_TRACE(name);
      EXPECT_EQ(CodeOf(call), km_NilObjectErr);
    }
    EXPECT_EQ(Names(animation), (std::vector<int>{0, 1, 2}));
  }
  EXPECT_EQ(live, 0);
}

TEST(LmAnimation, MaxFrameSizeTakesEachDimensionApart) {
  int live = 0;
  LmAnimation animation;
  animation.AppendFrame(NewFrame(&live, 0, 10, 30), 0);
  animation.AppendFrame(NewFrame(&live, 1, 20, 5), 0);
  // Starting above both results shows that the outputs are overwritten, not used as a starting
  // maximum. The width 20 comes from the second frame and the height 30 from the first, so no
  // single frame has the result's size.
  uint32_t width = 99, height = 99;
  animation.GetMaxFrameSize(&width, &height);
  EXPECT_EQ(width, 20u);
  EXPECT_EQ(height, 30u);
}

TEST(LmAnimationDeathTest, IndexPreconditions) {
  int live = 0;
  LmAnimation animation;
  uint32_t width, height;
  // These two preconditions are assertions that end the process, not thrown codes. EXPECT_DEATH
  // runs its statement in a child process, so the animation here stays usable for the next step.
  EXPECT_DEATH(animation.GetMaxFrameSize(&width, &height), "Assertion failed: max > 0");
  animation.AppendFrame(NewFrame(&live, 0), 0);
  EXPECT_DEATH(animation.ReplaceFrame(1, NewFrame(&live, 1)), "inIndex < GetCount\\(\\)");
}

TEST(LmAnimation, SelectedRunEnd) {
  // The result is the index just past the first run of selected frames: for {0, 1, 1, 0, 1} that
  // run is 1 to 2, giving 3. With nothing selected it is the frame count, so {0, 0, 0} also gives
  // 3.
  const std::vector<std::pair<std::vector<uint8_t>, int32_t>> cases = {
      {{}, 0},        {{0, 0, 0}, 3}, {{0, 1, 1, 0, 1}, 3},
      {{1, 0, 1}, 1}, {{0, 0, 1}, 3}, {{2, 2}, 2},  // any non-zero flag selects
  };
  for (const auto& [flags, expected] : cases) {
    int live = 0;
    LmAnimation animation;
    for (uint8_t flag : flags) animation.AppendFrame(NewFrame(&live, 0), flag);
    EXPECT_EQ(animation.GetSelectedRunEnd(), expected) << ::testing::PrintToString(flags);
  }
}

TEST(LmAnimation, WritesAndReadsAGIFFile) {
  TempDir dir;
  const std::string path = dir.File("two.gif");
  const std::vector<LmRGBColor> colors = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  {
    LmAnimation animation;
    animation.SetSize(3, 2);
    // The second frame is 2 by 2 in a 3 by 2 animation, so the file must keep a frame size apart
    // from the overall size. release() hands both images to the animation.
    animation.AppendFrame(MakeIndexedImage(colors, 3, {0, 1, 2, 3, 2, 1}).release(), 0);
    animation.AppendFrame(MakeIndexedImage(colors, 2, {3, 3, 1, 0}).release(), 0);
    auto* global = new LmGIFGlobalInfo;
    global->mHasLoop = 1;
    global->mLoopCount = 5;
    animation.SetGlobalInfo(global);
    LmGIFFile file;
    file.SetPath(path.c_str());
    file.Open(km_WritePerm);
    animation.WriteTo(&file);
    file.Close();
  }
  LmGIFFile file;
  file.SetPath(path.c_str());
  file.Open(km_ReadPerm);
  LmAnimation animation;
  animation.ReadFrom(&file);
  file.Close();
  EXPECT_EQ(animation.GetWidth(), 3u);
  EXPECT_EQ(animation.GetHeight(), 2u);
  ASSERT_EQ(animation.GetCount(), 2);
  const auto* first = dynamic_cast<const LmIndexedImage*>(animation.GetFrame(0));
  const auto* second = dynamic_cast<const LmIndexedImage*>(animation.GetFrame(1));
  // Fatal checks, because both pointers are dereferenced below and a frame of another type would
  // make the cast null.
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(PixelsOf(*first), (std::vector<uint8_t>{0, 1, 2, 3, 2, 1}));
  EXPECT_EQ(PixelsOf(*second), (std::vector<uint8_t>{3, 3, 1, 0}));
  EXPECT_EQ(ColorsOf(second->GetColorTable()), colors);
  const auto* global = dynamic_cast<const LmGIFGlobalInfo*>(animation.GetGlobalInfo());
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->mHasLoop, 1);
  EXPECT_EQ(global->mLoopCount, 5);
}

}  // namespace
