// Settings as the driver and the engine read them: the program's preference
// store, with values the user overrides for one run in front of it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "twcontext.h"
#include "wnpref.h"

// The store of this program.
inline constexpr char kPrefProduct[] = "Trimwise";
inline constexpr char kPrefVersion[] = "1.x";

// A value of the store: its name, and what it reads as when no level holds it.
struct MizerSetting {
  const char* mName;
  uint32_t mDefault;
};

inline constexpr MizerSetting kPrefBackup{"BACKUP", 1};  // back a file up before overwriting it
inline constexpr MizerSetting kPrefOverwriteBackup{"OBACK", 0};  // replace an existing backup
inline constexpr MizerSetting kPrefLog{"LOG", 1};                // write the log
inline constexpr MizerSetting kPrefLogAll{"LOGALL", 1};          // log unchanged files too
inline constexpr MizerSetting kPrefAllowCrop{"ALLOWCROP", 0};    // crop single images
// An optimised file keeps the modification time of the file it replaces.
inline constexpr MizerSetting kPrefKeepTimes{"KEEPTIMES", 0};
// The most decoded pixels (frames times their areas) of one file; a file that
// needs more is not optimised.
inline constexpr MizerSetting kPrefMaxPixels{"MAXPIXELS", uint32_t(kTwDefaultMaxPixels)};
// What files are optimised with (mizerquality.h): exact frames, or the lossy
// passes at a named level (0 low, 1 normal, 2 high) whose values the four
// after it, where set, override.
inline constexpr MizerSetting kPrefLossless{"LOSSLESS", 0};
inline constexpr MizerSetting kPrefQuality{"QUALITY", 1};
inline constexpr MizerSetting kPrefColors{"COLORS", 128};        // shared palette, 2 to 256
inline constexpr MizerSetting kPrefTolerance{"TOLERANCE", 28};   // per channel, 0 to 255
inline constexpr MizerSetting kPrefSnap{"SNAP", 1};              // near-black and near-white snap
inline constexpr MizerSetting kPrefSwaps{"SWAPS", 1};            // dither pixel pairs exchanged
inline constexpr MizerSetting kPrefBytesSaved{"BYTESSAVED", 0};  // bytes saved to date
inline constexpr MizerSetting kPrefFilesProcessed{"FILESPROCESSED", 0};  // files processed to date

class MizerPrefs {
 public:
  // The program's store, its folders taken from the environment now.
  MizerPrefs();
  explicit MizerPrefs(const WnPref& inStore);

  // From now on inName reads as inValue; nothing is written to the store.
  // Overrides are set up before the settings are shared: reads from several
  // threads at once are safe, changes during them are not.
  void SetOverride(const char* inName, uint32_t inValue);

  // The override of inSetting, else the stored value, else its default.
  uint32_t Read(const MizerSetting& inSetting) const;
  // The stored value at the per-user level alone, as WnPref::ReadUserInt: for
  // each user's own values, the totals to date. False with outValue untouched
  // when that level holds none.
  bool ReadUser(const MizerSetting& inSetting, uint32_t* outValue) const;
  // Where the value of inSetting comes from: this run's override, a level of
  // the store, or neither (its default applies).
  enum class Source { kDefault, kOverride, kMachine, kUser };
  Source SourceOf(const MizerSetting& inSetting) const;
  // Writes to the store; an override of the same name still wins at reads.
  bool Write(const MizerSetting& inSetting, uint32_t inValue) const;
  // Adds the increases to the per-user values together, as
  // WnPref::AddUserInts: for the totals to date, to which every program adds
  // its own share.
  bool AddToUser(const MizerSetting& inFirst, uint32_t inFirstIncrease,
                 const MizerSetting& inSecond, uint32_t inSecondIncrease) const;
  // Whether a machine-wide value of inSetting decides and cannot be changed
  // here, so that writing it would not show (an override aside).
  bool MachineDecides(const MizerSetting& inSetting) const;
  // The store itself, for where its levels keep their values.
  const WnPref& Store() const { return mStore; }

 private:
  WnPref mStore;
  std::vector<std::pair<std::string, uint32_t>> mOverrides;
};
