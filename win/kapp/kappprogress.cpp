#include "kappprogress.h"

#include <wx/button.h>
#include <wx/stattext.h>

#include "kappdialogs.h"
#include "kapplayout.h"

KAppProgress::KAppProgress(wxWindow* inParent) : wxPanel(inParent, wxID_ANY) {
  KAppBuildLayout(this, kKAppProgressDialog);
  EnableButton(kIdPauseButton, false);
  EnableButton(kIdCancelButton, false);
  Bind(wxEVT_PAINT, [this](wxPaintEvent& inEvent) {
    ++mPaintCount;
    inEvent.Skip();
  });
}

void KAppProgress::SetText(int inId, const wxString& inText) {
  // The driver's texts are shown as they are: an "&" in a path is no mnemonic.
  wxStaticText* text = dynamic_cast<wxStaticText*>(FindWindow(inId));
  if (text != nullptr) text->SetLabelText(inText);
}

void KAppProgress::EnableButton(int inId, bool inEnable) {
  wxButton* button = dynamic_cast<wxButton*>(FindWindow(inId));
  if (button != nullptr) button->Enable(inEnable);
}
