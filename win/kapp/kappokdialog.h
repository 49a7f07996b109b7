// A modal dialog that only its OK button closes: Escape and the window
// manager's close request leave it open.
#pragma once

#include <wx/dialog.h>

class KAppOKDialog : public wxDialog {
 protected:
  // A centred dialog of inWidth by inHeight dialog units with its default OK
  // button at inOKX, inOKY (50 by 14 units).
  KAppOKDialog(wxWindow* inOwner, const wxString& inCaption, int inWidth, int inHeight, int inOKX,
               int inOKY);
};
