// Nothing may leave a command or a window or dialog procedure: the frames
// between the event loop and the handler (the system's or the toolkit's, and
// those of a run whose pump dispatched the event) cannot pass an exception on.
#pragma once

#include <exception>

#include "lmerrorcode.h"

// Runs inStep. Its failure (in a command, only memory can run out) is
// dropped: what it had not done yet is not done, as when a command ends.
template <typename Step>
void KAppGuarded(Step&& inStep) {
  try {
    inStep();
  } catch (const LmErrorCode&) {
  } catch (const std::exception&) {
  }
}
