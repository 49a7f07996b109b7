#include "kapp.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <new>

#include "kappmainframe.h"
#include "kapptext.h"
#include "lmerrorcode.h"
#include "mizerfiles.h"
#include "mizerprefs.h"

namespace {

// The folder of the program as started, with its closing "/"; "/" when the
// program was started without one.
std::string CommandFolder(const char* inProgramPath) {
  const std::string path(inProgramPath);
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("/") : path.substr(0, slash + 1);
}

KAppMainFrame* NewMainFrame(const WnPref& inStore, const std::string& inCommandFolder) {
  try {
    return new KAppMainFrame(inStore, inCommandFolder);
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

}  // namespace

int KApp::RunProgram(const char* inProgramPath, const std::vector<std::string>& inWords,
                     MizerEngine inEngine) {
  std::unique_ptr<KApp> app;
  std::unique_ptr<MizerBrain> brain;
  bool initialised = true;
  try {
    app.reset(LmNew<KApp>(inProgramPath));
    brain.reset(LmNew<MizerBrain>(app->GetUI(), MizerPrefs(app->GetStore()), std::move(inEngine)));
    // The record of optimised files is trimwise-cli's: a file either wrote is left alone.
    brain->KeepRecord(true);
  } catch (const LmErrorCode&) {
    initialised = false;
  } catch (const std::bad_alloc&) {
    initialised = false;
  }
  if (!initialised) {
    brain.reset();
    app.reset();
    wxMessageDialog fatal(nullptr, "Unable To Initialize Trimwise", "Fatal Error", wxOK);
    fatal.ShowModal();
    return 1;
  }
  app->QueueCommandLine(inWords);
  // Processing starts with the first tick; the driver ends the loop.
  wxTheApp->MainLoop();
  brain.reset();
  app.reset();
  return 0;
}

KApp::KApp(const char* inProgramPath)
    : mStore(kPrefProduct, kPrefVersion),
      mCommandFolder(CommandFolder(inProgramPath)),
      mFrame(NewMainFrame(mStore, mCommandFolder)),
      mUI(*mFrame) {
  mFrame->ShowCentred();
  if (!mFrame->StartTimer()) {
    delete mFrame;
    LmThrow(km_GeneralErr);
  }
}

// The event loop has ended: no handler of the frame is running.
KApp::~KApp() { delete mFrame; }

void KApp::QueueCommandLine(const std::vector<std::string>& inWords) const {
  for (const std::string& word : inWords) {
    if (word.empty()) continue;
    mFrame->QueueOrReport(KAppToText(word.c_str()), [&word](MizerBrain& ioBrain) {
      if (OpensAsFile(word.c_str()) || word.back() == '/') {
        ioBrain.AddFolder(word.c_str());
      } else {
        ioBrain.AddFolder((word + '/').c_str());
      }
    });
  }
}
