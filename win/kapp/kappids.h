// The desktop program's command and control ids (kappcommands.h, shared with
// the Win32 shell) and how the toolkit's menu carries them.
#pragma once

#include "kappcommands.h"

// The toolkit's menu item ids stay below 32767, so each item carries its
// command less kMenuIdOffset.
inline constexpr int kMenuIdOffset = 20000;
inline constexpr int KAppMenuItemId(int inCommand) { return inCommand - kMenuIdOffset; }
inline constexpr int KAppMenuCommand(int inItemId) { return inItemId + kMenuIdOffset; }
