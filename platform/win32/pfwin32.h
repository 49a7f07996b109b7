// What the Win32 side of the platform layer shares: text at the system's
// calls is UTF-16, paths long enough to pass the system's 260-character limit
// take the "\\?\" form, and the system's errors become the C runtime's error
// numbers as the C runtime itself turns them.
#pragma once

#include <string>
#include <string_view>

// UTF-8 to UTF-16 and back; ill-formed sequences become U+FFFD.
std::wstring PfWide(std::string_view inText);
std::string PfNarrow(std::wstring_view inText);

// The path for a system call: UTF-16, and, when it is too long for the plain
// form, made absolute with "\\?\" (or "\\?\UNC\") in front, which lifts the
// limit of 260 characters.
std::wstring PfSystemPath(const char* inPath);

// The C runtime's error number for a system error code (GetLastError): the
// C runtime's own table, with a full disk also ENOSPC when the system says
// so in its other words (ERROR_HANDLE_DISK_FULL).
int PfErrnoFromSystemError(unsigned long inError);
// The same for the calling thread's last error.
int PfLastErrno();
