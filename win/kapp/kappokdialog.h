// A modal dialog that only its OK button closes: Escape and the window
// manager's close request leave it open.
#pragma once

#include <wx/dialog.h>

struct KAppDialog;

class KAppOKDialog : public wxDialog {
 protected:
  // A dialog laid out as inLayout, under inCaption; its default button is
  // OK. The dialog centres itself once its content is set.
  KAppOKDialog(wxWindow* inOwner, const KAppDialog& inLayout, const wxString& inCaption);
};
