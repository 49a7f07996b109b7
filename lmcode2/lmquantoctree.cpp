#include "lmquantoctree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "lmgifframe.h"
#include "lmindexedimage.h"
#include "lmpixellock.h"

namespace {

constexpr uint32_t kNodesPerBlock = 1024;
constexpr uint32_t kMaxColors = 256;
constexpr uint32_t kMinColorTarget = 32;

// The weighted average of inColor1 (weight inWeight1) and inColor2 (weight
// inWeight2). Large weights are scaled down first so the sums fit in 32 bits.
LmRGBColor WeightedAverage(LmRGBColor inColor1, uint32_t inWeight1, LmRGBColor inColor2,
                           uint32_t inWeight2) {
  if (inWeight1 > 0xF0000 || inWeight2 > 0xF0000) {
    inWeight1 >>= 10;
    inWeight2 >>= 10;
  }
  const uint32_t sum = inWeight1 + inWeight2;
  const auto channel = [&](uint8_t inC1, uint8_t inC2) {
    return uint8_t(std::min<uint32_t>(255, (inWeight1 * inC1 + inWeight2 * inC2 + sum / 2) / sum));
  };
  return LmRGBColor{channel(inColor1.red, inColor2.red), channel(inColor1.green, inColor2.green),
                    channel(inColor1.blue, inColor2.blue)};
}

uint32_t ChildIndex(LmRGBColor inColor, uint32_t inDepth) {
  const uint32_t bit = 7 - inDepth;
  return ((inColor.red >> bit) & 1) * 4 + ((inColor.green >> bit) & 1) * 2 +
         ((inColor.blue >> bit) & 1);
}

uint32_t Brightness(LmRGBColor inColor) { return inColor.red + inColor.green + inColor.blue; }

// The index of the entry whose channels all satisfy inQualifies and whose
// brightness is best by inBetter (the first of equals), or -1.
template <class Qualifies, class Better>
int32_t FindExtreme(const LmRGBColor* inColors, uint32_t inCount, Qualifies inQualifies,
                    Better inBetter) {
  int32_t found = -1;
  for (uint32_t i = 0; i < inCount; ++i) {
    const LmRGBColor c = inColors[i];
    if (!inQualifies(c.red) || !inQualifies(c.green) || !inQualifies(c.blue)) continue;
    if (found < 0 || inBetter(Brightness(c), Brightness(inColors[found]))) found = int32_t(i);
  }
  return found;
}

// The largest s with s * s <= inValue.
uint32_t SquareRootFloor(uint32_t inValue) {
  uint32_t root = uint32_t(std::sqrt(double(inValue)));
  while (root * root > inValue) --root;
  while ((root + 1) * (root + 1) <= inValue) ++root;
  return root;
}

// The colours being merged, channel by channel, with the merged entries
// marked, so that finding the next close entry reads blocks of entries at a
// time. Entries beyond the count, up to the padding, count as merged.
class MergeSet {
 public:
  static constexpr uint32_t kBlock = 16;

  MergeSet(const LmRGBColor* inColors, uint32_t inCount) : mRed{}, mGreen{}, mBlue{} {
    std::fill(std::begin(mMerged), std::end(mMerged), uint8_t(1));
    for (uint32_t i = 0; i < inCount; ++i) Set(i, inColors[i]);
    std::fill_n(mMerged, inCount, uint8_t(0));
  }

  void Set(uint32_t inIndex, LmRGBColor inColor) {
    mRed[inIndex] = inColor.red;
    mGreen[inIndex] = inColor.green;
    mBlue[inIndex] = inColor.blue;
  }
  void MarkMerged(uint32_t inIndex) { mMerged[inIndex] = 1; }

  // The first unmerged entry from inStart to inEnd - 1 (at most the count)
  // whose every channel differs from inColor by at most inLimit, or inEnd.
  uint32_t FindClose(uint32_t inStart, uint32_t inEnd, LmRGBColor inColor, uint32_t inLimit) const {
    const uint8_t limit = uint8_t(std::min<uint32_t>(inLimit, 255));
    const auto distance = [](uint8_t a, uint8_t b) {
      return a > b ? uint8_t(a - b) : uint8_t(b - a);
    };
    for (uint32_t j = inStart; j < inEnd; j += kBlock) {
      // Byte arithmetic through local pointers: the compiler makes one vector
      // operation of each step.
      const uint8_t* red = mRed + j;
      const uint8_t* green = mGreen + j;
      const uint8_t* blue = mBlue + j;
      const uint8_t* merged = mMerged + j;
      uint8_t hit[kBlock];
      for (uint32_t k = 0; k < kBlock; ++k) {
        hit[k] = uint8_t(int(distance(red[k], inColor.red) <= limit) &
                         int(distance(green[k], inColor.green) <= limit) &
                         int(distance(blue[k], inColor.blue) <= limit) & int(merged[k] == 0));
      }
      uint64_t words[2];
      std::memcpy(words, hit, sizeof words);
      for (uint32_t w = 0; w < 2; ++w) {
        if (words[w] != 0) {
          return std::min(inEnd, j + w * 8 + uint32_t(std::countr_zero(words[w])) / 8);
        }
      }
    }
    return inEnd;
  }

 private:
  // Room for a whole block read from the last entry on.
  uint8_t mRed[kMaxColors + kBlock];
  uint8_t mGreen[kMaxColors + kBlock];
  uint8_t mBlue[kMaxColors + kBlock];
  uint8_t mMerged[kMaxColors + kBlock];
};
static_assert(std::endian::native == std::endian::little, "the block search reads bytes as words");

// Merges the entries 0 to inCount - 1 pairwise, nearest first, until
// inTarget remain, after pinning the brightest near-white entry to white and
// the darkest near-black one to black. The kept entries are moved to the
// front in index order; returns their number (inTarget, or up to two more
// when a pinned entry had been merged away).
uint32_t MergeColors(LmRGBColor* ioColors, uint32_t inCount, uint32_t inTarget) {
  // Divisors of the threshold by the weight of the absorbing entry.
  static constexpr uint16_t kDivisors[8] = {1, 1, 4, 8, 12, 16, 22, 27};
  const auto divisor = [](uint32_t inWeight) -> uint32_t {
    return inWeight < 8 ? kDivisors[inWeight] : 30;
  };

  uint32_t weights[kMaxColors];
  bool merged[kMaxColors];
  std::fill_n(weights, inCount, 1u);
  std::fill_n(merged, inCount, false);

  const int32_t white = FindExtreme(
      ioColors, inCount, [](uint8_t c) { return c > 220; },
      [](uint32_t a, uint32_t b) { return a > b; });
  if (white >= 0) ioColors[white] = LmRGBColor{255, 255, 255};
  const int32_t black = FindExtreme(
      ioColors, inCount, [](uint8_t c) { return c < 40; },
      [](uint32_t a, uint32_t b) { return a < b; });
  if (black >= 0) ioColors[black] = LmRGBColor{0, 0, 0};

  // Two entries are close when the squared difference of every channel is at
  // most the limit, that is every difference at most its square root.
  MergeSet set(ioColors, inCount);
  uint32_t remaining = inCount;
  uint16_t threshold = 10;
  while (remaining > inTarget) {
    bool anyMerge = false;
    for (uint32_t i = 0; i < inCount && remaining > inTarget; ++i) {
      if (merged[i]) continue;
      for (uint32_t j = i + 1; remaining > inTarget; ++j) {
        const uint32_t limit = SquareRootFloor(threshold / divisor(weights[i]));
        j = set.FindClose(j, inCount, ioColors[i], limit);
        if (j == inCount) break;
        ioColors[i] = WeightedAverage(ioColors[i], weights[i], ioColors[j], weights[j]);
        set.Set(i, ioColors[i]);
        merged[j] = true;
        set.MarkMerged(j);
        weights[i] += weights[j];
        anyMerge = true;
        --remaining;
      }
    }
    if (!anyMerge) threshold = uint16_t(threshold * 3 / 2);
  }

  // The pinned entries stay even when they were merged into another one.
  if (white >= 0) merged[white] = false;
  if (black >= 0) merged[black] = false;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < inCount; ++i) {
    if (!merged[i]) ioColors[kept++] = ioColors[i];
  }
  return kept;
}

// Reduces inCount colours to inTarget (fewer than 32) extreme ones: the
// darkest first, then each time the colour farthest from all chosen so far
// (the first of equals).
void PickExtremeColors(LmRGBColor* ioColors, uint32_t inCount, uint32_t inTarget) {
  uint32_t nearest[kMaxColors];  // squared distance to the nearest chosen colour
  bool chosen[kMaxColors] = {};
  LmRGBColor picked[kMaxColors];
  uint32_t next = uint32_t(FindExtreme(
      ioColors, inCount, [](uint8_t) { return true; },
      [](uint32_t a, uint32_t b) { return a < b; }));
  std::fill_n(nearest, inCount, UINT32_MAX);
  for (uint32_t k = 0; k < inTarget; ++k) {
    picked[k] = ioColors[next];
    chosen[next] = true;
    uint32_t farthest = 0;
    bool found = false;
    for (uint32_t i = 0; i < inCount; ++i) {
      if (chosen[i]) continue;
      nearest[i] = std::min(nearest[i], LmColorTable::ColorDistance(&ioColors[i], &picked[k]));
      if (!found || nearest[i] > nearest[farthest]) {
        farthest = i;
        found = true;
      }
    }
    next = farthest;
  }
  std::copy_n(picked, inTarget, ioColors);
}

}  // namespace

LmOctreeQuantizer::LmOctreeQuantizer()
    : mBlockUsed(kNodesPerBlock),
      mRoot(nullptr),
      mEnd(nullptr),
      mCursor(nullptr),
      mLeafCount(0),
      mLeafTarget(256),
      mColorTarget(256) {
  mRoot = NewNode(nullptr);
  mEnd = NewNode(nullptr);
  mCursor = mRoot;
  mWorkTable.reset(LmNew<LmColorTable>(kMaxColors));
}

LmOctreeQuantizer::~LmOctreeQuantizer() = default;

LmOctreeNode* LmOctreeQuantizer::NewNode(LmOctreeNode* inParent) {
  if (mBlockUsed == kNodesPerBlock) {
    try {
      mBlocks.emplace_back(new LmOctreeNode[kNodesPerBlock]);
    } catch (const std::bad_alloc&) {
      LmThrow(km_MemoryErr);
    }
    mBlockUsed = 0;
  }
  LmOctreeNode* node = &mBlocks.back()[mBlockUsed++];
  *node = LmOctreeNode{};
  node->mParent = inParent;
  return node;
}

void LmOctreeQuantizer::AddColor(LmRGBColor inColor, uint32_t inWeight) {
  LmAssert(inWeight > 0);
  LmOctreeNode* node = mRoot;
  for (uint32_t depth = 0; depth < 5; ++depth) {
    const uint32_t child = ChildIndex(inColor, depth);
    if (!(node->mChildBits & (1u << child))) {
      node->mChildren[child] = NewNode(node);
      node->mChildBits |= uint8_t(1u << child);
    }
    node = node->mChildren[child];
  }
  if (node->mInList) {
    node->mColor = WeightedAverage(node->mColor, node->mCount, inColor, inWeight);
    node->mCount += inWeight;
    return;
  }
  node->mColor = inColor;
  node->mCount = inWeight;
  node->mInList = true;
  node->mPrev = mCursor;
  node->mNext = mCursor->mNext;
  if (node->mNext) node->mNext->mPrev = node;
  mCursor->mNext = node;
  mCursor = node;
  ++mLeafCount;
}

namespace {

// Every pixel (red, green, blue bytes) of an RGB image into ioQuantizer,
// weight 1.
void AddRGBPixels(LmOctreeQuantizer& ioQuantizer, const LmRealImage* inImage) {
  LmAssert(inImage);
  LmAssert(inImage->GetImageType() == km_RGBImageType && inImage->GetChannelDepth() == 8 &&
           inImage->GetNumChannels() == 3);
  const uint32_t width = inImage->GetWidth();
  const uint32_t height = inImage->GetHeight();
  if (width == 0 || height == 0) return;
  const LmPixelLock lock(*inImage);
  const uint8_t* const pixels = lock.Pixels();
  const uint32_t rowBytes = inImage->GetRowBytes();
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* p = pixels + y * rowBytes;
    for (uint32_t x = 0; x < width; ++x, p += 3)
      ioQuantizer.AddColor(LmRGBColor{p[0], p[1], p[2]}, 1);
  }
}

}  // namespace

void LmOctreeQuantizer::AddImage(const LmImage* inImage) {
  LmAssert(inImage);
  if (const auto* indexed = dynamic_cast<const LmIndexedImage*>(inImage)) {
    AddIndexedImage(indexed);
  } else if (const auto* frame = dynamic_cast<const LmGIFFrame*>(inImage)) {
    if (!frame->GetImage()) LmThrow(km_NilObjectErr);
    AddIndexedImage(frame->GetImage());
  } else if (inImage->GetImageType() == km_RGBImageType) {
    AddRGBPixels(*this, static_cast<const LmRealImage*>(inImage));
  } else {
    LmAssert(0);
  }
}

void LmOctreeQuantizer::AddIndexedImage(const LmIndexedImage* inImage) {
  LmAssert(inImage);
  uint32_t counts[kMaxColors];
  inImage->Histogram(counts);
  AddIndexedCounts(inImage->GetColorTable(), counts);
}

void LmOctreeQuantizer::AddIndexedCounts(const LmColorTable& inTable, const uint32_t* inCounts) {
  const uint32_t size = std::min<uint32_t>(inTable.GetSize(), kMaxColors);
  for (uint32_t i = 0; i < size; ++i) {
    if (inCounts[i] != 0) AddColor(inTable.GetColor(i), inCounts[i]);
  }
}

uint32_t LmOctreeQuantizer::LeafTargetFor(uint32_t inColorTarget) {
  LmAssert(inColorTarget >= kMinColorTarget && inColorTarget <= kMaxColors);
  // Piecewise linear through (32, 80), (64, 130), (128, 256), (256, 256).
  static constexpr uint32_t kPoints[5] = {80, 130, 256, 256, 256};
  uint32_t k = 0;
  while ((inColorTarget / kMinColorTarget) >> (k + 1)) ++k;
  const uint32_t base = kMinColorTarget << k;
  uint32_t leaves = kPoints[k] + (inColorTarget - base) * (kPoints[k + 1] - kPoints[k]) / base;
  leaves = std::min(leaves, kMaxColors);
  return std::max(leaves, inColorTarget);
}

// Merges leaves into their parents until at most inLeafTarget are listed.
// Each sweep over the list merges the leaves lighter than a threshold; a
// sweep raises it past the lightest survivor so the next one makes progress.
void LmOctreeQuantizer::Prune(uint32_t inLeafTarget) {
  mCursor->mNext = mEnd;
  mEnd->mPrev = mCursor;
  mRoot->mParent = mEnd;
  mCursor = mRoot;
  uint32_t threshold = 2;
  bool haveSmallest = false;
  uint32_t smallest = 0;
  while (mLeafCount > inLeafTarget) {
    LmOctreeNode* const e = mCursor->mNext;
    if (e == mEnd || e->mCount == 0) {
      mCursor = mRoot;
      if (haveSmallest && smallest > threshold) threshold = smallest;
      threshold += 2;
      haveSmallest = false;
      continue;
    }
    mCursor = e;
    LmOctreeNode* const parent = e->mParent;
    if (parent->mParent == mEnd || e->mChildBits != 0) continue;
    if (e->mCount >= threshold) {
      if (!haveSmallest || smallest > e->mCount) smallest = e->mCount;
      haveSmallest = true;
      continue;
    }
    parent->mColor = WeightedAverage(parent->mColor, parent->mCount, e->mColor, e->mCount);
    parent->mCount += e->mCount;
    for (uint32_t i = 0; i < 8; ++i) {
      if (parent->mChildren[i] == e) {
        parent->mChildBits &= uint8_t(~(1u << i));
        parent->mChildren[i] = nullptr;
      }
    }
    if (parent->mInList) {
      e->mPrev->mNext = e->mNext;
      if (e->mNext != mEnd) e->mNext->mPrev = e->mPrev;
      --mLeafCount;
      mCursor = e->mPrev;
    } else {
      parent->mPrev = e->mPrev;
      parent->mNext = e->mNext;
      e->mPrev->mNext = parent;
      e->mNext->mPrev = parent;
      parent->mInList = true;
      // At the end of the list the parent is examined next in this sweep.
      mCursor = e->mNext == mEnd ? e->mPrev : parent;
    }
  }
}

LmColorTable* LmOctreeQuantizer::MakeTable(uint32_t inTableSize) {
  LmAssert(inTableSize > 0);
  LmAssert(inTableSize <= 256);
  LmAssert(mWorkTable);
  mColorTarget = uint16_t(std::max(inTableSize, kMinColorTarget));
  mLeafTarget = uint16_t(LeafTargetFor(mColorTarget));
  Prune(mLeafTarget);

  LmRGBColor colors[kMaxColors] = {};
  uint32_t count = 0;
  for (LmOctreeNode* node = mRoot->mNext; node != mEnd; node = node->mNext) {
    colors[count++] = node->mColor;
  }
  const uint32_t kept = MergeColors(colors, mLeafTarget, mColorTarget);
  if (inTableSize < kMinColorTarget) PickExtremeColors(colors, kept, inTableSize);

  std::memcpy(mWorkTable->GetBytes(), colors, sizeof(colors));
  mWorkTable->SetSize(inTableSize);
  return mWorkTable.release();
}
