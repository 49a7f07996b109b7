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
  // The pixel count of a literal (1) or of a string whose prefix chain is
  // sound: it runs down through codes defined before it in the current table
  // to a literal. 0 for the clear and end codes and any other string
  // (damaged data can define such strings).
  uint16_t length[kTableEntries];
  // A string's pixels, last pixel first.
  uint8_t stack[kStackRoom];
  uint8_t block[255];
};

LmLZWDecoder::LmLZWDecoder()
    : mMinCodeSize(0), mClearCode(0), mEndCode(0), mFirstFree(0), mInitCodeSize(0), mCursor{} {}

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
  std::memset(mTables->length, 0, sizeof mTables->length);
  mMinCodeSize = minCodeSize;
  mClearCode = 1u << minCodeSize;
  mEndCode = mClearCode + 1;
  mFirstFree = mClearCode + 2;
  mInitCodeSize = minCodeSize + 1;
  std::fill(mTables->length, mTables->length + mClearCode, uint16_t{1});
  mCursor = Cursor{};
  ResetCodes(mCursor);
  // No previous code yet: the first code defines no string.
  mCursor.oldCode = mClearCode;
}

void LmLZWDecoder::ResetCodes(Cursor& ioCursor) const {
  ioCursor.codeSize = mInitCodeSize;
  ioCursor.maxCode = 1u << mInitCodeSize;
  ioCursor.codeMask = ioCursor.maxCode - 1;
  ioCursor.nextFree = mFirstFree;
}

inline uint32_t LmLZWDecoder::ReadCode(LmFile& ioFile, Tables& ioTables, Cursor& ioCursor,
                                       uint32_t inEndCode) {
  // Bytes are taken only when the code needs them, so nothing after the
  // code that ends the data is read.
  while (ioCursor.bitCount < ioCursor.codeSize) {
    if (ioCursor.blockIndex == ioCursor.blockCount) {
      const uint8_t size = ioFile.ReadByte();
      ioCursor.blockIndex = 0;
      ioCursor.blockCount =
          size == 0 ? 0 : static_cast<uint32_t>(ioFile.Read(ioTables.block, size));
      if (ioCursor.blockCount == 0) return inEndCode;
    }
    ioCursor.bitBuffer |= static_cast<uint32_t>(ioTables.block[ioCursor.blockIndex++])
                          << ioCursor.bitCount;
    ioCursor.bitCount += 8;
  }
  const uint32_t code = ioCursor.bitBuffer & ioCursor.codeMask;
  ioCursor.bitBuffer >>= ioCursor.codeSize;
  ioCursor.bitCount -= ioCursor.codeSize;
  return code;
}

void LmLZWDecoder::DecodeRows(LmFile& ioFile, uint8_t* outFirstRow, int32_t inWidth,
                              int32_t inRowCount, ptrdiff_t inRowDistance) {
  LmAssert(mTables);
  if (inWidth <= 0 || inRowCount <= 0) return;
  Tables& tables = *mTables;
  uint16_t* const prefix = tables.prefix;
  uint8_t* const suffix = tables.suffix;
  uint16_t* const length = tables.length;
  uint8_t* const stack = tables.stack;
  const uint32_t clearCode = mClearCode;
  const uint32_t endCode = mEndCode;
  // Pixel stores may alias any member, so the state is worked on in a local
  // copy and stored back when the call ends.
  Cursor cursor = mCursor;
  struct StoreBack {
    Cursor& from;
    Cursor& to;
    ~StoreBack() { to = from; }
  } storeBack{cursor, mCursor};

  uint8_t* row = outFirstRow;
  uint32_t column = 0;
  const uint32_t width = static_cast<uint32_t>(inWidth);
  int32_t rowsLeft = inRowCount;
  for (;;) {
    if (cursor.code == endCode) return;
    // The pending string goes out first; a call whose rows fill up keeps the
    // rest for the next call.
    while (cursor.stackCount != 0) {
      if (column == width) {
        if (--rowsLeft == 0) return;
        row += inRowDistance;
        column = 0;
      }
      const uint32_t count = std::min(cursor.stackCount, width - column);
      const uint8_t* top = stack + cursor.stackCount;
      uint8_t* out = row + column;
      for (uint32_t i = 0; i < count; ++i) out[i] = *--top;
      column += count;
      cursor.stackCount -= count;
    }

    uint32_t code = ReadCode(ioFile, tables, cursor, endCode);
    cursor.code = code;
    if (code == endCode) return;
    if (code == clearCode) {
      ResetCodes(cursor);
      do {
        code = ReadCode(ioFile, tables, cursor, endCode);
      } while (code == clearCode);
      cursor.code = code;
      cursor.firstChar = code;
      cursor.oldCode = code;
      stack[cursor.stackCount++] = static_cast<uint8_t>(code);
      continue;
    }

    const uint32_t incoming = code;
    // The pixel count of a sound string: 1 for a literal, 0 when unknown.
    const auto soundLength = [&](uint32_t inCode) -> uint32_t {
      return inCode < cursor.nextFree ? length[inCode] : 0;
    };
    // A code not defined yet stands for the previous string plus its own
    // first pixel.
    const bool pending = code >= cursor.nextFree;
    const uint32_t stringCode = pending ? cursor.oldCode : code;
    const uint32_t stringLength = soundLength(stringCode);
    if (stringLength != 0 && stringLength + pending <= width - column) {
      // A sound string that fits in the row is written in place, last pixel
      // first; it cannot overflow the stack or reach undefined codes.
      uint8_t* out = row + column + stringLength - 1;
      if (pending) out[1] = static_cast<uint8_t>(cursor.firstChar);
      code = stringCode;
      while (code >= clearCode) {
        *out-- = suffix[code];
        code = prefix[code];
      }
      *out = static_cast<uint8_t>(code);
      column += stringLength + pending;
      cursor.firstChar = code;
    } else {
      uint32_t stackCount = 0;
      if (pending) {
        stack[stackCount++] = static_cast<uint8_t>(cursor.firstChar);
        code = cursor.oldCode;
      }
      while (code >= clearCode) {
        if (stackCount > kStackLimit || code >= cursor.nextFree) LmThrow(km_BadFormatErr);
        stack[stackCount++] = suffix[code];
        code = prefix[code];
      }
      if (stackCount > kStackLimit) LmThrow(km_BadFormatErr);
      cursor.firstChar = code;
      stack[stackCount++] = static_cast<uint8_t>(code);
      cursor.stackCount = stackCount;
    }

    // Without a previous code (data that does not start with a clear code)
    // there is no string to define. A full table defines nothing more until
    // the next clear code, and its counter stays put.
    const uint32_t nextFree = cursor.nextFree;
    if (cursor.oldCode != clearCode && nextFree < kTableEntries) {
      const uint32_t prefixLength = soundLength(cursor.oldCode);
      prefix[nextFree] = static_cast<uint16_t>(cursor.oldCode);
      suffix[nextFree] = static_cast<uint8_t>(cursor.firstChar);
      length[nextFree] = static_cast<uint16_t>(prefixLength == 0 ? 0 : prefixLength + 1);
      cursor.nextFree = nextFree + 1;
      if (nextFree + 1 >= cursor.maxCode && cursor.codeSize < kMaxCodeSize) {
        ++cursor.codeSize;
        cursor.maxCode <<= 1;
        cursor.codeMask = cursor.maxCode - 1;
      }
    }
    cursor.oldCode = incoming;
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
