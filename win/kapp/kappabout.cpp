#include "kappabout.h"

#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "kappicon.h"
#include "kappunits.h"

namespace {

struct Line {
  const char* mText;
  int mX, mY, mWidth, mHeight;  // dialog units
};

constexpr Line kLines[] = {
    {"Trimwise version " TRIMWISE_VERSION " for Linux", 44, 14, 170, 8},
    {"Release - 6", 44, 26, 170, 8},
    {"Makes GIF files smaller, in place and in batches.", 44, 46, 170, 8},
    {"Drop files or folders on the window, or choose them", 44, 62, 170, 8},
    {"with File > Open File(s)... and File > Open Folder...", 44, 72, 170, 8},
};

}  // namespace

void KAppAbout::ShowAbout(wxWindow* inOwner) {
  KAppAbout dialog(inOwner);
  dialog.ShowModal();
}

KAppAbout::KAppAbout(wxWindow* inOwner)
    : KAppOKDialog(inOwner, "About Trimwise " TRIMWISE_VERSION, 232, 151, 91, 127) {
  new wxStaticBitmap(this, wxID_ANY, KAppIcon::GetBitmap(),
                     KAppDialogRect(this, 12, 14, 0, 0).GetPosition());
  for (const Line& line : kLines) {
    const wxRect at = KAppDialogRect(this, line.mX, line.mY, line.mWidth, line.mHeight);
    new wxStaticText(this, wxID_ANY, wxString::FromUTF8(line.mText), at.GetPosition(), at.GetSize(),
                     wxALIGN_LEFT | wxST_NO_AUTORESIZE);
  }
  Centre();
}
