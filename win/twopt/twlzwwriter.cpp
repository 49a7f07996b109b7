#include "twlzwwriter.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t kMaxCodes = 4096;
constexpr uint32_t kSlots = 8192;  // twice the codes: short probe runs
constexpr uint32_t kEmpty = UINT32_MAX;
// Flexible parsing weighs the longest match against this many shorter ones
// (more find a little more, at a cost in time that grows with them);
// strings are followed to at most kLongest pixels (a table of 4096 strings
// holds none longer than 4095).
constexpr size_t kChoices = 4;
constexpr size_t kLongest = 4096;

// The strings of the table, keyed by (prefix code, pixel).
class StringTable {
 public:
  StringTable() { Reset(); }
  void Reset() { mSlots.fill(kEmpty); }
  // The code of (inPrefix, inPixel), or 0 when it is not in the table.
  uint32_t Find(uint32_t inPrefix, uint32_t inPixel) const {
    const uint32_t key = inPrefix << 8 | inPixel;
    for (uint32_t slot = Hash(key);; slot = (slot + 1) & (kSlots - 1)) {
      if (mSlots[slot] == kEmpty) return 0;
      if ((mSlots[slot] >> 12) == key) return mSlots[slot] & 0xFFF;
    }
  }
  void Insert(uint32_t inPrefix, uint32_t inPixel, uint32_t inCode) {
    const uint32_t key = inPrefix << 8 | inPixel;
    uint32_t slot = Hash(key);
    while (mSlots[slot] != kEmpty) slot = (slot + 1) & (kSlots - 1);
    mSlots[slot] = key << 12 | inCode;
  }

 private:
  static uint32_t Hash(uint32_t inKey) { return (inKey * 2654435761u) >> 19; }
  std::array<uint32_t, kSlots> mSlots;
};

// Packs codes least significant bit first into sub-blocks of 255 bytes.
class CodeWriter {
 public:
  explicit CodeWriter(std::vector<uint8_t>& ioBytes) : mBytes(ioBytes) {}
  void Put(uint32_t inCode, uint32_t inWidth) {
    mBuffer |= uint64_t(inCode) << mBits;
    mBits += inWidth;
    while (mBits >= 8) {
      Byte(uint8_t(mBuffer));
      mBuffer >>= 8;
      mBits -= 8;
    }
  }
  void Finish() {
    if (mBits > 0) Byte(uint8_t(mBuffer));
    if (mCount > 0) Block();
    mBytes.push_back(0);
  }

 private:
  void Byte(uint8_t inByte) {
    mBlock[mCount++] = inByte;
    if (mCount == 255) Block();
  }
  void Block() {
    mBytes.push_back(uint8_t(mCount));
    mBytes.insert(mBytes.end(), mBlock.begin(), mBlock.begin() + mCount);
    mCount = 0;
  }
  std::vector<uint8_t>& mBytes;
  std::array<uint8_t, 255> mBlock{};
  uint32_t mCount = 0;
  uint64_t mBuffer = 0;
  uint32_t mBits = 0;
};

class Encoder {
 public:
  Encoder(int inBits, TwClearPolicy inPolicy, std::vector<uint8_t>& ioBytes)
      : mMinSize(uint32_t(std::max(inBits, 2))),
        mClear(1u << mMinSize),
        mPolicy(inPolicy),
        mOut(ioBytes) {
    ioBytes.push_back(uint8_t(mMinSize));
    Restart();
    Emit(mClear);
  }

  void Encode(const uint8_t* inPixels, size_t inCount) {
    if (inCount == 0) {
      Finish();
      return;
    }
    uint32_t prefix = inPixels[0];
    for (size_t i = 1; i < inCount; ++i) {
      const uint32_t pixel = inPixels[i];
      const uint32_t found = mTable.Find(prefix, pixel);
      if (found != 0) {
        prefix = found;
        continue;
      }
      Emit(prefix);
      if (mNext < kMaxCodes) {
        mTable.Insert(prefix, pixel, mNext++);
      } else if (mPolicy == TwClearPolicy::kWhenFull) {
        Emit(mClear);
        Restart();
      }
      prefix = pixel;
    }
    Emit(prefix);
    Finish();
  }

  // Flexible parsing: of the strings that start where the last one ended,
  // the one whose following string reaches farthest, among the longest
  // match and the kChoices next shorter ones (the longest on a tie).
  void EncodeFlexible(const uint8_t* inPixels, size_t inCount) {
    std::array<uint32_t, kLongest> codes{};
    size_t at = 0;
    while (at < inCount) {
      const size_t longest = Match(inPixels, at, inCount, codes.data());
      size_t length = longest;
      size_t reach =
          longest + (at + longest < inCount ? Match(inPixels, at + longest, inCount, nullptr) : 0);
      for (size_t shorter = longest - 1; shorter >= 1 && longest - shorter <= kChoices; --shorter) {
        const size_t total = shorter + Match(inPixels, at + shorter, inCount, nullptr);
        if (total > reach) {
          reach = total;
          length = shorter;
        }
      }
      Emit(codes[length - 1]);
      at += length;
      if (at == inCount) break;
      if (mNext < kMaxCodes) {
        mTable.Insert(codes[length - 1], inPixels[at], mNext++);
      } else if (mPolicy == TwClearPolicy::kWhenFull) {
        Emit(mClear);
        Restart();
      }
    }
    Finish();
  }

 private:
  // The width the decoder reads the next code with: its table holds one
  // string fewer than the encoder's, since it learns each string's last
  // pixel from the code after it.
  uint32_t Width() const {
    const uint32_t held = mNext - 1;
    uint32_t width = mMinSize + 1;
    while (width < 12 && held >= (1u << width)) ++width;
    return width;
  }
  void Emit(uint32_t inCode) { mOut.Put(inCode, Width()); }
  void Restart() {
    mTable.Reset();
    mNext = mClear + 2;
  }
  // The longest string at inPixels[inAt] that the table holds, at most
  // kLongest pixels: its length, the codes of its first pixels' strings to
  // outCodes when given.
  size_t Match(const uint8_t* inPixels, size_t inAt, size_t inCount, uint32_t* outCodes) const {
    uint32_t code = inPixels[inAt];
    size_t length = 1;
    if (outCodes != nullptr) outCodes[0] = code;
    while (inAt + length < inCount && length < kLongest) {
      const uint32_t found = mTable.Find(code, inPixels[inAt + length]);
      if (found == 0) break;
      code = found;
      if (outCodes != nullptr) outCodes[length] = code;
      ++length;
    }
    return length;
  }
  void Finish() {
    // The decoder learns a string from the last code too, before the end
    // code.
    ++mNext;
    Emit(mClear + 1);
    mOut.Finish();
  }

  const uint32_t mMinSize;
  const uint32_t mClear;
  const TwClearPolicy mPolicy;
  CodeWriter mOut;
  StringTable mTable;
  uint32_t mNext = 0;
};

}  // namespace

void TwWriteLZW(const uint8_t* inPixels, size_t inCount, int inBits, TwClearPolicy inPolicy,
                TwParsing inParsing, std::vector<uint8_t>& ioBytes) {
  Encoder encoder(inBits, inPolicy, ioBytes);
  if (inParsing == TwParsing::kFlexible) {
    encoder.EncodeFlexible(inPixels, inCount);
  } else {
    encoder.Encode(inPixels, inCount);
  }
}

void TwWriteSmallestLZW(const uint8_t* inPixels, size_t inCount, int inBits,
                        std::vector<uint8_t>& ioBytes) {
  std::vector<uint8_t> best;
  // Greedy parsing with the usual clearing and, once the table can fill,
  // without a clear; then flexible parsing with whichever of the two
  // policies served greedy parsing better (flexible parsing costs several
  // greedy ones, and the policies rank alike under both).
  const auto tryOne = [&](TwClearPolicy inPolicy, TwParsing inParsing) {
    std::vector<uint8_t> bytes;
    TwWriteLZW(inPixels, inCount, inBits, inPolicy, inParsing, bytes);
    const bool smaller = best.empty() || bytes.size() < best.size();
    if (smaller) best.swap(bytes);
    return smaller;
  };
  tryOne(TwClearPolicy::kWhenFull, TwParsing::kGreedy);
  const bool never = inCount >= kMaxCodes && tryOne(TwClearPolicy::kNever, TwParsing::kGreedy);
  tryOne(never ? TwClearPolicy::kNever : TwClearPolicy::kWhenFull, TwParsing::kFlexible);
  ioBytes.insert(ioBytes.end(), best.begin(), best.end());
}
