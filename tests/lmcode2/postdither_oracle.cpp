#include "postdither_oracle.h"

#include <algorithm>
#include <cstdlib>

#include "lmindexedimage.h"
#include "lmpostdither.h"

namespace {

LmRGBColor ColorAt(const uint8_t* inPixels, uint32_t inRowBytes, const LmColorTable& inTable,
                   uint32_t x, uint32_t y) {
  const uint8_t index = inPixels[y * inRowBytes + x];
  return index < inTable.GetSize() ? inTable.GetColor(index) : LmRGBColor{0, 0, 0};
}

uint32_t EdgeStrength(const uint8_t* inPixels, uint32_t inRowBytes, const LmColorTable& inTable,
                      uint32_t x, uint32_t y) {
  const auto at = [&](uint32_t cx, uint32_t cy) {
    return ColorAt(inPixels, inRowBytes, inTable, cx, cy);
  };
  const LmRGBColor n = at(x, y - 1), s = at(x, y + 1), w = at(x - 1, y), e = at(x + 1, y);
  const LmRGBColor nw = at(x - 1, y - 1), ne = at(x + 1, y - 1);
  const LmRGBColor sw = at(x - 1, y + 1), se = at(x + 1, y + 1);
  uint32_t strength = 0;
  for (uint8_t LmRGBColor::*c : {&LmRGBColor::red, &LmRGBColor::green, &LmRGBColor::blue}) {
    const int gy = 2 * (n.*c - s.*c) + nw.*c + ne.*c - sw.*c - se.*c;
    const int gx = 2 * (e.*c - w.*c) + ne.*c + se.*c - nw.*c - sw.*c;
    strength = std::max(strength, uint32_t(std::min(255, std::abs(gx) + std::abs(gy))));
  }
  return strength;
}

}  // namespace

bool OracleIsCandidate(const uint8_t* inPixels, uint32_t inRowBytes, const LmColorTable& inTable,
                       int32_t inTransparentIndex, uint32_t x, uint32_t y) {
  const uint8_t* row = inPixels + y * inRowBytes;
  const uint8_t z = row[x - 1], a = row[x], b = row[x + 1], a2 = row[x + 2];
  if (a2 != a || b == a || z == a) return false;
  if (inTransparentIndex >= 0 && (a == inTransparentIndex || b == inTransparentIndex)) {
    return false;
  }
  const LmRGBColor ca = ColorAt(inPixels, inRowBytes, inTable, x, y);
  const LmRGBColor cb = ColorAt(inPixels, inRowBytes, inTable, x + 1, y);
  if (ColorsFarApart(ca, cb)) return false;
  return EdgeStrength(inPixels, inRowBytes, inTable, x, y) < 180 &&
         EdgeStrength(inPixels, inRowBytes, inTable, x + 1, y) < 180;
}

void OraclePostDither(LmIndexedImage* ioImage, int32_t inTransparentIndex) {
  const uint32_t width = ioImage->GetWidth(), height = ioImage->GetHeight();
  if (width < 5 || height < 2) return;
  uint8_t* pixels = ioImage->LockPixels();
  const uint32_t rowBytes = ioImage->GetRowBytes();
  for (uint32_t y = 1; y + 1 < height; ++y) {
    for (uint32_t x = 1; x + 2 <= width - 2; x += 2) {
      if (OracleIsCandidate(pixels, rowBytes, ioImage->GetColorTable(), inTransparentIndex, x, y)) {
        std::swap(pixels[y * rowBytes + x], pixels[y * rowBytes + x + 1]);
      }
    }
  }
  ioImage->UnlockPixels();
}
