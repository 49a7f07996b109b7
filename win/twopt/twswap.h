// Pixel-pair swapping: exchanges two horizontally adjacent pixels of a
// dither pattern (Z A B A becomes Z B A A) wherever that makes the LZW
// encoding of the whole image shorter, and the LZW size estimate it measures
// with.
#pragma once

#include <cstdint>

class LmIndexedImage;

// Every candidate pair is tried on the current pixels, rows top to bottom,
// pairs left to right; an exchange is kept only when it shortens the
// estimate (equal estimates are undone). When the candidates times the
// image's size exceed the work budget, every candidate is exchanged
// unmeasured (post-dither) instead. The colour table is not changed.
void SwapPixelPairs(LmIndexedImage* ioImagePtr);
// The same, never exchanging a pair in which either pixel is
// inTransparentIndex.
void SwapPixelPairs(LmIndexedImage* ioImagePtr, uint8_t inTransparentIndex);

// The number of candidate pairs of the unchanged image, with no transparent
// index; 0 when it is narrower than 5 or lower than 2 pixels.
uint32_t CountSwapCandidates(LmIndexedImage* inImage);

// The bits of the GIF LZW code stream for inHeight rows of inWidth pixels,
// inRowBytes apart, over a table of inColorCount entries (code km_BadParamErr
// when it is 0 or above 256): every code after the leading clear code, the
// end code included. Interlaced order feeds the rows in the four GIF passes.
uint32_t EstimateLZWBits(const uint8_t* inPixels, uint32_t inWidth, uint32_t inHeight,
                         uint32_t inRowBytes, uint32_t inColorCount, bool inInterlaced);
