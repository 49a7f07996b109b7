#include "kappabout.h"

#include "kappdialogs.h"

void KAppAbout::ShowAbout(wxWindow* inOwner) {
  KAppAbout dialog(inOwner);
  dialog.ShowModal();
}

KAppAbout::KAppAbout(wxWindow* inOwner)
    : KAppOKDialog(inOwner, kKAppAboutDialog, wxString::FromUTF8(kKAppAboutDialog.mCaption)) {
  Centre();
}
