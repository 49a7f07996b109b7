// The commands of the main menu, its Ctrl+O accelerator and (through the
// progress dialog's own procedure) its buttons.
#pragma once

#include <windows.h>

class KApp;

// Carries out inCommand, received by inWindow, which owns the dialogs it
// opens; other ids do nothing. A failure (only memory can run out here) is
// not reported and does not leave the call.
void KAppDoCommand(const KApp& inApp, HWND inWindow, int inCommand);
