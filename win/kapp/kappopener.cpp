#include "kappopener.h"

#include <wx/app.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <memory>

#include "kappmessage.h"
#include "kapptext.h"
#include "lmerrorcode.h"
#include "lmerrortext.h"
#include "pfidentity.h"
#include "pfopen.h"

namespace {

void ShowFailure(wxWindow* inOwner, const std::string& inPath, const std::string& inWhy) {
  KAppMessage::ShowMessage(
      inOwner, kOpenFailedCaption,
      KAppToText(("The file could not be opened: " + inWhy + ".\n\n" + inPath).c_str()));
}

// Why an opener that ran opened nothing: the file is not there (or cannot be
// read), or no program took it.
std::string WhyNotOpened(const std::string& inPath) {
  PfIdentity identity;
  const int error = PfIdentifyFile(inPath.c_str(), &identity);
  if (error != 0) return LmErrorText(LmFileErrnoToCode(error), error);
  return "no program opened it (is a program for text files set up on this desktop?)";
}

}  // namespace

void KAppOpenFile(wxWindow* inOwner, const std::string& inPath, const std::string& inFolder) {
  // Made and read on this thread only; the opener's thread just hands it on.
  auto owner = std::make_shared<wxWeakRef<wxWindow>>(inOwner);
  const bool started =
      PfOpenInUserProgram(inPath.c_str(), inFolder.c_str(), [owner, inPath](bool inOpened) {
        if (inOpened || wxTheApp == nullptr) return;
        wxTheApp->CallAfter(
            [owner, inPath] { ShowFailure(owner->get(), inPath, WhyNotOpened(inPath)); });
      });
  if (!started) {
    ShowFailure(inOwner, inPath,
                "xdg-open, which opens files in their programs, cannot be started (it comes "
                "with xdg-utils)");
  }
}
