// The program's icon: a picture trimmed to a smaller frame.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

class KAppIcon {
 public:
  static wxIcon GetIcon();
  static wxBitmap GetBitmap();
};
