// The steps both desktop shells take for a command and for a path to queue.
#pragma once

#include <functional>
#include <string>

class KAppShell;
class MizerBrain;

// Carries out inCommand, an id of kappcommands.h from the menu, Ctrl+O or
// the progress panel's buttons: Pause, Cancel and Clear Log File on ioBrain
// (nothing without a driver), the others by ioShell. A failure in it (only
// memory can run out) is dropped. False for an id that is no command.
bool KAppDoCommand(KAppShell& ioShell, MizerBrain* ioBrain, int inCommand);

// Runs inQueue on ioBrain (nothing without a driver); when memory runs out,
// ioShell shows inItem in the message for that.
void KAppQueueOrReport(KAppShell& ioShell, MizerBrain* ioBrain, const std::string& inItem,
                       const std::function<void(MizerBrain&)>& inQueue);
