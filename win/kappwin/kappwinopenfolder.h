// The folder chooser (File > Open Folder...): the files of one folder join
// the batch driver's queue.
#pragma once

#include <windows.h>

class KApp;

// Shows the shell's folder chooser over inOwner, rooted at the desktop, and
// scans the chosen folder; a choice without a file-system path (a virtual
// folder) or a cancelled one does nothing.
void KAppOpenFolder(const KApp& inApp, HWND inOwner);
