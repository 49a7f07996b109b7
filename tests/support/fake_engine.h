// Stands in for the optimiser in the desktop programs' tests: records each
// call and saves mSaved bytes of every file larger than that, running
// mDuring (when set) inside the call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mizerbrain.h"

struct FakeEngine {
  std::vector<std::string> mCalls;
  uint32_t mSaved = 100;
  std::function<void(const char* inPath)> mDuring;

  MizerEngine Get() {
    return [this](const TwFile& inFile, uint32_t inSize, const TwContext&) {
      mCalls.push_back(inFile.mPath.c_str());
      if (mDuring) mDuring(inFile.mPath.c_str());
      const uint32_t newSize = inSize > mSaved ? inSize - mSaved : inSize;
      return TwResult{
          newSize < inSize ? TwOutcome::kSmaller : TwOutcome::kUnchanged, newSize, 0, {}};
    };
  }
};
