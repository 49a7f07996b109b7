#include "clisettings.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "clioptions.h"
#include "mizerprefs.h"

namespace {

struct Setting {
  const char* mName;
  uint32_t mDefault;
  const char* mMeaning;
  bool mTotal;  // a running total: the user's own, not stored with --set
};

constexpr Setting kSettings[] = {
    {kPrefBackup, 1, "make a backup before optimizing files", false},
    {kPrefOverwriteBackup, 0, "overwrite old backups", false},
    {kPrefLog, 1, "record results in the log file", false},
    {kPrefLogAll, 1, "log all messages (0: only optimization results)", false},
    {kPrefAllowCrop, 0, "crop transparent areas of single images", false},
    {kPrefBytesSaved, 0, "bytes saved to date", true},
    {kPrefFilesProcessed, 0, "files processed to date", true},
};

const char* SourceName(MizerPrefs::Source inSource) {
  switch (inSource) {
    case MizerPrefs::Source::kOverride: return "this run's option";
    case MizerPrefs::Source::kMachine: return "machine-wide file";
    case MizerPrefs::Source::kUser: return "user file";
    case MizerPrefs::Source::kDefault: break;
  }
  return "default";
}

const Setting* FindSetting(const std::string& inName) {
  for (const Setting& setting : kSettings) {
    if (!setting.mTotal && strcasecmp(setting.mName, inName.c_str()) == 0) return &setting;
  }
  return nullptr;
}

}  // namespace

void ShowSettings(const MizerPrefs& inPrefs) {
  for (const Setting& setting : kSettings) {
    uint32_t value = setting.mDefault;
    MizerPrefs::Source source = MizerPrefs::Source::kDefault;
    if (setting.mTotal) {
      if (inPrefs.ReadUserInt(setting.mName, &value)) source = MizerPrefs::Source::kUser;
    } else {
      inPrefs.ReadInt(setting.mName, &value);
      source = inPrefs.SourceOf(setting.mName);
    }
    const std::string assignment = std::string(setting.mName) + "=" + std::to_string(value);
    std::printf("%-22s %-18s %s\n", assignment.c_str(), SourceName(source), setting.mMeaning);
  }
  std::fflush(stdout);
}

int StoreSettings(const MizerPrefs& inPrefs, const std::vector<std::string>& inEntries) {
  for (const std::string& entry : inEntries) {
    const size_t equals = entry.find('=');
    const Setting* setting = FindSetting(entry.substr(0, equals));
    const std::string value = equals == std::string::npos ? "" : entry.substr(equals + 1);
    if (setting == nullptr) {
      std::fprintf(stderr,
                   "trimwise-cli: --set %s: NAME is one of BACKUP, OBACK, LOG, LOGALL, "
                   "ALLOWCROP\n",
                   entry.c_str());
      return kExitUsage;
    }
    if (value != "0" && value != "1") {
      std::fprintf(stderr, "trimwise-cli: --set %s: VALUE is 0 or 1\n", entry.c_str());
      return kExitUsage;
    }
    if (!inPrefs.WriteInt(setting->mName, value == "1" ? 1 : 0)) {
      std::fprintf(stderr, "trimwise-cli: --set %s: the user's settings file cannot be written\n",
                   entry.c_str());
      return kExitFailed;
    }
    if (inPrefs.SourceOf(setting->mName) == MizerPrefs::Source::kMachine) {
      uint32_t applied = 0;
      inPrefs.ReadInt(setting->mName, &applied);
      std::fprintf(stderr,
                   "trimwise-cli: %s=%s is stored in the user's file, but %s=%u in the "
                   "machine-wide file is read first and still applies\n",
                   setting->mName, value.c_str(), setting->mName, applied);
    }
  }
  return kExitOk;
}
