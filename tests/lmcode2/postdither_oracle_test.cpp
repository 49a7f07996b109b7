// The candidate rule and post-dither against their plain form
// (postdither_oracle), on the corpus frames and on generated dither patterns
// whose colours lie near the edge and colour limits.
#include "postdither_oracle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "gif_test_support.h"
#include "lmindexedimage.h"
#include "lmpostdither.h"
#include "test_random.h"

namespace {

namespace fs = std::filesystem;

// Dither patterns over a table of colour ramps: each pixel one of three
// neighbouring entries, whose colours step by amounts that bring the edge
// strength around its limit.
std::unique_ptr<LmIndexedImage> Pattern(uint32_t inSeed, uint32_t inWidth, uint32_t inHeight) {
  TestRandom random(inSeed);
  const auto next = [&](uint32_t inBound) { return random.Next(inBound); };
  LmColorTable table(16);
  const uint32_t red = 2 + next(30), green = 2 + next(30), blue = next(12);
  for (uint32_t i = 0; i < 16; ++i) {
    table.SetColor(i, uint8_t(std::min<uint32_t>(255, i * red)),
                   uint8_t(std::min<uint32_t>(255, i * green)), uint8_t(200 - i * blue));
  }
  auto image = std::make_unique<LmIndexedImage>(inWidth, inHeight, &table);
  uint8_t* pixels = image->LockPixels();
  for (uint32_t y = 0; y < inHeight; ++y) {
    const uint32_t base = next(14);
    for (uint32_t x = 0; x < inWidth; ++x) {
      pixels[y * image->GetRowBytes() + x] = uint8_t(base + next(3));
    }
  }
  image->UnlockPixels();
  return image;
}

std::vector<std::unique_ptr<LmIndexedImage>> Images() {
  std::vector<std::unique_ptr<LmIndexedImage>> images;
  for (uint32_t seed = 1; seed <= 120; ++seed)
    images.push_back(Pattern(seed, 5 + seed % 60, 2 + seed % 40));
  for (const auto& entry : fs::directory_iterator(CorpusPath("conformance"))) {
    if (entry.path().extension() != ".gif") continue;
    try {
      LoadedGIF gif = LoadGIF(Utf8Of(entry.path()));
      for (auto& image : gif.mImages) images.push_back(std::move(image));
    } catch (const LmErrorCode&) {
      // a damaged sample has no frames to compare
    }
  }
  return images;
}

TEST(PostDitherOracle, CandidatesAndSwapsAreThoseOfThePlainRule) {
  const std::vector<std::unique_ptr<LmIndexedImage>> images = Images();
  uint32_t candidates = 0, tested = 0;
  for (const auto& image : images) {
    const uint32_t width = image->GetWidth(), height = image->GetHeight();
    if (width < 5 || height < 2) continue;
    for (const int32_t transparent : {-1, 3}) {
      SCOPED_TRACE(transparent);
      uint8_t* pixels = image->LockPixels();
      const LmDitherPairs pairs(pixels, width, height, image->GetRowBytes(), image->GetColorTable(),
                                transparent);
      uint32_t mismatches = 0;
      for (uint32_t y = 1; y + 1 < height; ++y) {
        for (uint32_t x = 1; x + 2 <= width - 2; x += 2) {
          const bool plain = OracleIsCandidate(pixels, image->GetRowBytes(), image->GetColorTable(),
                                               transparent, x, y);
          mismatches += pairs.IsCandidate(x, y) != plain;
          candidates += plain;
          ++tested;
        }
      }
      image->UnlockPixels();
      EXPECT_EQ(mismatches, 0u) << width << "x" << height;

      std::unique_ptr<LmIndexedImage> ours(static_cast<LmIndexedImage*>(image->Clone()));
      std::unique_ptr<LmIndexedImage> plain(static_cast<LmIndexedImage*>(image->Clone()));
      if (transparent < 0) {
        PostDither(ours.get());
      } else {
        PostDither(ours.get(), uint8_t(transparent));
      }
      OraclePostDither(plain.get(), transparent);
      EXPECT_EQ(PixelsOf(*ours), PixelsOf(*plain)) << width << "x" << height;
    }
  }
  // Both outcomes occur often.
  EXPECT_GT(candidates, 1000u);
  EXPECT_GT(tested - candidates, 1000u);
}

}  // namespace
