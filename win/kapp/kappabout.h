// The About box: the program's name, version and release.
#pragma once

#include "kappokdialog.h"

class KAppAbout : public KAppOKDialog {
 public:
  // Shows the About box modally over inOwner.
  static void ShowAbout(wxWindow* inOwner);

  explicit KAppAbout(wxWindow* inOwner);
};
