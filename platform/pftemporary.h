// The hidden temporary file through which a file is replaced: its name is
// PfTemporaryPrefix of the file's name followed by kPfTemporaryRandom random
// characters, in the file's own folder. Its writer keeps it locked from its
// creation until it has been renamed over the file or removed, so a temporary
// that is not locked was left by a run that was killed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pfplace.h"

inline constexpr char kPfTemporaryMark[] = ".trimwise-";
inline constexpr size_t kPfTemporaryRandom = 6;

// A dot, inName and the mark. A name so long that the temporary's name would
// pass the longest name a folder holds (255 bytes) is cut at a character's
// start and followed by "~" and eight hexadecimal digits of a hash of the
// whole name, so that the temporaries of one file still share their prefix.
std::string PfTemporaryPrefix(std::string_view inName);

// Whether inName has the form of a temporary's name: a dot, a name, the mark
// and kPfTemporaryRandom characters.
bool PfIsTemporaryName(std::string_view inName);

// Removes the temporary at inPlace when it is stale: a regular file (not a
// link) that no writer holds locked. Raises nothing.
void PfRemoveIfStale(const PfPlace& inPlace);
