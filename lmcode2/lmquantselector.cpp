#include "lmquantselector.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "lmcolortable.h"
#include "lmindexedimage.h"
#include "lmnearestcolor.h"
#include "lmquantoctree.h"

void SelectColors(const LmIndexedImage* inImage, const LmColorTable* inFixedTable,
                  uint32_t inDesiredColors, uint8_t* outAllowed) {
  LmAssert(inImage && inFixedTable);
  uint32_t counts[256];
  // The histogram only where the choice needs it.
  if (inFixedTable->GetSize() > inDesiredColors) inImage->Histogram(counts);
  SelectColors(inImage, counts, inFixedTable, inDesiredColors, outAllowed);
}

void SelectColors(const LmIndexedImage* inImage, const uint32_t* inCounts,
                  const LmColorTable* inFixedTable, uint32_t inDesiredColors, uint8_t* outAllowed) {
  LmAssert(inImage && inFixedTable);
  LmAssert(inDesiredColors <= 256);
  LmAssert(inDesiredColors > 0);
  LmAssert(outAllowed);
  if (inFixedTable->GetSize() <= inDesiredColors) {
    std::memset(outAllowed, 1, 256);
    return;
  }
  std::memset(outAllowed, 0, 256);
  // Only the first 256 fixed entries can be flagged (and named by a pixel).
  LmNearestColor nearest(*inFixedTable);
  std::unique_ptr<LmColorTable> palette;
  {
    LmOctreeQuantizer quantizer;
    quantizer.AddIndexedCounts(inImage->GetColorTable(), inCounts);
    palette.reset(quantizer.MakeTable(inDesiredColors));
  }
  // Each palette colour takes the nearest fixed entry not taken yet (entry 0
  // when every one is taken).
  for (uint32_t k = 0; k < inDesiredColors; ++k) {
    const uint32_t best = nearest.Find(palette->GetColor(k));
    outAllowed[best] = 1;
    nearest.Exclude(best);
  }
}
