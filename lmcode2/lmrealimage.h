// An image with pixel storage: mHeight rows of mRowBytes bytes, top to
// bottom, held in a pixel buffer the image owns.
#pragma once

#include <cstdint>

#include "lmbuffer.h"
#include "lmimage.h"

class LmRealImage;

// Computes the row bytes of an image from (image, depth, channels, width, height).
using LmRowBytesProc = uint32_t (*)(const LmRealImage* inImage, uint16_t inChannelDepth,
                                    uint16_t inNumChannels, uint32_t inWidth, uint32_t inHeight);

// Tight rows: width * channels bytes for depth 8, twice that for depth 16,
// (width * channels + 7) / 8 for depth 1. Every image of the system uses them.
uint32_t LmTightRowBytes(const LmRealImage* inImage, uint16_t inChannelDepth,
                         uint16_t inNumChannels, uint32_t inWidth, uint32_t inHeight);
// The tight value rounded up to a multiple of 4.
uint32_t LmAlignedRowBytes(const LmRealImage* inImage, uint16_t inChannelDepth,
                           uint16_t inNumChannels, uint32_t inWidth, uint32_t inHeight);

class LmRealImage : public LmImage {
 public:
  // The image owns inBuffer (or a new LmBuffer when it is null); its storage
  // is allocated and erased.
  LmRealImage(uint32_t inWidth, uint32_t inHeight, uint16_t inChannelDepth, uint16_t inNumChannels,
              LmRowBytesProc inRowBytesProcPtr, LmBaseBuffer* inBuffer = nullptr,
              int32_t inImageType = km_GenericImageType);
  ~LmRealImage() override;

  uint16_t GetNumChannels() const { return mNumChannels; }
  uint16_t GetChannelDepth() const { return mChannelDepth; }
  uint32_t GetRowBytes() const { return mRowBytes; }
  // Buffer present, width and height non-zero, storage allocated.
  bool IsAllocated() const;
  // Someone holds a pixel pointer.
  bool IsLocked() const;

  // The address of the first byte of the top row; every call must be paired
  // with UnlockPixels (LmPixelLock pairs them for a scope).
  uint8_t* LockPixels() const;
  void UnlockPixels() const;

  // Copies inSrcRect of the source pixels to inDstRect of the destination
  // (rectangles of equal size). Depth 1 copies bits at any column.
  static void CopyPixelRect(uint16_t inChannelBitDepth, uint16_t inNumChannels,
                            uint32_t inSrcRowBytes, uint32_t inDstRowBytes, const LmRect& inSrcRect,
                            const LmRect& inDstRect, const uint8_t* inSrcData, uint8_t* outDstData);

  // Slot 0 is supplied by each concrete class; a plain real image raises
  // km_UnimplementedErr.
  LmImage* Clone() const override;
  // The new storage is not erased. On failure the image is unchanged.
  void SetSize(uint32_t inWidth, uint32_t inHeight) override;
  void GetRGBPixels(const LmRect& inSourceRect, LmPoint inDestPoint, uint32_t inDestRowBytes,
                    uint32_t inDestPixelBytes, uint32_t inDestRedIndex, uint32_t inDestGreenIndex,
                    uint32_t inDestBlueIndex, uint8_t* outData) const override;
  // The rectangle must lie inside the image (km_BadParamErr otherwise).
  LmImage* Crop(const LmRect& inRect) const override;
  void Paste(LmPoint inTopLeft, const LmImage* inImage) override;

  void ResetFields() override;

  // A new, erased image of this class sized by inRect, with the same
  // depth and channels, owned by the caller.
  virtual LmRealImage* NewOfSameKind(const LmRect& inRect) const;
  // Called by Paste before copying; raises km_BadParamErr when
  // inImage cannot be pasted here.
  virtual void CheckPasteCompatible(LmPoint inTopLeft, const LmImage* inImage) const;

 protected:
  // Makes the pixels equal to those of inOther, an image of the same kind
  // and size that Paste accepts. Storage bytes outside the pixels (row
  // padding) become defined too: copied, or erased.
  void CopyPixelsFrom(const LmRealImage& inOther);

 public:
  // Every byte of the storage becomes 0.
  virtual void Erase();
  // Allocates (again) the storage for the current geometry; storage of
  // exactly the right size is kept as it is.
  virtual void AllocateBuffer();
  // Releases the storage.
  virtual void FreeBuffer();
  virtual uint32_t CalcRowBytes() const;

 protected:
  LmBaseBuffer* mBufferPtr;
  uint16_t mChannelDepth;
  uint16_t mNumChannels;
  uint32_t mRowBytes;
  LmRowBytesProc mRowBytesProc;
};
