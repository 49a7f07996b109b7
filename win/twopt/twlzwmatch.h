// Pairs the strings of two LZW dictionaries built over the same pixels, a
// run's and a record's, whose codes are numbered differently: which strings
// both hold, which only the run holds and which only the record holds.
#pragma once

#include <cstdint>
#include <cstring>

// Marks over the 4096 codes, all cleared at once.
class LZWCodeMarks {
 public:
  void ClearAll() {
    if (++mEpoch == 0) {
      std::memset(mStamps, 0, sizeof(mStamps));
      mEpoch = 1;
    }
  }
  void Set(uint32_t inCode) { mStamps[inCode] = mEpoch; }
  void Unset(uint32_t inCode) { mStamps[inCode] = 0; }
  bool Has(uint32_t inCode) const { return mStamps[inCode] == mEpoch; }

 private:
  uint32_t mStamps[4096] = {};
  uint32_t mEpoch = 1;
};

// A partial map from codes to 16-bit values, all cleared at once. Each entry
// holds its value beside the stamp of the clearing it was set after, so that
// a look-up is one load.
class LZWCodeMap {
 public:
  void ClearAll() {
    if (++mEpoch == kEpochs) {
      std::memset(mEntries, 0, sizeof(mEntries));
      mEpoch = 1;
    }
  }
  void Set(uint32_t inCode, uint32_t inValue) { mEntries[inCode] = mEpoch << 16 | inValue; }
  bool Has(uint32_t inCode) const { return mEntries[inCode] >> 16 == mEpoch; }
  // 0 when not set.
  uint32_t Get(uint32_t inCode) const {
    const uint32_t entry = mEntries[inCode];
    return entry >> 16 == mEpoch ? entry & 0xFFFF : 0;
  }
  // Get(inCode) != 0: entries set before the last clearing hold older
  // stamps, which are smaller.
  bool IsPositive(uint32_t inCode) const { return mEntries[inCode] > mEpoch << 16; }

 private:
  static constexpr uint32_t kEpochs = 1u << 16;
  uint32_t mEntries[4096] = {};
  uint32_t mEpoch = 1;
};

// A small map from string keys (prefix code << 8 | pixel) to codes, for at
// most a quarter as many keys as it has slots.
class LZWKeyIndex {
 public:
  static constexpr uint32_t kCapacity = 32;  // keys at most

  LZWKeyIndex();
  void Clear();
  bool Find(uint32_t inKey, uint32_t* outCode) const;
  // inKey must be absent.
  void Insert(uint32_t inKey, uint32_t inCode);
  // inKey must be present.
  void Erase(uint32_t inKey);
  uint32_t GetSize() const { return mLive; }

 private:
  static constexpr uint32_t kSlotBits = 7;
  static constexpr uint32_t kSlots = 1u << kSlotBits;
  static_assert(kCapacity * 4 <= kSlots, "short probe runs");
  static constexpr uint32_t kEmpty = UINT32_MAX;
  static constexpr uint32_t kErased = UINT32_MAX - 1;

  static uint32_t Hash(uint32_t inKey) { return (inKey * 0x9E3779B1u) >> (32 - kSlotBits); }
  // Drops the erased slots.
  void Rebuild();

  uint32_t mKeys[kSlots];
  uint16_t mCodes[kSlots];
  uint32_t mLive;
  uint32_t mUsed;  // live and erased slots
};

class LZWDictionaryMatch {
 public:
  // Strings in one dictionary only, beyond which the two are too far apart
  // to compare cheaply: dictionaries that far apart mostly drift further
  // apart, and following the record between their differences costs more
  // than feeding.
  static constexpr uint32_t kLimit = LZWKeyIndex::kCapacity;

  // Codes below inShared are the same strings in both (literals always are).
  void Start(uint32_t inFirstFree, uint32_t inShared);
  // Adds a string of the record with its key in the record's numbering, and
  // one of the run with its key in the run's. False when the dictionaries are
  // too far apart.
  bool AddRecordCode(uint32_t inCode, uint32_t inKey);
  bool AddRunCode(uint32_t inCode, uint32_t inKey);
  // Two new codes known to stand for the same string.
  void PairNew(uint32_t inRunCode, uint32_t inRecordCode) {
    mRunToRecord.Set(inRunCode, inRecordCode);
    mRecordToRun.Set(inRecordCode, inRunCode);
  }

  // The run's code of a string both hold, given the record's code.
  uint32_t RunCodeOf(uint32_t inRecordCode) const {
    return IsShared(inRecordCode) ? inRecordCode : mRecordToRun.Get(inRecordCode);
  }
  // Record code inCode is a string the run does not hold.
  bool IsRecordOnly(uint32_t inCode) const { return mRecordOnly.Has(inCode); }
  // No code below this is record-only.
  uint32_t GetRecordOnlyFloor() const { return mRecordOnlyFloor; }
  // The run holds a string the record does not, whose key in the record's
  // numbering is inRecordKey.
  bool RunHolds(uint32_t inRecordKey) const {
    return mRunOnlyChildren.IsPositive(inRecordKey >> 8) && RunOnlyHas(inRecordKey);
  }
  // Changes whenever the set of record-only strings changes.
  uint32_t GetVersion() const { return mVersion; }

 private:
  bool RunOnlyHas(uint32_t inRecordKey) const;
  bool IsShared(uint32_t inCode) const { return inCode < mFirstFree || inCode < mShared; }
  // Run code inCode, whose prefix both hold, has key inRecordKey in the
  // record's numbering; true when the record holds the string too.
  bool Settle(uint32_t inCode, uint32_t inRecordKey);
  // Run code inRunCode has just been paired.
  void SettleWaiting(uint32_t inRunCode);
  bool Fits() const { return mRunOnly.GetSize() + mWaiting + mRecordOnlyKeys.GetSize() <= kLimit; }

  uint32_t mFirstFree = 0;
  uint32_t mShared = 0;
  LZWCodeMap mRunToRecord;
  LZWCodeMap mRecordToRun;
  // Run-only strings by their key in the record's numbering.
  LZWKeyIndex mRunOnly;
  LZWCodeMap mRunOnlyChildren;  // per record code: run-only strings that extend it
  // Run strings whose prefix is itself run-only, listed under that prefix;
  // the arrays are set for a code when it is listed.
  LZWCodeMap mFirstWaiting;  // run code + 1 of the first waiting child
  uint16_t mNextWaiting[4096];
  uint32_t mWaitingKeys[4096];
  uint32_t mWaiting = 0;
  // Record-only strings.
  LZWKeyIndex mRecordOnlyKeys;
  LZWCodeMarks mRecordOnly;
  uint32_t mRecordOnlyFloor = 4096;
  uint32_t mVersion = 0;
  uint16_t mWork[4096];  // a stack, set before it is read
};
