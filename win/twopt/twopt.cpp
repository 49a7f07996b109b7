#include "twopt.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "lmanimation.h"
#include "lmbitmapimage.h"
#include "lmbytereader.h"
#include "lmbytevector.h"
#include "lmerrorcode.h"
#include "lmgiffile.h"
#include "lmgifframe.h"
#include "lmgifinfo.h"
#include "lmindexedimage.h"
#include "lmpixellock.h"
#include "pfplace.h"
#include "twanimaccess.h"
#include "twdiff.h"
#include "twlossless.h"
#include "twmemoryfile.h"
#include "twpalette.h"
#include "twpixelbudget.h"
#include "twscreenarea.h"
#include "twswap.h"
#include "twtarget.h"

namespace {

// The path a counting file is given; no file of that name is ever touched.
constexpr char kCountingPath[] = "C:\\TEMP.GIF";

void DeleteComments(LmAnimation* ioAnimation) { GIFGlobalOf(ioAnimation).DeleteComments(); }

// The passes of a strategy: km_NoErr, or the code of the error one of them
// raised (nothing has been written then).
template <class Passes>
int32_t RunGuarded(Passes inPasses) {
  try {
    inPasses();
    return km_NoErr;
  } catch (const LmErrorCode& error) {
    return error.GetCode();
  } catch (const std::bad_alloc&) {
    return km_MemoryErr;
  }
}

// Each frame's swaps depend on its own pixels only.
void SwapAllFrames(LmAnimation* ioAnimation, TwTaskRunner* inRunner) {
  ForEachGIFFrame(inRunner, ioAnimation, [](LmGIFFrame* ioFrame, uint32_t) {
    if (ioFrame->IsTransparent()) {
      SwapPixelPairs(ioFrame->GetImage(), ioFrame->GetTransparentIndex());
    } else {
      SwapPixelPairs(ioFrame->GetImage());
    }
  });
}

// What the context asks the passes to keep.
TwQuality QualityOf(const TwContext& inContext) {
  return inContext.mQuality ? inContext.mQuality() : TwQuality();
}

// Owns an animation until the end of a strategy.
using AnimationPtr = std::unique_ptr<LmAnimation>;

// ---- Encoding -----------------------------------------------------------

// The entries a file holds for a colour table of inCount entries: the writer
// pads it with black up to a power of two.
uint32_t HeldEntries(uint32_t inCount) { return inCount == 0 ? 0 : 1u << CodeSizeFor(inCount); }

// What saving changes in the animation before anything is written: the
// graphic-control flags and the transparent indices. When a frame's
// transparent index lies beyond what the table it is written with holds
// (locally, or the global table for frames that use it), that table grows to
// take it, with the colours of the frame's own table, so that every pixel
// value has an entry in the file; otherwise the table stays as it is. Each
// frame chooses its transparent index by itself, side by side on inRunner's
// threads; the tables grow in order.
void PrepareFrames(LmAnimation* ioAnimation, TwTaskRunner* inRunner) {
  ForEachGIFFrame(inRunner, ioAnimation, [](LmGIFFrame* ioFrame, uint32_t) {
    LmGIFFrameInfo& info = GIFInfoOf(ioFrame);
    if (info.mDelay != 0 || info.mDisposal != km_DisposalNone || info.mTransparent)
      info.mHasControl = 1;
    if (info.mTransparent) ioFrame->ChooseTransparentIndex(false);
  });
  LmColorTable& global = GIFGlobalOf(ioAnimation).mColorTable;
  for (LmGIFFrame* frame : GIFFrames(ioAnimation)) {
    LmGIFFrameInfo& info = GIFInfoOf(frame);
    if (!info.mTransparent) continue;
    const uint32_t index = info.mTransparentIndex;
    LmColorTable& written = info.mHasColorTable ? info.mColorTable : global;
    const uint32_t oldSize = written.GetSize();
    if (index < HeldEntries(oldSize)) continue;
    const LmColorTable& table = frame->GetImage()->GetColorTable();
    written.SetSize(index + 1);
    for (uint32_t e = oldSize; e <= index; ++e) {
      const LmRGBColor color = table.GetColor(e);
      written.SetColor(e, color.red, color.green, color.blue);
    }
  }
}

// The frames are encoded side by side, each into bytes of its own, and
// written in order.
void WriteFrames(LmGIFFile& ioFile, LmAnimation* ioAnimation, TwTaskRunner* inRunner) {
  std::vector<LmByteVector> encoded(uint32_t(ioAnimation->GetCount()));
  ForEachGIFFrame(inRunner, ioAnimation, [&](LmGIFFrame* ioFrame, uint32_t inIndex) {
    LmGIFFile::EncodeFrame(ioFrame->GetImage(), GIFInfoOf(ioFrame), encoded[inIndex]);
  });
  for (LmByteVector& frame : encoded) {
    ioFile.WriteEncodedImage(frame.Data(), frame.Size());
    frame.Release();
  }
}

void DeclareAnimation(LmGIFFile& ioFile, LmAnimation* inAnimation) {
  ioFile.SetScreenSize(int32_t(inAnimation->GetWidth()), int32_t(inAnimation->GetHeight()));
  ioFile.SetGlobalInfo(GIFGlobalOf(inAnimation).Clone());
  ioFile.SetNumberOfFrames(inAnimation->GetCount());
}

// Encodes the animation through a file opened with inPerm (on inFileDesc
// when it is not 0), after saving's changes to the animation; the frames are
// encoded on inRunner's threads (none: on the calling thread).
void Encode(LmAnimation* ioAnimation, LmGIFFile& ioFile, uint16_t inPerm, int inFileDesc,
            TwTaskRunner* inRunner) {
  PrepareFrames(ioAnimation, inRunner);
  DeclareAnimation(ioFile, ioAnimation);
  try {
    ioFile.Open(inPerm, false, inFileDesc);
    WriteFrames(ioFile, ioAnimation, inRunner);
    ioFile.Close();
  } catch (const LmErrorCode& error) {
    if (ioFile.IsOpen()) {
      try {
        ioFile.Close();
      } catch (const LmErrorCode&) {
        // the first error is the one reported
      }
    }
    LmRethrow(error);
  }
}

uint32_t CountAnimation(LmAnimation* ioAnimation, LmRGBColor inBackground) {
  FixBackground(ioAnimation, inBackground);
  LmGIFFile file;
  file.SetPath(kCountingPath);
  Encode(ioAnimation, file, km_WritePerm | km_CountOnlyPerm, 0, nullptr);
  return uint32_t(file.GetLength());
}

// The bytes of an encoded GIF file, held in a memory file: a result is
// encoded once, to measure it, to write it and to load it again.
struct EncodedGIF {
  EncodedGIF() = default;
  explicit EncodedGIF(const std::vector<uint8_t>& inBytes)
      : file(inBytes), size(uint32_t(inBytes.size())) {}
  TwMemoryFile file;
  uint32_t size = 0;
};

std::unique_ptr<EncodedGIF> EncodeInMemory(LmAnimation* ioAnimation, LmRGBColor inBackground,
                                           TwTaskRunner* inRunner) {
  FixBackground(ioAnimation, inBackground);
  std::unique_ptr<EncodedGIF> encoded(LmNew<EncodedGIF>());
  LmGIFFile file;
  Encode(ioAnimation, file, km_WritePerm, encoded->file.Descriptor(), inRunner);
  encoded->size = file.GetByteCount();
  return encoded;
}

// ---- Cropping ------------------------------------------------------------

// A record of the screen pixels that frames so far leave painted.
class PaintedScreen {
 public:
  explicit PaintedScreen(const LmAnimation& inAnimation) : mArea(inAnimation) {}

  // Marks the opaque pixels of the frame at its place on the screen.
  void Paint(const LmGIFFrame& inFrame, const LmGIFFrameInfo& inInfo) {
    const LmBitmapImage& mask = *inFrame.GetMask();
    const uint32_t width = inFrame.GetWidth(), height = inFrame.GetHeight();
    if (width == 0 || height == 0) return;
    const LmPixelLock lock(mask);
    const uint8_t* bits = lock.Pixels();
    const uint32_t rowBytes = mask.GetRowBytes();
    // A pixel is visible when its bit differs from the masked-out value.
    const uint8_t flip = mask.GetMaskedOutValue() != 0 ? 0xFF : 0x00;
    auto rows = mArea.Rows(inInfo.mLeft, inInfo.mTop);
    for (uint32_t y = 0; y < height; ++y, bits += rowBytes) {
      uint8_t* screen = rows.At(inInfo.mTop + y);
      for (uint32_t x = 0; x < width; x += 8) {
        const uint8_t visible = bits[x / 8] ^ flip;
        if (visible == 0) continue;
        for (uint32_t k = 0; k < 8 && x + k < width; ++k) {
          if (visible & (0x80 >> k)) screen[x + k] = 1;
        }
      }
    }
  }

  // The bounding box, in frame coordinates, of the frame's pixels that are
  // painted on the screen; false when there is none.
  bool PaintedBox(const LmGIFFrame& inFrame, const LmGIFFrameInfo& inInfo, LmRect* outBox) const {
    const uint32_t width = inFrame.GetWidth(), height = inFrame.GetHeight();
    if (width == 0 || height == 0) return false;
    uint32_t left = width, right = 0, top = height, bottom = 0;
    auto rows = mArea.Rows(inInfo.mLeft, inInfo.mTop);
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* screen = rows.At(inInfo.mTop + y);
      const uint8_t* first = std::find_if(screen, screen + width, [](uint8_t b) { return b != 0; });
      if (first == screen + width) continue;
      uint32_t last = width;
      while (screen[last - 1] == 0) --last;
      left = std::min(left, uint32_t(first - screen));
      right = std::max(right, last);
      top = std::min(top, y);
      bottom = y + 1;
    }
    if (left >= right || top >= bottom) return false;
    *outBox = LmRect{left, top, bottom, right};
    return true;
  }

  // Clears the rectangle of a frame at (inLeft, inTop).
  void Clear(uint32_t inLeft, uint32_t inTop, uint32_t inWidth, uint32_t inHeight) {
    if (inWidth == 0 || inHeight == 0) return;
    auto rows = mArea.Rows(inLeft, inTop);
    for (uint32_t y = 0; y < inHeight; ++y) {
      uint8_t* screen = rows.At(inTop + y);
      std::fill(screen, screen + inWidth, uint8_t(0));
    }
  }

  // What lies under a frame's rectangle, and putting it back.
  std::vector<uint8_t> Save(const LmRect& inRect) const { return mArea.Save(inRect); }
  void Restore(const LmRect& inRect, const std::vector<uint8_t>& inSaved) {
    mArea.Restore(inRect, inSaved);
  }

 private:
  TwScreenArea mArea;
};

// The frame cropped to inBox (frame coordinates), its record moved with it.
LmGIFFrame* CropFrameTo(const LmGIFFrame& inFrame, const LmRect& inBox) {
  std::unique_ptr<LmGIFFrame> cropped(static_cast<LmGIFFrame*>(inFrame.Crop(inBox)));
  std::unique_ptr<LmGIFFrameInfo> info(static_cast<LmGIFFrameInfo*>(GIFInfoOf(&inFrame).Clone()));
  info->mLeft = uint16_t(info->mLeft + inBox.left);
  info->mTop = uint16_t(info->mTop + inBox.top);
  info->mWidth = uint16_t(inBox.right - inBox.left);
  info->mHeight = uint16_t(inBox.bottom - inBox.top);
  cropped->SetFrameInfo(info.release());
  return cropped.release();
}

bool AnyFrameRestoresToBackground(LmAnimation* inAnimation) {
  for (LmGIFFrame* frame : GIFFrames(inAnimation)) {
    if (GIFInfoOf(frame).mDisposal == km_DisposalBackground) return true;
  }
  return false;
}

void PutFrame(LmAnimation* ioAnimation, int32_t inIndex, LmGIFFrame* inFrame) {
  std::unique_ptr<LmGIFFrame> owned(inFrame);
  delete ioAnimation->ReplaceFrame(inIndex, owned.get());
  owned.release();
}

// Put the frame at inIndex cropped to its opaque pixels, or to inBox (frame
// coordinates), in its place, and return the frame now there. A crop that
// would copy the whole frame leaves it as it is.
LmGIFFrame* CropTo(LmAnimation* ioAnimation, int32_t inIndex, LmGIFFrame* inFrame,
                   const LmRect& inBox) {
  if (inBox.left == 0 && inBox.top == 0 && inBox.right == inFrame->GetWidth() &&
      inBox.bottom == inFrame->GetHeight()) {
    return inFrame;
  }
  LmGIFFrame* cropped = CropFrameTo(*inFrame, inBox);
  PutFrame(ioAnimation, inIndex, cropped);
  return cropped;
}

LmGIFFrame* CropToOpaque(LmAnimation* ioAnimation, int32_t inIndex, LmGIFFrame* inFrame) {
  if (!inFrame->HasTransparentPixels()) return inFrame;
  LmGIFFrame* cropped = inFrame->CropToOpaque();
  PutFrame(ioAnimation, inIndex, cropped);
  return cropped;
}

}  // namespace

// ---- The passes of this file ---------------------------------------------

void SnapTableExtremes(LmRGBColor* ioEntries, uint32_t inCount) {
  for (uint32_t i = 0; i < inCount; ++i) {
    LmRGBColor& c = ioEntries[i];
    if (c.red <= 11 && c.green <= 11 && c.blue <= 11) {
      c = LmRGBColor{0, 0, 0};
    } else if (c.red >= 253 && c.green >= 253 && c.blue >= 253) {
      c = LmRGBColor{255, 255, 255};
    }
  }
}

void FixBackground(LmAnimation* ioAnimation, LmRGBColor inBackground) {
  LmGIFGlobalInfo& global = GIFGlobalOf(ioAnimation);
  LmColorTable& table = global.mColorTable;
  if (!global.mHasColorTable) {
    table.SetSize(2);
    table.SetColor(0, inBackground.red, inBackground.green, inBackground.blue);
    table.SetColor(1, inBackground.red, inBackground.green, inBackground.blue);
    global.mHasColorTable = 1;
    global.mColorTableSize = 2;
    global.mBackgroundIndex = 0;
    return;
  }
  uint32_t best = 0, bestDistance = UINT32_MAX;
  for (uint32_t i = 0; i < table.GetSize(); ++i) {
    const LmRGBColor entry = table.GetColor(i);
    const uint32_t distance = LmColorTable::ColorDistance(&entry, &inBackground);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  global.mBackgroundIndex = uint8_t(best);
}

void CropAllFrames(LmAnimation* ioAnimation, const TwContext& inContext) {
  const int32_t count = ioAnimation->GetCount();
  if (count <= 1 && !(inContext.mAllowCrop && inContext.mAllowCrop())) return;
  // Only a frame that restores to background needs to know what earlier
  // frames painted.
  if (!AnyFrameRestoresToBackground(ioAnimation)) {
    // Each frame is cropped by itself, side by side; the list of frames
    // changes one frame at a time.
    std::mutex listMutex;
    ForEachGIFFrame(inContext.mRunner, ioAnimation, [&](LmGIFFrame* ioFrame, uint32_t inIndex) {
      if (!ioFrame->HasTransparentPixels()) return;
      std::unique_ptr<LmGIFFrame> cropped(ioFrame->CropToOpaque());
      const std::lock_guard<std::mutex> lock(listMutex);
      PutFrame(ioAnimation, int32_t(inIndex), cropped.release());
    });
    return;
  }
  PaintedScreen painted(*ioAnimation);
  for (int32_t i = 0; i < count; ++i) {
    LmGIFFrame* frame = GIFFrameAt(ioAnimation, i);
    const LmGIFFrameInfo& info = GIFInfoOf(frame);
    const uint32_t disposal = info.mDisposal;
    // Restore to previous undoes what the frame paints, all under its own
    // rectangle.
    const LmRect area{info.mLeft, info.mTop, info.mTop + frame->GetHeight(),
                      info.mLeft + frame->GetWidth()};
    std::vector<uint8_t> before;
    if (disposal == km_DisposalPrevious) before = painted.Save(area);
    painted.Paint(*frame, info);
    LmGIFFrame* cropped;
    if (disposal == km_DisposalBackground) {
      LmRect box{0, 0, 1, 1};
      painted.PaintedBox(*frame, info, &box);
      cropped = CropTo(ioAnimation, i, frame, box);
    } else {
      cropped = CropToOpaque(ioAnimation, i, frame);
    }
    if (disposal == km_DisposalBackground) {
      const LmGIFFrameInfo& croppedInfo = GIFInfoOf(cropped);
      painted.Clear(croppedInfo.mLeft, croppedInfo.mTop, croppedInfo.mWidth, croppedInfo.mHeight);
    } else if (disposal == km_DisposalPrevious) {
      painted.Restore(area, before);
    }
  }
}

namespace {

// The pixels of one optimisation held in the budget its context shares with
// the optimisations beside it, from its first load to its end.
class PixelHold {
 public:
  explicit PixelHold(TwPixelBudget* inBudget) : mBudget(inBudget) {}
  ~PixelHold() {
    if (mHeld) mBudget->Give(mPixels);
  }
  PixelHold(const PixelHold&) = delete;
  PixelHold& operator=(const PixelHold&) = delete;

  // Waits for inPixels, the first time only: later loads of the same
  // optimisation come after the first one's animation is gone.
  void Take(uint64_t inPixels, uint64_t inLimit) {
    if (mBudget == nullptr || mHeld) return;
    mBudget->Take(inPixels, inLimit);
    mPixels = inPixels;
    mHeld = true;
  }

 private:
  TwPixelBudget* const mBudget;
  uint64_t mPixels = 0;
  bool mHeld = false;
};

uint64_t MaxPixelsOf(const TwContext& inContext) {
  return inContext.mMaxPixels ? inContext.mMaxPixels() : kTwDefaultMaxPixels;
}

// What loading a file gives: the animation, or why there is none (kUnreadable
// with the reader's error code, kTooLarge with the pixels, or kOutOfMemory).
struct Loaded {
  AnimationPtr mAnimation;
  TwOutcome mOutcome = TwOutcome::kUnreadable;
  int32_t mError = km_BadFormatErr;  // a file without an image
  int32_t mSubError = 0;
  uint64_t mPixels = 0;  // for kTooLarge
  uint64_t mMaxPixels = 0;

  // Gives a result the outcome of a failed load.
  void Into(TwResult* ioResult) const {
    ioResult->mOutcome = mOutcome;
    ioResult->mError = mError;
    ioResult->mSubError = mSubError;
    ioResult->mPixels = mPixels;
    ioResult->mMaxPixels = mMaxPixels;
  }
};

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

// The GIF at inPath, or in the file open on inFileDesc when that is not 0, as
// a new animation, when decoding it needs at most inMaxPixels pixels. Before
// any frame is decoded, those pixels are taken through ioHold (when present),
// which raises km_UserCancelErr for a run that is ending; no other error
// leaves here. inBytes, when given, are the file's bytes, from which the
// frames are decoded side by side on inRunner's threads.
Loaded LoadGIF(const char* inPath, int inFileDesc, uint64_t inMaxPixels, PixelHold* ioHold,
               const std::vector<uint8_t>* inBytes, TwTaskRunner* inRunner) {
  LmGIFFile file;
  Loaded loaded;
  try {
    AnimationPtr animation(LmNew<LmAnimation>());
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

// The repack strategy's passes on an animation and its encoding when that is
// smaller than inSize; null otherwise, also when a pass raised an error other
// than km_MemoryErr, which is raised. The size it measured goes to
// outMeasured when that is given.
std::unique_ptr<EncodedGIF> Repack(AnimationPtr inAnimation, uint32_t inSize,
                                   const TwContext& inContext, uint32_t* outMeasured) {
  if (!inAnimation) return nullptr;
  LmRGBColor background{0, 0, 0};
  const int32_t error = RunGuarded([&] {
    background = GIFFrameAt(inAnimation.get(), 0)->GetBackground();
    RunRepackPasses(inAnimation.get(), background, inContext);
  });
  if (error == km_MemoryErr) LmThrow(km_MemoryErr);
  if (error != km_NoErr) return nullptr;
  std::unique_ptr<EncodedGIF> encoded =
      EncodeInMemory(inAnimation.get(), background, inContext.mRunner);
  if (outMeasured != nullptr) *outMeasured = encoded->size;
  if (encoded->size >= inSize) return nullptr;
  return encoded;
}

// Makes a result say that memory ran out: the file is left as it was.
TwResult& RanOutOfMemory(TwResult& ioResult) {
  ioResult.mOutcome = TwOutcome::kOutOfMemory;
  ioResult.mError = km_MemoryErr;
  return ioResult;
}

// The lossless strategy on the bytes loaded (inSize of them): the encoding
// to write, or null when it is not smaller or the file cannot be optimised
// (ioResult then says why). The result is kept only when, loaded again from
// its own bytes, it shows exactly the screens of the file.
std::unique_ptr<EncodedGIF> RunLossless(const std::vector<uint8_t>& inBytes, uint32_t inSize,
                                        const TwContext& inContext, TwResult* ioResult) {
  const TwMemoryFile original(inBytes);
  const uint64_t maxPixels = MaxPixelsOf(inContext);
  PixelHold hold(inContext.mPixelBudget);
  Loaded loaded =
      LoadGIF(nullptr, original.Descriptor(), maxPixels, &hold, &inBytes, inContext.mRunner);
  if (loaded.mOutcome == TwOutcome::kOutOfMemory) LmThrow(km_MemoryErr);
  if (!loaded.mAnimation) {
    loaded.Into(ioResult);
    return nullptr;
  }
  // A screen too large for the rewrite leaves the file as it is.
  if (!LosslessFits(*loaded.mAnimation, maxPixels)) return nullptr;
  std::vector<uint8_t> bytes;
  const int32_t error = RunGuarded([&] { bytes = EncodeLossless(*loaded.mAnimation); });
  if (error == km_MemoryErr) LmThrow(km_MemoryErr);
  if (error != km_NoErr || bytes.empty()) return nullptr;
  ioResult->mFullSize = uint32_t(bytes.size());
  if (bytes.size() >= inSize) return nullptr;
  std::unique_ptr<EncodedGIF> encoded(LmNew<EncodedGIF>(bytes));
  const Loaded again =
      LoadGIF(nullptr, encoded->file.Descriptor(), UINT64_MAX, nullptr, nullptr, nullptr);
  if (!again.mAnimation || !ShowSameScreens(*loaded.mAnimation, *again.mAnimation)) {
    return nullptr;
  }
  ioResult->mKept = TwStrategy::kLossless;
  return encoded;
}

// Both strategies on the bytes loaded (inSize of them): the encoding to
// write, or null when neither is smaller or the file cannot be optimised
// (ioResult then says why). ioResult gets the sizes measured. Running out of
// memory raises km_MemoryErr; nothing has been written then.
std::unique_ptr<EncodedGIF> RunStrategies(const std::vector<uint8_t>& inBytes, uint32_t inSize,
                                          const TwContext& inContext, TwResult* ioResult) {
  const TwMemoryFile original(inBytes);
  const uint64_t maxPixels = MaxPixelsOf(inContext);
  // Held until both strategies are done; the file is written from the
  // encoding, after the pixels are gone.
  PixelHold hold(inContext.mPixelBudget);
  std::unique_ptr<EncodedGIF> best;
  {
    Loaded first =
        LoadGIF(nullptr, original.Descriptor(), maxPixels, &hold, &inBytes, inContext.mRunner);
    if (first.mOutcome == TwOutcome::kOutOfMemory) LmThrow(km_MemoryErr);
    if (!first.mAnimation) {
      first.Into(ioResult);
      return nullptr;
    }
    const AnimationPtr animation = std::move(first.mAnimation);
    LmRGBColor background{0, 0, 0};
    const int32_t error = RunGuarded([&] {
      background = GIFFrameAt(animation.get(), 0)->GetBackground();
      RunFullPasses(animation.get(), background, inContext);
    });
    if (error == km_MemoryErr) LmThrow(km_MemoryErr);
    if (error != km_NoErr) return nullptr;
    best = EncodeInMemory(animation.get(), background, inContext.mRunner);
  }
  ioResult->mFullSize = best->size;
  ioResult->mKept = TwStrategy::kFull;
  if (best->size >= inSize) {
    best.reset();
    Loaded again =
        LoadGIF(nullptr, original.Descriptor(), maxPixels, &hold, &inBytes, inContext.mRunner);
    if (again.mOutcome == TwOutcome::kOutOfMemory) LmThrow(km_MemoryErr);
    best = Repack(std::move(again.mAnimation), inSize, inContext, &ioResult->mRepackSize);
    ioResult->mKept = best ? TwStrategy::kRepack : TwStrategy::kNone;
    return best;
  }
  // The repack strategy works on the file as this result leaves it, so only
  // the smaller of the two needs to be written. Without the memory for it,
  // the full strategy's result stands.
  try {
    // Frames are decoded side by side from the bytes, when there are threads.
    const std::vector<uint8_t> bytes =
        inContext.mRunner != nullptr ? best->file.Bytes(best->size) : std::vector<uint8_t>();
    std::unique_ptr<EncodedGIF> repacked =
        Repack(LoadGIF(nullptr, best->file.Descriptor(), UINT64_MAX, nullptr,
                       inContext.mRunner != nullptr ? &bytes : nullptr, inContext.mRunner)
                   .mAnimation,
               best->size, inContext, &ioResult->mRepackSize);
    if (repacked) {
      best = std::move(repacked);
      ioResult->mKept = TwStrategy::kRepack;
    }
  } catch (const LmErrorCode& error) {
    if (error.GetCode() != km_MemoryErr) throw;
  }
  return best;
}

}  // namespace

// ---- Loading and saving --------------------------------------------------

LmAnimation* LoadAnimation(const char* inPath) {
  return LoadGIF(inPath, 0, kTwDefaultMaxPixels, nullptr, nullptr, nullptr).mAnimation.release();
}

uint32_t SaveAnimation(const char* inPath, LmAnimation* ioAnimation, LmRGBColor inBackground) {
  if (inPath == nullptr) return CountAnimation(ioAnimation, inBackground);
  const std::unique_ptr<EncodedGIF> encoded = EncodeInMemory(ioAnimation, inBackground, nullptr);
  TwReplaceFile(inPath, TwMemoryFile::BytesOf(encoded->file.Descriptor(), encoded->size));
  return 0;
}

// ---- The strategies ------------------------------------------------------

void RunFullPasses(LmAnimation* ioAnimation, LmRGBColor inBackground, const TwContext& inContext) {
  const TwQuality quality = QualityOf(inContext);
  DeleteComments(ioAnimation);
  CropAllFrames(ioAnimation, inContext);
  if (quality.mSnap) {
    for (LmGIFFrame* frame : GIFFrames(ioAnimation)) {
      LmColorTable& table = frame->GetImage()->GetColorTable();
      SnapTableExtremes(reinterpret_cast<LmRGBColor*>(table.GetBytes()), table.GetSize());
    }
  }
  if (quality.mColors == TwQuality().mColors) {
    BuildSharedPalette(ioAnimation, kPaletteMode128, inContext.mRunner);
  } else {
    BuildSharedPaletteOf(ioAnimation, quality.mColors, inContext.mRunner);
  }
  MergeGlobalDuplicates(ioAnimation, inContext.mRunner);
  DifferenceFrames(ioAnimation, inContext.mRunner, quality.mTolerance);
  CropAllFrames(ioAnimation, inContext);
  FixBackground(ioAnimation, inBackground);
  if (quality.mSwaps) SwapAllFrames(ioAnimation, inContext.mRunner);
}

void RunRepackPasses(LmAnimation* ioAnimation, LmRGBColor inBackground,
                     const TwContext& inContext) {
  DeleteComments(ioAnimation);
  CropAllFrames(ioAnimation, inContext);
  FixBackground(ioAnimation, inBackground);
  if (QualityOf(inContext).mSwaps) SwapAllFrames(ioAnimation, inContext.mRunner);
}

TwResult OptimizeGIF(const TwFile& inFile, uint32_t inSize, const TwContext& inContext) {
  // Held until the file has been replaced or left: another program that
  // takes the lock waits for it.
  TwTargetFile target;
  TwResult result = target.Load(inFile.mFile, inSize);
  if (result.mOutcome == TwOutcome::kUnreadable && result.mError == km_MemoryErr) {
    return RanOutOfMemory(result);
  }
  if (result.mOutcome != TwOutcome::kUnchanged) return result;
  // Both strategies work on the bytes loaded, which are also what a backup
  // keeps.
  std::unique_ptr<EncodedGIF> best;
  // The passes of this file all work with the quality asked for now.
  result.mQuality = QualityOf(inContext);
  TwContext context = inContext;
  context.mQuality = [quality = result.mQuality] { return quality; };
  try {
    if (result.mQuality.mLossless) {
      best = RunLossless(target.Bytes(), inSize, context, &result);
    } else {
      best = RunStrategies(target.Bytes(), inSize, context, &result);
      // A lossy level other than the default weighs the exact rewrite too:
      // where that is smaller still, the file keeps every pixel.
      if (!(result.mQuality == TwQuality())) {
        TwResult exact;
        std::unique_ptr<EncodedGIF> lossless =
            RunLossless(target.Bytes(), best ? best->size : inSize, context, &exact);
        if (lossless) {
          best = std::move(lossless);
          result.mKept = TwStrategy::kLossless;
        }
      }
    }
  } catch (const LmErrorCode& error) {
    if (error.GetCode() != km_MemoryErr) throw;
    return RanOutOfMemory(result);
  }
  if (!best && !inFile.HasOutput()) return result;
  std::vector<uint8_t> optimised;
  if (best) optimised = TwMemoryFile::BytesOf(best->file.Descriptor(), best->size);
  const std::vector<uint8_t>& bytes = best ? optimised : target.Bytes();
  const TwResult written = inFile.HasOutput()
                               ? target.WriteOutput(inFile, bytes, bool(best), inContext)
                               : target.Replace(inFile, bytes, inContext);
  // A file copied as it is keeps the outcome that left it so.
  if (best || written.mOutcome != TwOutcome::kSmaller) {
    result.mOutcome = written.mOutcome;
    result.mSize = written.mOutcome == TwOutcome::kSmaller ? written.mSize : inSize;
    result.mReason = written.mReason;
  }
  return result;
}

TwResult TwCopyToOutput(const TwFile& inFile, uint32_t inSize, const TwContext& inContext) {
  TwTargetFile target;
  const TwResult loaded = target.Load(inFile.mFile, inSize);
  if (loaded.mOutcome != TwOutcome::kUnchanged) return loaded;
  const TwResult written = target.WriteOutput(inFile, target.Bytes(), false, inContext);
  if (written.mOutcome != TwOutcome::kSmaller) return written;
  return loaded;
}

TwResult OptimizeNamedGIF(const char* inPath, uint32_t inSize, const TwContext& inContext) {
  TwFile file;
  file.mPath = inPath;
  const int error = PfPlaceOf(inPath, &file.mEntry);
  const PfLocation found = error == 0 ? PfLocateFile(file.mEntry, PfLinks::kFollow) : PfLocation{};
  if (found.mKind != PfLocation::kFound) {
    const int why = error != 0 ? error : found.mError;
    return {
        TwOutcome::kUnreadable, inSize, why == ENOMEM ? km_MemoryErr : LmOpenErrnoToCode(why), {}};
  }
  file.mFile = found.mFile;
  return OptimizeGIF(file, inSize, inContext);
}
