// The message dialog: a caption, one text and an OK button.
#pragma once

#include "kappokdialog.h"

class KAppMessage : public KAppOKDialog {
 public:
  // Shows inText under inCaption modally over inOwner.
  static void ShowMessage(wxWindow* inOwner, const wxString& inCaption, const wxString& inText);

  KAppMessage(wxWindow* inOwner, const wxString& inCaption, const wxString& inText);
};
