// The console a command-line program runs in.
#pragma once

#include <cstdio>
#include <string_view>

// From now on Ctrl+C (Ctrl+Break on Windows) and a request to end the
// program (SIGTERM; closing the console window, logging off or shutting down
// on Windows) only set what PfInterruption reports; the program cancels its
// work at its next look. A second one ends the program at once.
void PfCatchInterrupts();
// 0 while nothing asked the program to stop, else the signal number that
// stands for what did: SIGINT for Ctrl+C, SIGTERM for a request to end.
int PfInterruption();
// True when standard error is a terminal that takes the control sequences
// of a progress line (carriage return, ESC [ K); on Windows this turns them
// on for the console.
bool PfStandardErrorIsTerminal();
// True when standard output is a terminal (a console on Windows).
bool PfStandardOutputIsTerminal();
// Writes inText, UTF-8, to inStream (standard output or standard error),
// after what the C library holds for it, and flushes it. A console (on
// Windows) is given its characters, which it shows whatever its code page;
// a terminal, a pipe or a file gets the bytes as the C library writes them.
void PfWriteText(std::FILE* inStream, std::string_view inText);
