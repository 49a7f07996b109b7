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

// Strings at least this long are copied from where the same call wrote them
// before, rather than followed pixel by pixel down their prefixes.
constexpr uint32_t kCopyLength = 8;

}  // namespace

struct LmLZWDecoder::Tables {
  uint32_t entries[kTableEntries];
  // A string's pixels, last pixel first.
  uint8_t stack[kStackRoom];
  uint8_t block[255];
  // Where a code's whole string was written in place, valid while its
  // generation is the current one: each call and each clear code begin a
  // generation, so a copy reads only what that call wrote since the table
  // last started. Both are set whenever a code is defined, so only the
  // entries of codes defined are ever read (a string long enough to copy is
  // never a literal).
  const uint8_t* where[kTableEntries];
  uint32_t whereGeneration[kTableEntries];
  uint32_t generation;

  uint32_t NextGeneration() {
    if (++generation == 0) {
      std::fill(whereGeneration, whereGeneration + kTableEntries, 0u);
      generation = 1;
    }
    return generation;
  }
};

LmLZWDecoder::LmLZWDecoder()
    : mMinCodeSize(0), mClearCode(0), mEndCode(0), mFirstFree(0), mInitCodeSize(0), mCursor{} {}

LmLZWDecoder::~LmLZWDecoder() = default;

void LmLZWDecoder::ReadCodeSize(LmByteInput& ioInput) {
  if (!mTables) {
    mTables = NewTables<Tables>();
    mTables->generation = 0;
  }
  const uint8_t minCodeSize = ioInput.ReadOne();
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

uint32_t LmLZWDecoder::FillBlock(LmByteInput& ioInput) {
  const uint8_t size = ioInput.ReadOne();
  return size == 0 ? 0 : static_cast<uint32_t>(ioInput.Read(mTables->block, size));
}

// One call of DecodeRows. The decoder's cursor is worked on in a copy, with
// the tables and codes at hand, because pixel stores may alias any member;
// the copy is stored back when the call ends.
class LmLZWDecoder::Decoding {
 public:
  Decoding(LmLZWDecoder& ioDecoder, LmByteInput& ioInput, uint8_t* outFirstRow, uint32_t inWidth,
           int32_t inRowCount, ptrdiff_t inRowDistance)
      : mDecoder(ioDecoder),
        mInput(ioInput),
        mEntries(ioDecoder.mTables->entries),
        mStack(ioDecoder.mTables->stack),
        mBlock(ioDecoder.mTables->block),
        mClearCode(ioDecoder.mClearCode),
        mEndCode(ioDecoder.mEndCode),
        mCursor(ioDecoder.mCursor),
        mRow(outFirstRow),
        mColumn(0),
        mWidth(inWidth),
        mRowsLeft(inRowCount),
        mRowDistance(inRowDistance),
        // Rows that overlap would overwrite what a copy reads.
        mCopies(inRowDistance >= ptrdiff_t(inWidth)),
        mTables(*ioDecoder.mTables),
        mGeneration(mTables.NextGeneration()) {}
  ~Decoding() { mDecoder.mCursor = mCursor; }
  Decoding(const Decoding&) = delete;
  Decoding& operator=(const Decoding&) = delete;

  void Run() {
    for (;;) {
      // The pending string goes out first; a call whose rows fill up keeps
      // the rest for the next call.
      if (mCursor.code == mEndCode || !WritePending()) return;
      const uint32_t code = mCursor.code = ReadCode();
      if (code == mEndCode) return;
      if (code == mClearCode) {
        Restart();
        continue;
      }
      WriteString(code);
      DefineString(code);
    }
  }

 private:
  // The next code; the end code when the data has ended. Bytes are taken
  // only when the code needs them, so nothing after the code that ends the
  // data is read.
  uint32_t ReadCode() {
    Cursor& c = mCursor;
    while (c.bitCount < c.codeSize) {
      if (c.blockIndex == c.blockCount) {
        c.blockIndex = 0;
        c.blockCount = mDecoder.FillBlock(mInput);
        if (c.blockCount == 0) return mEndCode;
      }
      c.bitBuffer |= static_cast<uint32_t>(mBlock[c.blockIndex++]) << c.bitCount;
      c.bitCount += 8;
    }
    const uint32_t value = c.bitBuffer & c.codeMask;
    c.bitBuffer >>= c.codeSize;
    c.bitCount -= c.codeSize;
    return value;
  }

  // Writes the pending string, which the stack holds last pixel first; false
  // when the rows fill up first, the rest still pending.
  bool WritePending() {
    Cursor& c = mCursor;
    while (c.stackCount != 0) {
      if (mColumn == mWidth) {
        if (--mRowsLeft == 0) return false;
        mRow += mRowDistance;
        mColumn = 0;
      }
      const uint32_t count = std::min(c.stackCount, mWidth - mColumn);
      const uint8_t* top = mStack + c.stackCount;
      uint8_t* out = mRow + mColumn;
      for (uint32_t i = 0; i < count; ++i) out[i] = *--top;
      mColumn += count;
      c.stackCount -= count;
    }
    return true;
  }

  // After a clear code the table and the code width start again; the first
  // code past further clear codes is a literal and defines no string.
  void Restart() {
    Cursor& c = mCursor;
    mDecoder.ResetCodes(c);
    mGeneration = mTables.NextGeneration();
    mWritten = nullptr;
    do {
      c.code = ReadCode();
    } while (c.code == mClearCode);
    c.firstChar = c.code;
    c.oldCode = c.code;
    mStack[c.stackCount++] = static_cast<uint8_t>(c.code);
  }

  // The string of inCode; a code not defined yet stands for the previous
  // string plus its own first pixel. A sound string that fits in the row is
  // written in place, any other goes onto the stack to be written as the
  // rows allow.
  void WriteString(uint32_t inCode) {
    Cursor& c = mCursor;
    const uint32_t pending = inCode >= c.nextFree ? 1 : 0;
    const uint32_t stringCode = pending ? c.oldCode : inCode;
    const uint32_t stringLength = stringCode < c.nextFree ? Length(mEntries[stringCode]) : 0;
    mPrevious = mWritten;
    mPreviousLength = mWrittenLength;
    mWritten = nullptr;
    if (stringLength != 0 && stringLength + pending <= mWidth - mColumn) {
      // Last pixel first; a sound string cannot overflow the stack or reach
      // undefined codes.
      uint8_t* out = mRow + mColumn;
      if (pending) out[stringLength] = static_cast<uint8_t>(c.firstChar);
      const uint8_t* from = stringLength >= kCopyLength ? WhereOf(stringCode) : nullptr;
      if (from != nullptr) {
        std::memcpy(out, from, stringLength);
      } else {
        uint32_t at = stringCode;
        for (uint32_t i = stringLength; i-- > 0;) {
          const uint32_t entry = mEntries[at];
          out[i] = static_cast<uint8_t>(entry);
          at = Prefix(entry);
        }
      }
      SetWhere(stringCode, out);
      c.firstChar = out[0];
      mColumn += stringLength + pending;
      mWritten = out;
      mWrittenLength = stringLength + pending;
      return;
    }
    uint32_t code = inCode;
    if (pending) {
      mStack[c.stackCount++] = static_cast<uint8_t>(c.firstChar);
      code = c.oldCode;
    }
    while (code >= mClearCode) {
      if (c.stackCount > kStackLimit || code >= c.nextFree) LmThrow(km_BadFormatErr);
      const uint32_t entry = mEntries[code];
      mStack[c.stackCount++] = static_cast<uint8_t>(Suffix(entry));
      code = Prefix(entry);
    }
    if (c.stackCount > kStackLimit) LmThrow(km_BadFormatErr);
    c.firstChar = code;
    mStack[c.stackCount++] = static_cast<uint8_t>(code);
  }

  // The previous string plus the first pixel of inCode's becomes the next
  // table entry, and the codes widen when the table needs it. Without a
  // previous code (data that does not start with a clear code) there is no
  // string to define. A full table defines nothing more until the next clear
  // code, and its counter stays put.
  void DefineString(uint32_t inCode) {
    Cursor& c = mCursor;
    const uint32_t oldCode = c.oldCode;
    c.oldCode = inCode;
    if (oldCode == mClearCode || c.nextFree >= kTableEntries) return;
    const uint32_t prefixLength = oldCode < c.nextFree ? Length(mEntries[oldCode]) : 0;
    const uint32_t length =
        prefixLength == 0 || prefixLength >= kMaxSoundLength ? 0 : prefixLength + 1;
    mEntries[c.nextFree] = (c.firstChar & 0xFF) | oldCode << 8 | length << kLengthShift;
    // The previous string and the first pixel of this one, where they lie
    // side by side.
    SetWhere(c.nextFree,
             mPrevious != nullptr && mWritten == mPrevious + mPreviousLength ? mPrevious : nullptr);
    ++c.nextFree;
    if (c.nextFree >= c.maxCode && c.codeSize < kMaxCodeSize) {
      ++c.codeSize;
      c.maxCode <<= 1;
      c.codeMask = c.maxCode - 1;
    }
  }

  const uint8_t* WhereOf(uint32_t inCode) const {
    return mTables.whereGeneration[inCode] == mGeneration ? mTables.where[inCode] : nullptr;
  }
  void SetWhere(uint32_t inCode, const uint8_t* inAt) {
    mTables.where[inCode] = inAt;
    mTables.whereGeneration[inCode] = inAt != nullptr && mCopies ? mGeneration : 0;
  }

  LmLZWDecoder& mDecoder;
  LmByteInput& mInput;
  uint32_t* const mEntries;
  uint8_t* const mStack;
  const uint8_t* const mBlock;
  const uint32_t mClearCode;
  const uint32_t mEndCode;
  Cursor mCursor;
  // The rows: the one being filled, the next column in it, and the rows left,
  // this one included.
  uint8_t* mRow;
  uint32_t mColumn;
  const uint32_t mWidth;
  int32_t mRowsLeft;
  const ptrdiff_t mRowDistance;
  const bool mCopies;
  Tables& mTables;
  uint32_t mGeneration;
  // The strings of the previous and the current code, where they were
  // written in place in this call (null otherwise), and their lengths.
  const uint8_t* mPrevious = nullptr;
  uint32_t mPreviousLength = 0;
  const uint8_t* mWritten = nullptr;
  uint32_t mWrittenLength = 0;
};

void LmLZWDecoder::DecodeRows(LmByteInput& ioInput, uint8_t* outFirstRow, int32_t inWidth,
                              int32_t inRowCount, ptrdiff_t inRowDistance) {
  LmAssert(mTables);
  if (inWidth <= 0 || inRowCount <= 0) return;
  Decoding decoding(*this, ioInput, outFirstRow, static_cast<uint32_t>(inWidth), inRowCount,
                    inRowDistance);
  decoding.Run();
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

void LmLZWEncoder::BeginEncode(LmByteOutput& ioOutput, int inBits) {
  LmAssert(inBits >= 1 && inBits <= 8);
  // The table exists before anything is written.
  if (!mTables) mTables = NewTables<Tables>();
  const uint8_t minCodeSize = static_cast<uint8_t>(inBits == 1 ? 2 : inBits);
  ioOutput.Write(&minCodeSize, 1);
  mClearCode = 1u << minCodeSize;
  mEndCode = mClearCode + 1;
  mFirstFree = mClearCode + 2;
  mInitCodeSize = minCodeSize + 1u;
  mCoder = Coder{};
  mCoder.codeSize = mCoder.emitSize = mInitCodeSize;
  mCoder.prefixCode = -1;
  ResetTable(mCoder);
  EmitCode(ioOutput, mCoder, mClearCode);
}

void LmLZWEncoder::ResetTable(Coder& ioCoder) {
  ioCoder.nextCode = mFirstFree;
  ioCoder.codeSize = mInitCodeSize;
  ioCoder.maxCode = 1u << mInitCodeSize;
  std::memset(mTables->heads, 0xFF, sizeof mTables->heads);
  std::memset(mTables->slots, 0xFF, sizeof mTables->slots);
}

void LmLZWEncoder::WriteBlock(LmByteOutput& ioOutput, uint32_t inCount) {
  mBlock[0] = static_cast<uint8_t>(inCount);
  ioOutput.Write(mBlock, static_cast<int32_t>(inCount + 1));
}

inline void LmLZWEncoder::EmitCode(LmByteOutput& ioOutput, Coder& ioCoder, uint32_t inCode) {
  ioCoder.bitBuffer |= static_cast<uint64_t>(inCode) << ioCoder.bitCount;
  ioCoder.bitCount += ioCoder.emitSize;
  // A width change takes effect one code later, as decoders expect.
  ioCoder.emitSize = ioCoder.codeSize;
  // The end code also pushes out the last partial byte.
  const uint32_t keep = inCode == mEndCode ? 0 : 7;
  while (ioCoder.bitCount > keep) {
    mBlock[1 + ioCoder.blockCount++] = static_cast<uint8_t>(ioCoder.bitBuffer);
    if (ioCoder.blockCount == 255) {
      WriteBlock(ioOutput, 255);
      ioCoder.blockCount = 0;
    }
    ioCoder.bitBuffer >>= 8;
    ioCoder.bitCount = ioCoder.bitCount < 8 ? 0 : ioCoder.bitCount - 8;
  }
}

void LmLZWEncoder::EncodeRows(LmByteOutput& ioOutput, const uint8_t* inFirstRow, int32_t inWidth,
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
      EmitCode(ioOutput, coder, prefixCode);
      if (coder.nextCode >= coder.maxCode) {
        if (coder.codeSize >= kMaxCodeSize) {
          // The clear code goes out at the 12 bits still in force.
          ResetTable(coder);
          EmitCode(ioOutput, coder, mClearCode);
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

void LmLZWEncoder::EndEncode(LmByteOutput& ioOutput) {
  LmAssert(mTables);
  if (mCoder.prefixCode >= 0) EmitCode(ioOutput, mCoder, static_cast<uint32_t>(mCoder.prefixCode));
  EmitCode(ioOutput, mCoder, mEndCode);
  if (mCoder.blockCount != 0) WriteBlock(ioOutput, mCoder.blockCount);
  mCoder.blockCount = 0;
  const uint8_t terminator = 0;
  ioOutput.Write(&terminator, 1);
  mTables.reset();
}
