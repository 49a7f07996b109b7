// The console a command-line program runs in.
#pragma once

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
