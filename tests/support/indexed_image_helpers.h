// Building and reading small indexed images in tests.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "lmcolortable.h"
#include "lmindexedimage.h"
#include "lmpixellock.h"

inline void PrintTo(const LmRGBColor& inColor, std::ostream* ioStream) {
  *ioStream << "(" << int(inColor.red) << ", " << int(inColor.green) << ", " << int(inColor.blue)
            << ")";
}

inline std::unique_ptr<LmColorTable> MakeColorTable(const std::vector<LmRGBColor>& inColors) {
  auto table = std::make_unique<LmColorTable>(uint32_t(inColors.size()));
  for (uint32_t i = 0; i < inColors.size(); ++i) {
    table->SetColor(i, inColors[i].red, inColors[i].green, inColors[i].blue);
  }
  return table;
}

inline std::vector<LmRGBColor> ColorsOf(const LmColorTable& inTable) {
  std::vector<LmRGBColor> colors;
  for (uint32_t i = 0; i < inTable.GetSize(); ++i) colors.push_back(inTable.GetColor(i));
  return colors;
}

// inPixels holds the rows top to bottom, inWidth values each.
inline std::unique_ptr<LmIndexedImage> MakeIndexedImage(const std::vector<LmRGBColor>& inColors,
                                                        uint32_t inWidth,
                                                        const std::vector<uint8_t>& inPixels) {
  const auto table = MakeColorTable(inColors);
  const uint32_t height = uint32_t(inPixels.size() / inWidth);
  auto image = std::make_unique<LmIndexedImage>(inWidth, height, table.get());
  const LmPixelLock lock(*image);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < inWidth; ++x) {
      lock.Pixels()[y * image->GetRowBytes() + x] = inPixels[y * inWidth + x];
    }
  }
  return image;
}

// The image's pixels, width x height bytes, rows top to bottom.
inline std::vector<uint8_t> PixelsOf(const LmIndexedImage& inImage) {
  std::vector<uint8_t> pixels;
  if (inImage.GetWidth() == 0 || inImage.GetHeight() == 0) return pixels;
  const LmPixelLock lock(inImage);
  const uint8_t* row = lock.Pixels();
  for (uint32_t y = 0; y < inImage.GetHeight(); ++y, row += inImage.GetRowBytes()) {
    pixels.insert(pixels.end(), row, row + inImage.GetWidth());
  }
  return pixels;
}
