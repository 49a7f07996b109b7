// The PATH of new programs as Windows keeps it in the registry: the user's
// (HKEY_CURRENT_USER\Environment) or the machine's (the Session Manager's
// Environment key), which Windows joins for every new process. A change is
// announced to running programs (WM_SETTINGCHANGE "Environment"), so that a
// console started from Explorer afterwards has it.
#pragma once

#include <string>

enum class InstPathScope { kUser, kMachine };

enum class InstPathOutcome {
  kChanged,
  kUnchanged,  // the folder was there already (adding) or was not (removing)
  kFailed,     // the value could not be read or written, or is not text
};

// Adds inFolder at the end of the scope's Path value (made when missing, of
// type REG_EXPAND_SZ), unless an entry names it already.
InstPathOutcome InstPathAddFolder(InstPathScope inScope, const std::wstring& inFolder);
// Takes the entries that name inFolder out of the value, keeping its type;
// a value left empty is removed.
InstPathOutcome InstPathRemoveFolder(InstPathScope inScope, const std::wstring& inFolder);
