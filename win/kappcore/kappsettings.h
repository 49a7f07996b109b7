// The five settings that the Preferences dialog shows and edits, as the
// dialog reads them when it opens and writes them after OK.
#pragma once

#include <cstdint>

class WnPref;

struct KAppSettings {
  // Each 0 or 1.
  uint32_t mBackup;
  uint32_t mLog;
  uint32_t mOverwriteBackup;
  uint32_t mAllowCrop;
  uint32_t mLogAll;
};

// The settings as they stand in the store, in the order BACKUP, LOG, OBACK,
// ALLOWCROP, LOGALL: any value but 0 is 1, an absent one its default.
KAppSettings KAppReadSettings(const WnPref& inStore);
// Writes the five settings in the order LOG, BACKUP, OBACK, ALLOWCROP, LOGALL.
void KAppWriteSettings(const WnPref& inStore, const KAppSettings& inSettings);
