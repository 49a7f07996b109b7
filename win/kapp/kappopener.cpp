#include "kappopener.h"

#include <wx/app.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <memory>

#include "kappmessage.h"
#include "kappopenlog.h"
#include "kapptext.h"
#include "kappwords.h"
#include "pfopen.h"

namespace {

void ShowFailure(wxWindow* inOwner, const std::string& inPath, const std::string& inWhy) {
  KAppMessage::ShowMessage(inOwner, kOpenFailedCaption,
                           KAppToText(KAppOpenFailedText(inPath, inWhy).c_str()));
}

}  // namespace

void KAppOpenFile(wxWindow* inOwner, const std::string& inPath, const std::string& inFolder) {
  // Made and read on this thread only; the opener's thread just hands it on.
  auto owner = std::make_shared<wxWeakRef<wxWindow>>(inOwner);
  const bool started =
      PfOpenInUserProgram(inPath.c_str(), inFolder.c_str(), [owner, inPath](bool inOpened) {
        if (inOpened || wxTheApp == nullptr) return;
        wxTheApp->CallAfter(
            [owner, inPath] { ShowFailure(owner->get(), inPath, KAppWhyNotOpened(inPath)); });
      });
  if (!started) {
    ShowFailure(inOwner, inPath,
                "xdg-open, which opens files in their programs, cannot be started (it comes "
                "with xdg-utils)");
  }
}
