// Test pictures for the swap pass: dithered photo-like pictures and flat
// art over colour ramps whose neighbouring entries are close.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "lmcolortable.h"

// A smooth picture of inColors grey levels, dithered at random between the
// two nearest levels where the picture lies between them (within inSpread of
// a level boundary: 0.5 dithers everywhere).
inline std::vector<uint8_t> DitheredPicture(uint32_t inWidth, uint32_t inHeight, uint32_t inColors,
                                            double inSpread, uint32_t inSeed) {
  std::mt19937 random(inSeed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<uint8_t> pixels(size_t(inWidth) * inHeight);
  for (uint32_t y = 0; y < inHeight; ++y) {
    for (uint32_t x = 0; x < inWidth; ++x) {
      const double level = (inColors - 1) * (0.5 + 0.45 * std::sin(x / 23.0 + y / 41.0) *
                                                       std::cos(y / 17.0 - x / 57.0));
      const double base = std::floor(level);
      const double fraction = level - base;
      double value = base;
      if (std::abs(fraction - 0.5) < inSpread) value += unit(random) < fraction ? 1.0 : 0.0;
      pixels[size_t(y) * inWidth + x] = uint8_t(std::min<double>(value, inColors - 1));
    }
  }
  return pixels;
}

// Neighbouring entries are close in colour, so dither pairs are not edges.
inline std::vector<LmRGBColor> GreyRamp(uint32_t inColors) {
  const uint32_t step = inColors > 1 ? std::min<uint32_t>(10, 255 / (inColors - 1)) : 0;
  std::vector<LmRGBColor> colors;
  for (uint32_t i = 0; i < inColors; ++i) {
    const uint8_t v = uint8_t(i * step);
    colors.push_back({v, uint8_t(255 - v / 2), uint8_t(v / 3)});
  }
  return colors;
}

// Flat areas of a few colours, some of them dithered between two close
// colours in a checkered or a random pattern.
inline std::vector<uint8_t> FlatArt(uint32_t inWidth, uint32_t inHeight, uint32_t inSeed) {
  std::mt19937 random(inSeed);
  std::vector<uint8_t> pixels(size_t(inWidth) * inHeight);
  for (uint32_t y = 0; y < inHeight; ++y) {
    for (uint32_t x = 0; x < inWidth; ++x) {
      const uint32_t region = (x * 4 / inWidth) + 4 * (y * 3 / inHeight);
      uint8_t v = uint8_t(region * 2);
      if (region % 3 == 1) v += uint8_t((x + y) % 2);
      if (region % 3 == 2) v += uint8_t(random() % 2);
      pixels[size_t(y) * inWidth + x] = v;
    }
  }
  return pixels;
}

// Flat colour with another close colour sprinkled over it, denser towards
// one corner, and bars of further colours with the same sprinkling: long
// strings, few candidates each far from the next, and an exchange changes
// how everything after it falls into strings.
inline std::vector<uint8_t> SparseDither(uint32_t inWidth, uint32_t inHeight, double inDensity,
                                         uint32_t inSeed) {
  std::mt19937 random(inSeed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<uint8_t> pixels(size_t(inWidth) * inHeight);
  for (uint32_t y = 0; y < inHeight; ++y) {
    for (uint32_t x = 0; x < inWidth; ++x) {
      const bool bar = (x / 12) % 3 == 1 && y > inHeight / 2 && y < inHeight - 8;
      const uint8_t flat = bar ? 2 : 0;
      const double density = inDensity * (x + y) / double(inWidth + inHeight);
      pixels[size_t(y) * inWidth + x] = uint8_t(flat + (unit(random) < density ? 1 : 0));
    }
  }
  return pixels;
}
