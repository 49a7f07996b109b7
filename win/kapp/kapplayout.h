// Builds a window of the desktop program from its description in
// kappdialogs.h: its size and its controls, placed by dialog units.
#pragma once

#include <wx/window.h>

#include "kappdialogs.h"

// Gives inWindow the size of inDialog (a panel's whole size, a modal
// dialog's client area) and creates inDialog's controls in it, in their
// order; a default button becomes the window's default.
void KAppBuildLayout(wxWindow* inWindow, const KAppDialog& inDialog);
