// Counts the bits of the GIF LZW code stream that the encoder would write for
// a run of pixels, without producing it: every code after the leading clear
// code, the end code included; sub-block lengths, the code-size byte and the
// bits that fill up the last byte are not counted.
#pragma once

#include <cstdint>

// The strings of one dictionary period, keyed by (prefix code, pixel). For
// few pixel bits a flat table holds the child code of every prefix and
// pixel, so that a look-up is one load; beyond that the table would not stay
// in the cache, and open addressing with linear probing takes its place. A
// log of the filled entries, in the order of insertion, makes a reset or an
// undo cost only what was filled. The flat table's rows are cleared as the
// codes that head them come into use: a small image or a short period never
// touches most of them.
class LZWStringTable {
 public:
  // Pixel values must be below 2^inPixelBits (at most 8).
  explicit LZWStringTable(uint32_t inPixelBits);
  ~LZWStringTable();
  LZWStringTable(const LZWStringTable&) = delete;
  LZWStringTable& operator=(const LZWStringTable&) = delete;

  // The key of a string as the dictionary comparison handles it.
  static uint32_t Key(uint32_t inPrefix, uint32_t inPixel) { return inPrefix << 8 | inPixel; }

  // The look-up of a flat table, held in registers by a search.
  struct FlatFind {
    const uint16_t* children;
    uint32_t pixelBits;
    uint32_t operator()(uint32_t inPrefix, uint32_t inPixel) const {
      return children[inPrefix << pixelBits | inPixel];
    }
  };
  bool IsFlat() const { return mChild != nullptr; }
  FlatFind GetFlatFind() const { return {mChild, mPixelBits}; }
  // The code of the string (inPrefix, inPixel), or 0 when it is not in the
  // table; for a table that is not flat.
  uint32_t FindProbing(uint32_t inPrefix, uint32_t inPixel) const {
    const uint32_t key = Key(inPrefix, inPixel);
    for (uint32_t slot = Hash(key);; slot = (slot + 1) & kSlotMask) {
      const uint32_t entry = mSlots[slot];
      if (entry == 0) return 0;
      if ((entry & kKeyMask) == key) return entry >> kCodeShift;
    }
  }
  // Adds (inPrefix, inPixel), which must not be in the table, as code inCode
  // (above 0, below 4096, and below the count given to ClearRowsBelow).
  // Codes are given in increasing order, one per insertion.
  void Insert(uint32_t inPrefix, uint32_t inPixel, uint32_t inCode) {
    if (mChild) {
      InsertFlat(inPrefix, inPixel, inCode);
    } else {
      InsertProbing(inPrefix, inPixel, inCode);
    }
  }
  // Insert for a table known to be flat, or known not to be.
  void InsertFlat(uint32_t inPrefix, uint32_t inPixel, uint32_t inCode) {
    const uint32_t entry = inPrefix << mPixelBits | inPixel;
    mChild[entry] = uint16_t(inCode);
    mLog[mCount++] = entry;
  }
  void InsertProbing(uint32_t inPrefix, uint32_t inPixel, uint32_t inCode) {
    const uint32_t key = Key(inPrefix, inPixel);
    uint32_t slot = Hash(key);
    while (mSlots[slot] != 0) slot = (slot + 1) & kSlotMask;
    mSlots[slot] = inCode << kCodeShift | key;
    mLog[mCount++] = slot;
  }
  // The key of the inOrdinal-th string inserted since the last reset.
  uint32_t KeyAt(uint32_t inOrdinal) const {
    const uint32_t entry = mLog[inOrdinal];
    if (!mChild) return mSlots[entry] & kKeyMask;
    return Key(entry >> mPixelBits, entry & ((1u << mPixelBits) - 1));
  }

  uint32_t GetCount() const { return mCount; }
  // Removes the strings inserted after the first inCount, newest first, which
  // leaves the table exactly as it was after the inCount-th insertion.
  void UndoTo(uint32_t inCount) {
    if (mChild) {
      while (mCount > inCount) mChild[mLog[--mCount]] = 0;
    } else {
      while (mCount > inCount) mSlots[mLog[--mCount]] = 0;
    }
  }
  void Clear() { UndoTo(0); }
  // Readies the strings of the prefix codes below inCodes of a flat table;
  // no effect on what the table holds.
  void ClearRowsBelow(uint32_t inCodes) {
    if (inCodes > mClearedRows) ClearRows(inCodes);
  }

 private:
  // Up to 64 colours the flat table takes at most 512 KB.
  static constexpr uint32_t kFlatPixelBits = 6;
  static constexpr uint32_t kSlotBits = 13;
  static constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
  static constexpr uint32_t kKeyMask = (1u << 20) - 1;
  static constexpr uint32_t kCodeShift = 20;

  static uint32_t Hash(uint32_t inKey) { return (inKey * 0x9E3779B1u) >> (32 - kSlotBits); }
  // Clears the flat table's rows below inCodes, and a few beyond.
  void ClearRows(uint32_t inCodes);

  uint16_t* mChild;  // 4096 << mPixelBits entries, 0: no such string; or none
  uint32_t mPixelBits;
  // Rows below it are cleared (all of them when the table is not flat); only
  // they are read or written: a prefix is a pixel or a code inserted before.
  uint32_t mClearedRows;
  uint32_t mSlots[1u << kSlotBits];  // without the flat table: 0 empty, else code << 20 | key
  uint32_t mLog[4096];               // filled entries in order of insertion
  uint32_t mCount;
};

// The estimator's state. It is a small value: copying it and undoing the
// strings its table gained resumes an earlier point of a run.
class LZWBitCounter {
 public:
  // inColorCount is the colour table's entry count (code km_BadParamErr when
  // it is 0 or above 256). The table is cleared; the counter uses it until a
  // reset, and then inSpareTable when one is given (the first table then keeps
  // what it held at the reset).
  LZWBitCounter(uint32_t inColorCount, LZWStringTable* inTable,
                LZWStringTable* inSpareTable = nullptr);

  // Feeds inPixels[inBegin .. inEnd). After every code that ends a string
  // (not after clear codes), inOnCode(code, position, reset) is called with
  // the code, the position of the pixel that begins the next string and
  // whether the dictionary has just been reset after the code; when it
  // returns false, feeding stops after that pixel. Returns the position of
  // the next pixel to feed (inEnd when all were fed).
  template <class OnCode>
  uint32_t Feed(const uint8_t* inPixels, uint32_t inBegin, uint32_t inEnd, OnCode&& inOnCode);
  void Feed(const uint8_t* inPixels, uint32_t inCount) {
    Feed(inPixels, 0, inCount, [](uint32_t, uint32_t, bool) { return true; });
  }

  // Counts inCount codes that each end a string and make a new one, as
  // feeding would, without touching the table: the caller inserts the
  // strings they make, numbered from GetNextCode() on, or leaves the table
  // stale.
  void SkipStrings(uint32_t inCount);
  // Starts the next string with inPixel.
  void BeginString(uint32_t inPixel) { mPrefix = int32_t(inPixel); }

  // Counts the pending string and the end code; returns the total.
  uint32_t Finish();

  uint32_t GetTotal() const { return mTotal; }
  // Codes that ended strings so far (clear codes not included).
  uint32_t GetCodeCount() const { return mCodeCount; }
  uint32_t GetNextCode() const { return mNextCode; }
  uint32_t GetFirstFree() const { return mFirstFree; }
  // Strings that one dictionary period holds.
  uint32_t GetPeriodLength() const { return 4096 - mFirstFree; }
  // The code of the string in progress, or -1 before the first pixel.
  int32_t GetPrefix() const { return mPrefix; }
  LZWStringTable* GetTable() const { return mTable; }
  // The key (prefix, pixel) of dictionary code inCode of this period.
  uint32_t KeyOf(uint32_t inCode) const { return mTable->KeyAt(inCode - mFirstFree); }

  // Lets the counter go on with inTable after a reset (no effect on the
  // table in use).
  void SetSpareTable(LZWStringTable* inTable) { mSpare = inTable; }

 private:
  // Feed for tables that are all flat, or none of them.
  template <bool kFlat, class OnCode>
  uint32_t FeedWith(const uint8_t* inPixels, uint32_t inBegin, uint32_t inEnd, OnCode& inOnCode);
  // Ends the current string with code inPrefix followed by pixel inPixel,
  // which is not a string yet, and starts the next string with inPixel; true
  // when the dictionary has been reset.
  template <bool kFlat>
  bool EndString(uint32_t inPrefix, uint32_t inPixel);
  // Out of line: it is rare, and feeding stays small.
  void GrowCodeSize();
  void ResetCodes();
  // Also starts the next table: the spare one when there is one.
  void Reset();
  // Counts one code that ends a string; false when the table must reset.
  bool CountCode() {
    mTotal += mPendingWidth;
    mPendingWidth = mCodeSize;
    ++mCodeCount;
    if (mNextCode < (1u << mCodeSize)) return true;
    if (mCodeSize < 12) {
      GrowCodeSize();
      return true;
    }
    return false;
  }
  // After the reset the clear code goes out at the width in force before it.
  void CountClear() {
    mTotal += mPendingWidth;
    mPendingWidth = mCodeSize;
  }

  LZWStringTable* mTable;
  LZWStringTable* mSpare;
  int32_t mPrefix;
  uint32_t mTotal;
  uint32_t mCodeCount;
  uint32_t mNextCode;
  uint32_t mCodeSize;
  uint32_t mPendingWidth;  // lags one code behind mCodeSize, as in the encoder
  uint32_t mClearCode;
  uint32_t mFirstFree;
  uint32_t mInitCodeSize;
};

template <class OnCode>
uint32_t LZWBitCounter::Feed(const uint8_t* inPixels, uint32_t inBegin, uint32_t inEnd,
                             OnCode&& inOnCode) {
  uint32_t i = inBegin;
  if (i < inEnd && mPrefix < 0) {
    mPrefix = inPixels[i++];
  }
  // Every table of a counter is of one kind, which picks the search.
  if (mTable->IsFlat()) return FeedWith<true>(inPixels, i, inEnd, inOnCode);
  return FeedWith<false>(inPixels, i, inEnd, inOnCode);
}

template <bool kFlat, class OnCode>
uint32_t LZWBitCounter::FeedWith(const uint8_t* inPixels, uint32_t inBegin, uint32_t inEnd,
                                 OnCode& inOnCode) {
  // The string search runs on locals; the rare end of a string goes through
  // EndString, after which the table may be another one.
  uint32_t prefix = uint32_t(mPrefix);
  for (uint32_t i = inBegin; i < inEnd;) {
    const LZWStringTable& table = *mTable;
    const LZWStringTable::FlatFind flat = table.GetFlatFind();
    const auto find = [&](uint32_t inPrefix, uint32_t inPixel) {
      if constexpr (kFlat) return flat(inPrefix, inPixel);
      return table.FindProbing(inPrefix, inPixel);
    };
    const auto extends = [&](uint32_t inAt) {
      const uint32_t code = find(prefix, inPixels[inAt]);
      if (code == 0) return false;
      prefix = code;
      return true;
    };
    // The bound is checked once per four pixels.
    bool open = true;
    while (open && inEnd - i >= 4) {
      open = extends(i) && extends(++i) && extends(++i) && extends(++i);
      if (open) ++i;
    }
    while (open && i < inEnd) {
      open = extends(i);
      if (open) ++i;
    }
    if (open) break;
    const uint32_t pixel = inPixels[i];
    const bool reset = EndString<kFlat>(prefix, pixel);
    const uint32_t ended = prefix;
    prefix = pixel;
    if (!inOnCode(ended, i, reset)) return i + 1;
    ++i;
  }
  mPrefix = int32_t(prefix);
  return inEnd;
}

template <bool kFlat>
inline bool LZWBitCounter::EndString(uint32_t inPrefix, uint32_t inPixel) {
  // The code size grows (or the table resets) as soon as a code reaches the
  // current width, so there is always room for the new string here.
  if constexpr (kFlat) {
    mTable->InsertFlat(inPrefix, inPixel, mNextCode++);
  } else {
    mTable->InsertProbing(inPrefix, inPixel, mNextCode++);
  }
  mPrefix = int32_t(inPixel);
  if (CountCode()) return false;
  Reset();
  CountClear();
  return true;
}
