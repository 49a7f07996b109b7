// The abstract base of every raster image and of the GIF frame: geometry, an
// image-type code, an optional attached per-frame format record, and the
// virtual interface all images share.
#pragma once

#include <cstdint>

#include "lmcolortable.h"

// Columns left .. right - 1 and rows top .. bottom - 1; valid when
// left < right and top < bottom.
struct LmRect {
  uint32_t left;
  uint32_t top;
  uint32_t bottom;
  uint32_t right;
};

struct LmPoint {
  uint32_t h;  // column
  uint32_t v;  // row
};

// The format-neutral per-frame record attached to an image (the GIF frame
// information derives from it).
class LmImgFmtFrameInfo {
 public:
  LmImgFmtFrameInfo() = default;
  LmImgFmtFrameInfo(const LmImgFmtFrameInfo&) = delete;
  LmImgFmtFrameInfo& operator=(const LmImgFmtFrameInfo&) = delete;

  // Copies the format's name, NUL-terminated and cut to inNameSize bytes,
  // into outName.
  virtual void GetFormatName(char* outName, uint32_t inNameSize) const = 0;
  virtual ~LmImgFmtFrameInfo();
  // A new deep copy of the same dynamic type, owned by the caller.
  virtual LmImgFmtFrameInfo* Clone() const = 0;
};

// Image-type codes returned by GetImageType.
constexpr int32_t km_GenericImageType = 0;
constexpr int32_t km_RGBImageType = 1;
constexpr int32_t km_BitmapImageType = 4;
constexpr int32_t km_IndexedImageType = 5;

class LmImage {
 public:
  LmImage(const LmImage&) = delete;
  LmImage& operator=(const LmImage&) = delete;

  int32_t GetImageType() const { return mImageType; }

  // A new image of the same class with the same geometry, pixels,
  // colour table and frame record, owned by the caller.
  virtual LmImage* Clone() const = 0;
  // Changes the geometry.
  virtual void SetSize(uint32_t inWidth, uint32_t inHeight);
  virtual uint32_t GetWidth() const;
  virtual uint32_t GetHeight() const;

  // The attached frame record.
  virtual LmImgFmtFrameInfo* GetFrameInfo() const;
  // Deletes the current record and takes ownership of inFormatInfo (may be
  // null); returns it.
  virtual LmImgFmtFrameInfo* SetFrameInfo(LmImgFmtFrameInfo* inFormatInfo);
  // Attaches a clone of inImage's record, or none when it has none.
  virtual void CopyFrameInfoFrom(const LmImage* inImage);
  // The caller owns the returned record; the image is left without one.
  virtual LmImgFmtFrameInfo* DetachFrameInfo();
  virtual LmImgFmtFrameInfo* ReplaceFrameInfo(LmImgFmtFrameInfo* inFormatInfo);

  // Writes the source rectangle as RGB bytes into outData; pixel
  // (column, row) of the destination starts at
  // row * inDestRowBytes + column * inDestPixelBytes.
  virtual void GetRGBPixels(const LmRect& inSourceRect, LmPoint inDestPoint,
                            uint32_t inDestRowBytes, uint32_t inDestPixelBytes,
                            uint32_t inDestRedIndex, uint32_t inDestGreenIndex,
                            uint32_t inDestBlueIndex, uint8_t* outData) const = 0;
  // A new image holding inRect, owned by the caller.
  virtual LmImage* Crop(const LmRect& inRect) const = 0;
  // Copies all of inImage with its top-left corner at inTopLeft.
  virtual void Paste(LmPoint inTopLeft, const LmImage* inImage) = 0;

  // Deletes the frame record.
  virtual ~LmImage();
  // Puts this class's fields into the empty state without
  // releasing anything.
  virtual void ResetFields();

 protected:
  LmImage(uint32_t inWidth, uint32_t inHeight, int32_t inImageType);

  int32_t mImageType;
  uint32_t mWidth;
  uint32_t mHeight;
  LmImgFmtFrameInfo* mFormatInfoPtr;
};
