#include "twdiff.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "lmanimation.h"
#include "lmbitmapimage.h"
#include "lmcolortable.h"
#include "lmerrorcode.h"
#include "lmgifframe.h"
#include "lmgifinfo.h"
#include "lmindexedimage.h"
#include "lmpixellock.h"
#include "twanimaccess.h"
#include "twscreenarea.h"

namespace {

// Two colours match when no channel differs by more than inTolerance.
bool ColorsMatch(LmRGBColor inA, LmRGBColor inB, int inTolerance) {
  return std::abs(int(inA.red) - int(inB.red)) <= inTolerance &&
         std::abs(int(inA.green) - int(inB.green)) <= inTolerance &&
         std::abs(int(inA.blue) - int(inB.blue)) <= inTolerance;
}

// What the frames so far leave on the screen, the canvas: per position
// whether it is painted and the colour index painted there last, in the
// planes of one screen area.
enum CanvasPlane : uint32_t { kPainted, kIndex, kCanvasPlanes };

// The state of each frame pixel while the frame is differenced, row by row.
enum PixelState : uint8_t {
  kOpaque = 0,
  kTransparent = 1,  // transparent in the mask as it came
  kMadeTransparent = 2,
};

// For every mask byte, the eight pixel states it stands for, first pixel in
// the lowest byte, when bit 1 means transparent.
constexpr std::array<uint64_t, 256> kStatesOfByte = [] {
  std::array<uint64_t, 256> table{};
  for (uint32_t v = 0; v < 256; ++v) {
    for (uint32_t i = 0; i < 8; ++i) {
      if ((v >> (7 - i)) & 1) table[v] |= uint64_t(kTransparent) << (8 * i);
    }
  }
  return table;
}();

// The mask's rows as one state per pixel.
void ReadMask(const uint8_t* inBits, uint32_t inRowBytes, uint8_t inTransparent, uint32_t inWidth,
              uint32_t inHeight, uint8_t* outStates) {
  const uint8_t flip = inTransparent != 0 ? 0x00 : 0xFF;
  for (uint32_t r = 0; r < inHeight; ++r, inBits += inRowBytes, outStates += inWidth) {
    uint32_t c = 0;
    for (; c + 8 <= inWidth; c += 8) {
      std::memcpy(outStates + c, &kStatesOfByte[uint8_t(inBits[c >> 3] ^ flip)], 8);
    }
    for (; c < inWidth; ++c) {
      outStates[c] =
          ((inBits[c >> 3] >> (7 - (c & 7))) & 1) == inTransparent ? kTransparent : kOpaque;
    }
  }
}

// Writes the states back: every pixel that is not opaque gets the transparent
// bit. The bits after the last pixel of a row stay as they are.
void WriteMask(const uint8_t* inStates, uint32_t inWidth, uint32_t inHeight, uint8_t inTransparent,
               uint8_t* ioBits, uint32_t inRowBytes) {
  const uint8_t flip = inTransparent != 0 ? 0x00 : 0xFF;
  for (uint32_t r = 0; r < inHeight; ++r, ioBits += inRowBytes, inStates += inWidth) {
    uint32_t c = 0;
    for (; c + 8 <= inWidth; c += 8) {
      // A 1 in the lowest bit of each byte that is not opaque (states are
      // 0 to 2), then the eight bits gathered, first pixel highest.
      uint64_t states;
      std::memcpy(&states, inStates + c, 8);
      const uint64_t set = (states | states >> 1) & 0x0101010101010101ull;
      ioBits[c >> 3] = uint8_t(uint8_t((set * 0x8040201008040201ull) >> 56) ^ flip);
    }
    for (; c < inWidth; ++c) {
      uint8_t& byte = ioBits[c >> 3];
      const uint8_t bit = uint8_t(0x80 >> (c & 7));
      const bool set = (inStates[c] != kOpaque) == (inTransparent != 0);
      byte = set ? uint8_t(byte | bit) : uint8_t(byte & ~bit);
    }
  }
}

// The first index from inStart on whose state is not opaque, or inEnd.
size_t SkipOpaque(const uint8_t* inStates, size_t inStart, size_t inEnd) {
  size_t k = inStart;
  for (; k + 8 <= inEnd; k += 8) {
    uint64_t word;
    std::memcpy(&word, inStates + k, 8);
    if (word != 0) break;
  }
  while (k < inEnd && inStates[k] == kOpaque) ++k;
  return k;
}

// The first index from inStart on whose state is opaque, or inEnd.
size_t SkipNotOpaque(const uint8_t* inStates, size_t inStart, size_t inEnd) {
  const void* found = std::memchr(inStates + inStart, kOpaque, inEnd - inStart);
  return found != nullptr ? size_t(static_cast<const uint8_t*>(found) - inStates) : inEnd;
}

// The colours of a frame's table at hand; a value beyond the table fails the
// table's own check.
class TableColors {
 public:
  explicit TableColors(const LmColorTable& inTable) : mTable(inTable), mSize(inTable.GetSize()) {
    for (uint32_t i = 0; i < mSize && i < 256; ++i) mColors[i] = inTable.GetColor(i);
  }
  LmRGBColor Of(uint8_t inIndex) const {
    return inIndex < mSize ? mColors[inIndex] : mTable.GetColor(inIndex);
  }

 private:
  const LmColorTable& mTable;
  uint32_t mSize;
  LmRGBColor mColors[256] = {};
};

// Matching: an opaque pixel that shows what the canvas already has at its
// place becomes kMadeTransparent; any other paints the canvas.
void MatchCanvas(const LmIndexedImage& inImage, const uint8_t* inPixels, const LmRect& inArea,
                 uint8_t* ioStates, TwScreenArea& ioCanvas, int inTolerance) {
  const TableColors colors(inImage.GetColorTable());
  const uint32_t width = inArea.right - inArea.left;
  auto paintedRows = ioCanvas.Rows(inArea.left, inArea.top, kPainted);
  auto indexRows = ioCanvas.Rows(inArea.left, inArea.top, kIndex);
  for (uint32_t r = 0; r < inArea.bottom - inArea.top; ++r) {
    const uint8_t* row = inPixels + size_t(r) * inImage.GetRowBytes();
    uint8_t* state = ioStates + size_t(r) * width;
    uint8_t* painted = paintedRows.At(inArea.top + r);
    uint8_t* index = indexRows.At(inArea.top + r);
    for (uint32_t c = 0; c < width; ++c) {
      if (state[c] != kOpaque) continue;
      const uint8_t p = row[c];
      if (!painted[c]) {
        painted[c] = 1;
        index[c] = p;
      } else if (p == index[c] || ColorsMatch(colors.Of(p), colors.Of(index[c]), inTolerance)) {
        state[c] = kMadeTransparent;
      } else {
        index[c] = p;
      }
    }
  }
}

// Run repair: runs of one or two pixels made transparent just before an
// opaque pixel cost more than they save, so they become opaque again. The
// first pixel of the frame is never restored, and a run that reaches the end
// of the frame stays.
void RepairShortRuns(uint8_t* ioStates, size_t inCount) {
  if (inCount != 0 && ioStates[0] == kMadeTransparent) ioStates[0] = kTransparent;
  // Runs are walked whole: the next opaque pixel ends one, the next pixel
  // that is not opaque starts the next.
  uint8_t* const states = ioStates;
  const size_t count = inCount;
  for (size_t k = SkipOpaque(states, 0, count); k < count;) {
    const size_t end = SkipNotOpaque(states, k, count);
    if (end == count) break;
    if (end - k < 3) {
      for (size_t j = end; j-- > k && states[j] == kMadeTransparent;) states[j] = kOpaque;
    }
    k = SkipOpaque(states, end, count);
  }
}

// Disposal: a frame's disposal 0 becomes 1; 2 (restore to background) and
// 3 (restore to previous) stay.
uint32_t NormaliseDisposal(LmGIFFrameInfo& ioInfo) {
  if (ioInfo.mDisposal != km_DisposalBackground && ioInfo.mDisposal != km_DisposalPrevious) {
    ioInfo.mDisposal = km_DisposalKeep;
  }
  return ioInfo.mDisposal;
}

// One frame while it is differenced: its pixels and mask held locked, its
// place, its disposal and the state of each pixel.
struct FrameWork {
  LmGIFFrame* mFrame;
  LmRect mArea;  // on the screen
  uint32_t mDisposal;
  uint8_t mTransparent;  // the mask's transparent bit value
  std::unique_ptr<LmPixelLock> mImageLock, mMaskLock;
  // Not cleared: the bands set every state before anything reads it, each
  // on the thread that then uses it.
  std::unique_ptr<uint8_t[]> mStates;
  size_t mStateCount;

  explicit FrameWork(LmGIFFrame* ioFrame) : mFrame(ioFrame) {
    LmGIFFrameInfo& info = GIFInfoOf(ioFrame);
    const uint32_t width = ioFrame->GetWidth(), height = ioFrame->GetHeight();
    mArea = LmRect{info.mLeft, info.mTop, info.mTop + height, info.mLeft + width};
    mDisposal = NormaliseDisposal(info);
    mTransparent = ioFrame->GetMask()->GetMaskedOutValue();
    mImageLock = std::make_unique<LmPixelLock>(*ioFrame->GetImage());
    mMaskLock = std::make_unique<LmPixelLock>(*ioFrame->GetMask());
    mStateCount = size_t(width) * height;
    mStates.reset(new uint8_t[mStateCount]);
  }

  // Reads the mask and matches the canvas in the frame's rows that lie in
  // the screen rows [inTop, inBottom), then does its disposal there: the
  // canvas's rows are independent of each other.
  void MatchRows(uint32_t inTop, uint32_t inBottom, TwScreenArea& ioCanvas, int inTolerance) {
    const uint32_t top = std::max(inTop, mArea.top), bottom = std::min(inBottom, mArea.bottom);
    if (top >= bottom) return;
    const LmRect rows{mArea.left, top, bottom, mArea.right};
    // Restore to previous puts back what was under the frame before it
    // painted.
    std::vector<uint8_t> paintedBefore, indexBefore;
    if (mDisposal == km_DisposalPrevious) {
      paintedBefore = ioCanvas.Save(rows, kPainted);
      indexBefore = ioCanvas.Save(rows, kIndex);
    }
    const LmIndexedImage& image = *mFrame->GetImage();
    const LmBitmapImage& mask = *mFrame->GetMask();
    const uint32_t width = mArea.right - mArea.left, first = top - mArea.top;
    uint8_t* const states = mStates.get() + size_t(first) * width;
    ReadMask(mMaskLock->Pixels() + size_t(first) * mask.GetRowBytes(), mask.GetRowBytes(),
             mTransparent, width, bottom - top, states);
    MatchCanvas(image, mImageLock->Pixels() + size_t(first) * image.GetRowBytes(), rows, states,
                ioCanvas, inTolerance);
    if (mDisposal == km_DisposalBackground) {
      // The frame's whole rectangle counts as unpainted for the frames that
      // follow.
      auto painted = ioCanvas.Rows(mArea.left, top, kPainted);
      for (uint32_t y = top; y < bottom; ++y) std::fill_n(painted.At(y), width, uint8_t(0));
    } else if (mDisposal == km_DisposalPrevious) {
      ioCanvas.Restore(rows, paintedBefore, kPainted);
      ioCanvas.Restore(rows, indexBefore, kIndex);
    }
  }

  // Once every row is matched: the short runs repaired and the mask written.
  void Finish() {
    RepairShortRuns(mStates.get(), mStateCount);
    const LmBitmapImage& mask = *mFrame->GetMask();
    WriteMask(mStates.get(), mArea.right - mArea.left, mArea.bottom - mArea.top, mTransparent,
              mMaskLock->Pixels(), mask.GetRowBytes());
    mImageLock.reset();
    mMaskLock.reset();
  }
};

// Screen rows matched together through the frames of a group.
constexpr uint32_t kBandRows = 16;
// The frames differenced together hold at most about this many pixel states
// (one byte each), or one frame when it is larger.
constexpr uint64_t kGroupPixels = uint64_t(1) << 22;
// A group of fewer pixels is differenced on the calling thread: it takes
// less time than starting a thread to help with it.
constexpr uint64_t kSideBySidePixels = uint64_t(1) << 16;

}  // namespace

void DifferenceFrames(LmAnimation* ioAnimation, TwTaskRunner* inRunner, uint32_t inTolerance) {
  try {
    TwScreenArea canvas(*ioAnimation, kCanvasPlanes);
    std::vector<LmGIFFrame*> frames;
    for (LmGIFFrame* frame : GIFFrames(ioAnimation)) frames.push_back(frame);
    for (size_t begin = 0; begin < frames.size();) {
      // A group of frames goes through the canvas band by band, the bands
      // side by side; each frame then finishes by itself.
      std::vector<std::unique_ptr<FrameWork>> group;
      uint64_t pixels = 0;
      for (; begin < frames.size() && (group.empty() || pixels < kGroupPixels); ++begin) {
        group.push_back(std::make_unique<FrameWork>(frames[begin]));
        pixels += group.back()->mStateCount;
      }
      TwTaskRunner* const runner = pixels < kSideBySidePixels ? nullptr : inRunner;
      // Each band, from the group's top row on, with the frames that cross
      // it, in order.
      uint32_t top = UINT32_MAX, bottom = 0;
      for (const auto& frame : group) {
        top = std::min(top, frame->mArea.top);
        bottom = std::max(bottom, frame->mArea.bottom);
      }
      std::vector<std::vector<FrameWork*>> bands(top < bottom ? (bottom - top - 1) / kBandRows + 1
                                                              : 0);
      for (const auto& frame : group) {
        if (frame->mArea.top >= frame->mArea.bottom || frame->mArea.left >= frame->mArea.right) {
          continue;
        }
        for (uint32_t band = (frame->mArea.top - top) / kBandRows;
             band <= (frame->mArea.bottom - 1 - top) / kBandRows; ++band) {
          bands[band].push_back(frame.get());
        }
      }
      TwRunAll(runner, uint32_t(bands.size()), [&](uint32_t inBand) {
        const uint32_t first = top + inBand * kBandRows;
        for (FrameWork* frame : bands[inBand])
          frame->MatchRows(first, first + kBandRows, canvas, int(inTolerance));
      });
      // The group's states are freed with it, once its pieces are done:
      // freeing large blocks while other threads fill theirs makes them all
      // wait for the system.
      TwRunAll(runner, uint32_t(group.size()), [&](uint32_t inIndex) {
        FrameWork& frame = *group[inIndex];
        frame.Finish();
        frame.mFrame->SetTransparent(frame.mFrame->HasTransparentPixels());
      });
    }
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}
