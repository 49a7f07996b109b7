#include "kapp.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <new>

#include "kappcommandfolder.h"
#include "kappmainframe.h"
#include "kappqueue.h"
#include "kappstart.h"
#include "kapptext.h"
#include "kappwords.h"
#include "lmerrorcode.h"
#include "mizerprefs.h"

namespace {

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
  if (!KAppStart([&] { return LmNew<KApp>(inProgramPath); }, std::move(inEngine), app, brain)) {
    wxMessageDialog fatal(nullptr, kFatalText, kFatalCaption, wxOK);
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
      mCommandFolder(KAppCommandFolder(inProgramPath)),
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
    mFrame->QueueOrReport(word, [&word](MizerBrain& ioBrain) { KAppQueueWord(ioBrain, word); });
  }
}
