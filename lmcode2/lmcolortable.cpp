#include "lmcolortable.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// Storage for inSize entries, or null for none; km_MemoryErr when refused.
LmRGBColor* NewEntries(uint32_t inSize) {
  if (inSize == 0) return nullptr;
  LmCheckedSize(inSize, sizeof(LmRGBColor));
  LmRGBColor* entries = new (std::nothrow) LmRGBColor[inSize];
  if (entries == nullptr) LmThrow(km_MemoryErr);
  return entries;
}

}  // namespace

LmColorTable::LmColorTable() : mTable(nullptr), mTableSize(0) {}

LmColorTable::LmColorTable(uint32_t inSize) : mTable(NewEntries(inSize)), mTableSize(inSize) {
  if (mTable != nullptr) std::memset(mTable, 0, size_t(inSize) * sizeof(LmRGBColor));
}

LmColorTable::LmColorTable(const LmColorTable& inOther) : LmColorTable() { CopyFrom(inOther); }

LmColorTable::~LmColorTable() { Clear(); }

void LmColorTable::CopyFrom(const LmColorTable& inOther) {
  if (&inOther == this) return;
  Clear();
  mTable = NewEntries(inOther.mTableSize);
  mTableSize = inOther.mTableSize;
  if (mTable != nullptr) {
    std::memcpy(mTable, inOther.mTable, size_t(mTableSize) * sizeof(LmRGBColor));
  }
}

void LmColorTable::Clear() {
  delete[] mTable;
  mTable = nullptr;
  mTableSize = 0;
}

void LmColorTable::SetSize(uint32_t inNewSize) {
  if (inNewSize == mTableSize) return;
  LmRGBColor* entries = NewEntries(inNewSize);
  const uint32_t kept = inNewSize < mTableSize ? inNewSize : mTableSize;
  if (kept != 0) std::memcpy(entries, mTable, size_t(kept) * sizeof(LmRGBColor));
  delete[] mTable;
  mTable = entries;
  mTableSize = inNewSize;
}

bool LmColorTable::operator==(const LmColorTable& inOther) const {
  return mTableSize == inOther.mTableSize &&
         (mTableSize == 0 ||
          std::memcmp(mTable, inOther.mTable, size_t(mTableSize) * sizeof(LmRGBColor)) == 0);
}

uint32_t LmColorTable::FindClosestColor(LmRGBColor inColor, int32_t excludeIndex) const {
  if (mTable == nullptr) LmThrow(km_NilObjectErr);
  // Excluding the only entry leaves nothing to return.
  LmAssert(excludeIndex != 0 || mTableSize >= 2);
  uint32_t best = excludeIndex == 0 ? 1 : 0;
  uint32_t bestDistance = ColorDistance(&inColor, &mTable[best]);
  if (bestDistance == 0) return best;
  for (uint32_t i = best + 1; i < mTableSize; ++i) {
    if (excludeIndex >= 0 && uint32_t(excludeIndex) == i) continue;
    const uint32_t distance = ColorDistance(&inColor, &mTable[i]);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
      if (distance == 0) return i;
    }
  }
  return best;
}

uint32_t LmColorTable::FindClosestOtherEntry(uint32_t inIndex) const {
  LmAssert(inIndex < mTableSize && mTableSize >= 2);
  if (mTable == nullptr) LmThrow(km_NilObjectErr);
  return FindClosestColor(mTable[inIndex], int32_t(inIndex));
}

LmColorTable* LmColorTable::CopyUnique() const { return CopyUnique(nullptr); }

LmColorTable* LmColorTable::CopyUnique(uint8_t* outIndexMap) const {
  std::unique_ptr<LmColorTable> result(LmNew<LmColorTable>(*this));
  uint32_t unique = 0;
  for (uint32_t j = 0; j < mTableSize; ++j) {
    uint32_t k = 0;
    while (k < unique && !(result->mTable[k] == mTable[j])) ++k;
    if (k == unique) result->mTable[unique++] = mTable[j];
    if (outIndexMap != nullptr) outIndexMap[j] = uint8_t(k);
  }
  result->SetSize(unique);
  return result.release();
}
