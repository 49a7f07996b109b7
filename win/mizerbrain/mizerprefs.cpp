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

uint32_t MizerPrefs::Read(const MizerSetting& inSetting) const {
  // Names match regardless of case, as in the store.
  for (const auto& item : mOverrides) {
    if (strcasecmp(item.first.c_str(), inSetting.mName) == 0) return item.second;
  }
  uint32_t value = inSetting.mDefault;
  mStore.ReadInt(inSetting.mName, &value);
  return value;
}

bool MizerPrefs::ReadUser(const MizerSetting& inSetting, uint32_t* outValue) const {
  return mStore.ReadUserInt(inSetting.mName, outValue);
}

MizerPrefs::Source MizerPrefs::SourceOf(const MizerSetting& inSetting) const {
  for (const auto& item : mOverrides) {
    if (strcasecmp(item.first.c_str(), inSetting.mName) == 0) return Source::kOverride;
  }
  uint32_t value = 0;
  WnPref::Level level = WnPref::kUserLevel;
  if (!mStore.ReadInt(inSetting.mName, &value, &level)) return Source::kDefault;
  return level == WnPref::kMachineLevel ? Source::kMachine : Source::kUser;
}

bool MizerPrefs::Write(const MizerSetting& inSetting, uint32_t inValue) const {
  return mStore.WriteInt(inSetting.mName, inValue);
}

bool MizerPrefs::AddToUser(const MizerSetting& inFirst, uint32_t inFirstIncrease,
                           const MizerSetting& inSecond, uint32_t inSecondIncrease) const {
  return mStore.AddUserInts(
      {{inFirst.mName, inFirstIncrease}, {inSecond.mName, inSecondIncrease}});
}

bool MizerPrefs::MachineDecides(const MizerSetting& inSetting) const {
  return mStore.MachineDecides(inSetting.mName);
}
