// Places controls by dialog units: a quarter of the average character width
// across, an eighth of the character height down, of the window's font.
#pragma once

#include <wx/window.h>

inline wxRect KAppDialogRect(wxWindow* inWindow, int inX, int inY, int inWidth, int inHeight) {
  return wxRect(inWindow->ConvertDialogToPixels(wxPoint(inX, inY)),
                inWindow->ConvertDialogToPixels(wxSize(inWidth, inHeight)));
}
