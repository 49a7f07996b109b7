#include "lmquantselector.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "lmcolortable.h"
#include "lmindexedimage.h"
#include "lmquantoctree.h"

void SelectColors(const LmIndexedImage* inImage, const LmColorTable* inFixedTable,
                  uint32_t inDesiredColors, uint8_t* outAllowed) {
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
  const uint32_t fixedSize = std::min<uint32_t>(inFixedTable->GetSize(), 256);
  const auto* fixed = reinterpret_cast<const LmRGBColor*>(inFixedTable->GetBytes());
  std::unique_ptr<LmColorTable> palette;
  {
    LmOctreeQuantizer quantizer;
    quantizer.AddIndexedImage(inImage);
    palette.reset(quantizer.MakeTable(inDesiredColors));
  }
  for (uint32_t k = 0; k < inDesiredColors; ++k) {
    const LmRGBColor color = palette->GetColor(k);
    uint32_t best = 0;
    uint32_t bestDistance = UINT32_MAX;
    for (uint32_t j = 0; j < fixedSize; ++j) {
      if (outAllowed[j]) continue;
      const uint32_t distance = LmColorTable::ColorDistance(&color, &fixed[j]);
      if (distance < bestDistance) {
        best = j;
        bestDistance = distance;
      }
    }
    outAllowed[best] = 1;
  }
}
