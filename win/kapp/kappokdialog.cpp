#include "kappokdialog.h"

#include <wx/button.h>

#include "kappids.h"
#include "kappunits.h"

KAppOKDialog::KAppOKDialog(wxWindow* inOwner, const wxString& inCaption, int inWidth, int inHeight,
                           int inOKX, int inOKY)
    : wxDialog(inOwner, wxID_ANY, inCaption, wxDefaultPosition, wxDefaultSize, wxCAPTION) {
  SetClientSize(KAppDialogRect(this, 0, 0, inWidth, inHeight).GetSize());
  const wxRect at = KAppDialogRect(this, inOKX, inOKY, 50, 14);
  wxButton* ok = new wxButton(this, kIdOK, "OK", at.GetPosition(), at.GetSize());
  ok->SetDefault();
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
