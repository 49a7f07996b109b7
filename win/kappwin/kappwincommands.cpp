#include "kappwincommands.h"

#include "kappcommands.h"
#include "kappopenlog.h"
#include "kappwin.h"
#include "kappwinguard.h"
#include "kappwinokdialog.h"
#include "kappwinopenfiles.h"
#include "kappwinopenfolder.h"
#include "kappwinprefsdialog.h"
#include "kappwords.h"
#include "mizerbrain.h"
#include "mizerlog.h"
#include "mizerui.h"
#include "pfopen.h"

namespace {

// The log in the program the shell associates with it, started in the
// program's folder; a failure is told in the message dialog.
void OpenLog(const KApp& inApp) {
  const std::string log = MizerLog::GetLogPath();
  bool opened = false;
  PfOpenInUserProgram(log.c_str(), inApp.GetCommandFolder().c_str(),
                      [&opened](bool inOpened) { opened = inOpened; });
  if (opened) return;
  KAppShowMessage(inApp.GetMainWindow(), kOpenFailedCaption,
                  KAppOpenFailedText(log, KAppWhyNotOpened(log)).c_str());
}

}  // namespace

void KAppDoCommand(const KApp& inApp, HWND inWindow, int inCommand) {
  MizerBrain* brain = MizerBrain::Get();
  KAppGuarded([&] {
    switch (inCommand) {
      case kIdMenuExit: PostMessageW(inWindow, WM_CLOSE, 0, 0); break;
      case kIdMenuAbout: KAppShowAbout(inWindow); break;
      case kIdMenuPause:
        if (brain != nullptr) brain->Pause();
        break;
      case kIdMenuCancel:
        if (brain != nullptr) brain->Cancel();
        break;
      case kIdMenuOpenFiles:
      case kIdAccelOpenFiles: KAppOpenFiles(inApp, inWindow); break;
      case kIdMenuOpenFolder: KAppOpenFolder(inApp, inWindow); break;
      case kIdMenuOpenLog: OpenLog(inApp); break;
      case kIdMenuClearLog:
        if (brain != nullptr) brain->GetLog().ClearLog();
        break;
      case kIdMenuPreferences: KAppEditPreferences(inWindow, inApp.GetStore()); break;
      default: break;
    }
  });
}
