// Command and control ids of the desktop program's menu and dialogs, the same
// in both shells. The ids that the batch driver addresses (the progress
// display's texts and buttons, the Pause and Cancel menu items) are in
// mizerui.h.
#pragma once

// Commands of the main menu.
inline constexpr int kIdMenuExit = 40002;
inline constexpr int kIdMenuAbout = 40009;
inline constexpr int kIdMenuOpenFiles = 40018;
inline constexpr int kIdMenuOpenFolder = 40019;
inline constexpr int kIdMenuOpenLog = 40020;
inline constexpr int kIdMenuClearLog = 40021;
// Ctrl+O: Open File(s)... from the keyboard, while no run is in progress.
inline constexpr int kIdAccelOpenFiles = 40022;
inline constexpr int kIdMenuPreferences = 40023;

// Push buttons of the modal dialogs.
inline constexpr int kIdOK = 1;
inline constexpr int kIdCancel = 2;

// The Preferences dialog.
inline constexpr int kIdPrefBackup = 1000;
inline constexpr int kIdPrefLog = 1001;
inline constexpr int kIdPrefOverwriteBackup = 1005;
inline constexpr int kIdPrefLogAll = 1024;
inline constexpr int kIdPrefLogResults = 1025;
inline constexpr int kIdPrefAllowCrop = 1026;

// The message dialog's text.
inline constexpr int kIdMessageText = 1002;

// The tick that drives the batch driver.
inline constexpr int kIdTimer = 42;
inline constexpr int kTimerMilliseconds = 800;
