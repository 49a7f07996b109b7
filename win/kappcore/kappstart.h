// The start of the desktop program, the same in both shells: the application
// made by inMakeApp, then the batch driver over the application's interface
// and preference store, keeping the record of optimised files (trimwise-cli's
// record: a file either program wrote is left alone) and lending the cores to
// the optimiser inside each file.
#pragma once

#include <memory>
#include <new>

#include "lmerrorcode.h"
#include "mizerbrain.h"
#include "mizerprefs.h"
#include "pfprocessors.h"

// Returns false, with neither made, when memory runs out or a part of the
// application cannot be created: the shell then shows its fatal message.
template <class App, class MakeApp>
bool KAppStart(const MakeApp& inMakeApp, MizerEngine inEngine, std::unique_ptr<App>& outApp,
               std::unique_ptr<MizerBrain>& outBrain) {
  try {
    outApp.reset(inMakeApp());
    outBrain.reset(
        LmNew<MizerBrain>(outApp->GetUI(), MizerPrefs(outApp->GetStore()), std::move(inEngine)));
    outBrain->KeepRecord(true);
    // One file at a time, as ever, with every core working inside it.
    outBrain->SetFileThreads(PfUsableProcessors());
    return true;
  } catch (const LmErrorCode&) {
  } catch (const std::bad_alloc&) {
  }
  outBrain.reset();
  outApp.reset();
  return false;
}
