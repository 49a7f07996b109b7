#include "kappwincommands.h"

#include "kappopenlog.h"
#include "kappwin.h"
#include "kappwinokdialog.h"
#include "kappwinopenfiles.h"
#include "kappwinopenfolder.h"
#include "kappwinprefsdialog.h"
#include "kappwords.h"
#include "mizerlog.h"
#include "pfopen.h"

void KAppWinShell::Exit() { PostMessageW(mWindow, WM_CLOSE, 0, 0); }

void KAppWinShell::ShowAbout() { KAppShowAbout(mWindow); }

// The accelerator is translated for the window that then owns the dialog, as
// the menu's item is.
void KAppWinShell::ChooseFiles(bool) { KAppOpenFiles(mApp, mWindow); }

void KAppWinShell::ChooseFolder() { KAppOpenFolder(mApp, mWindow); }

// The log in the program the shell associates with it, started in the
// program's folder; a failure is told in the message dialog.
void KAppWinShell::OpenLog() {
  const std::string log = MizerLog::GetLogPath();
  bool opened = false;
  PfOpenInUserProgram(log.c_str(), mApp.GetCommandFolder().c_str(),
                      [&opened](bool inOpened) { opened = inOpened; });
  if (opened) return;
  KAppShowMessage(mApp.GetMainWindow(), kOpenFailedCaption,
                  KAppOpenFailedText(log, KAppWhyNotOpened(log)).c_str());
}

void KAppWinShell::EditPreferences() { KAppEditPreferences(mWindow, mApp.GetStore()); }

void KAppWinShell::ShowMemoryMessage(const std::string& inItem) {
  KAppShowMessage(mApp.GetMainWindow(), kMemoryCaption, inItem.c_str());
}
