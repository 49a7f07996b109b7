#include "twexactwriter.h"

#include <algorithm>
#include <unordered_map>

#include "lmgifinfo.h"
#include "twlzwwriter.h"

namespace {

using ColorIndex = std::unordered_map<TwScreenPixel, uint32_t>;

struct ColorUse {
  TwScreenPixel mColor;
  uint32_t mFrames = 0;  // frames that paint it
  uint64_t mPixels = 0;
};

// The colours of the frames' pixels from inBegin to inEnd, most widely used
// first.
std::vector<TwScreenPixel> ColorsByUse(const TwExactFrame* inBegin, const TwExactFrame* inEnd) {
  std::unordered_map<TwScreenPixel, ColorUse> uses;
  for (const TwExactFrame* at = inBegin; at != inEnd; ++at) {
    const TwExactFrame& frame = *at;
    std::unordered_map<TwScreenPixel, uint64_t> counts;
    for (TwScreenPixel pixel : frame.mPixels) {
      if (pixel != kTwClearPixel) ++counts[pixel];
    }
    for (const auto& [color, count] : counts) {
      ColorUse& use = uses[color];
      use.mColor = color;
      ++use.mFrames;
      use.mPixels += count;
    }
  }
  std::vector<ColorUse> sorted;
  sorted.reserve(uses.size());
  for (const auto& item : uses) sorted.push_back(item.second);
  std::sort(sorted.begin(), sorted.end(), [](const ColorUse& inA, const ColorUse& inB) {
    if (inA.mFrames != inB.mFrames) return inA.mFrames > inB.mFrames;
    if (inA.mPixels != inB.mPixels) return inA.mPixels > inB.mPixels;
    return inA.mColor < inB.mColor;
  });
  std::vector<TwScreenPixel> colors;
  for (const ColorUse& use : sorted) colors.push_back(use.mColor);
  return colors;
}

// A frame's pixel values through inIndex, its transparent index (the lowest
// value its colours leave free) and its code size; false when they do not
// fit in 256 values.
struct Indexed {
  std::vector<uint8_t> mValues;
  uint32_t mTransparent = 0;
  uint32_t mHighest = 0;  // the highest value the frame's data holds
};

bool IndexFrame(const TwExactFrame& inFrame, const ColorIndex& inIndex, Indexed* outFrame) {
  std::vector<bool> used(257, false);
  outFrame->mValues.resize(inFrame.mPixels.size());
  uint32_t highest = 0;
  bool clear = false;
  for (size_t i = 0; i < inFrame.mPixels.size(); ++i) {
    const TwScreenPixel pixel = inFrame.mPixels[i];
    if (pixel == kTwClearPixel) {
      clear = true;
      continue;
    }
    const uint32_t value = inIndex.at(pixel);
    used[value] = true;
    highest = std::max(highest, value);
    outFrame->mValues[i] = uint8_t(value);
  }
  if (inFrame.mTransparent || clear) {
    uint32_t free = 0;
    while (used[free]) ++free;
    if (free > 255) return false;
    outFrame->mTransparent = free;
    highest = std::max(highest, free);
    for (size_t i = 0; i < inFrame.mPixels.size(); ++i) {
      if (inFrame.mPixels[i] == kTwClearPixel) outFrame->mValues[i] = uint8_t(free);
    }
  }
  outFrame->mHighest = highest;
  return true;
}

void Put16(std::vector<uint8_t>& ioBytes, uint32_t inValue) {
  ioBytes.push_back(uint8_t(inValue));
  ioBytes.push_back(uint8_t(inValue >> 8));
}

// A colour table of 2^inBits entries: inColors, then black.
void PutTable(std::vector<uint8_t>& ioBytes, const std::vector<TwScreenPixel>& inColors,
              int inBits) {
  for (uint32_t i = 0; i < (1u << inBits); ++i) {
    const TwScreenPixel color = i < inColors.size() ? inColors[i] : 0;
    ioBytes.push_back(uint8_t(color >> 16));
    ioBytes.push_back(uint8_t(color >> 8));
    ioBytes.push_back(uint8_t(color));
  }
}

// The size field of a table of inColors colours. A transparent index may lie
// past the table: it shows no colour, so the table need not hold it, and the
// codes are as wide as the frame's values need whatever the table's size.
int TableBits(size_t inColors) { return CodeSizeFor(uint32_t(std::max<size_t>(inColors, 1))); }

// Writes a frame. ioDisposal is the disposal that readers take a frame
// without a control extension to have: the last one declared, as some
// readers keep it (the first frame's is keep).
void PutFrame(std::vector<uint8_t>& ioBytes, const TwExactFrame& inFrame, const Indexed& inValues,
              const std::vector<TwScreenPixel>* inLocalTable, uint32_t& ioDisposal) {
  const bool transparent =
      inFrame.mTransparent || std::find(inFrame.mPixels.begin(), inFrame.mPixels.end(),
                                        kTwClearPixel) != inFrame.mPixels.end();
  if (inFrame.mDelay != 0 || inFrame.mDisposal != ioDisposal || transparent) {
    ioDisposal = inFrame.mDisposal;
    const uint8_t control[] = {0x21,
                               0xF9,
                               0x04,
                               uint8_t(inFrame.mDisposal << 2 | (transparent ? 1 : 0)),
                               uint8_t(inFrame.mDelay),
                               uint8_t(inFrame.mDelay >> 8),
                               uint8_t(transparent ? inValues.mTransparent : 0),
                               0x00};
    ioBytes.insert(ioBytes.end(), control, control + sizeof control);
  }
  ioBytes.push_back(0x2C);
  Put16(ioBytes, inFrame.mLeft);
  Put16(ioBytes, inFrame.mTop);
  Put16(ioBytes, inFrame.mWidth);
  Put16(ioBytes, inFrame.mHeight);
  if (inLocalTable != nullptr) {
    const int tableBits = TableBits(inLocalTable->size());
    ioBytes.push_back(uint8_t(0x80 | (tableBits - 1)));
    PutTable(ioBytes, *inLocalTable, tableBits);
  } else {
    ioBytes.push_back(0x00);
  }
  TwWriteSmallestLZW(inValues.mValues.data(), inValues.mValues.size(),
                     CodeSizeFor(inValues.mHighest + 1), ioBytes);
}

void PutHeader(std::vector<uint8_t>& ioBytes, const TwExactScreen& inScreen,
               const std::vector<TwScreenPixel>* inGlobalTable, int inBits) {
  const char signature[] = "GIF89a";
  ioBytes.insert(ioBytes.end(), signature, signature + 6);
  Put16(ioBytes, inScreen.mWidth);
  Put16(ioBytes, inScreen.mHeight);
  ioBytes.push_back(inGlobalTable != nullptr ? uint8_t(0x80 | (inBits - 1) << 4 | (inBits - 1))
                                             : uint8_t(0x00));
  ioBytes.push_back(0);  // background index
  ioBytes.push_back(0);  // aspect ratio
  if (inGlobalTable != nullptr) PutTable(ioBytes, *inGlobalTable, inBits);
  if (inScreen.mHasLoop) {
    const uint8_t loop[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S',  'C',
                            'A',  'P',  'E',  '2', '.', '0', 0x03, 0x01};
    ioBytes.insert(ioBytes.end(), loop, loop + sizeof loop);
    Put16(ioBytes, inScreen.mLoopCount);
    ioBytes.push_back(0x00);
  }
}

ColorIndex IndexOf(const std::vector<TwScreenPixel>& inColors) {
  ColorIndex index;
  for (uint32_t i = 0; i < inColors.size(); ++i) index[inColors[i]] = i;
  return index;
}

// The global table's order: a frame's codes are as wide as its highest
// value needs, so the frames with the fewest colours take the lowest values,
// each frame's colours not placed yet following in order of use.
std::vector<TwScreenPixel> GlobalOrder(const std::vector<TwExactFrame>& inFrames) {
  std::vector<std::vector<TwScreenPixel>> frameColors;
  frameColors.reserve(inFrames.size());
  for (const TwExactFrame& frame : inFrames) frameColors.push_back(ColorsByUse(&frame, &frame + 1));
  std::vector<size_t> order(inFrames.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t inA, size_t inB) {
    return frameColors[inA].size() < frameColors[inB].size();
  });
  std::vector<TwScreenPixel> colors;
  ColorIndex placed;
  for (size_t frame : order) {
    for (TwScreenPixel color : frameColors[frame]) {
      if (placed.emplace(color, uint32_t(colors.size())).second) colors.push_back(color);
    }
  }
  return colors;
}

// With one global table, or empty when the colours do not fit in it.
std::vector<uint8_t> WriteWithGlobalTable(const TwExactScreen& inScreen,
                                          const std::vector<TwExactFrame>& inFrames) {
  const std::vector<TwScreenPixel> colors = GlobalOrder(inFrames);
  if (colors.size() > 256) return {};
  const ColorIndex index = IndexOf(colors);
  std::vector<Indexed> frames(inFrames.size());
  for (size_t i = 0; i < inFrames.size(); ++i) {
    if (!IndexFrame(inFrames[i], index, &frames[i])) return {};
  }
  std::vector<uint8_t> bytes;
  PutHeader(bytes, inScreen, &colors, TableBits(colors.size()));
  uint32_t disposal = km_DisposalKeep;
  for (size_t i = 0; i < inFrames.size(); ++i) {
    PutFrame(bytes, inFrames[i], frames[i], nullptr, disposal);
  }
  bytes.push_back(0x3B);
  return bytes;
}

// With a table of its own for each frame, or empty when a frame's colours do
// not fit in it.
std::vector<uint8_t> WriteWithLocalTables(const TwExactScreen& inScreen,
                                          const std::vector<TwExactFrame>& inFrames) {
  std::vector<uint8_t> bytes;
  PutHeader(bytes, inScreen, nullptr, 1);
  uint32_t disposal = km_DisposalKeep;
  for (const TwExactFrame& frame : inFrames) {
    const std::vector<TwScreenPixel> colors = ColorsByUse(&frame, &frame + 1);
    if (colors.size() > 256) return {};
    Indexed values;
    if (!IndexFrame(frame, IndexOf(colors), &values)) return {};
    PutFrame(bytes, frame, values, &colors, disposal);
  }
  bytes.push_back(0x3B);
  return bytes;
}

}  // namespace

std::vector<uint8_t> WriteExactGIF(const TwExactScreen& inScreen,
                                   const std::vector<TwExactFrame>& inFrames) {
  std::vector<uint8_t> bytes = WriteWithGlobalTable(inScreen, inFrames);
  if (bytes.empty()) bytes = WriteWithLocalTables(inScreen, inFrames);
  return bytes;
}
