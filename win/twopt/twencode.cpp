#include "twencode.h"

#include <vector>

#include "lmanimation.h"
#include "lmbytevector.h"
#include "lmerrorcode.h"
#include "lmgiffile.h"
#include "lmgifframe.h"
#include "lmgifinfo.h"
#include "lmindexedimage.h"
#include "twanimaccess.h"
#include "twopt.h"

namespace {

// The path a counting file is given; no file of that name is ever touched.
constexpr char kCountingPath[] = "C:\\TEMP.GIF";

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

}  // namespace

uint32_t CountAnimation(LmAnimation* ioAnimation, LmRGBColor inBackground) {
  FixBackground(ioAnimation, inBackground);
  LmGIFFile file;
  file.SetPath(kCountingPath);
  Encode(ioAnimation, file, km_WritePerm | km_CountOnlyPerm, 0, nullptr);
  return uint32_t(file.GetLength());
}

std::unique_ptr<EncodedGIF> EncodeInMemory(LmAnimation* ioAnimation, LmRGBColor inBackground,
                                           TwTaskRunner* inRunner) {
  FixBackground(ioAnimation, inBackground);
  std::unique_ptr<EncodedGIF> encoded(LmNew<EncodedGIF>());
  LmGIFFile file;
  Encode(ioAnimation, file, km_WritePerm, encoded->file.Descriptor(), inRunner);
  encoded->size = file.GetByteCount();
  return encoded;
}
