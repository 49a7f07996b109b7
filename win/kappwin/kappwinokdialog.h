// The About box (resource 132) and the message dialog (resource 133): modal
// dialogs that only their OK button closes; Escape leaves them open.
#pragma once

#include <windows.h>

// Shows the About box over inOwner.
void KAppShowAbout(HWND inOwner);
// Shows inText under inCaption over inOwner.
void KAppShowMessage(HWND inOwner, const char* inCaption, const char* inText);
