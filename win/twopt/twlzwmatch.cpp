#include "twlzwmatch.h"

#include <algorithm>

LZWKeyIndex::LZWKeyIndex() : mLive(0), mUsed(0) {
  std::fill(mKeys, mKeys + kSlots, kEmpty);
  std::fill(mCodes, mCodes + kSlots, 0);
}

void LZWKeyIndex::Clear() {
  if (mUsed != 0) std::fill(mKeys, mKeys + kSlots, kEmpty);
  mLive = 0;
  mUsed = 0;
}

bool LZWKeyIndex::Find(uint32_t inKey, uint32_t* outCode) const {
  for (uint32_t slot = Hash(inKey);; slot = (slot + 1) & (kSlots - 1)) {
    if (mKeys[slot] == kEmpty) return false;
    if (mKeys[slot] == inKey) {
      *outCode = mCodes[slot];
      return true;
    }
  }
}

void LZWKeyIndex::Insert(uint32_t inKey, uint32_t inCode) {
  if (mUsed + 1 > kSlots / 2) Rebuild();
  uint32_t slot = Hash(inKey);
  while (mKeys[slot] != kEmpty && mKeys[slot] != kErased) slot = (slot + 1) & (kSlots - 1);
  if (mKeys[slot] == kEmpty) ++mUsed;
  mKeys[slot] = inKey;
  mCodes[slot] = uint16_t(inCode);
  ++mLive;
}

void LZWKeyIndex::Erase(uint32_t inKey) {
  uint32_t slot = Hash(inKey);
  while (mKeys[slot] != inKey) slot = (slot + 1) & (kSlots - 1);
  mKeys[slot] = kErased;
  --mLive;
}

void LZWKeyIndex::Rebuild() {
  // At most half the slots are used, so the live entries fit on the side.
  uint32_t keys[kSlots / 2];
  uint16_t codes[kSlots / 2];
  uint32_t count = 0;
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    if (mKeys[slot] != kEmpty && mKeys[slot] != kErased) {
      keys[count] = mKeys[slot];
      codes[count++] = mCodes[slot];
    }
  }
  Clear();
  for (uint32_t i = 0; i < count; ++i) Insert(keys[i], codes[i]);
}

void LZWDictionaryMatch::Start(uint32_t inFirstFree, uint32_t inShared) {
  mFirstFree = inFirstFree;
  mShared = inShared;
  mRunToRecord.ClearAll();
  mRecordToRun.ClearAll();
  mRunOnly.Clear();
  mRunOnlyChildren.ClearAll();
  mFirstWaiting.ClearAll();
  mWaiting = 0;
  mRecordOnlyKeys.Clear();
  mRecordOnly.ClearAll();
  mRecordOnlyFloor = 4096;
  ++mVersion;
}

bool LZWDictionaryMatch::AddRecordCode(uint32_t inCode, uint32_t inKey) {
  uint32_t runCode;
  if (mRunOnly.Find(inKey, &runCode)) {
    mRunOnly.Erase(inKey);
    mRunOnlyChildren.Set(inKey >> 8, mRunOnlyChildren.Get(inKey >> 8) - 1);
    PairNew(runCode, inCode);
    SettleWaiting(runCode);
  } else {
    mRecordOnlyKeys.Insert(inKey, inCode);
    mRecordOnly.Set(inCode);
    mRecordOnlyFloor = std::min(mRecordOnlyFloor, inCode);
    ++mVersion;
  }
  return Fits();
}

bool LZWDictionaryMatch::AddRunCode(uint32_t inCode, uint32_t inKey) {
  const uint32_t prefix = inKey >> 8;
  if (IsShared(prefix)) {
    if (Settle(inCode, inKey)) SettleWaiting(inCode);
  } else if (mRunToRecord.Has(prefix)) {
    if (Settle(inCode, mRunToRecord.Get(prefix) << 8 | (inKey & 0xFF))) SettleWaiting(inCode);
  } else {
    // Only the run holds the prefix; wait until the record makes it too.
    mNextWaiting[inCode] = uint16_t(mFirstWaiting.Get(prefix));
    mFirstWaiting.Set(prefix, inCode + 1);
    mWaitingKeys[inCode] = inKey;
    ++mWaiting;
  }
  return Fits();
}

bool LZWDictionaryMatch::RunOnlyHas(uint32_t inRecordKey) const {
  uint32_t runCode;
  return mRunOnly.Find(inRecordKey, &runCode);
}

bool LZWDictionaryMatch::Settle(uint32_t inCode, uint32_t inRecordKey) {
  uint32_t recordCode;
  if (!mRecordOnlyKeys.Find(inRecordKey, &recordCode)) {
    mRunOnly.Insert(inRecordKey, inCode);
    mRunOnlyChildren.Set(inRecordKey >> 8, mRunOnlyChildren.Get(inRecordKey >> 8) + 1);
    return false;
  }
  mRecordOnlyKeys.Erase(inRecordKey);
  mRecordOnly.Unset(recordCode);
  ++mVersion;
  PairNew(inCode, recordCode);
  return true;
}

void LZWDictionaryMatch::SettleWaiting(uint32_t inRunCode) {
  // Each newly paired string settles the run strings waiting on it.
  uint32_t pending = 0;
  mWork[pending++] = uint16_t(inRunCode);
  while (pending > 0) {
    const uint32_t parent = mWork[--pending];
    const uint32_t parentRecord = mRunToRecord.Get(parent);
    uint32_t child = mFirstWaiting.Get(parent);
    mFirstWaiting.Set(parent, 0);
    while (child != 0) {
      const uint32_t code = child - 1;
      child = mNextWaiting[code];
      --mWaiting;
      if (Settle(code, parentRecord << 8 | (mWaitingKeys[code] & 0xFF))) {
        mWork[pending++] = uint16_t(code);
      }
    }
  }
}
