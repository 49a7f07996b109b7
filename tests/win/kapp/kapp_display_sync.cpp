// Xlib apart from the tests, whose names its macros would take.
#include <wx/utils.h>

#include "kapp_test_support.h"
// Last: its macros (None, Status, ...) would break the headers above.
#include <X11/Xlib.h>

namespace kapptest {

void SyncWithDisplay() { XSync(static_cast<Display*>(wxGetDisplay()), False); }

}  // namespace kapptest
