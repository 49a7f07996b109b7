// The progress dialog (resource 134): a borderless child of the application
// window with the file in progress, the running totals and the Pause and
// Cancel buttons, which start greyed.
#pragma once

#include <windows.h>

// Creates the dialog as a modeless child of inParent; null when it cannot be
// created.
HWND KAppCreateProgress(HINSTANCE inInstance, HWND inParent);
// The dialog, null until it has opened and after it has been destroyed.
HWND KAppProgressDialog();
