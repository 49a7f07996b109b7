// The frame-by-frame protocol shared by image file formats: open, read the
// next image, write an image, close. A concrete format (the GIF file)
// supplies the format operations this protocol calls.
#pragma once

#include <cstdint>

#include "lmfile.h"

class LmImage;
class LmImgFmtFrameInfo;

// The format-neutral description of a whole file (the GIF global information
// derives from it).
class LmImgFmtGlobalInfo {
 public:
  LmImgFmtGlobalInfo() = default;
  LmImgFmtGlobalInfo(const LmImgFmtGlobalInfo&) = delete;
  LmImgFmtGlobalInfo& operator=(const LmImgFmtGlobalInfo&) = delete;

  // Copies the format's name, NUL-terminated and cut to inNameSize bytes,
  // into outName.
  virtual void GetFormatName(char* outName, uint32_t inNameSize) const = 0;
  virtual ~LmImgFmtGlobalInfo();
  // A new deep copy of the same dynamic type, owned by the caller.
  virtual LmImgFmtGlobalInfo* Clone() const = 0;
};

// A writer calls SetScreenSize, SetGlobalInfo, SetNumberOfFrames, Open with
// km_WritePerm (plus km_CountOnlyPerm to measure), WriteImage once per frame,
// Close, and when measuring GetLength. A reader calls Open with km_ReadPerm,
// GetNumberOfFrames, GetGlobalInfo, ReadNextImage once per frame, Close.
class LmImageFile : public LmFile {
 public:
  LmImageFile();
  explicit LmImageFile(const LmFileLocator& inLocator);

  // Opens for reading or for writing, never both. Reading reads the global
  // info, scans the frames and positions the file at frame 0. Writing keeps
  // the frame count, screen size and global info declared before (a new
  // global info from the format when none was given); nothing is written yet.
  void Open(uint16_t inPerm, bool inOwnsFile = true, int inFileDesc = 0);
  // Closes the file and resets the image-file state.
  void Close();
  int32_t GetNumberOfFrames() const { return mNumberOfFrames; }
  int32_t GetScreenWidth() const { return mScreenWidth; }
  int32_t GetScreenHeight() const { return mScreenHeight; }
  int32_t GetCurrentFrameIndex() const { return mCurrentFrameIndex; }
  // The image of the current frame, owned by the caller; the file moves on
  // to the next frame.
  LmImage* ReadNextImage();
  // Writes one image with the caller's frame info: the header before the
  // first image, the trailer after the image that reaches the declared count.
  void WriteImage(LmImage* inImage, LmImgFmtFrameInfo* inFrameInfo);
  // WriteImage with a frame info made by the format for the image.
  void WriteImageWithNewInfo(LmImage* inImage);
  // WriteImage of an image the format encoded before into inCount bytes.
  void WriteEncodedImage(const uint8_t* inBytes, int32_t inCount);

  // Format operations, in slot order.
  virtual void ScanFrames() = 0;
  virtual void ReadGlobalInfo() = 0;
  virtual void WriteGlobalInfo() = 0;
  virtual void WriteFrame(LmImage* inImage, LmImgFmtFrameInfo* inFrameInfo) = 0;
  virtual void WriteTrailer() = 0;
  // Does nothing here.
  virtual void ReleaseFrameLocs();
  virtual const char* GetFormatName() const = 0;
  virtual void SetNumberOfFrames(int32_t inCount);
  virtual void SetScreenSize(int32_t inWidth, int32_t inHeight);
  // A new frame info of the current frame, owned by the caller.
  virtual LmImgFmtFrameInfo* ReadFrameInfo() = 0;
  // A new image of the current frame, owned by the caller.
  virtual LmImage* ReadFrameImage() = 0;
  virtual void SeekFrame(int32_t inIndex) = 0;
  virtual LmImgFmtGlobalInfo* NewGlobalInfo() = 0;
  virtual LmImgFmtFrameInfo* NewFrameInfo(LmImage* inImage) = 0;
  virtual bool CanWriteImage(LmImage* inImage) = 0;
  // A clone of the global info (which must exist), owned by the caller.
  virtual LmImgFmtGlobalInfo* GetGlobalInfo();
  // Deletes the current global info and takes inInfo.
  virtual void SetGlobalInfo(LmImgFmtGlobalInfo* inInfo);
  virtual ~LmImageFile();

 protected:
  int32_t mNumberOfFrames;
  int32_t mScreenWidth;
  int32_t mScreenHeight;
  uint8_t mHaveStarted;
  int32_t mCurrentFrameIndex;
  uint8_t mInfoRead;
  LmImgFmtGlobalInfo* mGlobalInfoPtr;

 private:
  // The header before the first image; the trailer after the image that
  // reaches the declared count.
  void BeginImage();
  void EndImage();
  // Forgets the global info, the frame count and position, and the frame
  // locations of the format.
  void ResetState();
};
