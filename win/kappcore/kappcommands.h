// Command and control ids of the desktop program's menu and dialogs, the same
// in both shells.
#pragma once

// A control or menu entry that nothing addresses.
inline constexpr int kIdNone = -1;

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
// Items of the Operation menu, enabled while a run is in progress.
inline constexpr int kIdMenuPause = 40015;
inline constexpr int kIdMenuCancel = 40016;

// Controls of the progress display.
inline constexpr int kIdPauseButton = 1007;
inline constexpr int kIdCancelButton = 1008;
inline constexpr int kIdFileName = 1013;      // the current file's path, shortened
inline constexpr int kIdFileSize = 1015;      // "%u bytes unoptimized"
inline constexpr int kIdFilesToDate = 1016;   // "%u Files processed to date."
inline constexpr int kIdFileSaved = 1017;     // this file's saved bytes
inline constexpr int kIdBatchSaved = 1018;    // saved bytes of this batch
inline constexpr int kIdDateSaved = 1019;     // saved bytes to date
inline constexpr int kIdFilePercent = 1020;   // this file's percentage
inline constexpr int kIdDatePercent = 1021;   // never filled
inline constexpr int kIdBatchPercent = 1022;  // this batch's percentage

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
// Beside the design's controls, in the space at their right: lossless, and
// the lossy level (QUALITY 2, 1 and 0).
inline constexpr int kIdPrefLossless = 1027;
inline constexpr int kIdPrefHigh = 1028;
inline constexpr int kIdPrefNormal = 1029;
inline constexpr int kIdPrefLow = 1030;
inline constexpr int kIdPrefLevelLabel = 1031;  // "Lossy level:" above the three

// The message dialog's text.
inline constexpr int kIdMessageText = 1002;

// The tick that drives the batch driver.
inline constexpr int kIdTimer = 42;
inline constexpr int kTimerMilliseconds = 800;
