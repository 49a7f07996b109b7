// Opening a file in the program that the user's desktop chooses for it.
#pragma once

#include <functional>

// Starts the user's program for the file at inPath with inWorkingFolder as
// its working folder, and returns without waiting for it. The path reaches
// the opener as one argument, never through a command shell. False when no
// opener could be started. inEnded, when given, is called once the opener has
// ended, with whether the opener says it opened the file: on Linux, where the
// opener is xdg-open, on a thread of its own; on Windows, where the system's
// shell opens the file within the call, on the calling thread before the call
// returns.
bool PfOpenInUserProgram(const char* inPath, const char* inWorkingFolder,
                         std::function<void(bool inOpened)> inEnded = nullptr);
