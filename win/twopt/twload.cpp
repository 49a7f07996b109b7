#include "twload.h"

#include <new>

#include "lmbytereader.h"
#include "lmerrorcode.h"
#include "lmgiffile.h"
#include "lmgifframe.h"
#include "lmgifinfo.h"
#include "lmindexedimage.h"
#include "twanimaccess.h"
#include "twtaskrunner.h"

uint64_t MaxPixelsOf(const TwContext& inContext) {
  return inContext.mMaxPixels ? inContext.mMaxPixels() : kTwDefaultMaxPixels;
}

namespace {

// The frames of an open GIF file, appended to ioAnimation in order, each
// with the screen's background colour. With inBytes (the file's bytes) and
// a runner, the frames are read one by one and decoded side by side from the
// bytes; the error raised is that of the first frame that fails, as reading
// them one by one would raise it.
void ReadFrames(LmGIFFile& ioFile, LmAnimation* ioAnimation, LmRGBColor inBackground,
                const std::vector<uint8_t>* inBytes, TwTaskRunner* inRunner) {
  const int32_t frames = ioFile.GetNumberOfFrames();
  if (frames > 0) ioFile.SeekFrame(0);
  // The frame takes the image as it was read: one copy of the pixels.
  const auto newFrame = [&](std::unique_ptr<LmIndexedImage> inImage) {
    std::unique_ptr<LmGIFFrame> frame(LmNew<LmGIFFrame>(std::move(inImage)));
    frame->SetBackground(inBackground);
    return frame;
  };
  const auto append = [&](std::unique_ptr<LmGIFFrame> inFrame) {
    ioAnimation->AppendFrame(inFrame.get(), 0);
    inFrame.release();
  };
  if (inBytes == nullptr || inRunner == nullptr) {
    for (int32_t i = 0; i < frames; ++i) {
      append(newFrame(
          std::unique_ptr<LmIndexedImage>(static_cast<LmIndexedImage*>(ioFile.ReadNextImage()))));
    }
    return;
  }
  // Each frame's info and where its data begins; then the frame made of it.
  struct Pending {
    std::unique_ptr<LmGIFFrameInfo> mInfo;
    int32_t mDataPosition = 0;
    std::unique_ptr<LmGIFFrame> mFrame;
  };
  std::unique_ptr<LmGIFGlobalInfo> global(static_cast<LmGIFGlobalInfo*>(ioFile.GetGlobalInfo()));
  if (!global) LmThrow(km_MemoryErr);
  std::vector<Pending> pending;
  std::unique_ptr<LmErrorCode> failure;  // of the first frame that could not be read
  try {
    pending.reserve(size_t(frames));
    for (int32_t i = 0; i < frames; ++i) {
      delete ioFile.ReadFrameInfo();
      Pending frame;
      frame.mInfo.reset(ioFile.ReadFrameImageLater(&frame.mDataPosition));
      pending.push_back(std::move(frame));
      if (i + 1 < frames) ioFile.SeekFrame(i + 1);
    }
  } catch (const LmErrorCode& error) {
    failure = std::make_unique<LmErrorCode>(error);
  }
  TwRunAll(inRunner, uint32_t(pending.size()), [&](uint32_t inIndex) {
    Pending& frame = pending[inIndex];
    LmByteReader data(inBytes->data(), uint32_t(inBytes->size()), uint32_t(frame.mDataPosition));
    frame.mFrame = newFrame(std::unique_ptr<LmIndexedImage>(
        LmGIFFile::DecodeFrameImage(data, frame.mInfo.release(), global->mColorTable)));
  });
  if (failure) throw *failure;
  for (Pending& frame : pending) append(std::move(frame.mFrame));
}

}  // namespace

Loaded LoadGIF(const char* inPath, int inFileDesc, uint64_t inMaxPixels, PixelHold* ioHold,
               const std::vector<uint8_t>* inBytes, TwTaskRunner* inRunner) {
  LmGIFFile file;
  Loaded loaded;
  try {
    std::unique_ptr<LmAnimation> animation(LmNew<LmAnimation>());
    if (inPath != nullptr) file.SetPath(inPath);
    file.Open(km_ReadPerm, inFileDesc == 0, inFileDesc);
    if (!CheckGIFHeader(file)) LmThrow(km_WrongFileTypeErr);
    const uint64_t pixels = file.CountFramePixels();
    if (pixels > inMaxPixels) {
      file.Close();
      loaded.mOutcome = TwOutcome::kTooLarge;
      loaded.mError = km_NoErr;
      loaded.mPixels = pixels;
      loaded.mMaxPixels = inMaxPixels;
      return loaded;
    }
    if (ioHold != nullptr) ioHold->Take(pixels, inMaxPixels);

    LmRGBColor background{0, 0, 0};
    {
      std::unique_ptr<LmGIFGlobalInfo> global(static_cast<LmGIFGlobalInfo*>(file.GetGlobalInfo()));
      if (!global) LmThrow(km_MemoryErr);
      if (global->mHasColorTable && global->mBackgroundIndex < global->mColorTableSize &&
          global->mBackgroundIndex < global->mColorTable.GetSize()) {
        background = global->mColorTable.GetColor(global->mBackgroundIndex);
      }
    }
    animation->SetSize(uint32_t(file.GetScreenWidth()), uint32_t(file.GetScreenHeight()));

    ReadFrames(file, animation.get(), background, inBytes, inRunner);
    animation->SetGlobalInfo(file.GetGlobalInfo());
    file.Close();
    if (animation->GetCount() != 0) loaded.mAnimation = std::move(animation);
    return loaded;
  } catch (const LmErrorCode& error) {
    if (error.GetCode() == km_UserCancelErr) throw;
    loaded.mError = error.GetCode();
    loaded.mSubError = error.GetSubCode();
  } catch (const std::bad_alloc&) {
    loaded.mError = km_MemoryErr;
  }
  if (loaded.mError == km_MemoryErr) loaded.mOutcome = TwOutcome::kOutOfMemory;
  if (file.IsOpen()) {
    try {
      file.Close();
    } catch (const LmErrorCode&) {
    }
  }
  return loaded;
}
