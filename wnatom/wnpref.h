// The program's store of named 32-bit values, at two levels: a machine-wide
// one (an administrator's, read wherever it is readable) and a per-user one.
// Reads try the machine-wide level first and then the per-user level. Writes
// of settings go to the machine-wide level too where this process may change
// it (on Windows, an administrator's; on Linux never, its file is the
// system's), then to the per-user level; running totals are each user's own.
// Nothing is cached and every call opens and closes what it needs, so one
// store may be used from several threads, and by several programs, at once.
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
#include <initializer_list>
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
  // Stores the value in the machine-wide level where this process may change
  // it, then in the per-user level (on Linux the per-user file rewritten
  // atomically, this one line changed and its other lines kept, under the
  // store's lock); true when a level took it.
  bool WriteInt(const char* inName, uint32_t inValue) const;
  // An increase of a per-user value.
  struct Increase {
    const char* mName;
    uint32_t mBy;
  };
  // Adds each increase to its per-user value (absent counts as 0; the sum
  // wraps at 32 bits), reading and writing them together under the store's
  // lock that every program takes, so that increases of programs at once all
  // count: a file lock on Linux, a named mutex on Windows. True when the
  // store took them.
  bool AddUserInts(std::initializer_list<Increase> inIncreases) const;
  bool AddUserInt(const char* inName, uint32_t inIncrease) const {
    return AddUserInts({{inName, inIncrease}});
  }
  // Whether a machine-wide value decides what inName reads as and this
  // process cannot change it: a write would not show.
  bool MachineDecides(const char* inName) const;

  // Where a level keeps its values, as texts for the user name it: what
  // holds them ("file", "registry key"); which one, where that says more
  // ("(under $XDG_CONFIG_DIRS)", "HKEY_CURRENT_USER\Software\..."), else
  // empty; the level's name in a column ("user file", "HKEY_CURRENT_USER");
  // and whether WriteInt writes there (the machine-wide level: where the
  // process may change it), as opposed to never.
  struct Place {
    const char* mKind;
    std::string mWhich;
    const char* mColumn;
    bool mWritten;
  };
  Place PlaceOf(Level inLevel) const;

 private:
  // The first level from inFirst on that holds a valid value.
  bool ReadFrom(int inFirst, const char* inName, uint32_t* outValue, Level* outLevel) const;
  // Whether this process may change the machine-wide level.
  bool MayWriteMachineLevel() const;

  // Where each level keeps its values, machine-wide first: a folder, or a
  // registry key below the level's root; empty when not available.
  std::string mFolders[2];
};
