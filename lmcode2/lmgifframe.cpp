/*
 * Pairs an indexed image with a one-bit mask of the same size, and keeps the GIF record attached
 * to the image in step with both. A new frame gets its mask either from the record's transparent
 * index or from a mask handed in, in which case the record's flag is recomputed from the mask.
 * Editing then works on the mask, so pixels under it may hold arbitrary indices until
 * ChooseTransparentIndex finds a free index and writes it into them. The frame owns both parts
 * through raw pointers, so steps that can fail work on copies or clean up by hand.
 */
#include "lmgifframe.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>

#include "lmbitmapimage.h"
#include "lmerrorcode.h"
#include "lmgifinfo.h"
#include "lmindexedimage.h"
#include "lmpixellock.h"

namespace {

// The bits of a mask row, a byte at a time: Bits(row, i) has a 1 for every
// pixel of byte i that is in the wanted state (transparent or opaque), and 0
// for the bits beyond the last pixel of the row.
class MaskRowBits {
 public:
  // For a width of 10 there are 2 bytes and the last one keeps 0xFF << 2 * 3, cut to 0xC0: its two
  // leftmost pixels. With masked-out value 1, asking for transparent pixels flips nothing, and
  // asking for opaque ones flips every bit.
  MaskRowBits(const LmBitmapImage* inMask, uint32_t inWidth, bool inTransparent)
      : mByteCount((inWidth + 7) / 8),
        mLastValid(inWidth % 8 != 0 ? uint8_t(0xFF << (8 - inWidth % 8)) : uint8_t(0xFF)),
        // A pixel is transparent when its bit equals the masked-out value.
        mFlip((inMask->GetMaskedOutValue() != 0) == inTransparent ? 0x00 : 0xFF) {}

  uint32_t ByteCount() const { return mByteCount; }
  // The flip comes before the masking, since it can turn padding bits into ones that would pass
  // for pixels. inByte must be below ByteCount().
  uint8_t Bits(const uint8_t* inRow, uint32_t inByte) const {
    const uint8_t bits = inRow[inByte] ^ mFlip;
    return inByte + 1 == mByteCount ? uint8_t(bits & mLastValid) : bits;
  }

 private:
  uint32_t mByteCount;
  uint8_t mLastValid;
  uint8_t mFlip;
};

// A mask with every pixel opaque: masked-out value 1, all bits 0.
LmBitmapImage* NewOpaqueMask(uint32_t inWidth, uint32_t inHeight) {
  // Held by a unique_ptr so that a failing Erase frees the mask. The erase mode has to be set
  // before Erase, which depends on it.
  std::unique_ptr<LmBitmapImage> mask(LmNew<LmBitmapImage>(inWidth, inHeight));
  mask->SetMaskedOutValue(1);
  mask->SetEraseMode(1);
  mask->Erase();
  return mask.release();
}

// The record of an image that arrives without a GIF record: the GIF
// defaults, placed at 0, 0 with the image's size and a copy of its table.
LmGIFFrameInfo* NewDefaultInfo(const LmIndexedImage& inImage) {
  std::unique_ptr<LmGIFFrameInfo> info(LmNew<LmGIFFrameInfo>());
  info->mLeft = 0;
  info->mTop = 0;
  info->mWidth = uint16_t(inImage.GetWidth());
  info->mHeight = uint16_t(inImage.GetHeight());
  info->mHasColorTable = 1;
  info->mColorTable.CopyFrom(inImage.GetColorTable());
  // Eight bits cover every index a uint8_t pixel can hold.
  info->mCodeSize = 8;
  return info.release();
}

// Accepts the exact type only, not a class derived from it. The null test must come first, because
// typeid on a dereferenced null pointer throws std::bad_typeid.
bool IsGIFInfo(const LmImgFmtFrameInfo* inInfo) {
  return inInfo != nullptr && typeid(*inInfo) == typeid(LmGIFFrameInfo);
}

// An existing GIF record is left alone, so its position and transparent index survive; a missing
// one or one of another type gives way to the defaults.
void EnsureGIFInfo(LmIndexedImage* ioImagePtr) {
  if (!IsGIFInfo(ioImagePtr->GetFrameInfo())) {
    ioImagePtr->SetFrameInfo(NewDefaultInfo(*ioImagePtr));
  }
}

// Moves a record copied from a frame to the place of inRect of that frame.
void PlaceInfo(LmGIFFrameInfo* ioInfo, const LmRect& inRect) {
  // inRect is relative to the frame while the record is relative to the screen: a frame at left 10
  // cut to columns 5 to 25 ends up at left 15 with width 20.
  ioInfo->mLeft = uint16_t(ioInfo->mLeft + inRect.left);
  ioInfo->mTop = uint16_t(ioInfo->mTop + inRect.top);
  ioInfo->mWidth = uint16_t(inRect.right - inRect.left);
  ioInfo->mHeight = uint16_t(inRect.bottom - inRect.top);
}

}  // namespace

// The destructor does not run for a constructor that throws, so both parts stay in unique_ptrs
// until nothing further can fail.
LmGIFFrame::LmGIFFrame(uint32_t inWidth, uint32_t inHeight)
    : LmImage(inWidth, inHeight, km_GenericImageType),
      mImagePtr(nullptr),
      mMaskPtr(nullptr),
      mBackground{0, 0, 0} {
  std::unique_ptr<LmIndexedImage> image(LmNew<LmIndexedImage>(inWidth, inHeight));
  std::unique_ptr<LmBitmapImage> mask(NewOpaqueMask(inWidth, inHeight));
  EnsureGIFInfo(image.get());
  mImagePtr = image.release();
  mMaskPtr = mask.release();
}

// Takes over the image and derives the mask from its record. The base starts at 0 x 0 because the
// pointer must be checked before its size can be read.
LmGIFFrame::LmGIFFrame(std::unique_ptr<LmIndexedImage> inIndexedImage)
    : LmImage(0, 0, km_GenericImageType),
      mImagePtr(nullptr),
      mMaskPtr(nullptr),
      mBackground{0, 0, 0} {
  if (!inIndexedImage) LmThrow(km_NilObjectErr);
  mWidth = inIndexedImage->GetWidth();
  mHeight = inIndexedImage->GetHeight();
  EnsureGIFInfo(inIndexedImage.get());
  // Made while inIndexedImage still owns the image, so a failure here leaks neither part.
  mMaskPtr = NewOpaqueMask(mWidth, mHeight);
  mImagePtr = inIndexedImage.release();
  // Both parts are raw members from here on, and MaskFromInfo needs them in place, so a failure
  // has to delete them by hand.
  try {
    MaskFromInfo();
  } catch (const LmErrorCode& error) {
    delete mImagePtr;
    delete mMaskPtr;
    LmRethrow(error);
  }
}

// A null argument is passed on as an empty pointer, for the delegated constructor to raise
// km_NilObjectErr.
LmGIFFrame::LmGIFFrame(const LmIndexedImage* inIndexedImagePtr)
    : LmGIFFrame(std::unique_ptr<LmIndexedImage>(
          inIndexedImagePtr != nullptr ? LmNew<LmIndexedImage>(*inIndexedImagePtr) : nullptr)) {}

// The mask given here decides the transparency flag, whatever the image's record said; the
// record's transparent index is not changed.
LmGIFFrame::LmGIFFrame(const LmIndexedImage* inIndexedImagePtr,
                       const LmBitmapImage* inBitmapImagePtr)
    : LmGIFFrame(CopyMatchingParts(inIndexedImagePtr, inBitmapImagePtr)) {}

// Adopts both parts, and deletes them when an LmErrorCode is raised. A std::bad_alloc passes
// through uncaught and leaves them to the caller; Crop relies on this split.
LmGIFFrame::LmGIFFrame(Parts inParts)
    : LmImage(inParts.image->GetWidth(), inParts.image->GetHeight(), km_GenericImageType),
      mImagePtr(inParts.image),
      mMaskPtr(inParts.mask),
      mBackground{0, 0, 0} {
  try {
    FinishParts();
  } catch (const LmErrorCode& error) {
    delete mImagePtr;
    delete mMaskPtr;
    LmRethrow(error);
  }
}

LmGIFFrame::LmGIFFrame(const LmGIFFrame& inOther)
    : LmImage(inOther.mWidth, inOther.mHeight, km_GenericImageType),
      mImagePtr(nullptr),
      mMaskPtr(nullptr),
      mBackground(inOther.mBackground) {
  // Should copying fail, no member has been set yet and there is nothing to undo.
  const Parts parts = CopyParts(inOther.mImagePtr, inOther.mMaskPtr);
  mImagePtr = parts.image;
  mMaskPtr = parts.mask;
}

void LmGIFFrame::CopyFrom(const LmGIFFrame& inOther) {
  if (&inOther == this) return;
  // Both copies exist before the old parts are deleted, so a failure leaves this frame as it was.
  const Parts parts = CopyParts(inOther.mImagePtr, inOther.mMaskPtr);
  delete mImagePtr;
  delete mMaskPtr;
  mImagePtr = parts.image;
  mMaskPtr = parts.mask;
  mWidth = inOther.mWidth;
  mHeight = inOther.mHeight;
  mBackground = inOther.mBackground;
}

LmGIFFrame::Parts LmGIFFrame::CopyParts(const LmIndexedImage* inImage,
                                        const LmBitmapImage* inMask) {
  if (inImage == nullptr || inMask == nullptr) LmThrow(km_NilObjectErr);
  // The unique_ptr frees the image copy if copying the mask fails. The caller owns the two raw
  // pointers returned.
  std::unique_ptr<LmIndexedImage> image(LmNew<LmIndexedImage>(*inImage));
  LmBitmapImage* const mask = LmNew<LmBitmapImage>(*inMask);
  return Parts{image.release(), mask};
}

LmGIFFrame::Parts LmGIFFrame::CopyMatchingParts(const LmIndexedImage* inIndexedImagePtr,
                                                const LmBitmapImage* inBitmapImagePtr) {
  if (inIndexedImagePtr == nullptr || inBitmapImagePtr == nullptr) LmThrow(km_NilObjectErr);
  // Methods such as MarkIndex and FillTransparent walk both parts with a single width and height,
  // so the sizes must agree.
  LmAssert(inIndexedImagePtr->GetWidth() == inBitmapImagePtr->GetWidth());
  LmAssert(inIndexedImagePtr->GetHeight() == inBitmapImagePtr->GetHeight());
  return CopyParts(inIndexedImagePtr, inBitmapImagePtr);
}

void LmGIFFrame::FinishParts() {
  // The record must exist before SetTransparent, which writes the flag into it.
  EnsureGIFInfo(mImagePtr);
  SetTransparent(HasTransparentPixels());
}

// The pointers are null after ResetFields.
void LmGIFFrame::RequireParts() const {
  if (mImagePtr == nullptr || mMaskPtr == nullptr) LmThrow(km_NilObjectErr);
}

// Raises km_NilObjectErr both for an absent record and for one of another format. The record
// belongs to the image, so even a const frame hands out a reference that can be written through.
LmGIFFrameInfo& LmGIFFrame::Info() const {
  if (mImagePtr == nullptr) LmThrow(km_NilObjectErr);
  auto* info = dynamic_cast<LmGIFFrameInfo*>(mImagePtr->GetFrameInfo());
  if (info == nullptr) LmThrow(km_NilObjectErr);
  return *info;
}

LmImage* LmGIFFrame::Clone() const { return LmNew<LmGIFFrame>(*this); }

void LmGIFFrame::SetSize(uint32_t inWidth, uint32_t inHeight) {
  RequireParts();
  if (inWidth == mWidth && inHeight == mHeight) return;
  // Fetched before anything changes, so a missing record raises with the frame intact. The
  // reference is used again after the resize, so the record must outlive it.
  LmGIFFrameInfo& info = Info();
  // A spare copy, put back if the mask cannot be resized after the image already has been;
  // otherwise the two would differ in size.
  std::unique_ptr<LmIndexedImage> kept(LmNew<LmIndexedImage>(*mImagePtr));
  mImagePtr->SetSize(inWidth, inHeight);
  try {
    mMaskPtr->SetSize(inWidth, inHeight);
  } catch (const LmErrorCode& error) {
    delete mImagePtr;
    mImagePtr = kept.release();
    LmRethrow(error);
  }
  mWidth = inWidth;
  mHeight = inHeight;
  // Resized storage holds no defined pixels: give the frame valid indices and
  // an opaque mask, and a record of the new size.
  if (inWidth != 0 && inHeight != 0) mImagePtr->Erase();
  // Only the size changes; the frame keeps its position on the screen.
  info.mWidth = uint16_t(inWidth);
  info.mHeight = uint16_t(inHeight);
  ClearMask();
}

LmImgFmtFrameInfo* LmGIFFrame::GetFrameInfo() const {
  if (mImagePtr == nullptr) LmThrow(km_NilObjectErr);
  return mImagePtr->GetFrameInfo();
}

// Neither the mask nor the flag is adapted to the new record; MaskFromInfo rebuilds the mask from
// it.
LmImgFmtFrameInfo* LmGIFFrame::SetFrameInfo(LmImgFmtFrameInfo* inFormatInfo) {
  if (inFormatInfo == nullptr || mImagePtr == nullptr) LmThrow(km_NilObjectErr);
  // The report text is the condition as written.
  // clang-format off
  LmAssert(typeid( *inFormatInfo ) == typeid( LmGIFFrameInfo ));
  // clang-format on
  return mImagePtr->SetFrameInfo(inFormatInfo);
}

// Until another record is set, methods that go through Info, such as IsTransparent, cannot work on
// this frame.
LmImgFmtFrameInfo* LmGIFFrame::DetachFrameInfo() {
  if (mImagePtr == nullptr) LmThrow(km_NilObjectErr);
  return mImagePtr->DetachFrameInfo();
}

LmImage* LmGIFFrame::Crop(const LmRect& inRect) const {
  RequireParts();
  auto* image = static_cast<LmIndexedImage*>(mImagePtr->Crop(inRect));
  // Starts null so that the handler below can tell a failed mask crop, where the image is still
  // owned here, from a failed adoption.
  LmBitmapImage* mask = nullptr;
  LmGIFFrame* result = nullptr;
  try {
    mask = static_cast<LmBitmapImage*>(mMaskPtr->Crop(inRect));
    result = new LmGIFFrame(Parts{image, mask});
  } catch (const std::bad_alloc&) {
    // The adopting constructor does not delete its parts on std::bad_alloc, so both are still
    // owned here.
    delete image;
    delete mask;
    LmThrow(km_MemoryErr);
  } catch (const LmErrorCode& error) {
    // A failed adoption has deleted both parts itself.
    if (mask == nullptr) delete image;
    LmRethrow(error);
  }
  result->mBackground = mBackground;
  // The cropped area keeps its place on the screen.
  PlaceInfo(&result->Info(), inRect);
  return result;
}

void LmGIFFrame::Paste(LmPoint inTopLeft, const LmImage* inImage) {
  if (inImage == nullptr) LmThrow(km_NilObjectErr);
  // The report text is the condition as written.
  // clang-format off
  LmAssert(typeid( *inImage ) == typeid( *this ));
  // clang-format on
  const auto* other = static_cast<const LmGIFFrame*>(inImage);
  RequireParts();
  other->RequireParts();
  // Restored if pasting the mask fails, so that pixels and mask never come from different states.
  std::unique_ptr<LmIndexedImage> kept(LmNew<LmIndexedImage>(*mImagePtr));
  mImagePtr->Paste(inTopLeft, other->mImagePtr);
  try {
    mMaskPtr->Paste(inTopLeft, other->mMaskPtr);
  } catch (const LmErrorCode& error) {
    delete mImagePtr;
    mImagePtr = kept.release();
    LmRethrow(error);
  }
  // Needs a full scan: the paste may have added transparent pixels or covered the last one.
  SetTransparent(HasTransparentPixels());
}

void LmGIFFrame::GetRGBPixels(const LmRect&, LmPoint, uint32_t, uint32_t, uint32_t, uint32_t,
                              uint32_t, uint8_t*) const {
  LmThrow(km_UnimplementedErr);
}

LmGIFFrame::~LmGIFFrame() {
  delete mImagePtr;
  delete mMaskPtr;
}

// Forgets the parts without deleting them, so they must already have another owner or be gone.
void LmGIFFrame::ResetFields() {
  LmImage::ResetFields();
  mImagePtr = nullptr;
  mMaskPtr = nullptr;
  mBackground = LmRGBColor{0, 0, 0};
}

// Takes ownership of the new image and returns the old one, which the caller must delete. The mask
// is kept and the flag is now whatever the new image's record says. When a check raises, nothing
// has changed hands.
LmIndexedImage* LmGIFFrame::ReplaceImage(LmIndexedImage* inImagePtr) {
  if (inImagePtr == nullptr) LmThrow(km_NilObjectErr);
  LmAssert(inImagePtr->GetWidth() == GetWidth());
  LmAssert(inImagePtr->GetHeight() == GetHeight());
  const LmImgFmtFrameInfo* infoPtr = inImagePtr->GetFrameInfo();
  if (infoPtr == nullptr) LmThrow(km_NilObjectErr);
  // The report text is the condition as written.
  // clang-format off
  LmAssert(typeid( *infoPtr ) == typeid( LmGIFFrameInfo ));
  // clang-format on
  LmIndexedImage* old = mImagePtr;
  mImagePtr = inImagePtr;
  return old;
}

LmBitmapImage* LmGIFFrame::ReplaceMask(LmBitmapImage* inMaskPtr) {
  if (inMaskPtr == nullptr) LmThrow(km_NilObjectErr);
  LmAssert(inMaskPtr->GetWidth() == GetWidth());
  LmAssert(inMaskPtr->GetHeight() == GetHeight());
  // Looked up before the swap, so a missing record raises while the old mask is still in place.
  LmGIFFrameInfo& info = Info();
  LmBitmapImage* old = mMaskPtr;
  mMaskPtr = inMaskPtr;
  // HasTransparentPixels scans the current mask, so this has to follow the swap.
  info.mTransparent = HasTransparentPixels() ? 1 : 0;
  return old;
}

bool LmGIFFrame::IsTransparent() const { return Info().mTransparent != 0; }

// Changes the flag alone; the mask is untouched.
void LmGIFFrame::SetTransparent(bool inTransparent) { Info().mTransparent = inTransparent ? 1 : 0; }

// Paste and ReplaceMask can turn the flag on without choosing an index, so this value matches the
// pixels only once ChooseTransparentIndex has run.
uint8_t LmGIFFrame::GetTransparentIndex() const { return Info().mTransparentIndex; }

// Looks at the mask, not at the flag, and stops at the first hit. Padding bits do not count.
bool LmGIFFrame::HasTransparentPixels() const {
  if (mMaskPtr == nullptr) LmThrow(km_NilObjectErr);
  const uint32_t width = mMaskPtr->GetWidth();
  const uint32_t height = mMaskPtr->GetHeight();
  if (width == 0 || height == 0) return false;
  const MaskRowBits transparent(mMaskPtr, width, true);
  const uint32_t rowBytes = mMaskPtr->GetRowBytes();
  const LmPixelLock lock(*mMaskPtr);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = lock.Pixels() + size_t(y) * rowBytes;
    for (uint32_t i = 0; i < transparent.ByteCount(); ++i) {
      if (transparent.Bits(row, i) != 0) return true;
    }
  }
  return false;
}

void LmGIFFrame::ClearMask() {
  RequireParts();
  // The mode is the mask's own setting, so it is put back on success and on failure alike.
  const int32_t mode = mMaskPtr->GetEraseMode();
  mMaskPtr->SetEraseMode(1);  // erase to the opaque value
  try {
    mMaskPtr->Erase();
  } catch (const LmErrorCode& error) {
    mMaskPtr->SetEraseMode(mode);
    LmRethrow(error);
  }
  mMaskPtr->SetEraseMode(mode);
  SetTransparent(false);
}

void LmGIFFrame::MarkIndex(uint8_t inIndex, bool inOpaque) {
  RequireParts();
  const uint32_t width = GetWidth();
  const uint32_t height = GetHeight();
  const uint8_t maskedOut = mMaskPtr->GetMaskedOutValue();
  // A set bit means transparent when the masked-out value is 1 and opaque when it is 0. Marking as
  // opaque with masked-out value 1 therefore clears bits.
  const bool setBit = inOpaque ? maskedOut == 0 : maskedOut != 0;
  const uint32_t imageRowBytes = mImagePtr->GetRowBytes();
  const uint32_t maskRowBytes = mMaskPtr->GetRowBytes();
  bool matched = false;
  {
    const LmPixelLock imageLock(*mImagePtr);
    const LmPixelLock maskLock(*mMaskPtr);
    // The pixels of each mask byte compared at once, without a branch per
    // pixel.
    const auto marks = [inIndex](const uint8_t* inPixels, uint32_t inCount) {
      uint8_t byte = 0;
      // The leftmost pixel goes to the highest bit: matches at pixels 3 and 5 give 0x10 | 0x04 =
      // 0x14.
      for (uint32_t k = 0; k < inCount; ++k) byte |= uint8_t((inPixels[k] == inIndex) << (7 - k));
      return byte;
    };
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* pixels = imageLock.Pixels() + size_t(y) * imageRowBytes;
      uint8_t* bits = maskLock.Pixels() + size_t(y) * maskRowBytes;
      uint8_t any = 0;
      for (uint32_t x = 0; x < width; x += 8) {
        // The last group may be short: at width 10 the second call gets 2 pixels, so nothing past
        // the row is read and the padding bits stay unchanged.
        const uint8_t byte = marks(pixels + x, std::min<uint32_t>(8, width - x));
        any |= byte;
        bits[x >> 3] = setBit ? uint8_t(bits[x >> 3] | byte) : uint8_t(bits[x >> 3] & ~byte);
      }
      matched = matched || any != 0;
    }
  }
  // Without a match the mask is unchanged and the scan is spared. The locks above have ended by
  // now, as the scan takes its own.
  if (matched) SetTransparent(HasTransparentPixels());
}

void LmGIFFrame::MaskFromIndex(uint8_t inIndex) {
  RequireParts();
  // With the parts and the record present nothing below can fail, so the
  // old mask and flag never need to be put back.
  Info();
  ClearMask();
  AddTransparentIndex(inIndex);
}

void LmGIFFrame::MaskFromInfo() {
  const LmGIFFrameInfo& info = Info();
  if (info.mTransparent != 0) {
    // ClearMask, called inside, resets mTransparent in this same record, so the flag has to be
    // tested first.
    MaskFromIndex(info.mTransparentIndex);
  } else {
    ClearMask();
  }
}

// The reverse of MaskFromIndex: writes inIndex into the pixels the mask calls transparent. The
// frame must have pixels and neither part may be locked.
void LmGIFFrame::FillTransparent(uint8_t inIndex) {
  RequireParts();
  const uint32_t width = GetWidth();
  const uint32_t height = GetHeight();
  const uint32_t imageRowBytes = mImagePtr->GetRowBytes();
  const uint32_t maskRowBytes = mMaskPtr->GetRowBytes();
  LmAssert(width && height && imageRowBytes && maskRowBytes);
  LmAssert(!mImagePtr->IsLocked() && !mMaskPtr->IsLocked());
  const MaskRowBits transparent(mMaskPtr, width, true);
  const LmPixelLock imageLock(*mImagePtr);
  const LmPixelLock maskLock(*mMaskPtr);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* pixels = imageLock.Pixels() + size_t(y) * imageRowBytes;
    const uint8_t* bits = maskLock.Pixels() + size_t(y) * maskRowBytes;
    for (uint32_t i = 0; i < transparent.ByteCount(); ++i) {
      const uint8_t all = transparent.Bits(bits, i);
      // A partial last byte never reaches 0xFF, since Bits clears its padding, so the eight-byte
      // fill stays inside the row.
      if (all == 0xFF) {
        std::memset(pixels + i * 8, inIndex, 8);
        continue;
      }
      for (uint8_t set = all; set != 0;) {
        // Visits set bits from the left: 0x14 yields pixel 3, then the remaining 0x04 yields pixel
        // 5.
        const int bit = std::countl_zero(set);
        pixels[i * 8 + bit] = inIndex;
        set = uint8_t(set & ~(0x80 >> bit));
      }
    }
  }
}

// Takes the five least used entries and gives up the one whose loss costs least, scored as pixel
// count times distance to its closest colour. The table needs at least 5 and at most 256 entries.
uint8_t LmGIFFrame::FreeEntryByMerging(const uint32_t* inCounts, uint32_t inTableSize) {
  constexpr int kCandidates = 5;
  bool excluded[256] = {};
  uint32_t candidates[kCandidates];
  for (uint32_t& candidate : candidates) {
    // inTableSize stands for "none yet". The strict comparison lets the lower index win a tie.
    uint32_t least = inTableSize;
    for (uint32_t i = 0; i < inTableSize; ++i) {
      if (!excluded[i] && (least == inTableSize || inCounts[i] < inCounts[least])) least = i;
    }
    excluded[least] = true;
    candidate = least;
  }
  const LmColorTable& table = mImagePtr->GetColorTable();
  uint32_t chosen = candidates[0];
  uint32_t chosenNearest = 0;
  float chosenScore = 0.0f;
  for (int c = 0; c < kCandidates; ++c) {
    const uint32_t nearest = table.FindClosestOtherEntry(candidates[c]);
    const LmRGBColor color = table.GetColor(candidates[c]);
    const LmRGBColor nearestColor = table.GetColor(nearest);
    // An entry with 3 pixels at distance 40 scores 120 and loses to one with 10 pixels at distance
    // 9, which scores 90.
    const float score =
        float(inCounts[candidates[c]]) * float(LmColorTable::ColorDistance(&color, &nearestColor));
    if (c == 0 || score < chosenScore) {
      chosen = candidates[c];
      chosenNearest = nearest;
      chosenScore = score;
    }
  }
  mImagePtr->ReplaceIndex(uint8_t(chosen), uint8_t(chosenNearest));
  return uint8_t(chosen);
}

// Does nothing when the flag is off, unless inForce is set; even then the flag itself stays as it
// was.
void LmGIFFrame::ChooseTransparentIndex(bool inForce) {
  RequireParts();
  LmGIFFrameInfo& info = Info();
  if (info.mTransparent == 0 && !inForce) return;
  LmColorTable& table = mImagePtr->GetColorTable();
  const uint32_t tableSize = table.GetSize();
  // A GIF colour table has at most 256 entries.
  if (tableSize > 256) LmThrow(km_BadParamErr);
  const bool hasPixels = GetWidth() != 0 && GetHeight() != 0;
  uint32_t counts[256] = {};
  if (hasPixels) mImagePtr->HistogramWithMask(counts, mMaskPtr);
  // A frame without pixels or without a table counts as using no entries.
  const uint32_t used = tableSize != 0 ? LmIndexedImage::CountUsedEntries(counts, tableSize) : 0;

  uint8_t index;
  // Smaller powers of two are not held back: a full table of 32 simply grows to 33.
  if (used == 64 || used == 128 || used == 256) {
    // One more entry would take one more bit of table size once the unused
    // entries are dropped: free one by merging two colours instead.
    index = FreeEntryByMerging(counts, tableSize);
  } else if (used == tableSize) {
    // Only transparent pixels use the new entry, so its colour is never seen.
    table.SetSize(tableSize + 1);
    table.SetColor(tableSize, 0, 0, 0);
    // Fits a byte, because a full table of 256 took the first branch; here tableSize is at most
    // 255. An empty table gets its first entry, index 0.
    index = uint8_t(tableSize);
  } else {
    bool found = false;
    // Fewer entries are used than the table has, so one is sure to be found and the result flag
    // needs no test.
    index = uint8_t(LmIndexedImage::FindFirstUnusedEntry(tableSize, counts, &found));
  }
  // Must follow the merge: filled earlier, the transparent pixels would be moved to the
  // neighbouring colour along with the rest.
  if (hasPixels) FillTransparent(index);
  info.mTransparentIndex = index;
}

LmGIFFrame* LmGIFFrame::CropToOpaque() const {
  RequireParts();
  const uint32_t width = GetWidth();
  const uint32_t height = GetHeight();
  // A frame without pixels has nothing to crop to.
  if (width == 0 || height == 0) return static_cast<LmGIFFrame*>(Clone());

  // An inside-out box that the first opaque row corrects; if it stays inverted, no opaque pixel
  // was found.
  uint32_t left = width, right = 0, top = height, bottom = 0;
  {
    const MaskRowBits opaque(mMaskPtr, width, false);
    const uint32_t rowBytes = mMaskPtr->GetRowBytes();
    const LmPixelLock lock(*mMaskPtr);
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* row = lock.Pixels() + size_t(y) * rowBytes;
      uint32_t first = 0;
      while (first < opaque.ByteCount() && opaque.Bits(row, first) == 0) ++first;
      if (first == opaque.ByteCount()) continue;
      // The search backwards needs no bound, as byte first is known to be non-zero.
      uint32_t last = opaque.ByteCount() - 1;
      while (opaque.Bits(row, last) == 0) --last;
      // With 0x14 as the only non-zero byte, at index 1, left is 8 + 3 = 11 and right is 8 + 8 - 2
      // = 14, one past the last opaque pixel 13.
      left = std::min<uint32_t>(left, first * 8 + std::countl_zero(opaque.Bits(row, first)));
      right = std::max<uint32_t>(right, last * 8 + 8 - std::countr_zero(opaque.Bits(row, last)));
      top = std::min(top, y);
      bottom = y + 1;
    }
  }
  // A frame with no opaque pixel becomes 1 x 1 at its own position.
  const LmRect box = (left >= right || top >= bottom)
                         ? LmRect{.left = 0, .top = 0, .bottom = 1, .right = 1}
                         : LmRect{.left = left, .top = top, .bottom = bottom, .right = right};

  // Crop recomputes the flag from the cropped mask, which could switch it off, so the record is
  // replaced below.
  std::unique_ptr<LmGIFFrame> result(static_cast<LmGIFFrame*>(Crop(box)));
  // The receiver's record, moved: its transparency flag, index and control
  // extension stay as they were.
  std::unique_ptr<LmImgFmtFrameInfo> info(Info().Clone());
  PlaceInfo(static_cast<LmGIFFrameInfo*>(info.get()), box);
  result->SetFrameInfo(info.get());
  // Released only after SetFrameInfo has succeeded; had it raised, the unique_ptr would still free
  // the copy.
  info.release();
  return result.release();
}
