// The settings that the Preferences dialog shows and edits, as the dialog
// reads them when it opens and writes them after OK: the design's five, and
// the quality (lossless, and the lossy level).
#pragma once

#include <cstdint>
#include <vector>

class WnPref;

struct KAppSettings {
  // Each 0 or 1.
  uint32_t mBackup;
  uint32_t mLog;
  uint32_t mOverwriteBackup;
  uint32_t mAllowCrop;
  uint32_t mLogAll;
  uint32_t mLossless;  // 0 or 1
  uint32_t mQuality;   // the lossy level: 0 low, 1 normal, 2 high
  // The dialog's controls of the settings that a machine-wide value decides,
  // which this user cannot change: they are greyed, with the words of
  // kKAppMachineWideNote beside them.
  std::vector<int> mMachineWide;
};

// What the dialog says beside a setting that a machine-wide value decides.
inline constexpr char kKAppMachineWideNote[] = "(set for all users of this computer)";

// The settings as they stand in the store, in the order BACKUP, LOG, OBACK,
// ALLOWCROP, LOGALL, LOSSLESS, QUALITY: any value but 0 is 1 (QUALITY beyond
// the levels is high), an absent one its default; and those that a
// machine-wide value decides.
KAppSettings KAppReadSettings(const WnPref& inStore);
// Writes the five settings in the order LOG, BACKUP, OBACK, ALLOWCROP, LOGALL,
// then LOSSLESS and QUALITY where they differ from what the store holds.
void KAppWriteSettings(const WnPref& inStore, const KAppSettings& inSettings);
// Whether the control inId may be enabled: not one a machine-wide value
// decides.
bool KAppMayChange(const KAppSettings& inSettings, int inId);
