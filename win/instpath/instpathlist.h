// The folders of a PATH value as Windows keeps it, entries separated by ";":
// one entry added at the end, or taken out again, with the rest left exactly
// as it was (its order, its spelling, its empty entries), so that taking out
// what was added gives back the value as it was before.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Whether the entry inEntry names the folder inFolder: the same but for the
// case of ASCII letters and a backslash at the end.
bool InstPathNames(std::wstring_view inEntry, std::wstring_view inFolder);
// inPath with inFolder (not empty, without ";") as its last entry; none when
// an entry names inFolder already.
std::optional<std::wstring> InstPathAdd(std::wstring_view inPath, std::wstring_view inFolder);
// inPath without the entries that name inFolder; none when none does.
std::optional<std::wstring> InstPathRemove(std::wstring_view inPath, std::wstring_view inFolder);
