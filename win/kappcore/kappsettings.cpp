/*
 * Moves the Preferences values between the store and a plain struct that the dialog can edit.
 * Reading normalises each value and also collects the ids of controls whose settings are decided
 * machine-wide, which the check for a changeable control then searches. Writing reuses the same
 * normalising readers to decide whether the two quality settings need storing.
 */
#include "kappsettings.h"

#include <algorithm>

#include "kappcommands.h"
#include "mizerprefs.h"
#include "mizerquality.h"
#include "wnpref.h"

namespace {

uint32_t ReadFlag(const WnPref& inStore, const MizerSetting& inSetting) {
  uint32_t value = 0;
  if (!inStore.ReadInt(inSetting.mName, &value)) return inSetting.mDefault;
  return value != 0 ? 1 : 0;
}

uint32_t ReadLevel(const WnPref& inStore) {
  // Starts from the default because the result of ReadInt is not checked here.
  uint32_t value = kPrefQuality.mDefault;
  inStore.ReadInt(kPrefQuality.mName, &value);
  // The value is unsigned, so an upper bound is enough.
  return std::min(value, kMizerLevelCount - 1);
}

}  // namespace

KAppSettings KAppReadSettings(const WnPref& inStore) {
  KAppSettings settings;
  settings.mBackup = ReadFlag(inStore, kPrefBackup);
  settings.mLog = ReadFlag(inStore, kPrefLog);
  settings.mOverwriteBackup = ReadFlag(inStore, kPrefOverwriteBackup);
  settings.mAllowCrop = ReadFlag(inStore, kPrefAllowCrop);
  settings.mLogAll = ReadFlag(inStore, kPrefLogAll);
  settings.mLossless = ReadFlag(inStore, kPrefLossless);
  settings.mQuality = ReadLevel(inStore);
  // One setting can own several controls: the radio buttons of a group are listed together, so
  // they are locked together.
  const struct {
    const MizerSetting& mSetting;
    std::vector<int> mControls;
  } controls[] = {
      {kPrefBackup, {kIdPrefBackup}},
      {kPrefOverwriteBackup, {kIdPrefOverwriteBackup}},
      {kPrefLog, {kIdPrefLog}},
      {kPrefLogAll, {kIdPrefLogAll, kIdPrefLogResults}},
      {kPrefAllowCrop, {kIdPrefAllowCrop}},
      {kPrefLossless, {kIdPrefLossless}},
      {kPrefQuality, {kIdPrefHigh, kIdPrefNormal, kIdPrefLow}},
  };
  for (const auto& control : controls) {
    if (!inStore.MachineDecides(control.mSetting.mName)) continue;
    settings.mMachineWide.insert(settings.mMachineWide.end(), control.mControls.begin(),
                                 control.mControls.end());
  }
  return settings;
}

bool KAppMayChange(const KAppSettings& inSettings, int inId) {
  // An id that belongs to no setting, such as the OK button's, is not in the list and so may be
  // enabled.
  return std::find(inSettings.mMachineWide.begin(), inSettings.mMachineWide.end(), inId) ==
         inSettings.mMachineWide.end();
}

void KAppWriteSettings(const WnPref& inStore, const KAppSettings& inSettings) {
  inStore.WriteInt(kPrefLog.mName, inSettings.mLog);
  inStore.WriteInt(kPrefBackup.mName, inSettings.mBackup);
  inStore.WriteInt(kPrefOverwriteBackup.mName, inSettings.mOverwriteBackup);
  inStore.WriteInt(kPrefAllowCrop.mName, inSettings.mAllowCrop);
  inStore.WriteInt(kPrefLogAll.mName, inSettings.mLogAll);
  if (inSettings.mLossless != ReadFlag(inStore, kPrefLossless)) {
    inStore.WriteInt(kPrefLossless.mName, inSettings.mLossless);
  }
  // The comparison is with the normalised value: a stored 7 reads as 2, so saving 2 leaves the 7
  // in place. Likewise an absent value stays absent while the user keeps the default.
  if (inSettings.mQuality != ReadLevel(inStore)) {
    inStore.WriteInt(kPrefQuality.mName, inSettings.mQuality);
  }
}
