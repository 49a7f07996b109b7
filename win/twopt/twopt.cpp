#include "twopt.h"

#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "lmanimation.h"
#include "lmerrorcode.h"
#include "lmgifframe.h"
#include "lmgifinfo.h"
#include "lmindexedimage.h"
#include "pfplace.h"
#include "twanimaccess.h"
#include "twdiff.h"
#include "twencode.h"
#include "twload.h"
#include "twlossless.h"
#include "twpalette.h"
#include "twswap.h"
#include "twtarget.h"

namespace {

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

namespace {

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

namespace {

// Writes inBest (null: none is smaller) for the file that inTarget loaded,
// in its place or at its output (where the file's own bytes go when there is
// no better result), and makes ioResult say what became of it.
void PutBest(const TwTargetFile& inTarget, const TwFile& inFile, uint32_t inSize,
             const std::vector<uint8_t>* inBest, const TwContext& inContext, TwResult* ioResult) {
  if (inBest == nullptr && !inFile.HasOutput()) return;
  const std::vector<uint8_t>& bytes = inBest != nullptr ? *inBest : inTarget.Bytes();
  const TwResult written = inFile.HasOutput()
                               ? inTarget.WriteOutput(inFile, bytes, inBest != nullptr, inContext)
                               : inTarget.Replace(inFile, bytes, inContext);
  // A file copied as it is keeps the outcome that left it so.
  if (inBest != nullptr || written.mOutcome != TwOutcome::kSmaller) {
    ioResult->mOutcome = written.mOutcome;
    ioResult->mSize = written.mOutcome == TwOutcome::kSmaller ? written.mSize : inSize;
    ioResult->mReason = written.mReason;
  }
}

// Locks and reads the file as the optimiser does: kUnchanged when it is
// loaded, else why not.
TwResult LoadTarget(TwTargetFile* ioTarget, const TwFile& inFile, uint32_t inSize) {
  TwResult result = ioTarget->Load(inFile.mFile, inSize);
  if (result.mOutcome == TwOutcome::kUnreadable && result.mError == km_MemoryErr) {
    return RanOutOfMemory(result);
  }
  return result;
}

}  // namespace

TwResult OptimizeGIF(const TwFile& inFile, uint32_t inSize, const TwContext& inContext) {
  // Held until the file has been replaced or left: another program that
  // takes the lock waits for it.
  TwTargetFile target;
  TwResult result = LoadTarget(&target, inFile, inSize);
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
  std::vector<uint8_t> optimised;
  if (best) optimised = TwMemoryFile::BytesOf(best->file.Descriptor(), best->size);
  PutBest(target, inFile, inSize, best ? &optimised : nullptr, inContext, &result);
  return result;
}

TwResult TwAdoptResult(const TwFile& inFile, uint32_t inSize, const std::vector<uint8_t>* inResult,
                       const std::function<bool(const std::vector<uint8_t>&)>& inIsGiven,
                       const TwContext& inContext) {
  TwTargetFile target;
  TwResult result = LoadTarget(&target, inFile, inSize);
  if (result.mOutcome != TwOutcome::kUnchanged) return result;
  if (!inIsGiven(target.Bytes())) return {TwOutcome::kChanged, inSize, 0, {}};
  const bool smaller = inResult != nullptr && inResult->size() < inSize;
  PutBest(target, inFile, inSize, smaller ? inResult : nullptr, inContext, &result);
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
