// The post-dither candidate rule written plainly, as the library had it
// before it was made fast: the edge strength of each pixel of the pair from
// its eight neighbours, channel by channel. The tests hold LmDitherPairs and
// PostDither to it.
#pragma once

#include <cstdint>

#include "lmcolortable.h"

class LmIndexedImage;

// Whether the pair at (x, y), (x + 1, y) of the pixels (rows inRowBytes
// apart, over inTable) is a swap candidate; inTransparentIndex is an index
// never swapped, or negative for none.
bool OracleIsCandidate(const uint8_t* inPixels, uint32_t inRowBytes, const LmColorTable& inTable,
                       int32_t inTransparentIndex, uint32_t x, uint32_t y);

// Post-dither of the image in place with the plain rule.
void OraclePostDither(LmIndexedImage* ioImage, int32_t inTransparentIndex);
