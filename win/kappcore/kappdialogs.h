// The desktop program's dialogs, each described once: its controls with
// their kinds, ids, texts and places in dialog units. The wxWidgets shell
// builds its windows from these tables; the Win32 shell's resource script is
// made from them by the build (win/kappwin/kappwinscript.cmake), which reads
// this file line by line: each control and each dialog stays on one line,
// and a text is string literals with TRIMWISE_VERSION or TRIMWISE_SYSTEM
// between them.
#pragma once

#include <span>

#include "kappcommands.h"

enum KAppControlKind {
  kKAppGroupBox,
  kKAppText,        // left-aligned
  kKAppPathText,    // left-aligned, an "&" shown as it is
  kKAppRightText,   // right-aligned
  kKAppButton,      // a push button
  kKAppDefault,     // the default push button
  kKAppCheckBox,    // a check box that ticks itself
  kKAppFirstRadio,  // a radio button that starts a group
  kKAppRadio,       // a radio button of the group above it
  kKAppIcon,        // the program's icon
};

struct KAppControl {
  KAppControlKind mKind;
  int mId;  // kIdNone for a control that nothing addresses
  const char* mText;
  int mX, mY, mWidth, mHeight;
};

enum KAppDialogKind {
  kKAppPanel,  // a borderless child, the whole content of its window
  kKAppModal,  // a centred modal dialog with a caption and no close box
};

struct KAppDialog {
  KAppDialogKind mKind;
  const char* mCaption;  // empty: set when the dialog opens
  int mWidth, mHeight;
  std::span<const KAppControl> mControls;
};

// clang-format off
inline constexpr KAppControl kKAppProgressControls[] = {
    {kKAppGroupBox, kIdNone, "Current File", 18, 20, 175, 35},
    {kKAppText, kIdNone, "Name:", 26, 32, 22, 8},
    {kKAppPathText, kIdFileName, "", 59, 33, 129, 8},
    {kKAppText, kIdNone, "Size:", 26, 42, 16, 8},
    {kKAppText, kIdFileSize, "", 59, 42, 129, 8},
    {kKAppGroupBox, kIdNone, "Totals", 18, 62, 175, 55},
    {kKAppText, kIdNone, "This File:", 35, 72, 29, 8},
    {kKAppText, kIdFileSaved, "", 73, 72, 80, 8},
    {kKAppRightText, kIdFilePercent, "", 158, 72, 30, 8},
    {kKAppText, kIdNone, "This Batch:", 28, 82, 37, 8},
    {kKAppText, kIdBatchSaved, "", 68, 82, 85, 8},
    {kKAppRightText, kIdBatchPercent, "", 158, 82, 30, 8},
    {kKAppText, kIdNone, "To Date:", 36, 92, 29, 8},
    {kKAppText, kIdDateSaved, "", 68, 92, 90, 8},
    {kKAppRightText, kIdDatePercent, "", 158, 92, 30, 8},
    {kKAppText, kIdFilesToDate, "", 23, 104, 150, 8},
    {kKAppButton, kIdPauseButton, "Pause", 90, 127, 50, 14},
    {kKAppButton, kIdCancelButton, "Cancel", 150, 127, 50, 14},
};
inline constexpr KAppDialog kKAppProgressDialog = {kKAppPanel, "", 216, 151, kKAppProgressControls};

inline constexpr KAppControl kKAppPrefsControls[] = {
    {kKAppCheckBox, kIdPrefBackup, "Make a backup before optimizing files.", 15, 15, 137, 10},
    {kKAppCheckBox, kIdPrefOverwriteBackup, "Overwrite old backups.", 31, 31, 89, 10},
    {kKAppCheckBox, kIdPrefLog, "Record results in log file", 15, 54, 91, 10},
    {kKAppFirstRadio, kIdPrefLogAll, "Log All Messages", 35, 70, 71, 10},
    {kKAppRadio, kIdPrefLogResults, "Only Log Optimization Results", 35, 85, 109, 10},
    {kKAppCheckBox, kIdPrefAllowCrop, "Allow cropping of transparent areas in single image GIF's.", 15, 102, 195, 10},
    // Beside them, in the space at their right: the quality.
    {kKAppCheckBox, kIdPrefLossless, "Lossless", 160, 15, 55, 10},
    {kKAppText, kIdPrefLevelLabel, "Lossy level:", 160, 31, 55, 8},
    {kKAppFirstRadio, kIdPrefHigh, "High", 165, 43, 45, 10},
    {kKAppRadio, kIdPrefNormal, "Normal", 165, 56, 45, 10},
    {kKAppRadio, kIdPrefLow, "Low", 165, 69, 45, 10},
    {kKAppDefault, kIdOK, "OK", 105, 130, 48, 15},
    {kKAppButton, kIdCancel, "Cancel", 165, 130, 50, 14},
};
inline constexpr KAppDialog kKAppPrefsDialog = {kKAppModal, "Trimwise " TRIMWISE_VERSION " Preferences", 227, 156, kKAppPrefsControls};

inline constexpr KAppControl kKAppAboutControls[] = {
    {kKAppIcon, kIdNone, "", 12, 14, 21, 20},
    {kKAppText, kIdNone, "Trimwise version " TRIMWISE_VERSION " for " TRIMWISE_SYSTEM, 44, 14, 170, 8},
    {kKAppText, kIdNone, "Release - 6", 44, 26, 170, 8},
    {kKAppText, kIdNone, "Makes GIF files smaller, in place and in batches.", 44, 46, 170, 8},
    {kKAppText, kIdNone, "Drop files or folders on the window, or choose them", 44, 62, 170, 8},
    {kKAppText, kIdNone, "with File > Open File(s)... and File > Open Folder...", 44, 72, 170, 8},
    {kKAppDefault, kIdOK, "OK", 91, 127, 50, 14},
};
inline constexpr KAppDialog kKAppAboutDialog = {kKAppModal, "About Trimwise " TRIMWISE_VERSION, 232, 151, kKAppAboutControls};

inline constexpr KAppControl kKAppMessageControls[] = {
    {kKAppPathText, kIdMessageText, "", 16, 12, 185, 53},
    {kKAppDefault, kIdOK, "OK", 83, 77, 50, 14},
};
inline constexpr KAppDialog kKAppMessageDialog = {kKAppModal, "", 217, 101, kKAppMessageControls};
// clang-format on
