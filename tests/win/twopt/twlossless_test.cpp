// The lossless mode, checked by an independent decoder: Pillow composes the
// frames of the file before and after, and they must be the same, as must
// the delays and the loop count; and the file never grows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>

#include "temp_dir.h"
#include "twopt.h"

namespace {

constexpr char kFrames[] = TRIMWISE_SOURCE_DIR "/scripts/gif-frames.py";

uint32_t SizeOf(const std::string& inPath) {
  struct stat st {};
  return ::stat(inPath.c_str(), &st) == 0 ? uint32_t(st.st_size) : 0;
}

int Shell(const std::string& inCommand) { return std::system(inCommand.c_str()); }

TwContext LosslessContext() {
  TwContext context;
  context.mQuality = [] {
    TwQuality quality;
    quality.mLossless = true;
    return quality;
  };
  return context;
}

// Optimises a copy of inPath losslessly and compares it with the original.
void ExpectExact(const std::string& inPath, const TempDir& inDir) {
  const std::string copy = inDir.Path() + "/copy.gif";
  std::filesystem::copy_file(inPath, copy, std::filesystem::copy_options::overwrite_existing);
  const uint32_t before = SizeOf(copy);
  const TwResult result = OptimizeNamedGIF(copy.c_str(), before, LosslessContext());
  EXPECT_LE(SizeOf(copy), before) << inPath;
  EXPECT_EQ(result.mSize, SizeOf(copy)) << inPath;
  EXPECT_EQ(Shell(std::string("/usr/bin/python3 ") + kFrames + " same '" + inPath + "' " + copy), 0)
      << inPath << " decodes differently after the lossless mode";
}

// Animations made by Pillow, each exercising another way frames meet: a
// sprite moving over transparency with restore to background, restore to
// previous, a pan over an opaque picture, more colours than one table holds,
// frames that repeat, and a loop count.
constexpr char kMakeAnimations[] = R"(
import sys
from PIL import Image, ImageDraw
out = sys.argv[1]
def save(name, frames, **options):
    frames[0].save(f"{out}/{name}.gif", save_all=True, append_images=frames[1:], optimize=False,
                   **options)
def sprite(step, size=40):
    im = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    ImageDraw.Draw(im).ellipse((step * 3, step * 2, step * 3 + 12, step * 2 + 12),
                               fill=(200, 30 + step * 10, 40, 255))
    return im
save("sprite-background", [sprite(i) for i in range(8)], disposal=2, duration=50, loop=0,
     transparency=0)
save("sprite-previous", [sprite(i) for i in range(8)], disposal=3, duration=70, loop=3)
base = Image.new("RGB", (120, 60))
for x in range(120):
    for y in range(60):
        base.putpixel((x, y), ((x * 7) % 256, (y * 11) % 256, ((x + y) * 5) % 256))
save("pan", [base.crop((i * 4, 0, i * 4 + 60, 40)) for i in range(12)], duration=40)
many = []
for i in range(4):
    im = Image.new("RGB", (32, 32))
    for x in range(32):
        for y in range(32):
            im.putpixel((x, y), (i * 60 + x, y * 8, (x * y + i * 37) % 256))
    many.append(im.quantize(256))
save("many-colours", many, duration=[10, 20, 30, 40])
still = sprite(2)
save("repeats", [still, still.copy(), sprite(3), sprite(3)], disposal=1, duration=100)
)";

TEST(LosslessTest, GeneratedAnimationsShowTheSameFrames) {
  const TempDir dir;
  const std::string made = dir.Path() + "/made";
  std::filesystem::create_directory(made);
  ASSERT_EQ(Shell("/usr/bin/python3 -c '" + std::string(kMakeAnimations) + "' " + made), 0);
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(made)) {
    ExpectExact(entry.path().string(), dir);
    ++count;
  }
  EXPECT_EQ(count, 5);
}

// The size of a copy of inPath optimised with inQuality.
uint32_t OptimisedSize(const std::string& inPath, const TempDir& inDir, TwQuality inQuality) {
  const std::string copy = inDir.Path() + "/sized.gif";
  std::filesystem::copy_file(inPath, copy, std::filesystem::copy_options::overwrite_existing);
  TwContext context;
  context.mQuality = [inQuality] { return inQuality; };
  return OptimizeNamedGIF(copy.c_str(), SizeOf(copy), context).mSize;
}

// A lossy level other than the default weighs the exact rewrite too, so it
// never writes more than the lossless mode.
TEST(LosslessTest, OtherLevelsAreNeverLargerThanLossless) {
  const TempDir dir;
  const std::string made = dir.Path() + "/made";
  std::filesystem::create_directory(made);
  ASSERT_EQ(Shell("/usr/bin/python3 -c '" + std::string(kMakeAnimations) + "' " + made), 0);
  TwQuality lossless;
  lossless.mLossless = true;
  TwQuality fine;
  fine.mColors = 256;
  fine.mTolerance = 4;
  fine.mSnap = false;
  fine.mSwaps = false;
  TwQuality exact = fine;
  exact.mTolerance = 0;
  for (const auto& entry : std::filesystem::directory_iterator(made)) {
    const std::string path = entry.path().string();
    const uint32_t exactSize = OptimisedSize(path, dir, lossless);
    EXPECT_LE(OptimisedSize(path, dir, fine), exactSize) << path;
    EXPECT_LE(OptimisedSize(path, dir, exact), exactSize) << path;
  }
}

// A picture whose four colours fill a table once its unused entry goes:
// gifsicle -O3 gives its transparent pixels the index just past the table.
constexpr char kMakeFullTable[] = R"(
import sys
from PIL import Image, ImageDraw
colours = [(255, 255, 255), (200, 255, 255), (250, 20, 20), (20, 20, 250), (20, 250, 20),
           (250, 250, 20), (0, 0, 0), (0, 0, 0)]
im = Image.new("P", (20, 16), 1)
im.putpalette([c for colour in colours for c in colour])
for k in range(4):
    ImageDraw.Draw(im).rectangle((k * 2, 2 + k, k * 2 + 6, 12 - k), fill=k + 2)
im.save(sys.argv[1], transparency=1, interlace=False, optimize=False)
)";

// Exit 0 when the file's one frame has a transparent index past its global
// table.
constexpr char kPastTheTable[] = R"(
import sys
data = open(sys.argv[1], "rb").read()
entries = 2 << (data[10] & 7)
at = data.index(b"\x21\xf9\x04")
sys.exit(0 if data[at + 3] & 1 and data[at + 6] >= entries else 1)
)";

TEST(LosslessTest, GifsicleOutputWithTransparencyPastTheTable) {
  const TempDir dir;
  const std::string made = dir.Path() + "/made.gif", gifsicle = dir.Path() + "/gifsicle.gif";
  ASSERT_EQ(Shell("/usr/bin/python3 -c '" + std::string(kMakeFullTable) + "' " + made), 0);
  ASSERT_EQ(Shell("gifsicle -O3 " + made + " -o " + gifsicle), 0);
  ASSERT_EQ(Shell("/usr/bin/python3 -c '" + std::string(kPastTheTable) + "' " + gifsicle), 0);
  ExpectExact(gifsicle, dir);
  EXPECT_LT(SizeOf(dir.Path() + "/copy.gif"), SizeOf(gifsicle));
  // The lossy default reads it too.
  std::filesystem::copy_file(gifsicle, dir.Path() + "/lossy.gif");
  const TwResult lossy =
      OptimizeNamedGIF((dir.Path() + "/lossy.gif").c_str(), SizeOf(gifsicle), TwContext());
  EXPECT_NE(lossy.mOutcome, TwOutcome::kUnreadable);
}

// Files where Pillow shows what a browser does not: a first frame smaller
// than the screen, without transparency, over the first colour rather than
// over transparency; pixels missing from the data as the first colour.
constexpr const char* kPillowReadsOtherwise[] = {"image-inside-bg.gif", "images-combine.gif",
                                                 "missing-pixels.gif"};

TEST(LosslessTest, ConformanceCorpusShowsTheSameFrames) {
  const TempDir dir;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(TRIMWISE_CORPUS) + "/conformance")) {
    if (entry.path().extension() != ".gif") continue;
    if (std::find(std::begin(kPillowReadsOtherwise), std::end(kPillowReadsOtherwise),
                  entry.path().filename().string()) != std::end(kPillowReadsOtherwise)) {
      continue;
    }
    // Files Pillow cannot read have no second opinion.
    if (Shell("/usr/bin/python3 " + std::string(kFrames) + " same '" + entry.path().string() +
              "' '" + entry.path().string() + "' > /dev/null 2>&1") != 0) {
      continue;
    }
    ExpectExact(entry.path().string(), dir);
  }
}

}  // namespace
