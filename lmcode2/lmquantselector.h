// Chooses, for one image, a given number of entries of a fixed colour table.
#pragma once

#include <cstdint>

class LmColorTable;
class LmIndexedImage;

// Writes 256 allowed flags to outAllowed. When inFixedTable has more than
// inDesiredColors entries, exactly inDesiredColors of them are flagged: the
// image's own octree palette of that size is built, and each of its colours
// in turn takes the nearest fixed entry not yet taken. Otherwise every entry
// is allowed.
void SelectColors(const LmIndexedImage* inImage, const LmColorTable* inFixedTable,
                  uint32_t inDesiredColors, uint8_t* outAllowed);
// The same for an image whose histogram (256 counts, as
// LmIndexedImage::Histogram gives them) the caller has counted already.
void SelectColors(const LmIndexedImage* inImage, const uint32_t* inCounts,
                  const LmColorTable* inFixedTable, uint32_t inDesiredColors, uint8_t* outAllowed);
