// The engine against its plain form (pipeline_oracle): on every sample file
// both strategies give the same encoded bytes, and optimising a file leaves
// the same bytes on disk and returns the same size.
#include "pipeline_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gif_builder.h"
#include "gif_test_support.h"
#include "lmanimation.h"
#include "lmgifframe.h"
#include "lmquantoctree.h"
#include "lmquantremap.h"
#include "lmquantselector.h"
#include "temp_dir.h"
#include "test_random.h"
#include "twopt.h"

namespace {

namespace fs = std::filesystem;

// 256 colours along a path through the colour cube, so that neighbouring
// indices are similar colours, as a photo's palette is.
std::vector<LmRGBColor> PhotoPalette(uint32_t inSeed) {
  TestRandom random(inSeed);
  std::vector<LmRGBColor> palette;
  for (uint32_t i = 0; i < 256; ++i) {
    palette.push_back(LmRGBColor{uint8_t(i), uint8_t((i * 3 + random.Next(24)) % 256),
                                 uint8_t(255 - i / 2 + random.Next(8))});
  }
  return palette;
}

// A smooth field with noise, ordered-dithered onto the palette's path.
std::vector<uint8_t> DitheredField(uint16_t inWidth, uint16_t inHeight, uint32_t inShift,
                                   TestRandom& ioRandom) {
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  std::vector<uint8_t> pixels(size_t(inWidth) * inHeight);
  for (uint32_t y = 0; y < inHeight; ++y) {
    for (uint32_t x = 0; x < inWidth; ++x) {
      const uint32_t u = x + inShift;
      const int field = int((u * 7 + y * 5 + (u * y) / 13) % 4000) + int(ioRandom.Next(24));
      const int value = (field + kBayer[y % 4][x % 4]) / 16;
      pixels[y * inWidth + x] = uint8_t(value % 256);
    }
  }
  return pixels;
}

LoadedGIF Photo(uint16_t inWidth, uint16_t inHeight, int inFrames, bool inLocalTables) {
  TestRandom random(7);
  std::vector<FrameSpec> frames;
  for (int i = 0; i < inFrames; ++i) {
    frames.push_back(FrameSpec{0, 0, inWidth, inHeight,
                               DitheredField(inWidth, inHeight, uint32_t(i) * 3, random)});
  }
  LoadedGIF gif = MakeGIF(inWidth, inHeight, frames, PhotoPalette(1));
  if (inLocalTables) {
    // Every third frame brings a palette of its own.
    const std::vector<LmRGBColor> local = PhotoPalette(2);
    for (size_t i = 1; i < gif.mImages.size(); i += 3) {
      LmColorTable& table = gif.mImages[i]->GetColorTable();
      for (uint32_t e = 0; e < 256; ++e) {
        table.SetColor(e, local[e].red, local[e].green, local[e].blue);
      }
      auto& info = *static_cast<LmGIFFrameInfo*>(gif.mImages[i]->GetFrameInfo());
      info.mHasColorTable = 1;
      info.mColorTable.CopyFrom(table);
    }
  }
  return gif;
}

// Flat shapes moving in offset frames, over a plain first frame that covers
// the screen when inBackdrop is set.
LoadedGIF FlatArt(int inFrames, uint16_t inSize, int inTransparent,
                  const std::vector<uint32_t>& inDisposals, bool inBackdrop = true) {
  std::vector<FrameSpec> frames;
  if (inBackdrop) frames.push_back(FrameSpec{0, 0, inSize, inSize, {}, 5});
  for (int i = inBackdrop ? 1 : 0; i < inFrames; ++i) {
    const uint16_t side = uint16_t(inSize / 2);
    const uint16_t left = uint16_t((i * 5) % (inSize - side)),
                   top = uint16_t((i * 3) % (inSize - side));
    std::vector<uint8_t> pixels(size_t(side) * side);
    for (uint32_t y = 0; y < side; ++y) {
      for (uint32_t x = 0; x < side; ++x) {
        const bool inside = (x - side / 2) * (x - side / 2) + (y - side / 2) * (y - side / 2) <
                            uint32_t(side * side / 5);
        const bool border = x < 2 || y < 2;
        pixels[y * side + x] = uint8_t(inside                         ? 1 + (i + x / 4) % 3
                                       : border && inTransparent >= 0 ? inTransparent
                                                                      : (i % 2 ? 6 : 5));
      }
    }
    FrameSpec frame{left, top, side, side, pixels};
    frame.disposal = inDisposals[size_t(i) % inDisposals.size()];
    frame.transparentIndex = inTransparent;
    frame.delay = uint16_t(i % 4 == 0 ? 0 : 7);
    frames.push_back(frame);
  }
  return MakeGIF(inSize, inSize, frames);
}

// A transparent frame whose visible pixels use exactly inUsed entries of a
// table of 2 * inUsed: saving has to free a table entry for the transparent
// pixels by merging two colours.
LoadedGIF FullTable(uint32_t inUsed) {
  std::vector<LmRGBColor> palette;
  TestRandom random(inUsed);
  for (uint32_t i = 0; i < 2 * inUsed; ++i) {
    palette.push_back(LmRGBColor{uint8_t(random.Next(256)), uint8_t(random.Next(256)),
                                 uint8_t(random.Next(256))});
  }
  const uint16_t side = 40;
  std::vector<uint8_t> first(size_t(side) * side), second(size_t(side) * side);
  for (size_t p = 0; p < first.size(); ++p) {
    first[p] = uint8_t(p % inUsed);
    second[p] = p % 5 == 0 ? uint8_t(2 * inUsed - 1) : uint8_t((p / 3) % inUsed);
  }
  FrameSpec a{0, 0, side, side, first};
  FrameSpec b{0, 0, side, side, second};
  b.transparentIndex = int(2 * inUsed - 1);
  return MakeGIF(side, side, {a, b}, palette);
}

LoadedGIF Interlaced() {
  LoadedGIF gif = Photo(64, 61, 4, false);
  for (auto& image : gif.mImages)
    static_cast<LmGIFFrameInfo*>(image->GetFrameInfo())->mInterlaced = 1;
  return gif;
}

LoadedGIF SingleWithBorder() {
  std::vector<uint8_t> pixels(50 * 40, 7);
  for (uint32_t y = 6; y < 30; ++y) {
    for (uint32_t x = 9; x < 44; ++x) pixels[y * 50 + x] = uint8_t(1 + (x + y) % 4);
  }
  FrameSpec frame{0, 0, 50, 40, pixels};
  frame.transparentIndex = 7;
  return MakeGIF(50, 40, {frame});
}

struct Generated {
  const char* name;
  std::function<LoadedGIF()> make;
};

const std::vector<Generated>& GeneratedSamples() {
  static const std::vector<Generated> samples = {
      {"photo", [] { return Photo(120, 90, 10, true); }},
      {"photo-single", [] { return Photo(90, 70, 1, false); }},
      {"flat", [] { return FlatArt(8, 64, -1, {1}); }},
      {"many-frames",
       [] {
         return FlatArt(60, 32, -1, {1, 0});
       }},
      {"interlaced", Interlaced},
      {"transparent",
       [] {
         return FlatArt(12, 48, 4, {1, 2, 3});
       }},
      {"restore-to-background", [] { return FlatArt(9, 40, 0, {2}); }},
      {"sprites",
       [] {
         return FlatArt(9, 40, 0, {2, 2, 1, 3}, false);
       }},
      {"uses-64-of-128", [] { return FullTable(64); }},
      {"uses-128-of-256", [] { return FullTable(128); }},
      {"single-with-border", SingleWithBorder},
  };
  return samples;
}

// The outcome of one strategy's passes on a file: whether it loaded, whether
// the passes went through, and the bytes they encode to.
struct Outcome {
  bool loaded = false;
  bool passed = false;
  uint32_t counted = 0;
  std::vector<uint8_t> bytes;

  bool operator==(const Outcome&) const = default;
};

struct Engine {
  std::function<LmAnimation*(const char*)> load;
  std::function<void(LmAnimation*, LmRGBColor)> passes;
  std::function<uint32_t(const char*, LmAnimation*, LmRGBColor)> save;
};

class PipelineOracleTest : public ::testing::Test {
 protected:
  // No backups; single images cropped as mAllowCrop says.
  TwContext Context() const {
    TwContext context;
    context.mAllowCrop = [this] { return mAllowCrop; };
    return context;
  }
  // The passes with this test's context.
  template <class Passes>
  std::function<void(LmAnimation*, LmRGBColor)> With(Passes inPasses) const {
    return [this, inPasses](LmAnimation* ioAnimation, LmRGBColor inBackground) {
      inPasses(ioAnimation, inBackground, Context());
    };
  }

  Outcome Run(const std::string& inSource, const Engine& inEngine) {
    Outcome outcome;
    std::unique_ptr<LmAnimation> animation(inEngine.load(inSource.c_str()));
    if (!animation) return outcome;
    outcome.loaded = true;
    const LmRGBColor background = static_cast<LmGIFFrame*>(animation->GetFrame(0))->GetBackground();
    try {
      inEngine.passes(animation.get(), background);
    } catch (const LmErrorCode&) {
      return outcome;
    }
    outcome.passed = true;
    outcome.counted = inEngine.save(nullptr, animation.get(), background);
    const std::string written = mDir.File("written.gif");
    WriteFileBytes(written, {});
    inEngine.save(written.c_str(), animation.get(), background);
    outcome.bytes = ReadFileBytes(written);
    return outcome;
  }

  // Both strategies on the file, and the whole optimisation of a copy. True
  // when the engine could load the file.
  bool ExpectSameAsOracle(const std::string& inSource) {
    const Engine fast{LoadAnimation, With(RunFullPasses), SaveAnimation};
    const Engine plain{OracleLoadAnimation, With(OracleRunFullPasses), OracleSaveAnimation};
    const Outcome full = Run(inSource, fast);
    EXPECT_EQ(full, Run(inSource, plain)) << "full strategy";
    const Engine fastRepack{LoadAnimation, With(RunRepackPasses), SaveAnimation};
    const Engine plainRepack{OracleLoadAnimation, With(OracleRunRepackPasses), OracleSaveAnimation};
    EXPECT_EQ(Run(inSource, fastRepack), Run(inSource, plainRepack)) << "repack strategy";

    const std::string ours = mDir.File("ours.gif"), theirs = mDir.File("plain.gif");
    // Removed first: the standard library of mingw-w64 12 does not overwrite.
    fs::remove(ours);
    fs::remove(theirs);
    fs::copy_file(inSource, ours);
    fs::copy_file(inSource, theirs);
    const uint32_t size = uint32_t(fs::file_size(inSource));
    EXPECT_EQ(OptimizeNamedGIF(ours.c_str(), size, Context()).mSize,
              OracleOptimizeGIF(theirs.c_str(), size, Context()));
    EXPECT_EQ(ReadFileBytes(ours), ReadFileBytes(theirs)) << "optimised file";
    return full.loaded;
  }

  void ExpectGeneratedSameAsOracle() {
    for (const Generated& sample : GeneratedSamples()) {
      SCOPED_TRACE(sample.name);
      const std::string path = mDir.File(std::string(sample.name) + ".gif");
      SaveGIF(path, sample.make());
      EXPECT_TRUE(ExpectSameAsOracle(path));
    }
  }

  TempDir mDir;
  bool mAllowCrop = false;
};

TEST_F(PipelineOracleTest, CorpusFilesComeOutAsWithThePlainPasses) {
  std::vector<fs::path> files;
  for (const char* folder : {"conformance", "malformed"}) {
    for (const auto& entry : fs::directory_iterator(CorpusPath(folder))) {
      if (entry.path().extension() == ".gif") files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  int loaded = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    loaded += ExpectSameAsOracle(file.string());
  }
  // The valid files of both folders.
  EXPECT_GT(loaded, 60);
}

TEST_F(PipelineOracleTest, GeneratedAnimationsComeOutAsWithThePlainPasses) {
  ExpectGeneratedSameAsOracle();
}

TEST_F(PipelineOracleTest, CroppedSingleImagesComeOutAsWithThePlainPasses) {
  mAllowCrop = true;
  ExpectGeneratedSameAsOracle();
}

// The colour reduction itself agrees with the plain one for every table size
// the octree treats differently, on pictures of many colours (whose merging
// runs through many thresholds), one image and several at once.
TEST_F(PipelineOracleTest, ColourReductionAgreesWithThePlainOne) {
  const LoadedGIF photo = Photo(80, 60, 3, true);
  const LmColorTable& fixed = photo.mGlobal->mColorTable;
  std::vector<const LmIndexedImage*> all;
  for (const auto& image : photo.mImages) all.push_back(image.get());
  for (uint32_t size : {1u, 7u, 32u, 60u, 64u, 120u, 128u, 200u, 256u}) {
    SCOPED_TRACE(size);
    LmOctreeQuantizer quantizer;
    for (const LmIndexedImage* image : all) quantizer.AddIndexedImage(image);
    std::unique_ptr<LmColorTable> table(quantizer.MakeTable(size));
    std::unique_ptr<LmColorTable> plain(OracleQuantize(all.data(), uint32_t(all.size()), size));
    EXPECT_TRUE(*table == *plain);
    for (const LmIndexedImage* image : all) {
      uint8_t allowed[256], plainAllowed[256];
      SelectColors(image, &fixed, size, allowed);
      OracleSelectColors(image, &fixed, size, plainAllowed);
      EXPECT_EQ(std::vector<uint8_t>(allowed, allowed + 256),
                std::vector<uint8_t>(plainAllowed, plainAllowed + 256));
      uint8_t map[256] = {}, plainMap[256] = {};
      MakeRemapTable(&image->GetColorTable(), plain.get(), allowed, map);
      OracleMakeRemapTable(&image->GetColorTable(), plain.get(), allowed, plainMap);
      EXPECT_EQ(std::vector<uint8_t>(map, map + 256),
                std::vector<uint8_t>(plainMap, plainMap + 256));
    }
  }
}

}  // namespace
