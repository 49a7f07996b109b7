// Ids of the Win32 shell's resources (trimwise.rc.in). The resource script
// takes these, and the command and control ids, by their names.
#pragma once

inline constexpr int kIdMainMenu = 101;
inline constexpr int kIdMainIcon = 102;
inline constexpr int kIdAccelerators = 115;
inline constexpr int kIdPrefsDialog = 131;
inline constexpr int kIdAboutDialog = 132;
inline constexpr int kIdMessageDialog = 133;
inline constexpr int kIdProgressDialog = 134;
