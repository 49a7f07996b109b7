// --show-settings and --set: the stored settings and totals, where each value
// comes from, and storing a setting in the user's level of the store.
#pragma once

#include <string>
#include <vector>

#include "wnpref.h"

class MizerPrefs;

// The names of the settings --set stores, in the order --show-settings
// lists them.
std::vector<std::string> CliSettableNames();
// A level's place as the texts name it: inWhose ("the user's") and what
// holds the values ("file"), and with inWhich which one where that says
// more: "the user's registry key HKEY_CURRENT_USER\Software\...".
std::string CliPlaceName(const char* inWhose, const WnPref::Place& inPlace, bool inWhich);

// Prints the five settings and the two totals, each with its value and where
// the value comes from.
void ShowSettings(const MizerPrefs& inPrefs);

// Stores each NAME=VALUE (a setting of the Preferences dialog, 0 or 1) in the
// user's level, in order; says so on standard error when the machine-wide
// level still decides. An exit status: 0, 1 for an entry that cannot be used,
// 2 when the user's level cannot be written.
int StoreSettings(const MizerPrefs& inPrefs, const std::vector<std::string>& inEntries);
