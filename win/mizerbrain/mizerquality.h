// The quality a run optimises with, from the settings: lossless, or a named
// level of the lossy passes whose values single settings override.
#pragma once

#include <cstdint>
#include <string>

#include "mizerprefs.h"
#include "twquality.h"

// The named levels, as QUALITY stores them.
enum class MizerLevel : uint32_t { kLow = 0, kNormal = 1, kHigh = 2 };
inline constexpr uint32_t kMizerLevelCount = 3;

// The words of the levels, by QUALITY's value: "low", "normal", "high".
const char* MizerLevelName(uint32_t inLevel);

// The values of a named level; normal is the optimiser's own.
TwQuality MizerLevelQuality(MizerLevel inLevel);

// LOSSLESS, then QUALITY's level with COLORS, TOLERANCE, SNAP and SWAPS
// where this run or the store sets them; values outside their ranges are
// brought inside.
TwQuality MizerReadQuality(const MizerPrefs& inPrefs);

// How a quality is named where a file's result is told and recorded:
// "lossless", a level's name when it is exactly that level, else the
// values, as "colors=64,tolerance=10,snap=1,swaps=0".
std::string MizerQualityName(const TwQuality& inQuality);
