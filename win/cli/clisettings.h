// --show-settings and --set: the stored settings and totals, where each value
// comes from, and storing a setting in the user's file.
#pragma once

#include <string>
#include <vector>

class MizerPrefs;

// The names of the settings --set stores, in the order --show-settings
// lists them.
std::vector<std::string> CliSettableNames();

// Prints the five settings and the two totals, each with its value and where
// the value comes from.
void ShowSettings(const MizerPrefs& inPrefs);

// Stores each NAME=VALUE (a setting of the Preferences dialog, 0 or 1) in the
// user's file, in order; says so on standard error when the machine-wide
// file still decides. An exit status: 0, 1 for an entry that cannot be used,
// 2 when the file cannot be written.
int StoreSettings(const MizerPrefs& inPrefs, const std::vector<std::string>& inEntries);
