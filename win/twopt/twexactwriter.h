// Writes planned frames (twexactplan.h) as a GIF file: one global colour
// table when the frames' colours fit in it, its entries ordered so that the
// frames with the fewest colours take the lowest values and each frame's
// codes are as narrow as its highest value allows; otherwise a table of its
// own for each frame, sized to its colours. Each frame's transparent index is
// the lowest value its colours leave free, past the table when they fill it.
// Nothing but the screen size, the loop count and the frames is written.
#pragma once

#include <cstdint>
#include <vector>

#include "twexactplan.h"

struct TwExactScreen {
  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
  bool mHasLoop = false;  // the looping extension is written, with mLoopCount
  uint16_t mLoopCount = 0;
};

// The GIF file's bytes; empty when a frame's colours and its transparent
// index do not fit in 256 values.
std::vector<uint8_t> WriteExactGIF(const TwExactScreen& inScreen,
                                   const std::vector<TwExactFrame>& inFrames);
