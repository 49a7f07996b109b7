// Nothing may leave a window or dialog procedure: the system's frames between
// the message loop and the procedure cannot pass an exception on.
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
