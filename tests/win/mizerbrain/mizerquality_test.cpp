// The quality read from the settings: the named levels, single settings over
// them, values brought into their ranges, and the names results carry.
#include "mizerquality.h"

#include <gtest/gtest.h>

#include "mizer_test_env.h"

namespace {

TwQuality Quality(uint32_t inColors, uint32_t inTolerance, bool inSnap, bool inSwaps) {
  TwQuality quality;
  quality.mColors = inColors;
  quality.mTolerance = inTolerance;
  quality.mSnap = inSnap;
  quality.mSwaps = inSwaps;
  return quality;
}

// A store of its own, in a temporary folder.
class MizerQualityTest : public MizerTestEnv {};

TEST_F(MizerQualityTest, LevelsAndSingleSettings) {
  struct Case {
    std::vector<std::pair<const char*, uint32_t>> mOverrides;
    TwQuality mExpected;
    const char* mName;
  };
  TwQuality lossless;
  lossless.mLossless = true;
  const Case cases[] = {
      {{}, TwQuality(), "normal"},
      {{{"QUALITY", 2}}, Quality(256, 4, false, false), "high"},
      {{{"QUALITY", 0}}, Quality(64, 40, true, false), "low"},
      {{{"QUALITY", 9}}, Quality(256, 4, false, false), "high"},  // beyond the levels: the last
      {{{"QUALITY", 0}, {"COLORS", 32}},
       Quality(32, 40, true, false),
       "colors=32,tolerance=40,snap=1,swaps=0"},
      {{{"TOLERANCE", 0}, {"SWAPS", 0}},
       Quality(128, 0, true, false),
       "colors=128,tolerance=0,snap=1,swaps=0"},
      {{{"COLORS", 1}, {"TOLERANCE", 999}},
       Quality(2, 255, true, true),
       "colors=2,tolerance=255,snap=1,swaps=1"},
      // The default's values, set one by one, are the default.
      {{{"COLORS", 128}, {"SNAP", 1}}, TwQuality(), "normal"},
      {{{"LOSSLESS", 1}}, lossless, "lossless"},
  };
  for (const Case& c : cases) {
    MizerPrefs prefs;
    for (const auto& [name, value] : c.mOverrides) prefs.SetOverride(name, value);
    const TwQuality quality = MizerReadQuality(prefs);
    EXPECT_TRUE(quality == c.mExpected) << c.mName;
    EXPECT_EQ(MizerQualityName(quality), c.mName);
  }
}

// A stored value counts as set, as an override does.
TEST_F(MizerQualityTest, StoredSettingsOverrideTheLevel) {
  const MizerPrefs prefs;
  ASSERT_TRUE(prefs.Write(kPrefQuality, 2));
  ASSERT_TRUE(prefs.Write(kPrefTolerance, 28));
  EXPECT_TRUE(MizerReadQuality(prefs) == Quality(256, 28, false, false));
  EXPECT_EQ(MizerQualityName(MizerReadQuality(prefs)), "colors=256,tolerance=28,snap=0,swaps=0");
}

}  // namespace
