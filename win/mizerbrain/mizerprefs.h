// Settings as the driver and the engine read them: the program's preference
// store, with values the user overrides for one run in front of it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "wnpref.h"

// The store of this program.
inline constexpr char kPrefProduct[] = "Trimwise";
inline constexpr char kPrefVersion[] = "1.x";

// The values and their defaults when no level holds them.
inline constexpr char kPrefBackup[] = "BACKUP";          // 1: back a file up before overwriting it
inline constexpr char kPrefOverwriteBackup[] = "OBACK";  // 0: keep an existing backup
inline constexpr char kPrefLog[] = "LOG";                // 1: write the log
inline constexpr char kPrefLogAll[] = "LOGALL";          // 1: log unchanged files too
inline constexpr char kPrefAllowCrop[] = "ALLOWCROP";    // 0: crop single images
inline constexpr char kPrefBytesSaved[] = "BYTESSAVED";  // 0: bytes saved to date
inline constexpr char kPrefFilesProcessed[] = "FILESPROCESSED";  // 0: files processed to date

class MizerPrefs {
 public:
  // The program's store, its folders taken from the environment now.
  MizerPrefs();
  explicit MizerPrefs(const WnPref& inStore);

  // From now on inName reads as inValue; nothing is written to the store.
  // Overrides are set up before the settings are shared: reads from several
  // threads at once are safe, changes during them are not.
  void SetOverride(const char* inName, uint32_t inValue);

  // The override of inName, else the stored value, as WnPref::ReadInt:
  // false with outValue untouched when neither exists.
  bool ReadInt(const char* inName, uint32_t* outValue) const;
  // The stored value at the per-user level alone, as WnPref::ReadUserInt: for
  // each user's own values, the totals to date.
  bool ReadUserInt(const char* inName, uint32_t* outValue) const;
  // Where the value of inName comes from: this run's override, a level of
  // the store, or neither (false: the caller's default applies).
  enum class Source { kDefault, kOverride, kMachine, kUser };
  Source SourceOf(const char* inName) const;
  // The value, or inDefault when there is none.
  uint32_t ReadIntOr(const char* inName, uint32_t inDefault) const;
  // Writes to the store; an override of the same name still wins at reads.
  bool WriteInt(const char* inName, uint32_t inValue) const;

 private:
  WnPref mStore;
  std::vector<std::pair<std::string, uint32_t>> mOverrides;
};
