#include "kappmessage.h"

#include <wx/stattext.h>

#include "kappids.h"
#include "kappunits.h"

void KAppMessage::ShowMessage(wxWindow* inOwner, const wxString& inCaption,
                              const wxString& inText) {
  KAppMessage dialog(inOwner, inCaption, inText);
  dialog.ShowModal();
}

KAppMessage::KAppMessage(wxWindow* inOwner, const wxString& inCaption, const wxString& inText)
    : KAppOKDialog(inOwner, inCaption, 217, 101, 83, 77) {
  const wxRect at = KAppDialogRect(this, 16, 12, 185, 53);
  wxStaticText* text = new wxStaticText(this, kIdMessageText, wxString(), at.GetPosition(),
                                        at.GetSize(), wxALIGN_LEFT | wxST_NO_AUTORESIZE);
  // A path is shown as it is, its "&" no mnemonic.
  text->SetLabelText(inText);
  text->Wrap(at.GetWidth());
  Centre();
}
