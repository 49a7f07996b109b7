// What a run trades for size: exact frames, or the lossy passes with their
// levels. The defaults are the optimiser's own passes.
#pragma once

#include <cstdint>

struct TwQuality {
  TwQuality() = default;

  // Every screen shown stays exact (twlossless.h); the levels below are
  // then not used.
  bool mLossless = false;
  // The shared palette's size, 2 to 256; a frame may use 120 of every 128.
  uint32_t mColors = 128;
  // The frame differencing threshold per channel, 0 to 255 (0: exact).
  uint32_t mTolerance = 28;
  // Near-black and near-white table entries snap to black and white.
  bool mSnap = true;
  // Dither pixel pairs are exchanged where that shortens the code.
  bool mSwaps = true;

  bool operator==(const TwQuality&) const = default;
};
