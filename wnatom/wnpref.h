// The program's store of named 32-bit values.
#pragma once

#include <cstdint>
#include <string>

// Each value lives in two plain-text files named
// "Tanager/<product>/<version>/preferences": a machine-wide one in the
// machine's configuration folder and a per-user one in the user's
// (pfuserfolders.h). A line "NAME=VALUE" holds a value,
// VALUE being a decimal unsigned 32-bit number; names match regardless of case
// and the first line naming a value decides. Other lines are kept and ignored.
//
// Reads try the machine-wide level first (an administrator's file, read
// wherever it is readable) and then the per-user level; writes go to the
// per-user level only, whoever runs the program, so that no run changes the
// values of other users. Nothing is cached and every call opens and closes the
// files it needs, so one store may be used from several threads at once.
class WnPref {
 public:
  // Where a value was found.
  enum Level { kMachineLevel, kUserLevel };

  WnPref(const char* inProduct, const char* inVersion);

  // True with the value in outValue, and the level that held it in outLevel
  // when that is given, when a level holds a valid value. False when none
  // does (missing, malformed or out of range): outValue keeps what it held,
  // which is the caller's default.
  bool ReadInt(const char* inName, uint32_t* outValue, Level* outLevel = nullptr) const;
  // As ReadInt, from the per-user level alone: for values that are each
  // user's own, such as running totals.
  bool ReadUserInt(const char* inName, uint32_t* outValue) const;
  // Stores the value in the per-user level, its file rewritten atomically
  // with its other lines kept; true when it took it.
  bool WriteInt(const char* inName, uint32_t inValue) const;

 private:
  // The first level from inFirst on that holds a valid value.
  bool ReadFrom(int inFirst, const char* inName, uint32_t* outValue, Level* outLevel) const;

  std::string mFolders[2];  // machine-wide first, then per-user; empty when not available
};
