#include "kappcommand.h"

#include <new>

#include "kappcommands.h"
#include "kappguarded.h"
#include "kappshell.h"
#include "lmerrorcode.h"
#include "mizerbrain.h"
#include "mizerlog.h"

bool KAppDoCommand(KAppShell& ioShell, MizerBrain* ioBrain, int inCommand) {
  bool known = true;
  KAppGuarded([&] {
    switch (inCommand) {
      case kIdMenuExit: ioShell.Exit(); break;
      case kIdMenuAbout: ioShell.ShowAbout(); break;
      case kIdMenuPause:
      case kIdPauseButton:
        if (ioBrain != nullptr) ioBrain->Pause();
        break;
      case kIdMenuCancel:
      case kIdCancelButton:
        if (ioBrain != nullptr) ioBrain->Cancel();
        break;
      case kIdMenuOpenFiles: ioShell.ChooseFiles(false); break;
      case kIdAccelOpenFiles: ioShell.ChooseFiles(true); break;
      case kIdMenuOpenFolder: ioShell.ChooseFolder(); break;
      case kIdMenuOpenLog: ioShell.OpenLog(); break;
      case kIdMenuClearLog:
        if (ioBrain != nullptr) ioBrain->GetLog().ClearLog();
        break;
      case kIdMenuPreferences: ioShell.EditPreferences(); break;
      default: known = false; break;
    }
  });
  return known;
}

void KAppQueueOrReport(KAppShell& ioShell, MizerBrain* ioBrain, const std::string& inItem,
                       const std::function<void(MizerBrain&)>& inQueue) {
  if (ioBrain == nullptr) return;
  bool queued = true;
  try {
    inQueue(*ioBrain);
  } catch (const LmErrorCode&) {
    queued = false;
  } catch (const std::bad_alloc&) {
    queued = false;
  }
  // The message is modal: it is shown once the failure has been handled.
  if (!queued) ioShell.ShowMemoryMessage(inItem);
}
