#include "mizerprefs.h"

#include <strings.h>

#include <new>

#include "lmerrorcode.h"

MizerPrefs::MizerPrefs() : mStore(kPrefProduct, kPrefVersion) {}

MizerPrefs::MizerPrefs(const WnPref& inStore) : mStore(inStore) {}

void MizerPrefs::SetOverride(const char* inName, uint32_t inValue) {
  try {
    for (auto& item : mOverrides) {
      if (strcasecmp(item.first.c_str(), inName) == 0) {
        item.second = inValue;
        return;
      }
    }
    mOverrides.emplace_back(inName, inValue);
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

bool MizerPrefs::ReadInt(const char* inName, uint32_t* outValue) const {
  // Names match regardless of case, as in the store.
  for (const auto& item : mOverrides) {
    if (inName != nullptr && strcasecmp(item.first.c_str(), inName) == 0) {
      *outValue = item.second;
      return true;
    }
  }
  return mStore.ReadInt(inName, outValue);
}

bool MizerPrefs::ReadUserInt(const char* inName, uint32_t* outValue) const {
  return mStore.ReadUserInt(inName, outValue);
}

MizerPrefs::Source MizerPrefs::SourceOf(const char* inName) const {
  for (const auto& item : mOverrides) {
    if (strcasecmp(item.first.c_str(), inName) == 0) return Source::kOverride;
  }
  uint32_t value = 0;
  WnPref::Level level = WnPref::kUserLevel;
  if (!mStore.ReadInt(inName, &value, &level)) return Source::kDefault;
  return level == WnPref::kMachineLevel ? Source::kMachine : Source::kUser;
}

uint32_t MizerPrefs::ReadIntOr(const char* inName, uint32_t inDefault) const {
  uint32_t value = inDefault;
  ReadInt(inName, &value);
  return value;
}

bool MizerPrefs::WriteInt(const char* inName, uint32_t inValue) const {
  return mStore.WriteInt(inName, inValue);
}
