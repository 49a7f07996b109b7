// The program's store of named 32-bit values, at two levels: a machine-wide
// one (an administrator's, read wherever it is readable) and a per-user one.
// Reads try the machine-wide level first and then the per-user level; writes
// go to the per-user level only, whoever runs the program, so that no run
// changes the values of other users. Nothing is cached and every call opens
// and closes what it needs, so one store may be used from several threads at
// once.
//
// Two implementations, one for each platform:
// - Linux (wnpref_xdg.cpp): plain-text files "Tanager/<product>/<version>/
//   preferences", the machine-wide one in the machine's configuration folder
//   and the per-user one in the user's (pfuserfolders.h). A line "NAME=VALUE"
//   holds a value, VALUE being a decimal unsigned 32-bit number; names match
//   regardless of case and the first line naming a value decides. Other lines
//   are kept and ignored.
// - Windows (wnpref_registry.cpp): the registry key
//   "Software\Tanager\<product>\<version>" under HKEY_LOCAL_MACHINE and
//   HKEY_CURRENT_USER. A value is exactly 4 bytes, read as a little-endian
//   number whatever its registry type, and written as REG_NONE; a value of
//   any other length counts as absent. Names match regardless of case.
#pragma once

#include <cstdint>
#include <string>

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
  // Stores the value in the per-user level (on Linux its file rewritten
  // atomically with its other lines kept); true when it took it.
  bool WriteInt(const char* inName, uint32_t inValue) const;

 private:
  // The first level from inFirst on that holds a valid value.
  bool ReadFrom(int inFirst, const char* inName, uint32_t* outValue, Level* outLevel) const;

  // Where each level keeps its values, machine-wide first: a folder, or a
  // registry key below the level's root; empty when not available.
  std::string mFolders[2];
};
