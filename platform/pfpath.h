// Splitting and joining paths. Names are separated by "/" (on Windows "\"
// separates them too); paths are UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The folder part of inPath, without a separator at its end: "." when the
// path names no folder, the root folder itself for a name at the root
// ("/a.gif" gives "/").
std::string PfFolderOf(std::string_view inPath);
// The last name of inPath: what follows its last separator.
std::string PfNameOf(std::string_view inPath);
// inName in the folder inFolder: one separator between them.
std::string PfJoinPath(std::string_view inFolder, std::string_view inName);
// Whether inPath names a folder: it ends with a separator.
bool PfEndsWithSeparator(std::string_view inPath);
// Whether inPath holds a separator at all.
bool PfHasFolder(std::string_view inPath);
// The names of inPath below its root, to mirror it inside another folder:
// the root left out (on Windows a drive "C:" becomes the name "C", a share
// "\\server\share" the names "server" and "share"), and "." and empty names
// too. False when a name is "..", which has no place there.
bool PfNamesBelowRoot(std::string_view inPath, std::vector<std::string>* outNames);
