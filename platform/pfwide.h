// Text as the Win32 system's calls take it, for what above the platform
// layer calls the system itself on Windows (the Win32 shell's windows and
// dialogs, the registry store): the system's text is UTF-16 and the
// program's UTF-8. Windows only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// UTF-8 to UTF-16 and back; ill-formed sequences become U+FFFD.
std::wstring PfWide(std::string_view inText);
std::string PfNarrow(std::wstring_view inText);

// inPath made absolute against the working folder, as the system does
// (GetFullPathNameW); none when it cannot be.
std::optional<std::wstring> PfFullPath(const std::wstring& inPath);
