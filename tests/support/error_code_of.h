// The code of the LmErrorCode a call raises, or km_NoErr when it raises none.
#pragma once

#include "lmerrorcode.h"

inline int32_t CodeOf(auto&& inCall) {
  try {
    inCall();
  } catch (const LmErrorCode& error) {
    return error.GetCode();
  }
  return km_NoErr;
}
