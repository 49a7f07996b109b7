// Texts that both desktop shells show outside their dialogs' own layouts.
#pragma once

// The main window's title.
inline constexpr char kMainWindowTitle[] = "Trimwise " TRIMWISE_VERSION;
// The message when the program cannot start.
inline constexpr char kFatalText[] = "Unable To Initialize Trimwise";
inline constexpr char kFatalCaption[] = "Fatal Error";
// The caption of the message for a path that could not be queued for want
// of memory; the path is its text.
inline constexpr char kMemoryCaption[] = "Out of Availible Memory";
// What the folder chooser asks.
inline constexpr char kFolderChooserTitle[] = "Choose a Folder To Optimize";
// The caption of the message when the log could not be opened in its
// program.
inline constexpr char kOpenFailedCaption[] = "Open Log File";
