#include "lmlzw.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "lmerrorcode.h"
#include "lmfile.h"

namespace {

constexpr uint32_t kMaxCodeSize = 12;
// Table entries 0 to 4096; a 12-bit code never reaches the last one.
constexpr uint32_t kTableEntries = 4097;
// A string chain longer than this is damaged data.
constexpr uint32_t kStackLimit = 4097;
constexpr uint32_t kStackRoom = 8194;

template <class T>
std::unique_ptr<T> NewTables() {
  T* tables = new (std::nothrow) T;
  if (tables == nullptr) LmThrow(km_MemoryErr);
  return std::unique_ptr<T>(tables);
}

}  // namespace

// ---------------------------------------------------------------- decoder

struct LmLZWDecoder::Tables {
  // Strings of codes mFirstFree and up: the prefix code and the last pixel.
  uint16_t prefix[kTableEntries];
  uint8_t suffix[kTableEntries];
  // A string's pixels, last pixel first.
  uint8_t stack[kStackRoom];
  uint8_t block[255];
};

LmLZWDecoder::LmLZWDecoder()
    : mMinCodeSize(0),
      mClearCode(0),
      mEndCode(0),
      mFirstFree(0),
      mNextFree(0),
      mCodeSize(0),
      mInitCodeSize(0),
      mMaxCode(0),
      mCodeMask(0),
      mFirstChar(0),
      mCode(0),
      mOldCode(0),
      mBitBuffer(0),
      mBitCount(0),
      mBlockCount(0),
      mBlockIndex(0),
      mStackCount(0) {}

LmLZWDecoder::~LmLZWDecoder() = default;

void LmLZWDecoder::ReadCodeSize(LmFile& ioFile) {
  if (!mTables) mTables = NewTables<Tables>();
  const uint8_t minCodeSize = ioFile.ReadByte();
  // Wider codes would index past the 12-bit table.
  if (minCodeSize > kMaxCodeSize - 1) LmThrow(km_BadFormatErr);
  // Entries that damaged data may reach without defining them read as the
  // literal 0, the same for every frame.
  std::memset(mTables->prefix, 0, sizeof mTables->prefix);
  std::memset(mTables->suffix, 0, sizeof mTables->suffix);
  mMinCodeSize = minCodeSize;
  mClearCode = 1u << minCodeSize;
  mEndCode = mClearCode + 1;
  mFirstFree = mClearCode + 2;
  mInitCodeSize = minCodeSize + 1;
  ResetCodes();
  mBlockCount = mBlockIndex = 0;
  mBitBuffer = mBitCount = 0;
  mStackCount = 0;
  mCode = 0;
  mFirstChar = 0;
  // No previous code yet: the first code defines no string.
  mOldCode = mClearCode;
}

void LmLZWDecoder::ResetCodes() {
  mCodeSize = mInitCodeSize;
  mMaxCode = 1u << mCodeSize;
  mCodeMask = mMaxCode - 1;
  mNextFree = mFirstFree;
}

void LmLZWDecoder::FillBlock(LmFile& ioFile) {
  const uint8_t size = ioFile.ReadByte();
  mBlockIndex = 0;
  mBlockCount = size == 0 ? 0 : static_cast<uint32_t>(ioFile.Read(mTables->block, size));
}

uint32_t LmLZWDecoder::ReadCode(LmFile& ioFile) {
  // Bytes are taken only when the code needs them, so nothing after the
  // code that ends the data is read.
  while (mBitCount < mCodeSize) {
    if (mBlockIndex == mBlockCount) {
      FillBlock(ioFile);
      if (mBlockCount == 0) return mEndCode;
    }
    mBitBuffer |= static_cast<uint32_t>(mTables->block[mBlockIndex++]) << mBitCount;
    mBitCount += 8;
  }
  const uint32_t code = mBitBuffer & mCodeMask;
  mBitBuffer >>= mCodeSize;
  mBitCount -= mCodeSize;
  return code;
}

void LmLZWDecoder::DecodeRows(LmFile& ioFile, uint8_t* outFirstRow, int32_t inWidth,
                              int32_t inRowCount, ptrdiff_t inRowDistance) {
  LmAssert(mTables);
  if (inWidth <= 0 || inRowCount <= 0) return;
  Tables& tables = *mTables;
  uint8_t* row = outFirstRow;
  uint32_t column = 0;
  const uint32_t width = static_cast<uint32_t>(inWidth);
  int32_t rowsLeft = inRowCount;
  for (;;) {
    if (mCode == mEndCode) return;
    // The pending string goes out first; a call whose rows fill up keeps the
    // rest for the next call.
    while (mStackCount != 0) {
      if (column == width) {
        if (--rowsLeft == 0) return;
        row += inRowDistance;
        column = 0;
      }
      const uint32_t count = std::min(mStackCount, width - column);
      const uint8_t* top = tables.stack + mStackCount;
      for (uint32_t i = 0; i < count; ++i) row[column + i] = *--top;
      column += count;
      mStackCount -= count;
    }

    uint32_t code = ReadCode(ioFile);
    mCode = code;
    if (code == mEndCode) return;
    if (code == mClearCode) {
      ResetCodes();
      do {
        code = ReadCode(ioFile);
      } while (code == mClearCode);
      mCode = code;
      mFirstChar = code;
      mOldCode = code;
      tables.stack[mStackCount++] = static_cast<uint8_t>(code);
      continue;
    }

    const uint32_t incoming = code;
    // A code not defined yet stands for the previous string plus its own
    // first pixel.
    if (code >= mNextFree) {
      tables.stack[mStackCount++] = static_cast<uint8_t>(mFirstChar);
      code = mOldCode;
    }
    while (code >= mClearCode) {
      if (mStackCount > kStackLimit || code >= mNextFree) LmThrow(km_BadFormatErr);
      tables.stack[mStackCount++] = tables.suffix[code];
      code = tables.prefix[code];
    }
    if (mStackCount > kStackLimit) LmThrow(km_BadFormatErr);
    mFirstChar = code;
    tables.stack[mStackCount++] = static_cast<uint8_t>(code);

    // Without a previous code (data that does not start with a clear code)
    // there is no string to define. A full table defines nothing more until
    // the next clear code, and its counter stays put.
    if (mOldCode != mClearCode && mNextFree < kTableEntries) {
      tables.prefix[mNextFree] = static_cast<uint16_t>(mOldCode);
      tables.suffix[mNextFree] = static_cast<uint8_t>(mFirstChar);
      ++mNextFree;
      if (mNextFree >= mMaxCode && mCodeSize < kMaxCodeSize) {
        ++mCodeSize;
        mMaxCode <<= 1;
        mCodeMask = mMaxCode - 1;
      }
    }
    mOldCode = incoming;
  }
}

// ---------------------------------------------------------------- encoder

namespace {

// The string table: an open-addressing hash from (prefix code, pixel) to the
// code of that string, each slot holding key << 12 | code.
constexpr uint32_t kHashBits = 13;
constexpr uint32_t kHashSize = 1u << kHashBits;
constexpr uint32_t kHashMask = kHashSize - 1;
// Never a stored slot: code 4095 is never a prefix (the table resets as soon
// as it is assigned).
constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;

inline uint32_t HashSlot(uint32_t inKey) { return (inKey * 2654435761u) >> (32 - kHashBits); }

}  // namespace

struct LmLZWEncoder::Tables {
  uint32_t slots[kHashSize];
};

LmLZWEncoder::LmLZWEncoder()
    : mNextCode(0),
      mClearCode(0),
      mEndCode(0),
      mFirstFree(0),
      mMaxCode(0),
      mPrefixCode(-1),
      mCodeSize(0),
      mInitCodeSize(0),
      mEmitSize(0),
      mBitBuffer(0),
      mBitCount(0),
      mBlockCount(0),
      mBlock{} {}

LmLZWEncoder::~LmLZWEncoder() = default;

void LmLZWEncoder::BeginEncode(LmFile& ioFile, int inBits) {
  LmAssert(inBits >= 1 && inBits <= 8);
  // The table exists before anything is written.
  if (!mTables) mTables = NewTables<Tables>();
  const uint8_t minCodeSize = static_cast<uint8_t>(inBits == 1 ? 2 : inBits);
  ioFile.Write(&minCodeSize, 1);
  mClearCode = 1u << minCodeSize;
  mEndCode = mClearCode + 1;
  mFirstFree = mClearCode + 2;
  mInitCodeSize = mCodeSize = mEmitSize = minCodeSize + 1u;
  ResetTable();
  mBitBuffer = 0;
  mBitCount = 0;
  mBlockCount = 0;
  mPrefixCode = -1;
  EmitCode(ioFile, mClearCode);
}

void LmLZWEncoder::ResetTable() {
  mNextCode = mFirstFree;
  mCodeSize = mInitCodeSize;
  mMaxCode = 1u << mCodeSize;
  std::memset(mTables->slots, 0xFF, sizeof mTables->slots);
}

void LmLZWEncoder::WriteBlock(LmFile& ioFile) {
  mBlock[0] = static_cast<uint8_t>(mBlockCount);
  ioFile.Write(mBlock, static_cast<int32_t>(mBlockCount + 1));
  mBlockCount = 0;
}

void LmLZWEncoder::EmitCode(LmFile& ioFile, uint32_t inCode) {
  mBitBuffer |= static_cast<uint64_t>(inCode) << mBitCount;
  mBitCount += mEmitSize;
  while (mBitCount >= 8) {
    mBlock[1 + mBlockCount++] = static_cast<uint8_t>(mBitBuffer);
    if (mBlockCount == 255) WriteBlock(ioFile);
    mBitBuffer >>= 8;
    mBitCount -= 8;
  }
  // A width change takes effect one code later, as decoders expect.
  mEmitSize = mCodeSize;
  if (inCode == mEndCode && mBitCount != 0) {
    mBlock[1 + mBlockCount++] = static_cast<uint8_t>(mBitBuffer);
    if (mBlockCount == 255) WriteBlock(ioFile);
    mBitBuffer = 0;
    mBitCount = 0;
  }
}

void LmLZWEncoder::EncodeRows(LmFile& ioFile, const uint8_t* inFirstRow, int32_t inWidth,
                              int32_t inRowCount, ptrdiff_t inRowDistance) {
  LmAssert(mTables);
  uint32_t* const slots = mTables->slots;
  const uint8_t* row = inFirstRow;
  for (int32_t y = 0; y < inRowCount; ++y, row += inRowDistance) {
    for (int32_t x = 0; x < inWidth; ++x) {
      const uint32_t pixel = row[x];
      if (mPrefixCode < 0) {
        mPrefixCode = static_cast<int32_t>(pixel);
        continue;
      }
      const uint32_t key = static_cast<uint32_t>(mPrefixCode) << 8 | pixel;
      uint32_t slot = HashSlot(key);
      bool found = false;
      for (;;) {
        const uint32_t entry = slots[slot];
        if (entry == kEmptySlot) break;
        if ((entry >> 12) == key) {
          mPrefixCode = static_cast<int32_t>(entry & 0xFFF);
          found = true;
          break;
        }
        slot = (slot + 1) & kHashMask;
      }
      if (found) continue;
      slots[slot] = key << 12 | mNextCode;
      ++mNextCode;
      EmitCode(ioFile, static_cast<uint32_t>(mPrefixCode));
      if (mNextCode >= mMaxCode) {
        if (mCodeSize >= kMaxCodeSize) {
          // The clear code goes out at the 12 bits still in force.
          ResetTable();
          EmitCode(ioFile, mClearCode);
        } else {
          ++mCodeSize;
          mMaxCode <<= 1;
        }
      }
      mPrefixCode = static_cast<int32_t>(pixel);
    }
  }
}

void LmLZWEncoder::EndEncode(LmFile& ioFile) {
  LmAssert(mTables);
  if (mPrefixCode >= 0) EmitCode(ioFile, static_cast<uint32_t>(mPrefixCode));
  EmitCode(ioFile, mEndCode);
  if (mBlockCount != 0) WriteBlock(ioFile);
  const uint8_t terminator = 0;
  ioFile.Write(&terminator, 1);
  mTables.reset();
}
