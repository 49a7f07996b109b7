#include "twopt.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "lmanimation.h"
#include "lmbitmapimage.h"
#include "lmerrorcode.h"
#include "lmgiffile.h"
#include "lmgifframe.h"
#include "lmgifinfo.h"
#include "lmindexedimage.h"
#include "mizerbrain.h"
#include "mizerfiles.h"
#include "twanimaccess.h"
#include "twdiff.h"
#include "twpalette.h"
#include "twscreenarea.h"
#include "twswap.h"

namespace {

// The path a counting file is given; no file of that name is ever touched.
constexpr char kCountingPath[] = "C:\\TEMP.GIF";

void DeleteComments(LmAnimation* ioAnimation) { GIFGlobalOf(ioAnimation).DeleteComments(); }

// The passes of a strategy; false when one of them raised (nothing has been
// written then).
template <class Passes>
bool RunGuarded(Passes inPasses) {
  try {
    inPasses();
    return true;
  } catch (const LmErrorCode&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void SwapAllFrames(LmAnimation* ioAnimation) {
  const int32_t count = ioAnimation->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    LmGIFFrame* frame = GIFFrameAt(ioAnimation, i);
    if (frame->IsTransparent()) {
      SwapPixelPairs(frame->GetImage(), frame->GetTransparentIndex());
    } else {
      SwapPixelPairs(frame->GetImage());
    }
  }
}

// Owns an animation until the end of a strategy.
using AnimationPtr = std::unique_ptr<LmAnimation>;

// ---- Writing in place ----------------------------------------------------

// A file descriptor closed when the holder goes.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

[[noreturn]] void ThrowOpenErrno(int inErrno) {
  throw LmErrorCode(LmOpenErrnoToCode(inErrno), __FILE__, __LINE__);
}

// The file that a write to inPath replaces: the target of a symbolic link,
// or inPath itself. A missing target raises (the file is not re-created).
std::string ResolveTarget(const char* inPath) {
  char* resolved = ::realpath(inPath, nullptr);
  if (resolved == nullptr) ThrowOpenErrno(errno);
  std::string target(resolved);
  std::free(resolved);
  return target;
}

// A file that the user may not write is never replaced, although its folder
// would allow a rename over it; a symbolic link is judged by its file.
void CheckWritable(const char* inPath) {
  if (::faccessat(AT_FDCWD, inPath, W_OK, AT_EACCESS) != 0) ThrowOpenErrno(errno);
}

// A new hidden file beside inTarget, open for writing; its name in outName.
int CreateTemporaryBeside(const std::string& inTarget, std::string* outName) {
  const size_t slash = inTarget.rfind('/');
  const std::string folder = inTarget.substr(0, slash + 1);
  const std::string name = inTarget.substr(slash + 1);
  std::string temp = folder + "." + name + kTemporaryMark + "XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) ThrowOpenErrno(errno);
  // Held until the rename: a file that is being written is not stale.
  ::flock(fd, LOCK_EX);
  if (fd == 0) {
    // Descriptor 0 means "none" to the file layer.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int error = errno;
    ::close(fd);
    if (moved < 0) {
      ::unlink(temp.c_str());
      ThrowOpenErrno(error);
    }
    fd = moved;
  }
  *outName = temp;
  return fd;
}

// What saving changes in the animation before anything is written: the
// graphic-control flags and the transparent indices. A colour table that grew
// to give the transparent pixels an entry of their own is written grown
// (locally, or by growing the global table for frames that use it), so that
// every pixel value has an entry in the file.
void PrepareFrames(LmAnimation* ioAnimation) {
  LmColorTable& global = GIFGlobalOf(ioAnimation).mColorTable;
  const int32_t count = ioAnimation->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    LmGIFFrame* frame = GIFFrameAt(ioAnimation, i);
    LmGIFFrameInfo& info = GIFInfoOf(frame);
    if (info.mDelay != 0 || info.mDisposal != 0 || info.mTransparent) info.mHasControl = 1;
    if (!info.mTransparent) continue;
    frame->ChooseTransparentIndex(false);
    const LmColorTable& table = frame->GetImage()->GetColorTable();
    LmColorTable& written = info.mHasColorTable ? info.mColorTable : global;
    const uint32_t oldSize = written.GetSize();
    if (oldSize >= table.GetSize()) continue;
    written.SetSize(table.GetSize());
    for (uint32_t e = oldSize; e < table.GetSize(); ++e) {
      const LmRGBColor color = table.GetColor(e);
      written.SetColor(e, color.red, color.green, color.blue);
    }
  }
}

void WriteFrames(LmGIFFile& ioFile, LmAnimation* ioAnimation) {
  const int32_t count = ioAnimation->GetCount();
  for (int32_t i = 0; i < count; ++i) {
    LmGIFFrame* frame = GIFFrameAt(ioAnimation, i);
    ioFile.WriteImage(frame->GetImage(), &GIFInfoOf(frame));
  }
}

void DeclareAnimation(LmGIFFile& ioFile, LmAnimation* inAnimation) {
  ioFile.SetScreenSize(int32_t(inAnimation->GetWidth()), int32_t(inAnimation->GetHeight()));
  ioFile.SetGlobalInfo(GIFGlobalOf(inAnimation).Clone());
  ioFile.SetNumberOfFrames(inAnimation->GetCount());
}

uint32_t CountAnimation(LmAnimation* ioAnimation) {
  PrepareFrames(ioAnimation);
  LmGIFFile file;
  file.SetPath(kCountingPath);
  DeclareAnimation(file, ioAnimation);
  try {
    file.Open(km_WritePerm | km_CountOnlyPerm);
    WriteFrames(file, ioAnimation);
    file.Close();
  } catch (const LmErrorCode& error) {
    if (file.IsOpen()) file.Close();
    LmRethrow(error);
  }
  return uint32_t(file.GetLength());
}

void WriteAnimationInPlace(const char* inPath, LmAnimation* ioAnimation) {
  PrepareFrames(ioAnimation);
  CheckWritable(inPath);
  const std::string target = ResolveTarget(inPath);
  struct stat targetStat;
  if (::stat(target.c_str(), &targetStat) != 0) ThrowOpenErrno(errno);

  std::string tempName;
  Descriptor temp;
  temp.fd = CreateTemporaryBeside(target, &tempName);
  try {
    LmGIFFile file;
    file.SetPath(tempName.c_str());
    DeclareAnimation(file, ioAnimation);
    file.Open(km_WritePerm, false, temp.fd);
    try {
      WriteFrames(file, ioAnimation);
      file.Close();
    } catch (const LmErrorCode& error) {
      if (file.IsOpen()) {
        try {
          file.Close();
        } catch (const LmErrorCode&) {
          // the first error is the one reported
        }
      }
      LmRethrow(error);
    }
    // The owner and group stay where the process may keep them; the
    // permission bits always do.
    if (::fchown(temp.fd, targetStat.st_uid, targetStat.st_gid) != 0) {
      // an ordinary user cannot give files away: the bits below still apply
    }
    if (::fchmod(temp.fd, targetStat.st_mode & 07777) != 0)
      LmThrowFileErrno(errno, __FILE__, __LINE__);
    if (::fsync(temp.fd) != 0) LmThrowFileErrno(errno, __FILE__, __LINE__);
    const int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0) LmThrowFileErrno(errno, __FILE__, __LINE__);
    if (::rename(tempName.c_str(), target.c_str()) != 0)
      LmThrowFileErrno(errno, __FILE__, __LINE__);
  } catch (const LmErrorCode& error) {
    ::unlink(tempName.c_str());
    LmRethrow(error);
  } catch (const std::bad_alloc&) {
    ::unlink(tempName.c_str());
    LmThrow(km_MemoryErr);
  }
  // The rename is durable once the folder is.
  const std::string folder = target.substr(0, target.rfind('/') + 1);
  Descriptor dir;
  dir.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir.fd >= 0) ::fsync(dir.fd);
}

// ---- Cropping ------------------------------------------------------------

// A record of the screen pixels that frames so far leave painted.
class PaintedScreen {
 public:
  explicit PaintedScreen(const LmAnimation& inAnimation) : mArea(inAnimation) {}

  // Marks the opaque pixels of the frame at its place on the screen.
  void Paint(const LmGIFFrame& inFrame, const LmGIFFrameInfo& inInfo) {
    const LmBitmapImage& mask = *inFrame.GetMask();
    const uint8_t* bits = mask.LockPixels();
    const uint32_t rowBytes = mask.GetRowBytes();
    for (uint32_t y = 0; y < inFrame.GetHeight(); ++y) {
      uint8_t* screen = mArea.At(inInfo.mLeft, inInfo.mTop + y);
      for (uint32_t x = 0; x < inFrame.GetWidth(); ++x) {
        if (mask.IsVisible(bits, rowBytes, x, y)) screen[x] = 1;
      }
    }
    mask.UnlockPixels();
  }

  // The bounding box, in frame coordinates, of the frame's pixels that are
  // painted on the screen; false when there is none.
  bool PaintedBox(const LmGIFFrame& inFrame, const LmGIFFrameInfo& inInfo, LmRect* outBox) const {
    uint32_t left = inFrame.GetWidth(), right = 0, top = inFrame.GetHeight(), bottom = 0;
    for (uint32_t y = 0; y < inFrame.GetHeight(); ++y) {
      const uint8_t* screen = mArea.At(inInfo.mLeft, inInfo.mTop + y);
      for (uint32_t x = 0; x < inFrame.GetWidth(); ++x) {
        if (!screen[x]) continue;
        left = x < left ? x : left;
        right = x + 1 > right ? x + 1 : right;
        top = y < top ? y : top;
        bottom = y + 1;
      }
    }
    if (left >= right || top >= bottom) return false;
    *outBox = LmRect{left, top, bottom, right};
    return true;
  }

  // Clears the rectangle of a frame at (inLeft, inTop).
  void Clear(uint32_t inLeft, uint32_t inTop, uint32_t inWidth, uint32_t inHeight) {
    for (uint32_t y = 0; y < inHeight; ++y) {
      uint8_t* screen = mArea.At(inLeft, inTop + y);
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
  for (int32_t i = 0; i < inAnimation->GetCount(); ++i) {
    if (GIFInfoOf(GIFFrameAt(inAnimation, i)).mDisposal == 2) return true;
  }
  return false;
}

void PutFrame(LmAnimation* ioAnimation, int32_t inIndex, LmGIFFrame* inFrame) {
  std::unique_ptr<LmGIFFrame> owned(inFrame);
  delete ioAnimation->ReplaceFrame(inIndex, owned.get());
  owned.release();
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

void CropAllFrames(LmAnimation* ioAnimation) {
  const int32_t count = ioAnimation->GetCount();
  if (count <= 1) {
    uint32_t allowCrop = 0;
    if (!ReadAppPref("ALLOWCROP", &allowCrop) || allowCrop == 0) return;
  }
  // Only a frame that restores to background needs to know what earlier
  // frames painted.
  std::unique_ptr<PaintedScreen> painted;
  if (AnyFrameRestoresToBackground(ioAnimation)) {
    painted = std::make_unique<PaintedScreen>(*ioAnimation);
  }
  for (int32_t i = 0; i < count; ++i) {
    LmGIFFrame* frame = GIFFrameAt(ioAnimation, i);
    if (!painted) {
      PutFrame(ioAnimation, i, frame->CropToOpaque());
      continue;
    }
    const LmGIFFrameInfo& info = GIFInfoOf(frame);
    const uint32_t disposal = info.mDisposal;
    // Restore to previous undoes what the frame paints, all under its own
    // rectangle.
    const LmRect area{info.mLeft, info.mTop, info.mTop + frame->GetHeight(),
                      info.mLeft + frame->GetWidth()};
    std::vector<uint8_t> before;
    if (disposal == 3) before = painted->Save(area);
    painted->Paint(*frame, info);
    LmGIFFrame* cropped;
    if (disposal == 2) {
      LmRect box{0, 0, 1, 1};
      painted->PaintedBox(*frame, info, &box);
      cropped = CropFrameTo(*frame, box);
    } else {
      cropped = frame->CropToOpaque();
    }
    PutFrame(ioAnimation, i, cropped);
    if (disposal == 2) {
      const LmGIFFrameInfo& croppedInfo = GIFInfoOf(cropped);
      painted->Clear(croppedInfo.mLeft, croppedInfo.mTop, croppedInfo.mWidth, croppedInfo.mHeight);
    } else if (disposal == 3) {
      painted->Restore(area, before);
    }
  }
}

// ---- Loading and saving --------------------------------------------------

LmAnimation* LoadAnimation(const char* inPath) {
  LmGIFFile file;
  try {
    AnimationPtr animation(LmNew<LmAnimation>());
    file.SetPath(inPath);
    file.Open(km_ReadPerm);
    if (!CheckGIFHeader(file)) LmThrow(km_WrongFileTypeErr);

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

    const int32_t frames = file.GetNumberOfFrames();
    if (frames > 0) file.SeekFrame(0);
    for (int32_t i = 0; i < frames; ++i) {
      std::unique_ptr<LmIndexedImage> image(static_cast<LmIndexedImage*>(file.ReadNextImage()));
      std::unique_ptr<LmGIFFrame> frame(LmNew<LmGIFFrame>(image.get()));
      frame->SetBackground(background);
      animation->AppendFrame(frame.get(), 0);
      frame.release();
    }
    animation->SetGlobalInfo(file.GetGlobalInfo());
    file.Close();
    if (animation->GetCount() == 0) return nullptr;
    return animation.release();
  } catch (const LmErrorCode&) {
  } catch (const std::bad_alloc&) {
  }
  if (file.IsOpen()) {
    try {
      file.Close();
    } catch (const LmErrorCode&) {
    }
  }
  return nullptr;
}

uint32_t SaveAnimation(const char* inPath, LmAnimation* ioAnimation, LmRGBColor inBackground) {
  FixBackground(ioAnimation, inBackground);
  if (inPath == nullptr) return CountAnimation(ioAnimation);
  WriteAnimationInPlace(inPath, ioAnimation);
  return 0;
}

// ---- The strategies ------------------------------------------------------

void RunFullPasses(LmAnimation* ioAnimation, LmRGBColor inBackground) {
  DeleteComments(ioAnimation);
  CropAllFrames(ioAnimation);
  for (int32_t i = 0; i < ioAnimation->GetCount(); ++i) {
    LmColorTable& table = GIFFrameAt(ioAnimation, i)->GetImage()->GetColorTable();
    SnapTableExtremes(reinterpret_cast<LmRGBColor*>(table.GetBytes()), table.GetSize());
  }
  BuildSharedPalette(ioAnimation, 1);
  MergeGlobalDuplicates(ioAnimation);
  DifferenceFrames(ioAnimation);
  CropAllFrames(ioAnimation);
  FixBackground(ioAnimation, inBackground);
  SwapAllFrames(ioAnimation);
}

void RunRepackPasses(LmAnimation* ioAnimation, LmRGBColor inBackground) {
  DeleteComments(ioAnimation);
  CropAllFrames(ioAnimation);
  FixBackground(ioAnimation, inBackground);
  SwapAllFrames(ioAnimation);
}

uint32_t OptimizeGIF(const char* inPath, uint32_t inSize) {
  AnimationPtr animation(LoadAnimation(inPath));
  if (!animation) return inSize;
  LmRGBColor background{0, 0, 0};
  const bool ready = RunGuarded([&] {
    background = GIFFrameAt(animation.get(), 0)->GetBackground();
    RunFullPasses(animation.get(), background);
  });
  if (!ready) return inSize;

  const uint32_t counted = SaveAnimation(nullptr, animation.get(), background);
  if (counted >= inSize) {
    animation.reset();
    return RepackGIF(inPath, inSize, false);
  }
  CheckWritable(inPath);  // before the backup, which such a file does not need
  MakeBackup(inPath);
  SaveAnimation(inPath, animation.get(), background);
  animation.reset();
  return RepackGIF(inPath, counted, true);
}

uint32_t RepackGIF(const char* inPath, uint32_t inSize, bool inBackupDone) {
  AnimationPtr animation(LoadAnimation(inPath));
  if (!animation) return inSize;
  LmRGBColor background{0, 0, 0};
  const bool ready = RunGuarded([&] {
    background = GIFFrameAt(animation.get(), 0)->GetBackground();
    RunRepackPasses(animation.get(), background);
  });
  if (!ready) return inSize;

  const uint32_t counted = SaveAnimation(nullptr, animation.get(), background);
  if (counted >= inSize) return inSize;
  if (!inBackupDone) {
    CheckWritable(inPath);
    MakeBackup(inPath);
  }
  SaveAnimation(inPath, animation.get(), background);
  return counted;
}
