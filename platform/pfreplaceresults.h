// The results of replacing a file, as both systems' replacing makes them.
// For the platform layer's own implementations.
#pragma once

#include <cstdint>

#include "pfreplace.h"

namespace pfreplace {

inline PfReplaceResult Result(PfReplaceResult::Status inStatus) {
  PfReplaceResult result;
  result.mStatus = inStatus;
  return result;
}
inline PfReplaceResult Done() { return Result(PfReplaceResult::kReplaced); }
inline PfReplaceResult Changed() { return Result(PfReplaceResult::kChanged); }
inline PfReplaceResult Refused(PfRefusal inRefusal, uint64_t inLinks = 0) {
  PfReplaceResult result = Result(PfReplaceResult::kRefused);
  result.mRefusal = inRefusal;
  result.mLinks = inLinks;
  return result;
}
// A failure after the file, its folder and the temporary were reached.
inline PfReplaceResult Failed(int inError) {
  PfReplaceResult result = Result(PfReplaceResult::kFailed);
  result.mError = inError;
  return result;
}
// A failure to reach the file, its folder or the temporary.
inline PfReplaceResult FailedOpening(int inError) {
  PfReplaceResult result = Failed(inError);
  result.mOpening = true;
  return result;
}

}  // namespace pfreplace
