// The hidden temporary file through which a file "name" is replaced: a dot,
// the name, this mark and six random characters, in the file's own folder.
// Its writer keeps it locked until it is renamed over the file or removed, so
// a temporary that is not locked was left by a run that was killed.
#pragma once

inline constexpr char kPfTemporaryMark[] = ".trimwise-";
