// The Preferences dialog (resource 131): the five user settings of the
// preference store as check boxes and radio buttons, written back when the
// user presses OK.
#pragma once

#include <windows.h>

class WnPref;

// Reads the settings, shows the dialog modally over inOwner and, when the
// user presses OK, writes them; true then, false on Cancel (or Escape).
bool KAppEditPreferences(HWND inOwner, const WnPref& inStore);
