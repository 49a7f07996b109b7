// Building small animations for tests: frames drawn from one global
// palette, each with its position, disposal, transparency and delay.
#pragma once

#include <memory>
#include <vector>

#include "gif_test_support.h"
#include "lmgifinfo.h"
#include "lmindexedimage.h"

// One frame of a test animation, its pixels drawn from the shared palette.
struct FrameSpec {
  uint16_t left, top, width, height;
  std::vector<uint8_t> pixels;  // width x height; empty: every pixel is fill
  uint8_t fill = 0;
  uint32_t disposal = 1;
  int transparentIndex = -1;  // -1: no transparency
  uint16_t delay = 10;
};

inline const std::vector<LmRGBColor> kPalette = {{0, 0, 0},     {200, 30, 30},   {30, 200, 30},
                                                 {30, 30, 200}, {255, 255, 255}, {120, 120, 120},
                                                 {250, 200, 0}, {90, 0, 90}};

inline LoadedGIF MakeGIF(uint16_t inWidth, uint16_t inHeight,
                         const std::vector<FrameSpec>& inFrames,
                         const std::vector<LmRGBColor>& inPalette = kPalette) {
  LoadedGIF gif;
  gif.mWidth = inWidth;
  gif.mHeight = inHeight;
  gif.mGlobal = std::make_unique<LmGIFGlobalInfo>();
  gif.mGlobal->mHasColorTable = 1;
  gif.mGlobal->mColorTable.SetSize(uint32_t(inPalette.size()));
  for (uint32_t i = 0; i < inPalette.size(); ++i) {
    gif.mGlobal->mColorTable.SetColor(i, inPalette[i].red, inPalette[i].green, inPalette[i].blue);
  }
  gif.mGlobal->mColorTableSize = uint16_t(inPalette.size());
  gif.mGlobal->mHasLoop = 1;
  gif.mGlobal->mLoopCount = 3;
  for (const FrameSpec& spec : inFrames) {
    auto image =
        std::make_unique<LmIndexedImage>(spec.width, spec.height, &gif.mGlobal->mColorTable);
    uint8_t* pixels = image->LockPixels();
    for (uint32_t y = 0; y < spec.height; ++y) {
      for (uint32_t x = 0; x < spec.width; ++x) {
        pixels[y * image->GetRowBytes() + x] =
            spec.pixels.empty() ? spec.fill : spec.pixels[y * spec.width + x];
      }
    }
    image->UnlockPixels();
    auto* info = new LmGIFFrameInfo;
    info->mLeft = spec.left;
    info->mTop = spec.top;
    info->mWidth = spec.width;
    info->mHeight = spec.height;
    info->mHasColorTable = 0;
    info->mHasControl = 1;
    info->mDelay = spec.delay;
    info->mDisposal = spec.disposal;
    info->mTransparent = spec.transparentIndex >= 0;
    info->mTransparentIndex = uint8_t(spec.transparentIndex >= 0 ? spec.transparentIndex : 0);
    image->SetFrameInfo(info);
    gif.mImages.push_back(std::move(image));
  }
  return gif;
}
