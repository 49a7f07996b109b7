// One frame of an animation as the optimiser works on it: an indexed image
// (pixels and colour table, with the frame's GIF record attached to it), a
// one-bit mask saying which pixels are transparent, and the logical screen's
// background colour. Image operations apply to both the image and the mask.
#pragma once

#include <cstdint>
#include <memory>

#include "lmcolortable.h"
#include "lmimage.h"

class LmBitmapImage;
class LmGIFFrameInfo;
class LmIndexedImage;

class LmGIFFrame : public LmImage {
 public:
  // A blank frame: pixels 0 over one black entry, every pixel opaque, the
  // default record.
  LmGIFFrame(uint32_t inWidth, uint32_t inHeight);
  // Takes inIndexedImage (present) as its image, with the mask derived from
  // its record's transparency flag and index. This is how a frame is made
  // from an image just read, without a second copy of its pixels.
  explicit LmGIFFrame(std::unique_ptr<LmIndexedImage> inIndexedImage);
  // The same with a copy of inIndexedImagePtr; the caller keeps it.
  explicit LmGIFFrame(const LmIndexedImage* inIndexedImagePtr);
  // Copies of both (equal sizes); the transparency flag follows the mask.
  LmGIFFrame(const LmIndexedImage* inIndexedImagePtr, const LmBitmapImage* inBitmapImagePtr);
  LmGIFFrame(const LmGIFFrame& inOther);
  LmGIFFrame& operator=(const LmGIFFrame&) = delete;
  // Copies of the other frame's image and mask replace the own ones.
  void CopyFrom(const LmGIFFrame& inOther);

  LmImage* Clone() const override;
  // Resizes the image, the mask and the record's size; the image is erased
  // and every pixel made opaque. On failure the frame is unchanged.
  void SetSize(uint32_t inWidth, uint32_t inHeight) override;
  // The record is the one attached to the image.
  LmImgFmtFrameInfo* GetFrameInfo() const override;
  // inFormatInfo must be present and an LmGIFFrameInfo.
  LmImgFmtFrameInfo* SetFrameInfo(LmImgFmtFrameInfo* inFormatInfo) override;
  LmImgFmtFrameInfo* DetachFrameInfo() override;

  // Crops the image and the mask into a new frame whose record is moved to
  // the cropped area's place on the screen.
  LmImage* Crop(const LmRect& inRect) const override;
  // inImage must be a frame; its image and mask are pasted into this one's.
  void Paste(LmPoint inTopLeft, const LmImage* inImage) override;

  // Frames are not drawn as RGB: raises km_UnimplementedErr.
  void GetRGBPixels(const LmRect& inSourceRect, LmPoint inDestPoint, uint32_t inDestRowBytes,
                    uint32_t inDestPixelBytes, uint32_t inDestRedIndex, uint32_t inDestGreenIndex,
                    uint32_t inDestBlueIndex, uint8_t* outData) const override;

  ~LmGIFFrame() override;
  void ResetFields() override;

  // The parts, lent.
  LmIndexedImage* GetImage() const { return mImagePtr; }
  LmBitmapImage* GetMask() const { return mMaskPtr; }
  // inImagePtr (same size, with a GIF record) becomes the image; the old
  // image goes to the caller. The mask is not touched.
  LmIndexedImage* ReplaceImage(LmIndexedImage* inImagePtr);
  // inMaskPtr (same size) becomes the mask; the old mask goes to the caller.
  LmBitmapImage* ReplaceMask(LmBitmapImage* inMaskPtr);

  // The record's transparency flag and index.
  bool IsTransparent() const;
  void SetTransparent(bool inTransparent);
  uint8_t GetTransparentIndex() const;
  // At least one pixel of the mask is transparent.
  bool HasTransparentPixels() const;
  // Fits one colour table entry for the transparent pixels, gives them its
  // value and makes it the transparent index. Does nothing for a frame
  // without transparency unless inForce is set.
  void ChooseTransparentIndex(bool inForce);
  // A new frame cropped to the bounding box of the opaque pixels, keeping
  // its place on the screen; the receiver is unchanged.
  LmGIFFrame* CropToOpaque() const;

  LmRGBColor GetBackground() const { return mBackground; }
  void SetBackground(LmRGBColor inBackground) { mBackground = inBackground; }

  // Mask operations.
  // Every pixel opaque, transparency flag cleared.
  void ClearMask();
  // Pixels of value inIndex become opaque (inOpaque) or transparent.
  void MarkIndex(uint8_t inIndex, bool inOpaque);
  void AddTransparentIndex(uint8_t inIndex) { MarkIndex(inIndex, false); }
  void AddOpaqueIndex(uint8_t inIndex) { MarkIndex(inIndex, true); }
  // Exactly the pixels of value inIndex become transparent.
  void MaskFromIndex(uint8_t inIndex);
  // The mask from the record's transparency flag and index.
  void MaskFromInfo();
  // Every transparent pixel gets the value inIndex.
  void FillTransparent(uint8_t inIndex);

 private:
  struct Parts {
    LmIndexedImage* image;
    LmBitmapImage* mask;
  };
  // Takes ownership of both parts (deleted on failure); the transparency
  // flag follows the mask.
  explicit LmGIFFrame(Parts inParts);
  // Copies of both, or neither; missing parts raise km_NilObjectErr.
  static Parts CopyParts(const LmIndexedImage* inImage, const LmBitmapImage* inMask);
  // The same for parts that must have equal sizes.
  static Parts CopyMatchingParts(const LmIndexedImage* inIndexedImagePtr,
                                 const LmBitmapImage* inBitmapImagePtr);
  // Attaches the default record when the image has no GIF record, then sets
  // the transparency flag from the mask.
  void FinishParts();
  void RequireParts() const;
  // The record; a missing image or record raises km_NilObjectErr.
  LmGIFFrameInfo& Info() const;
  // Merges the least costly of the five least-used colours into its nearest
  // colour and returns the freed index.
  uint8_t FreeEntryByMerging(const uint32_t* inCounts, uint32_t inTableSize);

  LmIndexedImage* mImagePtr;
  LmBitmapImage* mMaskPtr;
  LmRGBColor mBackground;
};
