#include "kappokdialog.h"

#include "kappcommands.h"
#include "kapplayout.h"

KAppOKDialog::KAppOKDialog(wxWindow* inOwner, const KAppDialog& inLayout, const wxString& inCaption)
    : wxDialog(inOwner, wxID_ANY, inCaption, wxDefaultPosition, wxDefaultSize, wxCAPTION) {
  KAppBuildLayout(this, inLayout);
  SetAffirmativeId(kIdOK);
  SetEscapeId(wxID_NONE);
  Bind(wxEVT_CLOSE_WINDOW, [](wxCloseEvent& inEvent) {
    if (inEvent.CanVeto()) {
      inEvent.Veto();
    } else {
      inEvent.Skip();
    }
  });
}
