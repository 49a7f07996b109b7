// The program's store of named 32-bit values.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// Each value lives in two plain-text files named
// "Tanager/<product>/<version>/preferences": a machine-wide one in the
// machine's configuration folder and a per-user one in the user's
// (pfuserfolders.h). A line "NAME=VALUE" holds a value,
// VALUE being a decimal unsigned 32-bit number; names match regardless of case
// and the first line naming a value decides. Other lines are kept and ignored.
//
// A level takes part only where this process may write it, so a user without
// rights for the machine-wide folder keeps all values in the per-user file.
// Reads try the machine-wide level first and then the per-user level; writes go
// to both. Nothing is cached and every call opens and closes the files it needs,
// so one store may be used from several threads at once.
class WnPref {
 public:
  WnPref(const char* inProduct, const char* inVersion);

  // True with the value in outValue when a level holds a valid value. False
  // when none does (missing, malformed or out of range): outValue keeps what
  // it held, which is the caller's default.
  bool ReadInt(const char* inName, uint32_t* outValue) const;
  // Stores the value in both levels, each file rewritten atomically with its
  // other lines kept; true when at least one level took it.
  bool WriteInt(const char* inName, uint32_t inValue) const;

 private:
  struct Level {
    std::string mFolder;  // empty when the level is not available
    mode_t mFolderMode;   // for folders this store creates
  };

  Level mLevels[2];  // machine-wide first, then per-user
};
