/*
 * Lists the settings with their values and sources, and stores new values from NAME=VALUE entries.
 * One table drives both: its rows give the order of the listing, the names that can be stored and
 * the range each value must lie in. Storing looks the name up, checks the value against the row
 * and writes it through MizerPrefs, then looks whether the machine-wide level overrides what was
 * just written. Running totals are rows of the table too, but only the listing uses them.
 */
#include "clisettings.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "clioptions.h"
#include "mizerprefs.h"
#include "mizerquality.h"
#include "twcontext.h"

namespace {

struct Setting {
  const MizerSetting* mSetting;
  const char* mMeaning;
  bool mTotal;       // a running total: the user's own, not stored with --set
  uint32_t mLowest;  // the values --set takes: 0 or 1 for a switch
  uint32_t mHighest;
};

// As the highest value of a row it also marks the row as a switch: ParseValue then takes exactly
// "0" or "1", and StoreSettings words its message to match. A numeric setting therefore must not
// have 1 as its highest value.
constexpr uint32_t kSwitch = 1;

// The order of the rows is what the user sees, in ShowSettings and in the names CliSettableNames
// returns. A new row is listed and can be stored without further changes here, unless it is marked
// as a total.
constexpr Setting kSettings[] = {
    {&kPrefBackup, "make a backup before optimising files", false, 0, kSwitch},
    {&kPrefOverwriteBackup, "overwrite old backups", false, 0, kSwitch},
    {&kPrefLog, "record results in the log file", false, 0, kSwitch},
    {&kPrefLogAll, "log all messages, unchanged files too (0: only optimisation results)", false, 0,
     kSwitch},
    {&kPrefAllowCrop, "crop transparent areas of single images", false, 0, kSwitch},
    {&kPrefMaxPixels, "the most decoded pixels of a file that is optimised", false, 1, UINT32_MAX},
    {&kPrefKeepTimes, "optimised files keep the modification time of the originals", false, 0,
     kSwitch},
    {&kPrefLossless, "keep every pixel shown exactly (the levels below then do not apply)", false,
     0, kSwitch},
    {&kPrefQuality, "lossy level: 0 low, 1 normal, 2 high", false, 0, kMizerLevelCount - 1},
    {&kPrefColors, "colours of the shared palette (when set, over the level's)", false, 2, 256},
    {&kPrefTolerance, "frame differencing threshold per channel (when set)", false, 0, 255},
    {&kPrefSnap, "snap near-black and near-white colours (when set)", false, 0, kSwitch},
    {&kPrefSwaps, "exchange dither pixel pairs (when set)", false, 0, kSwitch},
    {&kPrefBytesSaved, "bytes saved to date", true, 0, UINT32_MAX},
    {&kPrefFilesProcessed, "files processed to date", true, 0, UINT32_MAX},
};

// VALUE of --set for inSetting, or false when it is not one.
bool ParseValue(const Setting& inSetting, const std::string& inText, uint32_t* outValue) {
  // Switches are compared as text, so "01" is refused here, while a number may have leading zeros:
  // "007" is 7 for a row from 0 to 255.
  if (inSetting.mLowest == 0 && inSetting.mHighest == kSwitch) {
    if (inText != "0" && inText != "1") return false;
    *outValue = inText == "1" ? 1 : 0;
    return true;
  }
  // Only digits pass, so signs and spaces are refused. Ten digits hold the largest 32-bit value,
  // 4294967295, and at most 9999999999, which fits 64 bits, so std::stoull cannot throw;
  // 4294967296 is then refused by the range check.
  if (inText.empty() || inText.size() > 10 ||
      inText.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const uint64_t value = std::stoull(inText);
  if (value < inSetting.mLowest || value > inSetting.mHighest) return false;
  *outValue = uint32_t(value);
  return true;
}

const char* SourceName(const WnPref& inStore, MizerPrefs::Source inSource) {
  switch (inSource) {
    case MizerPrefs::Source::kOverride: return "this run's option";
    case MizerPrefs::Source::kMachine: return inStore.PlaceOf(WnPref::kMachineLevel).mColumn;
    case MizerPrefs::Source::kUser: return inStore.PlaceOf(WnPref::kUserLevel).mColumn;
    case MizerPrefs::Source::kDefault: break;
  }
  return "default";
}

const Setting* FindSetting(const std::string& inName) {
  for (const Setting& setting : kSettings) {
    // Upper and lower case are alike in a name. Totals are passed over, so an entry that names one
    // gets the same message as an unknown name.
    if (!setting.mTotal && strcasecmp(setting.mSetting->mName, inName.c_str()) == 0) {
      return &setting;
    }
  }
  return nullptr;
}

// The names --set takes, as its usage lists them.
std::string SettableNames() {
  std::string names;
  for (const std::string& name : CliSettableNames()) names += (names.empty() ? "" : ", ") + name;
  return names;
}

}  // namespace

std::vector<std::string> CliSettableNames() {
  std::vector<std::string> names;
  for (const Setting& setting : kSettings) {
    if (!setting.mTotal) names.push_back(setting.mSetting->mName);
  }
  return names;
}

std::string CliPlaceName(const char* inWhose, const WnPref::Place& inPlace, bool inWhich) {
  std::string name = std::string(inWhose) + " " + inPlace.mKind;
  if (inWhich && !inPlace.mWhich.empty()) name += " " + inPlace.mWhich;
  return name;
}

void ShowSettings(const MizerPrefs& inPrefs) {
  for (const Setting& setting : kSettings) {
    const MizerSetting& named = *setting.mSetting;
    uint32_t value = named.mDefault;
    MizerPrefs::Source source = MizerPrefs::Source::kDefault;
    // A total is read from the user's level alone, and its source stays "default" when that level
    // gives none. Other settings go through Read and SourceOf, which can also name this run's
    // options or the machine-wide level.
    if (setting.mTotal) {
      if (inPrefs.ReadUser(named, &value)) source = MizerPrefs::Source::kUser;
    } else {
      value = inPrefs.Read(named);
      source = inPrefs.SourceOf(named);
    }
    const std::string assignment = std::string(named.mName) + "=" + std::to_string(value);
    std::printf("%-22s %-18s %s\n", assignment.c_str(), SourceName(inPrefs.Store(), source),
                setting.mMeaning);
  }
  std::fflush(stdout);
}

// Entries are checked and written one at a time, and the first that fails ends the loop. With a
// good entry before a bad one, the good one stays stored although the exit status is not 0.
int StoreSettings(const MizerPrefs& inPrefs, const std::vector<std::string>& inEntries) {
  const WnPref::Place user = inPrefs.Store().PlaceOf(WnPref::kUserLevel);
  const std::string userName = CliPlaceName("the user's", user, false);
  const std::string machineName =
      CliPlaceName("the machine-wide", inPrefs.Store().PlaceOf(WnPref::kMachineLevel), false);
  for (const std::string& entry : inEntries) {
    const size_t equals = entry.find('=');
    // Without "=" the whole entry is the name and the value is empty, which ParseValue refuses, so
    // a known name alone gets the VALUE message. Only the first "=" splits: "NAME=1=2" has the
    // value "1=2", which is refused as well.
    const Setting* setting = FindSetting(entry.substr(0, equals));
    const std::string value = equals == std::string::npos ? "" : entry.substr(equals + 1);
    if (setting == nullptr) {
      std::fprintf(stderr, "trimwise-cli: --set %s: NAME is one of %s\n", entry.c_str(),
                   SettableNames().c_str());
      return kExitUsage;
    }
    uint32_t parsed = 0;
    if (!ParseValue(*setting, value, &parsed)) {
      const std::string range = setting->mHighest == kSwitch
                                    ? std::string("0 or 1")
                                    : "a number from " + std::to_string(setting->mLowest) + " to " +
                                          std::to_string(setting->mHighest);
      std::fprintf(stderr, "trimwise-cli: --set %s: VALUE is %s\n", entry.c_str(), range.c_str());
      return kExitUsage;
    }
    if (!inPrefs.Write(*setting->mSetting, parsed)) {
      std::fprintf(stderr, "trimwise-cli: --set %s: the user's settings %s cannot be written\n",
                   entry.c_str(), user.mKind);
      return kExitFailed;
    }
    const MizerSetting& named = *setting->mSetting;
    // Where the machine-wide value could not be changed too, it still decides
    // (whatever this run's options say).
    uint32_t machineValue = 0;
    // This is a notice, not a failure: the value has been stored, the loop goes on and the exit
    // status is unaffected. The machine's value is read as well because the message quotes it.
    if (inPrefs.MachineDecides(named) && inPrefs.Store().ReadInt(named.mName, &machineValue)) {
      std::fprintf(stderr,
                   "trimwise-cli: %s=%s is stored in %s, but %s=%u in %s is read first and still "
                   "applies\n",
                   named.mName, value.c_str(), userName.c_str(), named.mName, machineValue,
                   machineName.c_str());
    }
  }
  return kExitOk;
}
