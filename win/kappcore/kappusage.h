// What the desktop program says of its command line: its help (trimwise
// --help) and its manual page are made from these texts.
#pragma once

#include <string>
#include <vector>

inline constexpr char kKappUsageLine[] = "trimwise [PATH...]";
inline constexpr char kKappDescription[] =
    "Makes GIF files smaller in place and in batches. A small window shows the file in progress "
    "and the bytes saved. Each PATH is a GIF file, or a folder whose files are "
    "optimised (one level deep); files and folders can also be dropped on the window or chosen "
    "with File > Open File(s)... and File > Open Folder.... The program works through them and "
    "keeps running until File > Exit or its close box.";
inline constexpr char kKappOptions[] = "  --help  Print this help and exit";
inline constexpr char kKappFooter[] =
    "Settings (Edit > Preferences...) are the ones trimwise-cli shows with --show-settings and "
    "stores with --set; the log is TWIZLog.TXT in the data folder (Tanager in $XDG_DATA_HOME, or "
    "%APPDATA% on Windows), beside the record of optimised files that trimwise-cli keeps too.";

// Whether the command line asks for the help instead of naming paths.
bool KAppAsksForHelp(const std::vector<std::string>& inWords);
// The help, in lines for a terminal.
std::string KAppUsageText();
