#include "kappicon.h"

#include "trimwise.xpm"

wxIcon KAppIcon::GetIcon() { return wxIcon(trimwise_xpm); }

wxBitmap KAppIcon::GetBitmap() { return wxBitmap(trimwise_xpm); }
