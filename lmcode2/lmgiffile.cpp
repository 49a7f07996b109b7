#include "lmgiffile.h"

#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>

#include "lmerrorcode.h"
#include "lmindexedimage.h"
#include "lmlzw.h"
#include "lmpixellock.h"

namespace {

constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kControlLabel = 0xF9;
constexpr uint8_t kCommentLabel = 0xFE;
constexpr uint8_t kApplicationLabel = 0xFF;
constexpr uint8_t kLoopApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};

uint32_t RowsInPass(const LmInterlacePass& inPass, uint32_t inHeight) {
  if (inHeight <= inPass.mFirstRow) return 0;
  return (inHeight - inPass.mFirstRow + inPass.mStep - 1) / inPass.mStep;
}

// Calls ioRows (first row's offset, rows, offset from row to row) for the
// rows of an image of the record's size, rows inRowBytes apart, in the order
// its LZW data holds them: all rows at once, or the four passes of an
// interlaced image that hold any.
template <typename RowsFunction>
void ForEachRowGroup(const LmGIFFrameInfo& inInfo, uint32_t inRowBytes, RowsFunction&& ioRows) {
  if (!inInfo.mInterlaced) {
    ioRows(ptrdiff_t{0}, static_cast<int32_t>(inInfo.mHeight), static_cast<ptrdiff_t>(inRowBytes));
    return;
  }
  for (const LmInterlacePass& pass : km_InterlacePasses) {
    const uint32_t rows = RowsInPass(pass, inInfo.mHeight);
    if (rows == 0) continue;
    ioRows(static_cast<ptrdiff_t>(pass.mFirstRow) * inRowBytes, static_cast<int32_t>(rows),
           static_cast<ptrdiff_t>(pass.mStep) * inRowBytes);
  }
}

uint8_t* PutWord(uint8_t* outBytes, uint32_t inValue) {
  outBytes[0] = static_cast<uint8_t>(inValue);
  outBytes[1] = static_cast<uint8_t>(inValue >> 8);
  return outBytes + 2;
}

// The table's entries, then black entries up to the power of two its size
// field describes.
uint8_t* PutColorTable(uint8_t* outBytes, const LmColorTable& inTable) {
  const uint32_t bytes = inTable.GetSize() * 3;
  const uint32_t paddedBytes = (1u << CodeSizeFor(inTable.GetSize())) * 3;
  std::memcpy(outBytes, inTable.GetBytes(), bytes);
  std::memset(outBytes + bytes, 0, paddedBytes - bytes);
  return outBytes + paddedBytes;
}

// The bits set in any of inWidth x inHeight pixels, rows inRowBytes apart:
// every pixel is below a power of two exactly when this is.
uint8_t PixelBits(const uint8_t* inPixels, uint32_t inWidth, uint32_t inHeight,
                  uint32_t inRowBytes) {
  uint64_t bits = 0;
  for (uint32_t y = 0; y < inHeight; ++y, inPixels += inRowBytes) {
    uint32_t x = 0;
    for (; x + 8 <= inWidth; x += 8) {
      uint64_t word;
      std::memcpy(&word, inPixels + x, sizeof word);
      bits |= word;
    }
    for (; x < inWidth; ++x) bits |= inPixels[x];
  }
  for (int shift = 32; shift >= 8; shift /= 2) bits |= bits >> shift;
  return static_cast<uint8_t>(bits);
}

// The graphic control extension, when the record asks for one: disposal,
// user input and transparency flags, delay and transparent index. 8 bytes.
uint8_t* PutControlExtension(uint8_t* outBytes, const LmGIFFrameInfo& inInfo) {
  if (!inInfo.mHasControl) return outBytes;
  uint8_t* out = outBytes;
  *out++ = kExtensionIntroducer;
  *out++ = kControlLabel;
  *out++ = 4;
  *out++ = static_cast<uint8_t>((inInfo.mDisposal & 7) << 2 | (inInfo.mUserInput & 1) << 1 |
                                (inInfo.mTransparent & 1));
  out = PutWord(out, inInfo.mDelay);
  *out++ = inInfo.mTransparentIndex;
  *out++ = 0;
  return out;
}

// The image descriptor: place, size and flags, then the local colour table
// when the record has one. At most 10 + 768 bytes.
uint8_t* PutImageDescriptor(uint8_t* outBytes, const LmGIFFrameInfo& inInfo) {
  uint8_t* out = outBytes;
  *out++ = kImageSeparator;
  out = PutWord(out, inInfo.mLeft);
  out = PutWord(out, inInfo.mTop);
  out = PutWord(out, inInfo.mWidth);
  out = PutWord(out, inInfo.mHeight);
  const uint8_t interlaced = static_cast<uint8_t>((inInfo.mInterlaced & 1) << 6);
  if (!inInfo.mHasColorTable) {
    *out++ = interlaced;
    return out;
  }
  *out++ = static_cast<uint8_t>(0x80 | interlaced | (inInfo.mSortFlag & 1) << 5 |
                                (CodeSizeFor(inInfo.mColorTable.GetSize()) - 1));
  return PutColorTable(out, inInfo.mColorTable);
}

// The LZW data of the record's rectangle of the pixels, rows inRowBytes
// apart: the rows in order, or the four passes of an interlaced image.
void EncodePixels(LmByteOutput& ioOutput, const uint8_t* inPixels, uint32_t inRowBytes,
                  const LmGIFFrameInfo& inInfo, int inCodeSize) {
  LmLZWEncoder encoder;
  encoder.BeginEncode(ioOutput, inCodeSize);
  ForEachRowGroup(inInfo, inRowBytes, [&](ptrdiff_t inFirst, int32_t inRows, ptrdiff_t inStep) {
    encoder.EncodeRows(ioOutput, inPixels + inFirst, inInfo.mWidth, inRows, inStep);
  });
  encoder.EndEncode(ioOutput);
}

// The most pixels that one byte of LZW data can give. A code w bits wide
// gives at most min(2^w + 1, 4098) pixels: its string runs through distinct
// table codes below the next free one (at most 2^w of them while codes are
// narrower than 12 bits), one more pixel for a code not yet defined, and the
// decoder stops a string longer than 4098 pixels as damaged. Since
// 2^w + 1 <= 4098 * w / 12 for every width from 1 to 12, no code gives more
// than 4098 / 12 pixels a bit, and a byte holds 8 bits. Data at the best
// ratio LZW allows (one colour, each code a pixel longer than the last until
// the table is full, then the longest string again and again without a clear
// code) gives at most 4094 pixels every 12 bits, about 2,729 a byte, so no
// complete frame is refused.
constexpr uint64_t kMaxPixelsPerDataByte = 4098 * 8 / 12;

// Signature and version: 0 for "87a", 1 for "89a".
uint32_t ReadSignature(LmFile& ioFile) {
  uint8_t bytes[3];
  for (uint8_t& byte : bytes) byte = ioFile.ReadByte();
  if (std::memcmp(bytes, "GIF", 3) != 0) LmThrow(km_WrongFileTypeErr);
  for (uint8_t& byte : bytes) byte = ioFile.ReadByte();
  if (std::memcmp(bytes, "87a", 3) == 0) return 0;
  if (std::memcmp(bytes, "89a", 3) == 0) return 1;
  LmThrow(km_BadVersionErr);
}

}  // namespace

LmGIFFile::LmGIFFile() : mPendingControl(0), mPendingControlPos(0), mFrameInfoPtr(nullptr) {}

LmGIFFile::LmGIFFile(const LmFileLocator& inLocator)
    : LmImageFile(inLocator), mPendingControl(0), mPendingControlPos(0), mFrameInfoPtr(nullptr) {}

LmGIFFile::~LmGIFFile() { delete mFrameInfoPtr; }

LmGIFGlobalInfo& LmGIFFile::GIFGlobalInfo() const {
  LmAssert(mGlobalInfoPtr && typeid(*mGlobalInfoPtr) == typeid(LmGIFGlobalInfo));
  return *static_cast<LmGIFGlobalInfo*>(mGlobalInfoPtr);
}

void LmGIFFile::ReadBytes(uint8_t* outBytes, int32_t inCount) {
  int32_t done = 0;
  while (done < inCount) done += Read(outBytes + done, inCount - done);
}

uint16_t LmGIFFile::ReadWord() {
  const uint8_t low = ReadByte();
  return static_cast<uint16_t>(low | (ReadByte() << 8));
}

uint32_t LmGIFFile::SkipSubBlocksFrom(uint8_t inSize) {
  uint32_t bytes = 0;
  while (inSize != 0) {
    Seek(1, inSize);
    bytes += inSize;
    inSize = ReadByte();
  }
  return bytes;
}

void LmGIFFile::ReadGlobalInfo() {
  Seek(0, 0);
  std::unique_ptr<LmGIFGlobalInfo> info(LmNew<LmGIFGlobalInfo>());
  info->mIs89a = ReadSignature(*this);
  uint8_t screen[7];
  ReadBytes(screen, sizeof screen);
  const uint8_t packed = screen[4];
  info->mHasColorTable = packed >> 7;
  info->mColorResolution = static_cast<uint8_t>(((packed >> 4) & 7) + 1);
  info->mSortFlag = (packed >> 3) & 1;
  info->mColorTableSize = info->mHasColorTable ? static_cast<uint16_t>(2u << (packed & 7)) : 0;
  info->mBackgroundIndex = screen[5];
  info->mAspectRatio = screen[6];
  info->mHasLoop = 0;
  info->mLoopCount = 0;
  if (info->mHasColorTable) {
    info->mColorTable.SetSize(info->mColorTableSize);
    ReadBytes(info->mColorTable.GetBytes(), info->mColorTableSize * 3);
  }
  mScreenWidth = screen[0] | (screen[1] << 8);
  mScreenHeight = screen[2] | (screen[3] << 8);
  SetGlobalInfo(info.release());
}

void LmGIFFile::ScanFrames() {
  GIFGlobalInfo();
  mFrameLocs.clear();
  mExtensions.clear();
  mPendingControl = 0;
  for (;;) {
    const uint8_t introducer = ReadByte();
    if (introducer == kTrailer) break;
    switch (introducer) {
      case 0x00: break;
      case kExtensionIntroducer: ScanExtension(); break;
      case kImageSeparator: ScanImage(); break;
      default: LmThrow(km_BadFormatErr);
    }
  }
  mNumberOfFrames = static_cast<int32_t>(mFrameLocs.size());
}

void LmGIFFile::ScanExtension() {
  const uint8_t label = ReadByte();
  if (label == kControlLabel) {
    mPendingControl = 1;
    mPendingControlPos = Tell();
    SkipSubBlocks();
  } else if (label == kCommentLabel) {
    // The sub-blocks are gathered first so that a long comment costs one copy.
    std::vector<uint8_t> text;
    uint8_t block[255];
    for (uint8_t size = ReadByte(); size != 0; size = ReadByte()) {
      ReadBytes(block, size);
      try {
        text.insert(text.end(), block, block + size);
      } catch (const std::bad_alloc&) {
        LmThrow(km_MemoryErr);
      }
    }
    std::unique_ptr<LmGIFComment> comment(LmNew<LmGIFComment>());
    comment->SetText(text.data(), static_cast<uint32_t>(text.size()));
    GIFGlobalInfo().AppendComment(comment.release());
  } else if (label == kApplicationLabel) {
    const uint8_t headerSize = ReadByte();
    if (headerSize != sizeof kLoopApplication) {
      Seek(1, headerSize);
      PassOverExtension(label, std::string(), ReadByte());
      return;
    }
    uint8_t name[sizeof kLoopApplication];
    ReadBytes(name, sizeof name);
    const std::string application(name, name + sizeof name);
    if (std::memcmp(name, kLoopApplication, sizeof name) != 0) {
      PassOverExtension(label, application, ReadByte());
      return;
    }
    const uint8_t size = ReadByte();
    if (size != 3) {
      PassOverExtension(label, application, size);
      return;
    }
    ReadByte();  // the sub-block's id byte is not checked
    const uint16_t loopCount = ReadWord();
    LmGIFGlobalInfo& info = GIFGlobalInfo();
    info.mLoopCount = loopCount;
    info.mHasLoop = 1;
    SkipSubBlocks();
  } else {
    PassOverExtension(label, std::string(), ReadByte());
  }
}

void LmGIFFile::PassOverExtension(uint8_t inLabel, const std::string& inApplication,
                                  uint8_t inSize) {
  const uint32_t bytes = SkipSubBlocksFrom(inSize);
  if (!mKeepExtensions) return;
  try {
    mExtensions.push_back({inLabel, inApplication, bytes, int32_t(mFrameLocs.size())});
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

void LmGIFFile::ScanImage() {
  LmGIFFrameLoc location = {mPendingControl, mPendingControlPos, Tell(), 0, 0};
  uint8_t descriptor[9];
  ReadBytes(descriptor, sizeof descriptor);
  const uint32_t width = descriptor[4] | (descriptor[5] << 8);
  const uint32_t height = descriptor[6] | (descriptor[7] << 8);
  location.mPixels = width * height;
  const uint8_t packed = descriptor[8];
  if (packed & 0x80) Seek(1, 3 * (2 << (packed & 7)));
  Seek(1, 1);
  location.mDataBytes = SkipSubBlocks();
  try {
    mFrameLocs.push_back(location);
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  mPendingControl = 0;
}

void LmGIFFile::CheckFillable(const LmGIFFrameLoc& inLocation) {
  if (inLocation.mPixels > kMaxPixelsPerDataByte * inLocation.mDataBytes) {
    LmThrow(km_BadFormatErr);
  }
}

uint64_t LmGIFFile::CountFramePixels() const {
  LmAssert(IsOpen() && (mFilePerm & km_ReadPerm));
  uint64_t pixels = 0;
  for (const LmGIFFrameLoc& location : mFrameLocs) {
    CheckFillable(location);
    pixels += location.mPixels;
  }
  return pixels;
}

void LmGIFFile::SeekFrame(int32_t inIndex) {
  LmAssert(IsOpen() && (mFilePerm & km_ReadPerm));
  // Opening positions every file at frame 0, also a file without images.
  if (inIndex == 0 && mNumberOfFrames == 0) {
    mCurrentFrameIndex = 0;
    mInfoRead = 0;
    return;
  }
  LmAssert(inIndex < mNumberOfFrames);
  const bool frameLoc = inIndex >= 0 && static_cast<size_t>(inIndex) < mFrameLocs.size();
  LmAssert(frameLoc);
  const LmGIFFrameLoc& location = mFrameLocs[static_cast<size_t>(inIndex)];
  Seek(0, location.mHasControl ? location.mControlPos : location.mImagePos);
  mCurrentFrameIndex = inIndex;
  mInfoRead = 0;
}

LmImgFmtFrameInfo* LmGIFFile::ReadFrameInfo() {
  LmAssert(IsOpen() && (mFilePerm & km_ReadPerm));
  const bool frameLoc =
      mCurrentFrameIndex >= 0 && static_cast<size_t>(mCurrentFrameIndex) < mFrameLocs.size();
  LmAssert(frameLoc);
  delete mFrameInfoPtr;
  mFrameInfoPtr = nullptr;
  mInfoRead = 0;
  mFrameInfoPtr = LmNew<LmGIFFrameInfo>();
  try {
    ReadFrameInfoFields();
    mInfoRead = 1;
    return mFrameInfoPtr->Clone();
  } catch (const LmErrorCode& error) {
    delete mFrameInfoPtr;
    mFrameInfoPtr = nullptr;
    mInfoRead = 0;
    LmRethrow(error);
  }
}

void LmGIFFile::ReadFrameInfoFields() {
  const LmGIFFrameLoc& location = mFrameLocs[static_cast<size_t>(mCurrentFrameIndex)];
  LmGIFFrameInfo& info = *mFrameInfoPtr;
  info.mHasControl = location.mHasControl;
  if (info.mHasControl) {
    if (ReadByte() != 4) LmThrow(km_BadFormatErr);
    const uint8_t packed = ReadByte();
    info.mDisposal = (packed >> 2) & 7;
    info.mUserInput = (packed >> 1) & 1;
    info.mTransparent = packed & 1;
    info.mDelay = ReadWord();
    info.mTransparentIndex = ReadByte();
    SkipSubBlocks();
    Seek(0, location.mImagePos);
  }
  uint8_t descriptor[9];
  ReadBytes(descriptor, sizeof descriptor);
  info.mLeft = static_cast<uint16_t>(descriptor[0] | (descriptor[1] << 8));
  info.mTop = static_cast<uint16_t>(descriptor[2] | (descriptor[3] << 8));
  info.mWidth = static_cast<uint16_t>(descriptor[4] | (descriptor[5] << 8));
  info.mHeight = static_cast<uint16_t>(descriptor[6] | (descriptor[7] << 8));
  const uint8_t packed = descriptor[8];
  info.mHasColorTable = packed >> 7;
  info.mInterlaced = (packed >> 6) & 1;
  info.mSortFlag = (packed >> 5) & 1;
  if (info.mHasColorTable) {
    const uint32_t entries = 2u << (packed & 7);
    info.mColorTable.SetSize(entries);
    ReadBytes(info.mColorTable.GetBytes(), static_cast<int32_t>(entries * 3));
  }
  info.mCodeSize = ReadByte();
}

void LmGIFFile::CheckFrameImage() const {
  LmAssert(IsOpen() && (mFilePerm & km_ReadPerm));
  LmAssert(mFrameInfoPtr);
  const LmGIFFrameInfo& info = *mFrameInfoPtr;
  // The screen and the data are checked before the pixels are allocated,
  // so that a frame that cannot be shown or filled costs no memory.
  if (info.mLeft >= mScreenWidth || info.mTop >= mScreenHeight ||
      info.mLeft + info.mWidth > mScreenWidth || info.mTop + info.mHeight > mScreenHeight) {
    LmThrowSub(km_BadFormatErr, km_FrameOutsideScreen);
  }
  CheckFillable(mFrameLocs[static_cast<size_t>(mCurrentFrameIndex)]);
}

LmImage* LmGIFFile::ReadFrameImage() {
  CheckFrameImage();
  Seek(1, -1);
  const LmGIFFrameInfo& info = *mFrameInfoPtr;
  const LmColorTable& table = info.mHasColorTable ? info.mColorTable : GIFGlobalInfo().mColorTable;
  std::unique_ptr<LmIndexedImage> image(LmNew<LmIndexedImage>(info.mWidth, info.mHeight, &table));
  DecodePixels(*this, info, *image);
  image->SetFrameInfo(mFrameInfoPtr);
  mFrameInfoPtr = nullptr;
  return image.release();
}

LmGIFFrameInfo* LmGIFFile::ReadFrameImageLater(int32_t* outDataPosition) {
  CheckFrameImage();
  Seek(1, -1);
  *outDataPosition = Tell();
  LmGIFFrameInfo* info = mFrameInfoPtr;
  mFrameInfoPtr = nullptr;
  return info;
}

LmIndexedImage* LmGIFFile::DecodeFrameImage(LmByteInput& ioInput, LmGIFFrameInfo* inInfo,
                                            const LmColorTable& inGlobalTable) {
  std::unique_ptr<LmGIFFrameInfo> info(inInfo);
  const LmColorTable& table = info->mHasColorTable ? info->mColorTable : inGlobalTable;
  std::unique_ptr<LmIndexedImage> image(LmNew<LmIndexedImage>(info->mWidth, info->mHeight, &table));
  DecodePixels(ioInput, *info, *image);
  image->SetFrameInfo(info.release());
  return image.release();
}

void LmGIFFile::DecodePixels(LmByteInput& ioInput, const LmGIFFrameInfo& inInfo,
                             LmIndexedImage& ioImage) {
  LmLZWDecoder decoder;
  decoder.ReadCodeSize(ioInput);
  if (inInfo.mWidth == 0 || inInfo.mHeight == 0) return;
  const LmPixelLock lock(ioImage);
  uint8_t* const pixels = lock.Pixels();
  const uint32_t rowBytes = ioImage.GetRowBytes();
  ForEachRowGroup(inInfo, rowBytes, [&](ptrdiff_t inFirst, int32_t inRows, ptrdiff_t inStep) {
    decoder.DecodeRows(ioInput, pixels + inFirst, inInfo.mWidth, inRows, inStep);
  });
  // Every user of an indexed image relies on its pixels indexing its
  // table. Tables read from a file hold a power of two entries (or none).
  LmColorTable& table = ioImage.GetColorTable();
  const uint32_t size = table.GetSize();
  if (PixelBits(pixels, inInfo.mWidth, inInfo.mHeight, rowBytes) < size) return;
  // A transparent index just past the table is how several encoders keep a
  // table from doubling; as browsers do, it shows no colour. The table
  // grows to hold it with black entries that only transparent pixels use.
  // Any other pixel beyond the table is damaged data.
  const uint32_t transparent = inInfo.mTransparent ? inInfo.mTransparentIndex : 256;
  if (transparent < size) LmThrow(km_BadFormatErr);
  for (uint32_t y = 0; y < inInfo.mHeight; ++y) {
    const uint8_t* row = pixels + size_t(y) * rowBytes;
    for (uint32_t x = 0; x < inInfo.mWidth; ++x) {
      if (row[x] >= size && row[x] != transparent) LmThrow(km_BadFormatErr);
    }
  }
  table.SetSize(transparent + 1);
  for (uint32_t i = size; i <= transparent; ++i) table.SetColor(i, 0, 0, 0);
}

void LmGIFFile::WriteGlobalInfo() {
  LmAssert(IsOpen() && (mFilePerm & km_WritePerm));
  LmAssert(mScreenWidth >= 0 && mScreenWidth <= 0xFFFF && mScreenHeight >= 0 &&
           mScreenHeight <= 0xFFFF);
  LmGIFGlobalInfo& info = GIFGlobalInfo();
  // Header 13, table 768, loop extension 19.
  uint8_t bytes[800];
  uint8_t* out = bytes;
  std::memcpy(out, info.mIs89a ? "GIF89a" : "GIF87a", 6);
  out = PutWord(out + 6, static_cast<uint32_t>(mScreenWidth));
  out = PutWord(out, static_cast<uint32_t>(mScreenHeight));
  if (info.mHasColorTable && info.mColorTable.GetSize() == 0) info.mHasColorTable = 0;
  if (info.mHasColorTable) {
    *out++ = static_cast<uint8_t>(0x80 | ((info.mColorResolution - 1) & 7) << 4 |
                                  (info.mSortFlag & 1) << 3 |
                                  (CodeSizeFor(info.mColorTable.GetSize()) - 1));
  } else {
    *out++ = 0;
  }
  *out++ = info.mBackgroundIndex;
  *out++ = info.mAspectRatio;
  if (info.mHasColorTable) out = PutColorTable(out, info.mColorTable);
  if (info.mHasLoop) {
    *out++ = kExtensionIntroducer;
    *out++ = kApplicationLabel;
    *out++ = sizeof kLoopApplication;
    std::memcpy(out, kLoopApplication, sizeof kLoopApplication);
    out += sizeof kLoopApplication;
    *out++ = 3;
    *out++ = 1;
    out = PutWord(out, info.mLoopCount);
    *out++ = 0;
  }
  Write(bytes, static_cast<int32_t>(out - bytes));

  for (LmListNode* node = info.mComments.GetHead(); node != nullptr; node = node->mNext) {
    const LmGIFComment& comment = *static_cast<const LmGIFComment*>(node->mItem);
    if (comment.mLength == 0) continue;
    const uint8_t start[] = {kExtensionIntroducer, kCommentLabel};
    Write(start, sizeof start);
    for (uint32_t done = 0; done < comment.mLength;) {
      const uint32_t size = comment.mLength - done < 255 ? comment.mLength - done : 255;
      const uint8_t sizeByte = static_cast<uint8_t>(size);
      Write(&sizeByte, 1);
      Write(comment.mTextPtr + done, static_cast<int32_t>(size));
      done += size;
    }
    const uint8_t terminator = 0;
    Write(&terminator, 1);
  }
}

void LmGIFFile::WriteFrame(LmImage* inImage, LmImgFmtFrameInfo* inFrameInfo) {
  LmAssert(IsOpen() && (mFilePerm & km_WritePerm));
  LmAssert(CanWriteImage(inImage));
  LmAssert(inFrameInfo && typeid(*inFrameInfo) == typeid(LmGIFFrameInfo));
  LmGIFFrameInfo& info = *static_cast<LmGIFFrameInfo*>(inFrameInfo);

  delete mFrameInfoPtr;
  mFrameInfoPtr = nullptr;
  mFrameInfoPtr = static_cast<LmGIFFrameInfo*>(info.Clone());
  EncodeFrame(inImage, info, *this);
}

void LmGIFFile::EncodeFrame(LmImage* inImage, LmGIFFrameInfo& ioInfo, LmByteOutput& ioOutput) {
  LmAssert(inImage != nullptr && typeid(*inImage) == typeid(LmIndexedImage));
  LmIndexedImage& image = *static_cast<LmIndexedImage*>(inImage);
  LmAssert(ioInfo.mWidth <= image.GetWidth() && ioInfo.mHeight <= image.GetHeight());

  // Control extension 8, descriptor 10, local table 768.
  uint8_t bytes[786];
  const uint8_t* const end = PutImageDescriptor(PutControlExtension(bytes, ioInfo), ioInfo);

  const int codeSize = CodeSizeFor(image.GetColorTable().GetSize());
  ioInfo.mCodeSize = static_cast<uint8_t>(codeSize);
  const uint32_t rowBytes = image.GetRowBytes();
  const LmPixelLock lock(image);
  const uint8_t* const pixels = lock.Pixels();
  // The encoder takes pixel values as they are: a value the code size
  // cannot hold would make the data undecodable.
  const uint8_t pixelBits = PixelBits(pixels, ioInfo.mWidth, ioInfo.mHeight, rowBytes);
  LmAssert(pixelBits < (1u << codeSize));
  ioOutput.Write(bytes, static_cast<int32_t>(end - bytes));
  EncodePixels(ioOutput, pixels, rowBytes, ioInfo, codeSize);
}

void LmGIFFile::WriteTrailer() {
  const uint8_t trailer = kTrailer;
  Write(&trailer, 1);
}

void LmGIFFile::ReleaseFrameLocs() {
  std::vector<LmGIFFrameLoc>().swap(mFrameLocs);
  mPendingControl = 0;
  delete mFrameInfoPtr;
  mFrameInfoPtr = nullptr;
}

const char* LmGIFFile::GetFormatName() const { return "GIF"; }

LmImgFmtGlobalInfo* LmGIFFile::NewGlobalInfo() {
  LmGIFGlobalInfo* info = LmNew<LmGIFGlobalInfo>();
  info->mIs89a = 0;
  info->mColorResolution = 0;
  info->mHasLoop = 0;
  return info;
}

LmImgFmtFrameInfo* LmGIFFile::NewFrameInfo(LmImage* inImage) {
  LmAssert(CanWriteImage(inImage));
  const LmIndexedImage& image = *static_cast<const LmIndexedImage*>(inImage);
  LmAssert(image.GetWidth() <= 0xFFFF && image.GetHeight() <= 0xFFFF);
  const int codeSize = CodeSizeFor(image.GetColorTable().GetSize());
  std::unique_ptr<LmGIFFrameInfo> info(LmNew<LmGIFFrameInfo>());
  info->mWidth = static_cast<uint16_t>(image.GetWidth());
  info->mHeight = static_cast<uint16_t>(image.GetHeight());
  info->mCodeSize = static_cast<uint8_t>(codeSize);
  info->mHasControl = 0;
  info->mDisposal = km_DisposalKeep;
  info->mColorTable.CopyFrom(image.GetColorTable());
  return info.release();
}

bool LmGIFFile::CanWriteImage(LmImage* inImage) {
  return inImage != nullptr && typeid(*inImage) == typeid(LmIndexedImage);
}

int32_t LmGIFFile::CountFrameLocs() const { return static_cast<int32_t>(mFrameLocs.size()); }

bool CheckGIFHeader(LmFile& ioFile) {
  ioFile.Seek(0, 0);
  try {
    ReadSignature(ioFile);
  } catch (const LmErrorCode& error) {
    if (error.GetCode() == km_WrongFileTypeErr || error.GetCode() == km_BadVersionErr) return false;
    LmRethrow(error);
  }
  return true;
}
