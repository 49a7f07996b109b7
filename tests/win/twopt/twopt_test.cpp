#include "twopt.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "error_code_of.h"
#include "gif_builder.h"
#include "gif_test_support.h"
#include "lmanimation.h"
#include "lmbitmapimage.h"
#include "lmgifframe.h"
#include "lmgifinfo.h"
#include "ordinary_user.h"
#include "temp_dir.h"
#include "tw_file.h"
#include "twpixelbudget.h"

namespace {

namespace fs = std::filesystem;

// A picture-like frame: colour bands with a little dither, many runs.
std::vector<uint8_t> Bands(uint16_t inWidth, uint16_t inHeight, int inShift) {
  std::vector<uint8_t> pixels(size_t(inWidth) * inHeight);
  for (uint32_t y = 0; y < inHeight; ++y) {
    for (uint32_t x = 0; x < inWidth; ++x) {
      pixels[y * inWidth + x] = uint8_t(((x + inShift) / 7 + y / 5 + ((x ^ y) & 1)) % 8);
    }
  }
  return pixels;
}

// Each row of each frame with its pixels sorted: what a frame shows up to
// exchanges of pixels within rows.
std::vector<std::vector<std::vector<uint32_t>>> SortedRows(const std::vector<RGBAImage>& inFrames,
                                                           size_t inWidth) {
  std::vector<std::vector<std::vector<uint32_t>>> frames;
  for (const RGBAImage& frame : inFrames) {
    std::vector<std::vector<uint32_t>> rows;
    for (size_t start = 0; start < frame.size(); start += inWidth * 4) {
      std::vector<uint32_t> row;
      for (size_t p = start; p < start + inWidth * 4; p += 4) {
        row.push_back(uint32_t(frame[p]) << 24 | uint32_t(frame[p + 1]) << 16 |
                      uint32_t(frame[p + 2]) << 8 | frame[p + 3]);
      }
      std::sort(row.begin(), row.end());
      rows.push_back(row);
    }
    frames.push_back(rows);
  }
  return frames;
}

std::vector<uint8_t> FileBytes(const std::string& inPath) { return ReadFileBytes(inPath); }

uint32_t SizeOf(const std::string& inPath) { return uint32_t(fs::file_size(inPath)); }

class EngineTest : public ::testing::Test {
 protected:
  // What the engine is handed: a backup that copies the file beside it
  // (counted in mBackups), unless mBackup is off, cropping as mAllowCrop says
  // at each question (telling mAllowCropSeen), the pixel limit mMaxPixels (0:
  // none given) and the budget mBudget.
  TwContext Context() {
    TwContext context;
    context.mAllowCrop = [this] {
      if (mAllowCropSeen) mAllowCropSeen();
      return mAllowCrop;
    };
    if (mMaxPixels != 0) context.mMaxPixels = [this] { return mMaxPixels; };
    context.mPixelBudget = mBudget;
    if (mBackup) {
      context.mMakeBackup = [this](const TwFile& inFile, const uint8_t* inBytes, uint32_t inSize) {
        ++mBackups;
        WriteFileBytes(inFile.mPath + ".BAK", std::vector<uint8_t>(inBytes, inBytes + inSize));
        return BackupWritten();
      };
    }
    return context;
  }
  TwResult Optimize(const std::string& inPath, uint32_t inSize) {
    return OptimizeNamedGIF(inPath.c_str(), inSize, Context());
  }
  std::string Write(const std::string& inName, const LoadedGIF& inGIF) {
    const std::string path = mDir.File(inName);
    SaveGIF(path, inGIF);
    return path;
  }
  // Names in the folder other than the given ones.
  std::vector<std::string> OtherFiles(const std::vector<std::string>& inKnown) const {
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(mDir.Path())) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() &&
          std::find(inKnown.begin(), inKnown.end(), name) == inKnown.end()) {
        others.push_back(name);
      }
    }
    return others;
  }

  TempDir mDir;
  bool mBackup = true;
  bool mAllowCrop = false;
  int mBackups = 0;
  uint64_t mMaxPixels = 0;
  TwPixelBudget* mBudget = nullptr;
  std::function<void()> mAllowCropSeen;
};

LoadedGIF AnimatedBands() {
  std::vector<FrameSpec> frames;
  for (int i = 0; i < 4; ++i) {
    frames.push_back(FrameSpec{0, 0, 60, 40, Bands(60, 40, i < 2 ? 0 : 3)});
  }
  return MakeGIF(60, 40, frames);
}

TEST(SnapTableExtremes, NearBlackAndNearWhiteOnly) {
  std::vector<LmRGBColor> entries = {{11, 0, 5},      {253, 255, 254}, {12, 0, 0},
                                     {252, 255, 255}, {11, 11, 11},    {253, 253, 253}};
  SnapTableExtremes(entries.data(), uint32_t(entries.size()));
  const std::vector<LmRGBColor> expected = {{0, 0, 0},       {255, 255, 255}, {12, 0, 0},
                                            {252, 255, 255}, {0, 0, 0},       {255, 255, 255}};
  EXPECT_EQ(entries, expected);
}

// A GIF's bytes with the screen size in its header changed.
std::vector<uint8_t> Screened(std::vector<uint8_t> inGIF, uint16_t inWidth, uint16_t inHeight) {
  inGIF[6] = uint8_t(inWidth);
  inGIF[7] = uint8_t(inWidth >> 8);
  inGIF[8] = uint8_t(inHeight);
  inGIF[9] = uint8_t(inHeight >> 8);
  return inGIF;
}

TEST_F(EngineTest, FilesThatCannotBeLoadedAreLeftAlone) {
  const struct {
    const char* mName;
    std::vector<uint8_t> mBytes;
    int32_t mError;  // the reader's
    int32_t mSubError = 0;
  } cases[] = {
      {"notes.gif", std::vector<uint8_t>(100, 'x'), km_WrongFileTypeErr},
      // A valid header and screen, then the trailer: no frames at all.
      {"empty.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}, km_BadFormatErr},
      // 10,000 pixels from 3 bytes, which can give at most 8,196.
      {"short.gif", ZeroDataGIF(100, 100, 3), km_BadFormatErr},
      {"cut.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x2C, 0, 0}, km_EndOfFileErr},
      // A 100 x 100 frame on a screen without pixels.
      {"no screen.gif", Screened(ZeroDataGIF(100, 100, 4), 0, 0), km_BadFormatErr,
       km_FrameOutsideScreen},
  };
  std::vector<std::string> names;
  for (const auto& c : cases) {
    const std::string path = mDir.File(c.mName);
    names.push_back(c.mName);
    WriteFileBytes(path, c.mBytes);
    EXPECT_EQ(LoadAnimation(path.c_str()), nullptr) << c.mName;
    const TwResult result = Optimize(path, uint32_t(c.mBytes.size()));
    EXPECT_EQ(result.mOutcome, TwOutcome::kUnreadable) << c.mName;
    EXPECT_EQ(result.mError, c.mError) << c.mName;
    EXPECT_EQ(result.mSubError, c.mSubError) << c.mName;
    EXPECT_EQ(result.mSize, c.mBytes.size()) << c.mName;
    EXPECT_EQ(FileBytes(path), c.mBytes) << c.mName;
  }
  EXPECT_EQ(OtherFiles(names), std::vector<std::string>{});
  EXPECT_EQ(mBackups, 0);
}

TEST_F(EngineTest, FilesAboveThePixelLimitAreLeftAlone) {
  // Four frames of 60 x 40: 9,600 decoded pixels. A file of 16384 x 16385
  // pixels, with data enough to fill them, is above the default limit, and
  // is refused before anything is decoded.
  const std::string bands = Write("bands.gif", AnimatedBands());
  const std::string huge = mDir.File("huge.gif");
  WriteFileBytes(huge, ZeroDataGIF(16384, 16385, 98300));
  const struct {
    std::string mPath;
    uint64_t mMaxPixels;  // 0: none given
    TwOutcome mOutcome;
    uint64_t mPixels;
    uint64_t mLimit;
  } cases[] = {
      {bands, 9599, TwOutcome::kTooLarge, 9600, 9599},
      {bands, 1, TwOutcome::kTooLarge, 9600, 1},
      {huge, 0, TwOutcome::kTooLarge, 16384ull * 16385, kTwDefaultMaxPixels},
      {bands, 9600, TwOutcome::kSmaller, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mPath << " with the limit " << c.mMaxPixels);
    mMaxPixels = c.mMaxPixels;
    const std::vector<uint8_t> before = FileBytes(c.mPath);
    const TwResult result = Optimize(c.mPath, uint32_t(before.size()));
    EXPECT_EQ(result.mOutcome, c.mOutcome);
    if (c.mOutcome != TwOutcome::kTooLarge) continue;
    EXPECT_EQ(result.mPixels, c.mPixels);
    EXPECT_EQ(result.mMaxPixels, c.mLimit);
    EXPECT_EQ(result.mSize, before.size());
    EXPECT_EQ(FileBytes(c.mPath), before);
  }
  EXPECT_EQ(mBackups, 1);  // of the one file made smaller
}

TEST_F(EngineTest, AFileHoldsItsPixelsInTheSharedBudgetWhileItIsOptimised) {
  TwPixelBudget budget;
  mBudget = &budget;
  mMaxPixels = 10000;
  // One frame of 60 x 40: 2,400 pixels; its cropping asks mAllowCrop.
  const auto single = [] { return MakeGIF(60, 40, {FrameSpec{0, 0, 60, 40, Bands(60, 40, 0)}}); };
  const std::string path = Write("bands.gif", single());
  const std::vector<uint8_t> original = FileBytes(path);

  // Beside a file that holds some of the budget, this one waits; a run that
  // ends meanwhile ends the wait, and the file is left as it was.
  budget.Take(7601, mMaxPixels);
  int32_t raised = km_NoErr;
  std::thread waiting([&] {
    try {
      Optimize(path, uint32_t(original.size()));
    } catch (const LmErrorCode& error) {
      raised = error.GetCode();
    }
  });
  // It waits for room: the run ends meanwhile.
  EXPECT_TRUE(budget.WaitForWaiting(1, 60000));
  budget.Close();
  waiting.join();
  EXPECT_EQ(raised, km_UserCancelErr);
  EXPECT_EQ(FileBytes(path), original);
  EXPECT_EQ(budget.GetHeld(), 7601u);

  // With room beside the others it holds its pixels while it is optimised,
  // and gives them back when it is done.
  TwPixelBudget roomy;
  mBudget = &roomy;
  roomy.Take(400, mMaxPixels);
  std::vector<uint64_t> heldWhileCropping;
  mAllowCropSeen = [&] { heldWhileCropping.push_back(roomy.GetHeld()); };
  EXPECT_EQ(Optimize(path, uint32_t(original.size())).mOutcome, TwOutcome::kSmaller);
  ASSERT_FALSE(heldWhileCropping.empty());
  for (const uint64_t held : heldWhileCropping) EXPECT_EQ(held, 400u + 2400u);
  EXPECT_EQ(roomy.GetHeld(), 400u);

  // A file above the limit takes nothing and does not wait.
  mMaxPixels = 2399;
  const std::string again = Write("again.gif", single());
  EXPECT_EQ(Optimize(again, SizeOf(again)).mOutcome, TwOutcome::kTooLarge);
  EXPECT_EQ(roomy.GetHeld(), 400u);
}

TEST(TwPixelBudget, FilesFitBesideWhatIsHeldOrAlone) {
  TwPixelBudget budget;
  budget.Take(100, 100);  // a file alone always fits
  budget.Give(100);
  budget.Take(60, 100);
  budget.Take(40, 100);  // exactly what is left
  EXPECT_EQ(budget.GetHeld(), 100u);
  budget.Give(60);
  budget.Give(40);
  // What files hold under a higher limit does not let a file in under a
  // lower one until they are done.
  budget.Take(90, 200);
  std::atomic<bool> taken{false};
  std::thread later([&] {
    budget.Take(20, 100);
    taken = true;
  });
  budget.Give(90);
  later.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(budget.GetHeld(), 20u);
  budget.Close();
  EXPECT_EQ(CodeOf([&] { budget.Take(1, 100); }), km_UserCancelErr);
  EXPECT_EQ(budget.GetHeld(), 20u);
}

TEST_F(EngineTest, PixelsOutsideTheirTableMakeTheFileUnloadable) {
  // The image holds value 7 while the file's local table has two entries.
  LoadedGIF gif = MakeGIF(8, 8, {FrameSpec{0, 0, 8, 8, {}, 7}});
  auto& info = const_cast<LmGIFFrameInfo&>(gif.Info(0));
  info.mHasColorTable = 1;
  info.mColorTable.SetSize(2);
  const std::string path = Write("bad.gif", gif);
  const std::vector<uint8_t> before = FileBytes(path);
  EXPECT_EQ(LoadAnimation(path.c_str()), nullptr);
  const TwResult result = Optimize(path, uint32_t(before.size()));
  EXPECT_EQ(result.mOutcome, TwOutcome::kUnreadable);
  EXPECT_EQ(result.mError, km_BadFormatErr);
  EXPECT_EQ(result.mSize, before.size());
  EXPECT_EQ(FileBytes(path), before);
}

TEST_F(EngineTest, InvalidColorsConformanceCaseIsLeftAlone) {
  const std::string path = mDir.File("invalid-colors.gif");
  fs::copy_file(CorpusPath("conformance/invalid-colors.gif"), path);
  const std::vector<uint8_t> before = FileBytes(path);
  EXPECT_EQ(Optimize(path, uint32_t(before.size())).mSize, before.size());
  EXPECT_EQ(FileBytes(path), before);
}

TEST_F(EngineTest, LoadKeepsScreenFramesAndBackgroundColour) {
  LoadedGIF gif = AnimatedBands();
  gif.mGlobal->mBackgroundIndex = 2;
  const std::string path = Write("a.gif", gif);
  std::unique_ptr<LmAnimation> animation(LoadAnimation(path.c_str()));
  ASSERT_TRUE(animation);
  EXPECT_EQ(animation->GetWidth(), 60u);
  EXPECT_EQ(animation->GetHeight(), 40u);
  ASSERT_EQ(animation->GetCount(), 4);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(static_cast<LmGIFFrame*>(animation->GetFrame(i))->GetBackground(), kPalette[2]);
  }
}

TEST_F(EngineTest, BackgroundIndexBeyondTheTableMeansBlack) {
  LoadedGIF gif = AnimatedBands();
  gif.mGlobal->mBackgroundIndex = 200;
  const std::string path = Write("a.gif", gif);
  std::unique_ptr<LmAnimation> animation(LoadAnimation(path.c_str()));
  ASSERT_TRUE(animation);
  const LmRGBColor background = static_cast<LmGIFFrame*>(animation->GetFrame(0))->GetBackground();
  EXPECT_EQ(background, (LmRGBColor{0, 0, 0}));
  FixBackground(animation.get(), background);
  // Entry 0 of the palette is black.
  EXPECT_EQ(static_cast<LmGIFGlobalInfo*>(animation->GetGlobalInfo())->mBackgroundIndex, 0);
}

TEST_F(EngineTest, FixBackground) {
  LoadedGIF gif = AnimatedBands();
  const std::string path = Write("a.gif", gif);
  std::unique_ptr<LmAnimation> animation(LoadAnimation(path.c_str()));
  ASSERT_TRUE(animation);
  auto* global = static_cast<LmGIFGlobalInfo*>(animation->GetGlobalInfo());
  FixBackground(animation.get(), LmRGBColor{40, 190, 40});
  EXPECT_EQ(global->mBackgroundIndex, 2);  // nearest entry
  global->mColorTable.SetSize(3);
  global->mColorTable.SetColor(0, 9, 9, 9);
  global->mColorTable.SetColor(1, 11, 7, 9);  // as far from the colour as entry 0
  global->mColorTable.SetColor(2, 100, 0, 0);
  FixBackground(animation.get(), LmRGBColor{10, 8, 9});
  EXPECT_EQ(global->mBackgroundIndex, 0);  // ties go to the lower index

  global->mHasColorTable = 0;
  FixBackground(animation.get(), LmRGBColor{1, 2, 3});
  EXPECT_EQ(global->mHasColorTable, 1);
  EXPECT_EQ(global->mColorTableSize, 2);
  EXPECT_EQ(global->mBackgroundIndex, 0);
  ASSERT_EQ(global->mColorTable.GetSize(), 2u);
  EXPECT_EQ(global->mColorTable.GetColor(0), (LmRGBColor{1, 2, 3}));
  EXPECT_EQ(global->mColorTable.GetColor(1), (LmRGBColor{1, 2, 3}));
}

TEST_F(EngineTest, SingleImagesAreCroppedOnlyWhenAllowed) {
  // A 4 x 3 opaque block inside a transparent 20 x 10 image.
  std::vector<uint8_t> pixels(200, 4);
  for (int y = 2; y < 5; ++y) {
    for (int x = 5; x < 9; ++x) pixels[y * 20 + x] = 1;
  }
  LoadedGIF gif = MakeGIF(20, 10, {FrameSpec{0, 0, 20, 10, pixels, 0, 1, 4}});
  const std::string path = Write("single.gif", gif);
  for (uint32_t allow : {0u, 1u}) {
    mAllowCrop = allow != 0;
    std::unique_ptr<LmAnimation> animation(LoadAnimation(path.c_str()));
    ASSERT_TRUE(animation);
    CropAllFrames(animation.get(), Context());
    auto* frame = static_cast<LmGIFFrame*>(animation->GetFrame(0));
    const auto& info = *static_cast<LmGIFFrameInfo*>(frame->GetFrameInfo());
    if (allow) {
      EXPECT_EQ(frame->GetWidth(), 4u);
      EXPECT_EQ(frame->GetHeight(), 3u);
      EXPECT_EQ(info.mLeft, 5);
      EXPECT_EQ(info.mTop, 2);
    } else {
      EXPECT_EQ(frame->GetWidth(), 20u);
      EXPECT_EQ(info.mLeft, 0);
    }
  }
}

// What each frame of the file at inPath shows, by the browser's rules.
std::vector<RGBAImage> Shown(const std::string& inPath) { return Composite(LoadGIF(inPath)); }

// inCount colours that the shared palette keeps exactly: far apart, none
// near black or white.
std::vector<LmRGBColor> FarApartColours(uint32_t inCount) {
  std::vector<LmRGBColor> colours;
  for (uint32_t i = 0; i < inCount; ++i) {
    colours.push_back({uint8_t(40 + 60 * (i % 4)), uint8_t(40 + 60 * (i / 4 % 4)),
                       uint8_t(40 + 60 * (i / 16 % 4))});
  }
  return colours;
}

// A transparent single image that uses each of inColours opaque colours
// (black among them; its transparent pixels are black too) in a table of 256
// entries, the others unused: the shared palette then holds exactly the used
// colours, and writing it beats repacking.
LoadedGIF TransparentImageOf(uint32_t inColours) {
  std::vector<LmRGBColor> palette = FarApartColours(inColours - 1);
  palette.push_back({0, 0, 0});
  palette.push_back({0, 0, 0});  // the transparent entry
  while (palette.size() < 256) palette.push_back({uint8_t(palette.size()), 128, 64});
  std::vector<uint8_t> pixels(40 * 40);
  for (uint32_t p = 0; p < pixels.size(); ++p) {
    pixels[p] = p % 40 < 8 ? uint8_t(inColours) : uint8_t((p / 40 + p % 40) % inColours);
  }
  return MakeGIF(40, 40, {FrameSpec{0, 0, 40, 40, pixels, 0, 1, int(inColours)}}, palette);
}

// The table a transparent frame is written with grows only when the file
// would otherwise hold no entry for its transparent index, and then only to
// that index: 28 used colours fit a 32-entry table beside the transparent
// one; 32 used colours need a 33rd entry, so 64.
TEST_F(EngineTest, TheWrittenTableGrowsOnlyToHoldTheTransparentIndex) {
  for (const auto& [colours, entries] : {std::pair{28u, 32u}, std::pair{32u, 64u}}) {
    SCOPED_TRACE(colours);
    const std::string path = Write("icon.gif", TransparentImageOf(colours));
    ASSERT_EQ(Optimize(path, SizeOf(path)).mOutcome, TwOutcome::kSmaller);
    // Our reader refuses any pixel value beyond the table it finds.
    const LoadedGIF written = LoadGIF(path);
    ASSERT_EQ(written.mImages.size(), 1u);
    EXPECT_EQ(written.Info(0).mHasColorTable, 0);
    EXPECT_EQ(written.mGlobal->mColorTable.GetSize(), entries);
    EXPECT_EQ(written.Info(0).mTransparent, 1);
    EXPECT_EQ(written.Info(0).mTransparentIndex, colours);
    EXPECT_EQ(SortedRows(Shown(path), 40), SortedRows(Composite(TransparentImageOf(colours)), 40));
  }
}

TEST_F(EngineTest, AFullLocalTableGrowsByOneEntryForTransparency) {
  // Sixteen colours, all used, in a local table of their own.
  LoadedGIF gif = MakeGIF(16, 4, {FrameSpec{0, 0, 16, 4, {}}}, FarApartColours(16));
  uint8_t* pixels = gif.mImages[0]->LockPixels();
  for (uint32_t p = 0; p < 16 * 4; ++p)
    pixels[p / 16 * gif.mImages[0]->GetRowBytes() + p % 16] = p % 16;
  gif.mImages[0]->UnlockPixels();
  auto& info = const_cast<LmGIFFrameInfo&>(gif.Info(0));
  info.mHasColorTable = 1;
  info.mColorTable.CopyFrom(gif.mGlobal->mColorTable);
  const std::string path = Write("local.gif", gif);
  std::unique_ptr<LmAnimation> animation(LoadAnimation(path.c_str()));
  ASSERT_TRUE(animation);
  // The bottom row becomes transparent; every colour stays in use above it.
  auto* frame = static_cast<LmGIFFrame*>(animation->GetFrame(0));
  for (uint32_t x = 0; x < 16; ++x)
    frame->GetMask()->SetPixel(x, 3, frame->GetMask()->GetMaskedOutValue());
  static_cast<LmGIFFrameInfo*>(frame->GetFrameInfo())->mTransparent = 1;
  SaveAnimation(path.c_str(), animation.get(), frame->GetBackground());

  const LoadedGIF written = LoadGIF(path);
  ASSERT_EQ(written.Info(0).mHasColorTable, 1);
  EXPECT_EQ(written.Info(0).mColorTable.GetSize(), 32u);
  EXPECT_EQ(written.Info(0).mTransparentIndex, 16);
  for (uint32_t e = 0; e < 16; ++e) {
    EXPECT_EQ(written.Info(0).mColorTable.GetColor(e), gif.mGlobal->mColorTable.GetColor(e)) << e;
  }
}

// Cropping must not change what any frame shows, whatever the disposals.
TEST_F(EngineTest, CroppingKeepsWhatEveryFrameShows) {
  std::vector<uint8_t> smallPatch(400, 4);
  for (int y = 2; y < 5; ++y) {
    for (int x = 2; x < 5; ++x) smallPatch[y * 20 + x] = 2;
  }
  const struct {
    const char* name;
    std::vector<FrameSpec> frames;
  } cases[] = {
      // A full-screen background, then a frame that paints a small area and
      // restores to background (clearing the whole screen), then a third.
      {"background then clear",
       {FrameSpec{0, 0, 20, 20, {}, 1, 1}, FrameSpec{0, 0, 20, 20, smallPatch, 0, 2, 4},
        FrameSpec{15, 15, 2, 2, {}, 3, 1}}},
      // A restore-to-previous overlay between two frames.
      {"restore to previous",
       {FrameSpec{0, 0, 20, 20, {}, 1, 1}, FrameSpec{0, 0, 20, 20, smallPatch, 0, 3, 4},
        FrameSpec{10, 10, 20 - 10, 20 - 10, {}, 4, 2, 4}}},
      // Clear, overlay, clear again over earlier paint.
      {"clears after overlays",
       {FrameSpec{0, 0, 10, 20, {}, 5, 1},
        FrameSpec{5, 0, 15, 20, std::vector<uint8_t>(300, 4), 0, 2, 4},
        FrameSpec{0, 0, 20, 20, smallPatch, 0, 2, 4}, FrameSpec{8, 8, 4, 4, {}, 6, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Write("anim.gif", MakeGIF(20, 20, c.frames));
    const std::vector<RGBAImage> expected = Shown(path);
    std::unique_ptr<LmAnimation> animation(LoadAnimation(path.c_str()));
    ASSERT_TRUE(animation);
    CropAllFrames(animation.get(), Context());
    const LmRGBColor background = static_cast<LmGIFFrame*>(animation->GetFrame(0))->GetBackground();
    SaveAnimation(path.c_str(), animation.get(), background);
    EXPECT_EQ(Shown(path), expected);
  }
}

TEST_F(EngineTest, CountedBytesAreTheBytesWritten) {
  const std::string path = Write("a.gif", AnimatedBands());
  std::unique_ptr<LmAnimation> animation(LoadAnimation(path.c_str()));
  ASSERT_TRUE(animation);
  const LmRGBColor background = static_cast<LmGIFFrame*>(animation->GetFrame(0))->GetBackground();
  const uint32_t counted = SaveAnimation(nullptr, animation.get(), background);
  EXPECT_EQ(SaveAnimation(path.c_str(), animation.get(), background), 0u);
  EXPECT_EQ(SizeOf(path), counted);
  EXPECT_FALSE(fs::exists("C:\\TEMP.GIF"));
  EXPECT_FALSE(fs::exists(mDir.File("C:\\TEMP.GIF")));
}

TEST_F(EngineTest, OptimisesInPlaceWithOneBackupOfTheOriginal) {
  LoadedGIF gif = AnimatedBands();
  auto comment = std::make_unique<LmGIFComment>();
  const uint8_t text[] = "made by a test";
  comment->SetText(text, sizeof text - 1);
  gif.mGlobal->AppendComment(comment.release());
  const std::string path = Write("a.gif", gif);
  const std::vector<uint8_t> original = FileBytes(path);

  uint32_t result = 0;
  try {
    result = Optimize(path, uint32_t(original.size())).mSize;
  } catch (const LmErrorCode& error) {
    FAIL() << "error " << error.GetCode() << " at " << error.GetFileName() << ":"
           << error.GetLine();
  }
  EXPECT_LT(result, original.size());
  EXPECT_EQ(SizeOf(path), result);
  EXPECT_EQ(FileBytes(path + ".BAK"), original);
  EXPECT_EQ(mBackups, 1);
  EXPECT_EQ(OtherFiles({"a.gif", "a.gif.BAK"}), std::vector<std::string>{});

  const LoadedGIF written = LoadGIF(path);
  EXPECT_EQ(written.mImages.size(), gif.mImages.size());
  EXPECT_EQ(written.mGlobal->GetCommentCount(), 0);
  EXPECT_EQ(written.mGlobal->mHasLoop, 1);
  EXPECT_EQ(written.mGlobal->mLoopCount, 3);
  for (size_t i = 0; i < written.mImages.size(); ++i) EXPECT_EQ(written.Info(i).mDelay, 10);
  // The eight colours lie far apart, so they survive exactly; swapping only
  // exchanges neighbours within a row.
  EXPECT_EQ(SortedRows(Shown(path), 60), SortedRows(Composite(gif), 60));

  // Optimising the result again finds nothing smaller: the file stays.
  const std::vector<uint8_t> once = FileBytes(path);
  const TwResult again = Optimize(path, result);
  EXPECT_EQ(again.mOutcome, TwOutcome::kUnchanged);
  EXPECT_EQ(again.mSize, result);
  EXPECT_EQ(FileBytes(path), once);
  EXPECT_EQ(FileBytes(path + ".BAK"), original);
  EXPECT_EQ(mBackups, 1);
}

TEST_F(EngineTest, AResultMadeElsewhereReplacesOnlyTheBytesItWasMadeFrom) {
  const std::string path = Write("a.gif", AnimatedBands());
  const std::vector<uint8_t> original = FileBytes(path);
  const uint32_t size = uint32_t(original.size());
  // What an optimiser elsewhere made of a copy.
  const std::string copy = mDir.File("copy.gif");
  WriteFileBytes(copy, original);
  mBackup = false;
  ASSERT_EQ(Optimize(copy, size).mOutcome, TwOutcome::kSmaller);
  mBackup = true;
  const std::vector<uint8_t> made = FileBytes(copy);
  std::vector<uint8_t> larger = original;
  larger.push_back(0);
  TwFile file;
  file.mPath = path;
  ASSERT_EQ(PfPlaceOf(path.c_str(), &file.mEntry), 0);
  file.mFile = PfLocateFile(file.mEntry, PfLinks::kFollow).mFile;

  const struct {
    const char* mName;
    const std::vector<uint8_t>* mResult;
    bool mGiven;
    TwOutcome mOutcome;
  } cases[] = {
      {"the file holds other bytes than the copy", &made, false, TwOutcome::kChanged},
      {"no result", nullptr, true, TwOutcome::kUnchanged},
      {"a result that is not smaller", &larger, true, TwOutcome::kUnchanged},
      {"a smaller result made from these bytes", &made, true, TwOutcome::kSmaller},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    std::vector<uint8_t> seen;
    const TwResult result = TwAdoptResult(
        file, size, c.mResult,
        [&](const std::vector<uint8_t>& inBytes) {
          seen = inBytes;
          return c.mGiven;
        },
        Context());
    EXPECT_EQ(seen, original);
    EXPECT_EQ(result.mOutcome, c.mOutcome);
    if (c.mOutcome != TwOutcome::kSmaller) {
      EXPECT_EQ(result.mSize, size);
      EXPECT_EQ(FileBytes(path), original);
      EXPECT_EQ(mBackups, 0);
    }
  }
  EXPECT_EQ(FileBytes(path), made);
  EXPECT_EQ(FileBytes(path + ".BAK"), original);
  EXPECT_EQ(mBackups, 1);
  EXPECT_EQ(OtherFiles({"a.gif", "a.gif.BAK", "copy.gif"}), std::vector<std::string>{});
}

TEST_F(EngineTest, NoBackupWithoutABackupRoutine) {
  mBackup = false;
  const std::string path = Write("a.gif", AnimatedBands());
  const uint32_t before = SizeOf(path);
  EXPECT_EQ(Optimize(path, before).mOutcome, TwOutcome::kSmaller);
  EXPECT_LT(SizeOf(path), before);
  EXPECT_FALSE(fs::exists(path + ".BAK"));
}

TEST_F(EngineTest, SymbolicLinkStaysAndItsFileIsReplaced) {
  const std::string real = Write("real.gif", AnimatedBands());
  ::chmod(real.c_str(), 0604);
  const std::string link = mDir.File("link.gif");
  fs::create_symlink(real, link);
  std::unique_ptr<LmAnimation> animation(LoadAnimation(link.c_str()));
  ASSERT_TRUE(animation);
  const LmRGBColor background = static_cast<LmGIFFrame*>(animation->GetFrame(0))->GetBackground();
  const uint32_t counted = SaveAnimation(nullptr, animation.get(), background);
  SaveAnimation(link.c_str(), animation.get(), background);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(SizeOf(real), counted);
  struct stat st;
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(OtherFiles({"real.gif", "link.gif"}), std::vector<std::string>{});
}

TEST_F(EngineTest, VanishedTargetIsNotRecreated) {
  const std::string path = Write("a.gif", AnimatedBands());
  std::unique_ptr<LmAnimation> animation(LoadAnimation(path.c_str()));
  ASSERT_TRUE(animation);
  fs::remove(path);
  try {
    SaveAnimation(path.c_str(), animation.get(), LmRGBColor{0, 0, 0});
    FAIL() << "saving over a missing file succeeded";
  } catch (const LmErrorCode& error) {
    EXPECT_EQ(error.GetCode(), km_FileNotFoundErr);
  }
  EXPECT_EQ(OtherFiles({}), std::vector<std::string>{});
}

// Runs inCheck, as an ordinary user in a child process when the tests run as
// root (root may write anywhere) and that user can reach inFolder. "" with
// the check's result in outPassed, else why it could not run.
std::string RunAsOrdinaryUser(const std::string& inFolder, const std::function<bool()>& inCheck,
                              bool* outPassed) {
  if (::geteuid() != 0) {
    *outPassed = inCheck();
    return "";
  }
  const std::string why = WhyOrdinaryUserCannotReach({inFolder});
  if (!why.empty()) return why;
  *outPassed = AsOrdinaryUser(inCheck);
  return "";
}

TEST_F(EngineTest, FolderThatCannotBeWrittenKeepsTheFile) {
  const std::string folder = mDir.File("locked");
  fs::create_directory(folder);
  const std::string path = folder + "/a.gif";
  SaveGIF(path, AnimatedBands());
  ::chmod(path.c_str(), 0666);
  ::chmod(folder.c_str(), 0555);
  ::chmod(mDir.Path().c_str(), 0755);
  const std::vector<uint8_t> before = FileBytes(path);
  bool passed = false;
  const std::string why = RunAsOrdinaryUser(
      folder,
      [&] {
        std::unique_ptr<LmAnimation> animation(LoadAnimation(path.c_str()));
        if (!animation) return false;
        try {
          SaveAnimation(path.c_str(), animation.get(), LmRGBColor{0, 0, 0});
        } catch (const LmErrorCode& error) {
          return error.GetCode() == km_AccessDeniedErr;
        }
        return false;
      },
      &passed);
  ::chmod(folder.c_str(), 0755);
  if (!why.empty()) GTEST_SKIP() << why;
  EXPECT_TRUE(passed) << "the save did not fail with an access error";
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(EngineTest, FullFileSystemKeepsTheFile) {
  const std::string mountPoint = mDir.File("small");
  fs::create_directory(mountPoint);
  if (::geteuid() != 0 || ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "needs root and tmpfs mounts to fill a file system";
  }
  const std::string path = mountPoint + "/a.gif";
  SaveGIF(path, AnimatedBands());
  const std::vector<uint8_t> before = FileBytes(path);
  std::unique_ptr<LmAnimation> animation(LoadAnimation(path.c_str()));
  ASSERT_TRUE(animation);
  {
    // Fill what is left.
    std::ofstream filler(mountPoint + "/filler", std::ios::binary);
    const std::vector<char> block(4096, 'f');
    while (filler.write(block.data(), block.size())) {
    }
  }
  int32_t code = 0;
  try {
    SaveAnimation(path.c_str(), animation.get(), LmRGBColor{0, 0, 0});
  } catch (const LmErrorCode& error) {
    code = error.GetCode();
  }
  const std::vector<uint8_t> after = FileBytes(path);
  const auto entries = std::distance(fs::directory_iterator(mountPoint), fs::directory_iterator());
  ::umount(mountPoint.c_str());
  EXPECT_EQ(code, km_DiskFullErr);
  EXPECT_EQ(after, before);
  EXPECT_EQ(entries, 2);  // the file and the filler, no temporary file
}

// Every GIF of the samples that the engine makes smaller is a valid GIF for
// Pillow, keeps frames, delays and loop count, and shows frames close to the
// original.
TEST_F(EngineTest, SampleFilesStayFaithful) {
  std::vector<std::string> samples;
  for (const std::string& name : ConformanceCaseNames())
    samples.push_back("conformance/" + name + ".gif");
  samples.push_back("malformed/waves.gif");
  int smaller = 0;
  for (const std::string& sample : samples) {
    SCOPED_TRACE(sample);
    if (!fs::exists(CorpusPath(sample))) continue;
    const std::string path = mDir.File("sample.gif");
    fs::remove(path);
    fs::remove(path + ".BAK");
    fs::copy_file(CorpusPath(sample), path);
    const std::vector<uint8_t> before = FileBytes(path);
    std::vector<RGBAImage> pillowBefore;
    const bool pillowRead = PillowFrames(path, mDir.File("pil-before"), &pillowBefore);
    const uint32_t result = Optimize(path, uint32_t(before.size())).mSize;
    ASSERT_EQ(SizeOf(path), result);
    if (result == before.size()) {
      EXPECT_EQ(FileBytes(path), before);
      continue;
    }
    ++smaller;
    EXPECT_LT(result, before.size());
    const LoadedGIF original = LoadGIF(CorpusPath(sample));
    const LoadedGIF written = LoadGIF(path);
    ASSERT_EQ(written.mImages.size(), original.mImages.size());
    EXPECT_EQ(written.mGlobal->mHasLoop, original.mGlobal->mHasLoop);
    EXPECT_EQ(written.mGlobal->mLoopCount, original.mGlobal->mLoopCount);
    for (size_t i = 0; i < written.mImages.size(); ++i) {
      EXPECT_EQ(written.Info(i).mDelay, original.Info(i).mDelay);
    }
    // An independent decoder reads the result and finds every frame.
    std::vector<RGBAImage> pillowAfter;
    ASSERT_TRUE(PillowFrames(path, mDir.File("pil-after"), &pillowAfter));
    if (pillowRead) {
      EXPECT_EQ(pillowAfter.size(), pillowBefore.size());
    }
    // Each frame shows the same transparency and colours close to the original's.
    const std::vector<RGBAImage> shownBefore = Composite(original);
    const std::vector<RGBAImage> shownAfter = Composite(written);
    ASSERT_EQ(shownAfter.size(), shownBefore.size());
    for (size_t f = 0; f < shownAfter.size(); ++f) {
      uint64_t difference = 0, alphaChanges = 0, opaque = 0;
      for (size_t p = 0; p < shownAfter[f].size(); p += 4) {
        alphaChanges += shownAfter[f][p + 3] != shownBefore[f][p + 3];
        if (shownBefore[f][p + 3] == 0) continue;
        ++opaque;
        for (int c = 0; c < 3; ++c) {
          difference += uint64_t(std::abs(int(shownAfter[f][p + c]) - int(shownBefore[f][p + c])));
        }
      }
      EXPECT_EQ(alphaChanges, 0u) << "frame " << f;
      if (opaque > 0) {
        EXPECT_LE(double(difference) / double(opaque * 3), 12.0) << "frame " << f;
      }
    }
  }
  EXPECT_GT(smaller, 3);
}

}  // namespace
