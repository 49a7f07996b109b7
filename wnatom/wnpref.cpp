// What the preference store does alike on every system: the levels are read
// machine-wide first, or the per-user level alone.
#include "wnpref.h"

bool WnPref::ReadInt(const char* inName, uint32_t* outValue, Level* outLevel) const {
  return ReadFrom(kMachineLevel, inName, outValue, outLevel);
}

bool WnPref::ReadUserInt(const char* inName, uint32_t* outValue) const {
  return ReadFrom(kUserLevel, inName, outValue, nullptr);
}

bool WnPref::MachineDecides(const char* inName) const {
  uint32_t value = 0;
  Level level = kUserLevel;
  return ReadInt(inName, &value, &level) && level == kMachineLevel && !MayWriteMachineLevel();
}
