// GIF LZW data read the way a standard decoder reads it, written apart from
// the codec so that tests can hold the codec and the size estimate to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

// The width of each code in turn: after each code that has a previous code
// the next table entry is defined, and the width grows when the next free
// entry reaches the current code limit (up to 12 bits); a clear code starts
// again at the minimum code size plus one.
class LzwCodeWidths {
 public:
  explicit LzwCodeWidths(int inMinCodeSize)
      : mMinCodeSize(inMinCodeSize), mClearCode(1u << inMinCodeSize) {
    Restart();
  }

  // The width of the next code.
  int Width() const { return mWidth; }
  // Moves past the next code, inCode.
  void Take(uint32_t inCode) {
    if (inCode == mClearCode) {
      Restart();
      return;
    }
    if (mHavePrevious && mNextFree < 4096) {
      ++mNextFree;
      if (mNextFree == (1u << mWidth) && mWidth < 12) ++mWidth;
    }
    mHavePrevious = true;
  }

 private:
  void Restart() {
    mWidth = mMinCodeSize + 1;
    mNextFree = mClearCode + 2;
    mHavePrevious = false;
  }

  int mMinCodeSize;
  uint32_t mClearCode;
  int mWidth;
  uint32_t mNextFree;
  bool mHavePrevious;
};

// The data bytes of a stream (minimum code size byte, sub-blocks, terminator)
// without the code size byte and the block sizes.
inline std::vector<uint8_t> Unblock(const std::vector<uint8_t>& inStream) {
  std::vector<uint8_t> data;
  for (size_t at = 1; inStream.at(at) != 0; at += inStream[at] + 1u) {
    const size_t size = inStream[at];
    if (at + size >= inStream.size()) throw std::out_of_range("a sub-block runs past the end");
    data.insert(data.end(), inStream.begin() + static_cast<ptrdiff_t>(at + 1),
                inStream.begin() + static_cast<ptrdiff_t>(at + 1 + size));
  }
  return data;
}

// The inWidth bits of the data from bit inOffset on, least significant first.
inline uint32_t BitsAt(const std::vector<uint8_t>& inData, size_t inOffset, int inWidth) {
  uint32_t value = 0;
  for (int i = 0; i < inWidth; ++i) {
    const size_t bit = inOffset + static_cast<size_t>(i);
    value |= static_cast<uint32_t>((inData.at(bit / 8) >> (bit % 8)) & 1) << i;
  }
  return value;
}
