#include "twexactplan.h"

#include <algorithm>
#include <array>

#include "lmbyteoutput.h"
#include "lmlzw.h"
#include "twlzwwriter.h"

namespace {

// Counts the bytes written to it.
class ByteCounter final : public LmByteOutput {
 public:
  void Write(const void*, int32_t inCount) override {
    if (inCount > 0) mCount += uint32_t(inCount);
  }
  uint32_t Count() const { return mCount; }

 private:
  uint32_t mCount = 0;
};

// Screen pixels numbered in the order they are first met: an encoding's
// pixel values, which LZW cares about only through their count.
class PixelRanks {
 public:
  // The rank of inPixel, or -1 once more than 256 pixels values are met.
  int RankOf(TwScreenPixel inPixel) {
    uint32_t slot = (inPixel * 2654435761u) >> 23;  // 512 slots
    for (;; slot = (slot + 1) & 511) {
      if (mUsed[slot] == mEpoch) {
        if (mKeys[slot] == inPixel) return mRanks[slot];
        continue;
      }
      if (mCount == 256) return -1;
      mUsed[slot] = mEpoch;
      mKeys[slot] = inPixel;
      mRanks[slot] = uint16_t(mCount);
      return int(mCount++);
    }
  }
  uint32_t Count() const { return mCount; }
  void Reset() {
    ++mEpoch;
    mCount = 0;
  }

 private:
  std::array<uint32_t, 512> mKeys{};
  std::array<uint16_t, 512> mRanks{};
  std::array<uint32_t, 512> mUsed{};
  uint32_t mEpoch = 1;
  uint32_t mCount = 0;
};

constexpr uint32_t kNoFit = UINT32_MAX;
// Frames of at most this many pixels are always measured as written.
constexpr size_t kSmallFrame = 4096;
// A graphic control extension's bytes.
constexpr uint32_t kControlBytes = 8;

struct Box {
  uint32_t left, top, right, bottom;  // right and bottom exclusive
  bool Empty() const { return left >= right || top >= bottom; }
  void Add(uint32_t inX, uint32_t inY) {
    left = std::min(left, inX);
    right = std::max(right, inX + 1);
    top = std::min(top, inY);
    bottom = std::max(bottom, inY + 1);
  }
  void Add(const Box& inOther) {
    if (inOther.Empty()) return;
    left = std::min(left, inOther.left);
    right = std::max(right, inOther.right);
    top = std::min(top, inOther.top);
    bottom = std::max(bottom, inOther.bottom);
  }
};

Box NoBox(uint32_t inWidth, uint32_t inHeight) { return Box{inWidth, inHeight, 0, 0}; }

// How unchanged pixels of a frame's rectangle are written.
enum class Fill {
  kClear,    // left transparent
  kRepaint,  // painted again where they are opaque
  kFollow,   // painted again where that repeats the pixel before, else transparent
  kInside,   // painted again between the first and the last change of their row
};

class Planner {
 public:
  Planner(uint32_t inWidth, uint32_t inHeight) : mWidth(inWidth), mHeight(inHeight) {}

  // The bytes a frame's pixels take: LZW data as the plain encoder writes
  // it, or with inSmallest as the writer does (several encodings, so
  // slower), and its control extension.
  uint32_t Cost(const TwExactFrame& inFrame, bool inSmallest = false) {
    mRanks.Reset();
    mValues.resize(inFrame.mPixels.size());
    for (size_t i = 0; i < inFrame.mPixels.size(); ++i) {
      const int rank = mRanks.RankOf(inFrame.mPixels[i]);
      if (rank < 0) return kNoFit;
      mValues[i] = uint8_t(rank);
    }
    uint32_t values = std::max<uint32_t>(mRanks.Count(), 2);
    if (inFrame.mTransparent && !HasClear(inFrame)) ++values;
    if (values > 256) return kNoFit;
    uint32_t bytes = 0;
    if (inSmallest || inFrame.mPixels.size() <= kSmallFrame) {
      std::vector<uint8_t> data;
      TwWriteSmallestLZW(mValues.data(), mValues.size(), CodeSizeFor(values), data);
      bytes = uint32_t(data.size());
    } else {
      ByteCounter counter;
      LmLZWEncoder encoder;
      encoder.BeginEncode(counter, CodeSizeFor(values));
      encoder.EncodeRows(counter, mValues.data(), int32_t(inFrame.mWidth), int32_t(inFrame.mHeight),
                         inFrame.mWidth);
      encoder.EndEncode(counter);
      bytes = counter.Count();
    }
    const bool control =
        inFrame.mDelay != 0 || inFrame.mDisposal != km_DisposalKeep || inFrame.mTransparent;
    return bytes + (control ? kControlBytes : 0);
  }

  // The frame that shows inTarget over inScreen in the rectangle inBox, with
  // the unchanged pixels written as inFill says.
  TwExactFrame Frame(const std::vector<TwScreenPixel>& inScreen,
                     const std::vector<TwScreenPixel>& inTarget, const Box& inBox, Fill inFill) {
    TwExactFrame frame;
    frame.mLeft = uint16_t(inBox.left);
    frame.mTop = uint16_t(inBox.top);
    frame.mWidth = uint16_t(inBox.right - inBox.left);
    frame.mHeight = uint16_t(inBox.bottom - inBox.top);
    frame.mPixels.resize(size_t(frame.mWidth) * frame.mHeight);
    TwScreenPixel* out = frame.mPixels.data();
    TwScreenPixel last = kTwClearPixel;
    for (uint32_t y = inBox.top; y < inBox.bottom; ++y) {
      const size_t row = size_t(y) * mWidth;
      uint32_t first = inBox.right, end = inBox.left;  // the row's changes
      if (inFill == Fill::kInside) {
        for (uint32_t x = inBox.left; x < inBox.right; ++x) {
          if (inTarget[row + x] != inScreen[row + x]) {
            first = std::min(first, x);
            end = x + 1;
          }
        }
      }
      for (uint32_t x = inBox.left; x < inBox.right; ++x) {
        const TwScreenPixel target = inTarget[row + x];
        TwScreenPixel value = target;
        if (target == inScreen[row + x]) {
          if (inFill == Fill::kClear || (inFill == Fill::kFollow && last != target) ||
              (inFill == Fill::kInside && (x < first || x >= end))) {
            value = kTwClearPixel;
          }
        }
        if (value == kTwClearPixel) frame.mTransparent = true;
        *out++ = last = value;
      }
    }
    return frame;
  }

  // The least costly frame that shows inTarget over inScreen in inBox;
  // outCost gets its cost (kNoFit when none fits).
  TwExactFrame Best(const std::vector<TwScreenPixel>& inScreen,
                    const std::vector<TwScreenPixel>& inTarget, const Box& inBox,
                    uint32_t inDisposal, uint16_t inDelay, bool inNeedsTransparent,
                    uint32_t* outCost) {
    TwExactFrame best;
    *outCost = kNoFit;
    for (Fill fill : {Fill::kClear, Fill::kRepaint, Fill::kFollow, Fill::kInside}) {
      TwExactFrame frame = Frame(inScreen, inTarget, inBox, fill);
      frame.mDisposal = inDisposal;
      frame.mDelay = inDelay;
      frame.mTransparent = frame.mTransparent || inNeedsTransparent;
      const uint32_t cost = Cost(frame);
      if (cost < *outCost) {
        *outCost = cost;
        best = std::move(frame);
      }
    }
    return best;
  }

  // The pixels where inTarget differs from inScreen.
  Box Changes(const std::vector<TwScreenPixel>& inScreen,
              const std::vector<TwScreenPixel>& inTarget) const {
    Box box = NoBox(mWidth, mHeight);
    for (uint32_t y = 0; y < mHeight; ++y) {
      const size_t row = size_t(y) * mWidth;
      for (uint32_t x = 0; x < mWidth; ++x) {
        if (inTarget[row + x] != inScreen[row + x]) box.Add(x, y);
      }
    }
    return box;
  }

  // The pixels that inNext shows transparent and inShown opaque: they must
  // be cleared after inShown. outFromScreen says whether each was
  // transparent on inScreen, before inShown was drawn.
  Box Cleared(const std::vector<TwScreenPixel>& inScreen, const std::vector<TwScreenPixel>& inShown,
              const std::vector<TwScreenPixel>& inNext, bool* outFromScreen) const {
    Box box = NoBox(mWidth, mHeight);
    *outFromScreen = true;
    for (size_t i = 0; i < inShown.size(); ++i) {
      if (inNext[i] == kTwClearPixel && inShown[i] != kTwClearPixel) {
        box.Add(uint32_t(i % mWidth), uint32_t(i / mWidth));
        if (inScreen[i] != kTwClearPixel) *outFromScreen = false;
      }
    }
    return box;
  }

  // The screen after a frame in inBox shown as inShown is disposed of.
  std::vector<TwScreenPixel> Disposed(const std::vector<TwScreenPixel>& inScreen,
                                      const std::vector<TwScreenPixel>& inShown, const Box& inBox,
                                      uint32_t inDisposal) const {
    std::vector<TwScreenPixel> after = inShown;
    if (inDisposal != km_DisposalBackground && inDisposal != km_DisposalPrevious) return after;
    for (uint32_t y = inBox.top; y < inBox.bottom; ++y) {
      const size_t row = size_t(y) * mWidth;
      for (uint32_t x = inBox.left; x < inBox.right; ++x) {
        after[row + x] = inDisposal == km_DisposalBackground ? kTwClearPixel : inScreen[row + x];
      }
    }
    return after;
  }

  // A frame's rectangle: inBox, or one pixel at the corner when it is empty.
  static Box OrCorner(const Box& inBox) { return inBox.Empty() ? Box{0, 0, 1, 1} : inBox; }

  // At least nine tenths of the screen.
  bool NearlyFullScreen(const Box& inBox) const {
    return uint64_t(inBox.right - inBox.left) * (inBox.bottom - inBox.top) * 10 >=
           uint64_t(mWidth) * mHeight * 9;
  }

  bool FullScreen(const Box& inBox) const {
    return inBox.left == 0 && inBox.top == 0 && inBox.right == mWidth && inBox.bottom == mHeight;
  }

 private:
  static bool HasClear(const TwExactFrame& inFrame) {
    return std::find(inFrame.mPixels.begin(), inFrame.mPixels.end(), kTwClearPixel) !=
           inFrame.mPixels.end();
  }

  const uint32_t mWidth;
  const uint32_t mHeight;
  PixelRanks mRanks;
  std::vector<uint8_t> mValues;
};

}  // namespace

std::vector<TwExactFrame> PlanExactFrames(TwScreenComposer& ioComposer) {
  const uint32_t width = ioComposer.Width(), height = ioComposer.Height();
  Planner planner(width, height);
  std::vector<TwExactFrame> plan;
  std::vector<TwScreenPixel> screen(size_t(width) * height, kTwClearPixel);
  std::vector<TwScreenPixel> shown = ioComposer.Next();
  uint16_t delay = ioComposer.Delay();
  for (bool first = true;; first = false) {
    const bool last = !ioComposer.HasNext();
    std::vector<TwScreenPixel> next;
    uint16_t nextDelay = 0;
    if (!last) {
      next = ioComposer.Next();
      nextDelay = ioComposer.Delay();
    }
    const Box changes = planner.Changes(screen, shown);
    bool fromScreen = true;
    const Box cleared =
        last ? NoBox(width, height) : planner.Cleared(screen, shown, next, &fromScreen);
    // Keeping is possible when nothing needs clearing; otherwise the frame
    // restores to background or, when what it covered was transparent
    // there, to previous.
    std::vector<uint32_t> disposals;
    Box box = planner.OrCorner(changes);
    if (cleared.Empty()) {
      disposals = {km_DisposalKeep};
    } else {
      box = changes;
      box.Add(cleared);
      disposals = {km_DisposalBackground};
      if (fromScreen) disposals.push_back(km_DisposalPrevious);
    }
    // A first frame that covers nearly the whole screen is also tried as
    // the whole screen: the pixels it adds are cheap, and where the string
    // table fills up moves, which now and then saves more than they cost.
    std::vector<Box> boxes = {box};
    if (first && !planner.FullScreen(box) && planner.NearlyFullScreen(box)) {
      boxes.push_back(Box{0, 0, width, height});
    }
    uint32_t bestCost = kNoFit;
    TwExactFrame best;
    std::vector<TwScreenPixel> bestAfter;
    for (const Box& candidate : boxes) {
      // Readers that fill the screen outside the first frame with its
      // transparent index show it transparent only when there is one.
      const bool firstInside = first && !planner.FullScreen(candidate);
      for (uint32_t disposal : disposals) {
        uint32_t cost = 0;
        TwExactFrame frame = planner.Best(screen, shown, candidate, disposal, delay,
                                          firstInside || disposal != km_DisposalKeep, &cost);
        if (cost == kNoFit) continue;
        // Rectangles this close are compared as they will be written.
        if (boxes.size() > 1) cost = planner.Cost(frame, true);
        std::vector<TwScreenPixel> after = planner.Disposed(screen, shown, candidate, disposal);
        if (disposals.size() > 1) {
          // What the next frame would cost over what this one leaves.
          uint32_t nextCost = 0;
          planner.Best(after, next, planner.OrCorner(planner.Changes(after, next)), km_DisposalKeep,
                       nextDelay, false, &nextCost);
          if (nextCost == kNoFit) continue;
          cost += nextCost;
        }
        if (cost < bestCost) {
          bestCost = cost;
          best = std::move(frame);
          bestAfter = std::move(after);
        }
      }
    }
    if (bestCost == kNoFit) return {};
    plan.push_back(std::move(best));
    if (last) break;
    screen = std::move(bestAfter);
    shown = std::move(next);
    delay = nextDelay;
  }
  return plan;
}
