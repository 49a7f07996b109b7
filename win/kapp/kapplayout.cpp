#include "kapplayout.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "kappicon.h"

namespace {

// A rectangle of dialog units of inWindow's font in pixels: a quarter of the
// average character width across, an eighth of the character height down.
wxRect DialogRect(wxWindow* inWindow, int inX, int inY, int inWidth, int inHeight) {
  return wxRect(inWindow->ConvertDialogToPixels(wxPoint(inX, inY)),
                inWindow->ConvertDialogToPixels(wxSize(inWidth, inHeight)));
}

void BuildControl(wxWindow* inWindow, const KAppControl& inControl) {
  const wxRect at =
      DialogRect(inWindow, inControl.mX, inControl.mY, inControl.mWidth, inControl.mHeight);
  const wxString text = wxString::FromUTF8(inControl.mText);
  const int id = inControl.mId;
  switch (inControl.mKind) {
    case kKAppGroupBox: new wxStaticBox(inWindow, id, text, at.GetPosition(), at.GetSize()); break;
    case kKAppText:
    case kKAppPathText:
      new wxStaticText(inWindow, id, text, at.GetPosition(), at.GetSize(),
                       wxALIGN_LEFT | wxST_NO_AUTORESIZE);
      break;
    case kKAppRightText:
      new wxStaticText(inWindow, id, text, at.GetPosition(), at.GetSize(),
                       wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
      break;
    case kKAppButton: new wxButton(inWindow, id, text, at.GetPosition(), at.GetSize()); break;
    case kKAppDefault:
      (new wxButton(inWindow, id, text, at.GetPosition(), at.GetSize()))->SetDefault();
      break;
    case kKAppCheckBox: new wxCheckBox(inWindow, id, text, at.GetPosition(), at.GetSize()); break;
    case kKAppFirstRadio:
      new wxRadioButton(inWindow, id, text, at.GetPosition(), at.GetSize(), wxRB_GROUP);
      break;
    case kKAppRadio: new wxRadioButton(inWindow, id, text, at.GetPosition(), at.GetSize()); break;
    case kKAppIcon:
      new wxStaticBitmap(inWindow, id, KAppIcon::GetBitmap(), at.GetPosition());
      break;
  }
}

}  // namespace

void KAppBuildLayout(wxWindow* inWindow, const KAppDialog& inDialog) {
  const wxSize size = DialogRect(inWindow, 0, 0, inDialog.mWidth, inDialog.mHeight).GetSize();
  if (inDialog.mKind == kKAppPanel) {
    inWindow->SetSize(size);
  } else {
    inWindow->SetClientSize(size);
  }
  for (const KAppControl& control : inDialog.mControls) BuildControl(inWindow, control);
}
