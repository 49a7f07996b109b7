// The folders where programs keep their settings and data for the user.
#pragma once

#include <string>

// The machine-wide configuration folder: the first absolute folder of
// XDG_CONFIG_DIRS, else /etc/xdg.
std::string PfMachineConfigFolder();
// The user's configuration folder: XDG_CONFIG_HOME when absolute, else
// ".config" in the home folder (HOME); empty when neither is known.
std::string PfUserConfigFolder();
// The user's data folder: XDG_DATA_HOME when absolute, else ".local/share" in
// the home folder (HOME, else the user database); ".local/share" beside the
// working folder when no home is known at all.
std::string PfUserDataFolder();
// The user's data folder as texts for the user name it: "$XDG_DATA_HOME",
// "%APPDATA%" on Windows.
extern const char kPfUserDataFolderName[];
