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

namespace {

// A table entry packs the last pixel of a string (bits 0 to 7), its prefix
// code (bits 8 to 19) and, when its prefix chain is sound, its pixel count
// (bits 20 to 31). A chain is sound when it runs down through codes defined
// before it in the current table to a literal; damaged data can define other
// strings, whose count is 0. Literals hold their pixel and count 1; the clear
// and end codes hold 0.
constexpr uint32_t kLengthShift = 20;
constexpr uint32_t kMaxSoundLength = 4095;

inline uint32_t Suffix(uint32_t inEntry) { return inEntry & 0xFF; }
inline uint32_t Prefix(uint32_t inEntry) { return (inEntry >> 8) & 0xFFF; }
inline uint32_t Length(uint32_t inEntry) { return inEntry >> kLengthShift; }

}  // namespace

struct LmLZWDecoder::Tables {
  uint32_t entries[kTableEntries];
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
  mMinCodeSize = minCodeSize;
  mClearCode = 1u << minCodeSize;
  mEndCode = mClearCode + 1;
  mFirstFree = mClearCode + 2;
  mInitCodeSize = minCodeSize + 1;
  // Entries that damaged data may reach without defining them read as the
  // literal 0, the same for every frame.
  uint32_t* entries = mTables->entries;
  for (uint32_t code = 0; code < mClearCode; ++code) {
    entries[code] = (code & 0xFF) | 1u << kLengthShift;
  }
  std::fill(entries + mClearCode, entries + kTableEntries, 0u);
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

uint32_t LmLZWDecoder::FillBlock(LmFile& ioFile) {
  const uint8_t size = ioFile.ReadByte();
  return size == 0 ? 0 : static_cast<uint32_t>(ioFile.Read(mTables->block, size));
}

void LmLZWDecoder::DecodeRows(LmFile& ioFile, uint8_t* outFirstRow, int32_t inWidth,
                              int32_t inRowCount, ptrdiff_t inRowDistance) {
  LmAssert(mTables);
  if (inWidth <= 0 || inRowCount <= 0) return;
  uint32_t* const entries = mTables->entries;
  uint8_t* const stack = mTables->stack;
  const uint8_t* const block = mTables->block;
  const uint32_t clearCode = mClearCode;
  const uint32_t endCode = mEndCode;
  // Pixel stores may alias any member, so the state is worked on in locals
  // and stored back when the call returns.
  Cursor cursor = mCursor;
  uint32_t bitBuffer = cursor.bitBuffer;
  uint32_t bitCount = cursor.bitCount;
  uint32_t blockIndex = cursor.blockIndex;
  uint32_t blockCount = cursor.blockCount;
  uint32_t codeSize = cursor.codeSize;
  uint32_t codeMask = cursor.codeMask;
  uint32_t nextFree = cursor.nextFree;
  uint32_t oldCode = cursor.oldCode;
  uint32_t firstChar = cursor.firstChar;
  uint32_t stackCount = cursor.stackCount;
  uint32_t code = cursor.code;
  const auto storeBack = [&] {
    cursor.bitBuffer = bitBuffer;
    cursor.bitCount = bitCount;
    cursor.blockIndex = blockIndex;
    cursor.blockCount = blockCount;
    cursor.codeSize = codeSize;
    cursor.codeMask = codeMask;
    cursor.nextFree = nextFree;
    cursor.oldCode = oldCode;
    cursor.firstChar = firstChar;
    cursor.stackCount = stackCount;
    cursor.code = code;
    mCursor = cursor;
  };
  // The next code; the end code when the data has ended. Bytes are taken
  // only when the code needs them, so nothing after the code that ends the
  // data is read.
  const auto readCode = [&]() -> uint32_t {
    while (bitCount < codeSize) {
      if (blockIndex == blockCount) {
        blockIndex = 0;
        blockCount = FillBlock(ioFile);
        if (blockCount == 0) return endCode;
      }
      bitBuffer |= static_cast<uint32_t>(block[blockIndex++]) << bitCount;
      bitCount += 8;
    }
    const uint32_t value = bitBuffer & codeMask;
    bitBuffer >>= codeSize;
    bitCount -= codeSize;
    return value;
  };

  uint8_t* row = outFirstRow;
  uint32_t column = 0;
  const uint32_t width = static_cast<uint32_t>(inWidth);
  int32_t rowsLeft = inRowCount;
  for (;;) {
    if (code == endCode) return storeBack();
    // The pending string goes out first; a call whose rows fill up keeps the
    // rest for the next call.
    while (stackCount != 0) {
      if (column == width) {
        if (--rowsLeft == 0) return storeBack();
        row += inRowDistance;
        column = 0;
      }
      const uint32_t count = std::min(stackCount, width - column);
      const uint8_t* top = stack + stackCount;
      uint8_t* out = row + column;
      for (uint32_t i = 0; i < count; ++i) out[i] = *--top;
      column += count;
      stackCount -= count;
    }

    code = readCode();
    if (code == endCode) return storeBack();
    if (code == clearCode) {
      ResetCodes(cursor);
      codeSize = cursor.codeSize;
      codeMask = cursor.codeMask;
      nextFree = cursor.nextFree;
      do {
        code = readCode();
      } while (code == clearCode);
      firstChar = code;
      oldCode = code;
      stack[stackCount++] = static_cast<uint8_t>(code);
      continue;
    }

    const uint32_t incoming = code;
    // A code not defined yet stands for the previous string plus its own
    // first pixel.
    const uint32_t pending = code >= nextFree ? 1 : 0;
    const uint32_t stringCode = pending ? oldCode : code;
    const uint32_t stringLength = stringCode < nextFree ? Length(entries[stringCode]) : 0;
    if (stringLength != 0 && stringLength + pending <= width - column) {
      // A sound string that fits in the row is written in place, last pixel
      // first; it cannot overflow the stack or reach undefined codes.
      uint8_t* out = row + column;
      if (pending) out[stringLength] = static_cast<uint8_t>(firstChar);
      uint32_t at = stringCode;
      for (uint32_t i = stringLength; i-- > 0;) {
        const uint32_t entry = entries[at];
        out[i] = static_cast<uint8_t>(entry);
        at = Prefix(entry);
      }
      firstChar = out[0];
      column += stringLength + pending;
    } else {
      if (pending) {
        stack[stackCount++] = static_cast<uint8_t>(firstChar);
        code = oldCode;
      }
      while (code >= clearCode) {
        if (stackCount > kStackLimit || code >= nextFree) LmThrow(km_BadFormatErr);
        const uint32_t entry = entries[code];
        stack[stackCount++] = static_cast<uint8_t>(Suffix(entry));
        code = Prefix(entry);
      }
      if (stackCount > kStackLimit) LmThrow(km_BadFormatErr);
      firstChar = code;
      stack[stackCount++] = static_cast<uint8_t>(code);
    }
    code = incoming;

    // Without a previous code (data that does not start with a clear code)
    // there is no string to define. A full table defines nothing more until
    // the next clear code, and its counter stays put.
    if (oldCode != clearCode && nextFree < kTableEntries) {
      const uint32_t prefixLength = oldCode < nextFree ? Length(entries[oldCode]) : 0;
      const uint32_t length =
          prefixLength == 0 || prefixLength >= kMaxSoundLength ? 0 : prefixLength + 1;
      entries[nextFree] = (firstChar & 0xFF) | oldCode << 8 | length << kLengthShift;
      ++nextFree;
      if (nextFree >= cursor.maxCode && codeSize < kMaxCodeSize) {
        ++codeSize;
        cursor.maxCode <<= 1;
        codeMask = cursor.maxCode - 1;
      }
    }
    oldCode = incoming;
  }
}

// ---------------------------------------------------------------- encoder

namespace {

// The string table. Each prefix code has a head slot holding its first child
// as pixel << 12 | code; further children go into an open-addressing hash
// from key = prefix << 8 | pixel, each slot holding key << 12 | code. Most
// lookups are settled by the head slot alone: a prefix without children, or
// the one child of a run.
constexpr uint32_t kHashBits = 13;
constexpr uint32_t kHashSize = 1u << kHashBits;
constexpr uint32_t kHashMask = kHashSize - 1;
// Never a stored slot: code 4095 is never a prefix (the table resets as soon
// as it is assigned), and head slots hold at most 20 bits.
constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;

inline uint32_t HashSlot(uint32_t inKey) { return (inKey * 2654435761u) >> (32 - kHashBits); }

}  // namespace

struct LmLZWEncoder::Tables {
  uint32_t heads[4096];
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
  std::memset(mTables->heads, 0xFF, sizeof mTables->heads);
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
  uint32_t* const heads = mTables->heads;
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
      const uint32_t head = heads[prefixCode];
      if (head == kEmptySlot) {
        heads[prefixCode] = pixel << 12 | coder.nextCode;
      } else if (head >> 12 == pixel) {
        prefixCode = head & 0xFFF;
        continue;
      } else {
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
      }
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
