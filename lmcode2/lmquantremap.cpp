#include "lmquantremap.h"

#include <algorithm>
#include <memory>

#include "lmcolortable.h"
#include "lmindexedimage.h"
#include "lmnearestcolor.h"

void MakeRemapTable(const LmColorTable* inSrcTable, const LmColorTable* inDstTable,
                    const uint8_t* inAllowed, uint8_t* outRemapTable) {
  LmAssert(inSrcTable);
  LmAssert(inDstTable);
  LmAssert(outRemapTable);
  // Pixel values are bytes: entries beyond 256 can neither be used nor named.
  const uint32_t srcSize = std::min<uint32_t>(inSrcTable->GetSize(), 256);
  const auto* src = reinterpret_cast<const LmRGBColor*>(inSrcTable->GetBytes());
  LmNearestColor nearest(*inDstTable, inAllowed);
  for (uint32_t i = 0; i < srcSize; ++i) outRemapTable[i] = uint8_t(nearest.Find(src[i]));
}

LmIndexedImage* Remap(const LmIndexedImage* inImage, const LmColorTable* inTable,
                      const uint8_t* inAllowed) {
  LmAssert(inImage);
  LmAssert(inTable);
  std::unique_ptr<LmIndexedImage> result(static_cast<LmIndexedImage*>(inImage->Clone()));
  result->GetColorTable().CopyFrom(*inTable);
  // Values beyond the old table have no colour; they become entry 0.
  uint8_t map[256] = {};
  MakeRemapTable(&inImage->GetColorTable(), inTable, inAllowed, map);
  result->RemapPixels(map);
  return result.release();
}
