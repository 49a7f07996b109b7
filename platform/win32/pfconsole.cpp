#include "pfconsole.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> gInterruption{0};

// Runs on a thread of its own. The first event is taken as a request to
// cancel; a second is left to the system's handler, which ends the program.
BOOL WINAPI OnConsoleEvent(DWORD inEvent) {
  const int signal = inEvent == CTRL_C_EVENT || inEvent == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
  int none = 0;
  if (!gInterruption.compare_exchange_strong(none, signal)) return FALSE;
  if (signal == SIGTERM) {
    // The system ends the program when this handler returns: the run gets
    // the few seconds the system grants to end with its totals saved.
    Sleep(INFINITE);
  }
  return TRUE;
}

}  // namespace

void PfCatchInterrupts() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

int PfInterruption() { return gInterruption.load(); }

bool PfStandardErrorIsTerminal() {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (error == INVALID_HANDLE_VALUE || !GetConsoleMode(error, &mode)) return false;
  return SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool PfStandardOutputIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}
