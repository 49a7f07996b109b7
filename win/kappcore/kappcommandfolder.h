// The folder of the program as it was started: the working folder of the
// program that Open Log File... starts.
#pragma once

#include <string>

// The folder part of inProgramPath with a separator at its end; the root
// separator alone when the path names no folder.
std::string KAppCommandFolder(const char* inProgramPath);
