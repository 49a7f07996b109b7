#include "kappmessage.h"

#include <wx/stattext.h>

#include "kappdialogs.h"

void KAppMessage::ShowMessage(wxWindow* inOwner, const wxString& inCaption,
                              const wxString& inText) {
  KAppMessage dialog(inOwner, inCaption, inText);
  dialog.ShowModal();
}

KAppMessage::KAppMessage(wxWindow* inOwner, const wxString& inCaption, const wxString& inText)
    : KAppOKDialog(inOwner, kKAppMessageDialog, inCaption) {
  wxStaticText* text = static_cast<wxStaticText*>(FindWindow(kIdMessageText));
  // A path is shown as it is, its "&" no mnemonic.
  text->SetLabelText(inText);
  text->Wrap(text->GetSize().GetWidth());
  Centre();
}
