// The open-file dialog (File > Open File(s)..., Ctrl+O): GIF files, several
// at once, queued in the order the dialog gives them.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

class KApp;

// The dialog's file buffer, in characters. The selection is written into it
// whole: the folder and every chosen name. This holds thousands of names;
// a selection that still does not fit is told, not cut short.
inline constexpr size_t kChosenFilesChars = size_t(1) << 20;

// Shows the dialog over inOwner and queues the chosen files with AddPath;
// one that runs out of memory is reported with its path, and the others are
// still queued.
void KAppOpenFiles(const KApp& inApp, HWND inOwner);

// The chosen paths as the dialog leaves them in its file buffer inFiles:
// with inSingle (the file-title buffer is not empty), the one full path;
// otherwise the folder, a NUL, each name followed by a NUL, and one more NUL,
// each path being the folder and a name with one separator between them.
std::vector<std::string> KAppChosenPaths(const wchar_t* inFiles, bool inSingle);

// The message's caption and text for a selection too large for the buffer.
inline constexpr char kTooManyFilesCaption[] = "Open File(s)";
inline constexpr char kTooManyFilesText[] =
    "The files chosen have too many names to be read at once; none was queued. "
    "Choose fewer, or their folder with File > Open Folder...";
