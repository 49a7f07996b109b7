// A one-bit image, used as the transparency mask of a GIF frame. Pixel x of
// a row is bit 7 - (x mod 8) of byte x / 8; a pixel whose bit equals
// mMaskedOutValue is masked out (transparent), any other is visible.
#pragma once

#include <cstdint>

#include "lmerrorcode.h"
#include "lmrealimage.h"

class LmBitmapImage : public LmRealImage {
 public:
  // mEraseMode 0 and mMaskedOutValue 1, erased: every pixel masked out.
  LmBitmapImage(uint32_t inWidth, uint32_t inHeight,
                LmRowBytesProc inRowBytesProcPtr = LmTightRowBytes,
                LmBaseBuffer* inBuffer = nullptr);
  // Tight rows and a new buffer, then CopyFrom.
  LmBitmapImage(const LmBitmapImage& inOther);
  ~LmBitmapImage() override;

  // Size, erase mode, masked-out value, bits and frame record of inOther.
  void CopyFrom(const LmBitmapImage& inOther);

  // 0: Erase sets every bit to mMaskedOutValue; 1: to the other value.
  int32_t GetEraseMode() const { return mEraseMode; }
  void SetEraseMode(int32_t inMode);
  uint8_t GetMaskedOutValue() const { return mMaskedOutValue; }
  // inValue must be 0 or 1 (km_BadParamErr otherwise).
  void SetMaskedOutValue(uint8_t inValue);

  // Bit access on locked storage: iBuffer / oBuffer is the address from
  // LockPixels and iRowBytes / oRowBytes the row bytes.
  static uint8_t GetPixel(const uint8_t* iBuffer, uint32_t iRowBytes, uint32_t x, uint32_t y) {
    LmAssert(iRowBytes && iBuffer);
    return (iBuffer[y * iRowBytes + (x >> 3)] >> (7 - (x & 7))) & 1;
  }
  static void SetPixel(uint8_t* oBuffer, uint32_t oRowBytes, uint32_t x, uint32_t y,
                       uint8_t value) {
    LmAssert(oRowBytes && oBuffer);
    LmAssert(value < 2);
    uint8_t& byte = oBuffer[y * oRowBytes + (x >> 3)];
    const uint8_t bit = uint8_t(0x80 >> (x & 7));
    byte = value ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
  }
  bool IsVisible(const uint8_t* iBuffer, uint32_t iRowBytes, uint32_t x, uint32_t y) const {
    return GetPixel(iBuffer, iRowBytes, x, y) != mMaskedOutValue;
  }
  // The same, locking the storage for the one access.
  uint8_t GetPixel(uint32_t x, uint32_t y) const;
  void SetPixel(uint32_t x, uint32_t y, uint8_t value);
  bool IsVisible(uint32_t x, uint32_t y) const;

  LmImage* Clone() const override;
  void GetRGBPixels(const LmRect& inSourceRect, LmPoint inDestPoint, uint32_t inDestRowBytes,
                    uint32_t inDestPixelBytes, uint32_t inDestRedIndex, uint32_t inDestGreenIndex,
                    uint32_t inDestBlueIndex, uint8_t* outData) const override;
  // A new mask sized by inRect with this mask's masked-out value, erased
  // (every pixel masked out).
  LmRealImage* NewOfSameKind(const LmRect& inRect) const override;
  // The masked-out values must be equal (km_BadParamErr otherwise).
  void CheckPasteCompatible(LmPoint inTopLeft, const LmImage* inImage) const override;
  // Fills whole rows with the bit value mEraseMode selects; an image without
  // storage or pixels is left alone.
  void Erase() override;

 private:
  int32_t mEraseMode;
  uint8_t mMaskedOutValue;
};
