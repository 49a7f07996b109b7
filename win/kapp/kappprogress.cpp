#include "kappprogress.h"

#include <wx/button.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "kappcommands.h"
#include "kappunits.h"

namespace {

enum Kind { kGroup, kLabel, kLeftText, kRightText, kButton };

struct Control {
  Kind mKind;
  int mId;  // wxID_ANY for the fixed labels
  const char* mText;
  int mX, mY, mWidth, mHeight;  // dialog units
};

constexpr int kWidth = 216;
constexpr int kHeight = 151;

constexpr Control kControls[] = {
    {kGroup, wxID_ANY, "Current File", 18, 20, 175, 35},
    {kLabel, wxID_ANY, "Name:", 26, 32, 22, 8},
    {kLeftText, kIdFileName, "", 59, 33, 129, 8},
    {kLabel, wxID_ANY, "Size:", 26, 42, 16, 8},
    {kLeftText, kIdFileSize, "", 59, 42, 129, 8},
    {kGroup, wxID_ANY, "Totals", 18, 62, 175, 55},
    {kLabel, wxID_ANY, "This File:", 35, 72, 29, 8},
    {kLeftText, kIdFileSaved, "", 73, 72, 80, 8},
    {kRightText, kIdFilePercent, "", 158, 72, 30, 8},
    {kLabel, wxID_ANY, "This Batch:", 28, 82, 37, 8},
    {kLeftText, kIdBatchSaved, "", 68, 82, 85, 8},
    {kRightText, kIdBatchPercent, "", 158, 82, 30, 8},
    {kLabel, wxID_ANY, "To Date:", 36, 92, 29, 8},
    {kLeftText, kIdDateSaved, "", 68, 92, 90, 8},
    {kRightText, kIdDatePercent, "", 158, 92, 30, 8},
    {kLeftText, kIdFilesToDate, "", 23, 104, 150, 8},
    {kButton, kIdPauseButton, "Pause", 90, 127, 50, 14},
    {kButton, kIdCancelButton, "Cancel", 150, 127, 50, 14},
};

}  // namespace

KAppProgress::KAppProgress(wxWindow* inParent) : wxPanel(inParent, wxID_ANY) {
  SetSize(KAppDialogRect(this, 0, 0, kWidth, kHeight));
  for (const Control& control : kControls) {
    const wxRect place =
        KAppDialogRect(this, control.mX, control.mY, control.mWidth, control.mHeight);
    const wxString text = wxString::FromUTF8(control.mText);
    switch (control.mKind) {
      case kGroup:
        new wxStaticBox(this, control.mId, text, place.GetPosition(), place.GetSize());
        break;
      case kLabel:
      case kLeftText:
        new wxStaticText(this, control.mId, text, place.GetPosition(), place.GetSize(),
                         wxALIGN_LEFT | wxST_NO_AUTORESIZE);
        break;
      case kRightText:
        new wxStaticText(this, control.mId, text, place.GetPosition(), place.GetSize(),
                         wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
        break;
      case kButton:
        (new wxButton(this, control.mId, text, place.GetPosition(), place.GetSize()))->Disable();
        break;
    }
  }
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
