// The pixel-pair swapping and the LZW size estimate written plainly, step by
// step: the estimator keeps the encoder's chained string table, and every
// trial estimates the whole image again. The tests hold the real pass to it.
#pragma once

#include <cstdint>

class LmIndexedImage;

uint32_t OracleEstimateLZWBits(const uint8_t* inPixels, uint32_t inWidth, uint32_t inHeight,
                               uint32_t inRowBytes, uint32_t inColorCount, bool inInterlaced);

// inTransparentIndex is an index never exchanged, or negative for none.
void OracleSwapPixelPairs(LmIndexedImage* ioImagePtr, int32_t inTransparentIndex);
