// The C library's buffered streams on UTF-8 paths.
#pragma once

#include <cstdio>

// std::fopen with the same modes ("rb", "a+", "w", ...), the path taken as
// UTF-8 on every platform; null with errno set when it fails. A stream opened
// without "b" is text: on Windows each "\n" is stored as CR LF.
std::FILE* PfOpenStream(const char* inPath, const char* inMode);
