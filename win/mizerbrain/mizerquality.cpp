#include "mizerquality.h"

#include <algorithm>

namespace {

constexpr const char* kLevelNames[kMizerLevelCount] = {"low", "normal", "high"};

uint32_t Within(uint32_t inValue, uint32_t inLow, uint32_t inHigh) {
  return std::clamp(inValue, inLow, inHigh);
}

}  // namespace

const char* MizerLevelName(uint32_t inLevel) {
  return kLevelNames[std::min(inLevel, kMizerLevelCount - 1)];
}

TwQuality MizerLevelQuality(MizerLevel inLevel) {
  TwQuality quality;
  switch (inLevel) {
    case MizerLevel::kLow:
      quality.mColors = 64;
      quality.mTolerance = 40;
      quality.mSwaps = false;
      break;
    case MizerLevel::kHigh:
      quality.mColors = 256;
      quality.mTolerance = 4;
      quality.mSnap = false;
      quality.mSwaps = false;
      break;
    case MizerLevel::kNormal: break;
  }
  return quality;
}

TwQuality MizerReadQuality(const MizerPrefs& inPrefs) {
  TwQuality quality =
      MizerLevelQuality(MizerLevel(Within(inPrefs.Read(kPrefQuality), 0, kMizerLevelCount - 1)));
  quality.mLossless = inPrefs.Read(kPrefLossless) != 0;
  const auto set = [&](const MizerSetting& inSetting) {
    return inPrefs.SourceOf(inSetting) != MizerPrefs::Source::kDefault;
  };
  if (set(kPrefColors)) quality.mColors = Within(inPrefs.Read(kPrefColors), 2, 256);
  if (set(kPrefTolerance)) quality.mTolerance = Within(inPrefs.Read(kPrefTolerance), 0, 255);
  if (set(kPrefSnap)) quality.mSnap = inPrefs.Read(kPrefSnap) != 0;
  if (set(kPrefSwaps)) quality.mSwaps = inPrefs.Read(kPrefSwaps) != 0;
  return quality;
}

std::string MizerQualityName(const TwQuality& inQuality) {
  if (inQuality.mLossless) return "lossless";
  for (uint32_t level = 0; level < kMizerLevelCount; ++level) {
    if (MizerLevelQuality(MizerLevel(level)) == inQuality) return kLevelNames[level];
  }
  return "colors=" + std::to_string(inQuality.mColors) +
         ",tolerance=" + std::to_string(inQuality.mTolerance) +
         ",snap=" + std::to_string(inQuality.mSnap ? 1 : 0) +
         ",swaps=" + std::to_string(inQuality.mSwaps ? 1 : 0);
}
