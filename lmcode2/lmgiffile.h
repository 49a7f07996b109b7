// The GIF file format: reads a GIF87a or GIF89a stream frame by frame into
// indexed images with their frame and file descriptions, and writes such
// images back as a GIF stream. The frame-by-frame protocol is LmImageFile's;
// this class supplies the format operations it calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lmbyteinput.h"
#include "lmbyteoutput.h"
#include "lmfile.h"
#include "lmgifinfo.h"
#include "lmimagefile.h"

class LmImage;
class LmIndexedImage;

// Where one image of the file was found by the scan, and what it declares.
struct LmGIFFrameLoc {
  uint8_t mHasControl;  // a graphic control extension belongs to the image
  int32_t mControlPos;  // offset of its block-size byte (just after the 0xF9 label)
  int32_t mImagePos;    // offset of the image descriptor, just after the 0x2C separator
  uint32_t mPixels;     // width x height of the image descriptor
  uint32_t mDataBytes;  // bytes of LZW data in its sub-blocks
};

// An extension block that the reader passes over (neither a graphic control
// extension, a comment, nor the looping application extension), as a scan
// that is asked to keep them finds it.
struct LmGIFExtension {
  uint8_t mLabel;            // 0x01 plain text, 0xFF application, ...
  std::string mApplication;  // for an application extension, its identifier and code
  uint32_t mDataBytes;       // bytes in its sub-blocks
  int32_t mBeforeFrame;      // the frame it comes before (the frame count when after the last)
};

class LmGIFFile : public LmImageFile {
 public:
  LmGIFFile();
  // Copies the specified flag and the path of inLocator.
  explicit LmGIFFile(const LmFileLocator& inLocator);
  LmGIFFile(const LmGIFFile&) = delete;
  LmGIFFile& operator=(const LmGIFFile&) = delete;
  ~LmGIFFile() override;

  // Walks every block after the global colour table up to the trailer,
  // recording where each image is, the comments and the loop extension.
  void ScanFrames() override;
  // Header, logical screen descriptor and global colour table.
  void ReadGlobalInfo() override;
  // Header, screen descriptor, global colour table, loop extension, comments.
  void WriteGlobalInfo() override;
  // Graphic control extension (when the info asks for one), image
  // descriptor, local colour table and LZW data of an LmIndexedImage. The
  // code size follows the image's own colour table and is stored in the
  // given info; every pixel must be below 2 to the power of it.
  void WriteFrame(LmImage* inImage, LmImgFmtFrameInfo* inFrameInfo) override;
  // The bytes WriteFrame writes for inImage with ioInfo, written to ioOutput.
  // It reads only the image and changes only ioInfo (its code size), so that
  // frames can be encoded side by side and written in order with
  // WriteEncodedImage.
  static void EncodeFrame(LmImage* inImage, LmGIFFrameInfo& ioInfo, LmByteOutput& ioOutput);
  void WriteTrailer() override;
  // Frees the frame locations and the frame info of the current frame.
  void ReleaseFrameLocs() override;
  const char* GetFormatName() const override;
  // The current frame's description, owned by the caller; the file keeps
  // another copy for ReadFrameImage.
  LmImgFmtFrameInfo* ReadFrameInfo() override;
  // The current frame's pixels as a new LmIndexedImage owned by the caller,
  // carrying the frame info read before as its frame record. A frame whose
  // image data could not fill it (see CountFramePixels) raises km_BadFormatErr
  // before its pixels are allocated.
  LmImage* ReadFrameImage() override;
  // ReadFrameImage in two halves, so that the frames of a file held in
  // memory can be decoded side by side: the checks, and the current frame's
  // info (owned by the caller) with outDataPosition the offset of its image
  // data (its code-size byte) in the file; then, touching nothing else, the
  // image of that info (which it takes) with its pixels decoded from the data
  // ioInput holds from its position on, over inGlobalTable when the frame has
  // no table of its own. Together they raise what ReadFrameImage would.
  LmGIFFrameInfo* ReadFrameImageLater(int32_t* outDataPosition);
  static LmIndexedImage* DecodeFrameImage(LmByteInput& ioInput, LmGIFFrameInfo* inInfo,
                                          const LmColorTable& inGlobalTable);
  void SeekFrame(int32_t inIndex) override;
  // A global info with every field 0 (version "87a", no table, no loop).
  LmImgFmtGlobalInfo* NewGlobalInfo() override;
  // A frame info describing inImage (an LmIndexedImage) at 0, 0 with a copy
  // of its colour table, no control extension and disposal 1.
  LmImgFmtFrameInfo* NewFrameInfo(LmImage* inImage) override;
  // True exactly for an LmIndexedImage.
  bool CanWriteImage(LmImage* inImage) override;
  virtual int32_t CountFrameLocs() const;
  // Where the scan found frame inIndex, and its bytes of image data.
  const LmGIFFrameLoc& GetFrameLoc(int32_t inIndex) const { return mFrameLocs.at(size_t(inIndex)); }
  // With inKeep, scans from now on keep the extensions they pass over (off by
  // default: a file can hold millions of them).
  void KeepOtherExtensions(bool inKeep) { mKeepExtensions = inKeep; }
  const std::vector<LmGIFExtension>& GetOtherExtensions() const { return mExtensions; }
  // For a file open for reading: the pixels that decoding every frame needs,
  // the frames' declared areas added up. A frame whose image data could not
  // fill it raises km_BadFormatErr, as reading it would.
  uint64_t CountFramePixels() const;

 private:
  // The file's global info as a GIF one.
  LmGIFGlobalInfo& GIFGlobalInfo() const;
  void ReadBytes(uint8_t* outBytes, int32_t inCount);
  uint16_t ReadWord();
  // Skips data sub-blocks whose first size byte inSize has been read; the
  // number of data bytes skipped.
  uint32_t SkipSubBlocksFrom(uint8_t inSize);
  uint32_t SkipSubBlocks() { return SkipSubBlocksFrom(ReadByte()); }
  // Raises km_BadFormatErr unless the frame's image data can fill it.
  static void CheckFillable(const LmGIFFrameLoc& inLocation);
  void ScanExtension();
  // Skips the sub-blocks of an extension passed over, keeping it when asked;
  // inSize is the first size byte, read already.
  void PassOverExtension(uint8_t inLabel, const std::string& inApplication, uint8_t inSize);
  void ScanImage();
  void ReadFrameInfoFields();
  // Raises km_BadFormatErr when the current frame lies outside the screen
  // (with the sub-code km_FrameOutsideScreen) or its image data could not
  // fill it.
  void CheckFrameImage() const;
  // Decodes the image data that ioInput holds from its position on into
  // ioImage, allocated for inInfo.
  static void DecodePixels(LmByteInput& ioInput, const LmGIFFrameInfo& inInfo,
                           LmIndexedImage& ioImage);

  std::vector<LmGIFFrameLoc> mFrameLocs;
  bool mKeepExtensions = false;
  std::vector<LmGIFExtension> mExtensions;
  uint8_t mPendingControl;
  int32_t mPendingControlPos;
  LmGIFFrameInfo* mFrameInfoPtr;
};

// For an open file: seeks to offset 0 and checks the signature "GIF" and the
// version "87a" or "89a". False when either is wrong; other errors (a file
// shorter than six bytes) are passed on. The file is left after the version.
bool CheckGIFHeader(LmFile& ioFile);
