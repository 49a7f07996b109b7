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
    : mClearCode(0), mEndCode(0), mFirstFree(0), mInitCodeSize(0), mCoder{}, mBlock{} {}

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
  mInitCodeSize = minCodeSize + 1u;
  mCoder = Coder{};
  mCoder.codeSize = mCoder.emitSize = mInitCodeSize;
  mCoder.prefixCode = -1;
  ResetTable(mCoder);
  EmitCode(ioFile, mCoder, mClearCode);
}

void LmLZWEncoder::ResetTable(Coder& ioCoder) {
  ioCoder.nextCode = mFirstFree;
  ioCoder.codeSize = mInitCodeSize;
  ioCoder.maxCode = 1u << mInitCodeSize;
  std::memset(mTables->slots, 0xFF, sizeof mTables->slots);
}

void LmLZWEncoder::WriteBlock(LmFile& ioFile, uint32_t inCount) {
  mBlock[0] = static_cast<uint8_t>(inCount);
  ioFile.Write(mBlock, static_cast<int32_t>(inCount + 1));
}

inline void LmLZWEncoder::EmitCode(LmFile& ioFile, Coder& ioCoder, uint32_t inCode) {
  ioCoder.bitBuffer |= static_cast<uint64_t>(inCode) << ioCoder.bitCount;
  ioCoder.bitCount += ioCoder.emitSize;
  // A width change takes effect one code later, as decoders expect.
  ioCoder.emitSize = ioCoder.codeSize;
  // The end code also pushes out the last partial byte.
  const uint32_t keep = inCode == mEndCode ? 0 : 7;
  while (ioCoder.bitCount > keep) {
    mBlock[1 + ioCoder.blockCount++] = static_cast<uint8_t>(ioCoder.bitBuffer);
    if (ioCoder.blockCount == 255) {
      WriteBlock(ioFile, 255);
      ioCoder.blockCount = 0;
    }
    ioCoder.bitBuffer >>= 8;
    ioCoder.bitCount = ioCoder.bitCount < 8 ? 0 : ioCoder.bitCount - 8;
  }
}

void LmLZWEncoder::EncodeRows(LmFile& ioFile, const uint8_t* inFirstRow, int32_t inWidth,
                              int32_t inRowCount, ptrdiff_t inRowDistance) {
  LmAssert(mTables);
  uint32_t* const slots = mTables->slots;
  // Block stores may alias any member, so the state is worked on in a local
  // copy and stored back when the call ends.
  Coder coder = mCoder;
  struct StoreBack {
    Coder& from;
    Coder& to;
    ~StoreBack() { to = from; }
  } storeBack{coder, mCoder};

  const uint8_t* row = inFirstRow;
  for (int32_t y = 0; y < inRowCount; ++y, row += inRowDistance) {
    int32_t x = 0;
    if (coder.prefixCode < 0 && inWidth > 0) coder.prefixCode = row[x++];
    uint32_t prefixCode = static_cast<uint32_t>(coder.prefixCode);
    for (; x < inWidth; ++x) {
      const uint32_t pixel = row[x];
      const uint32_t key = prefixCode << 8 | pixel;
      uint32_t slot = HashSlot(key);
      uint32_t entry;
      while ((entry = slots[slot]) != kEmptySlot && (entry >> 12) != key) {
        slot = (slot + 1) & kHashMask;
      }
      if (entry != kEmptySlot) {
        prefixCode = entry & 0xFFF;
        continue;
      }
      slots[slot] = key << 12 | coder.nextCode;
      ++coder.nextCode;
      EmitCode(ioFile, coder, prefixCode);
      if (coder.nextCode >= coder.maxCode) {
        if (coder.codeSize >= kMaxCodeSize) {
          // The clear code goes out at the 12 bits still in force.
          ResetTable(coder);
          EmitCode(ioFile, coder, mClearCode);
        } else {
          ++coder.codeSize;
          coder.maxCode <<= 1;
        }
      }
      prefixCode = pixel;
    }
    if (coder.prefixCode >= 0) coder.prefixCode = static_cast<int32_t>(prefixCode);
  }
}

void LmLZWEncoder::EndEncode(LmFile& ioFile) {
  LmAssert(mTables);
  if (mCoder.prefixCode >= 0) EmitCode(ioFile, mCoder, static_cast<uint32_t>(mCoder.prefixCode));
  EmitCode(ioFile, mCoder, mEndCode);
  if (mCoder.blockCount != 0) WriteBlock(ioFile, mCoder.blockCount);
  mCoder.blockCount = 0;
  const uint8_t terminator = 0;
  ioFile.Write(&terminator, 1);
  mTables.reset();
}
