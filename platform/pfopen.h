// Opening a file in the program that the user's desktop chooses for it.
#pragma once

// Starts the user's program for the file at inPath with inWorkingFolder as
// its working folder, and returns without waiting for it. The path reaches
// the opener as one argument, never through a shell. False when no opener
// could be started; whether the program then shows the file is not known.
bool PfOpenInUserProgram(const char* inPath, const char* inWorkingFolder);
