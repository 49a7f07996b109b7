// The main window's menu, described once: its popups, items with their
// commands, and separators, in their order. The wxWidgets shell builds its
// menu bar from this table; the build makes the Win32 shell's menu resource
// from it (win/kappwin/kappwinscript.cmake), reading this file line by line:
// each entry stays on one line, and a text is string literals with
// TRIMWISE_VERSION between them.
#pragma once

#include "kappcommands.h"

enum KAppMenuKind {
  kKAppPopup,      // starts a popup; the items below belong to it
  kKAppItem,       // an item, enabled
  kKAppGreyed,     // an item, greyed until a run starts
  kKAppSeparator,  // a line between items
};

struct KAppMenuEntry {
  KAppMenuKind mKind;
  int mCommand;  // kIdNone for a popup or a separator
  const char* mText;
};

// clang-format off
inline constexpr KAppMenuEntry kKAppMenu[] = {
    {kKAppPopup, kIdNone, "&File"},
    {kKAppItem, kIdMenuOpenFiles, "&Open File(s)...\tCtrl+O"},
    {kKAppItem, kIdMenuOpenFolder, "Open Folder..."},
    {kKAppSeparator, kIdNone, ""},
    {kKAppItem, kIdMenuOpenLog, "Open Log File..."},
    {kKAppItem, kIdMenuClearLog, "Clear Log File"},
    {kKAppSeparator, kIdNone, ""},
    {kKAppItem, kIdMenuPreferences, "Preferences..."},
    {kKAppSeparator, kIdNone, ""},
    {kKAppItem, kIdMenuExit, "E&xit"},
    {kKAppPopup, kIdNone, "&Operation"},
    {kKAppGreyed, kIdMenuPause, "&Pause"},
    {kKAppGreyed, kIdMenuCancel, "&Cancel"},
    {kKAppPopup, kIdNone, "&About"},
    {kKAppItem, kIdMenuAbout, "&Trimwise " TRIMWISE_VERSION "..."},
};
// clang-format on
