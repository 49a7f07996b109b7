#include "pfconsole.h"

#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <string>

#include "pfwin32.h"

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

// Characters a console is given at once; a call with many more may fail.
constexpr size_t kConsoleChunk = 8192;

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

void PfWriteText(std::FILE* inStream, std::string_view inText) {
  std::fflush(inStream);
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(inStream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    std::fwrite(inText.data(), 1, inText.size(), inStream);
    std::fflush(inStream);
    return;
  }
  // The console's code page would take the bytes for characters of its own;
  // its characters are given whole, a pair of surrogates never split.
  const std::wstring text = PfWide(inText);
  for (size_t at = 0; at < text.size();) {
    size_t count = std::min(kConsoleChunk, text.size() - at);
    if (at + count < text.size() && IS_HIGH_SURROGATE(text[at + count - 1])) --count;
    DWORD written = 0;
    if (!WriteConsoleW(handle, text.data() + at, DWORD(count), &written, nullptr) || written == 0) {
      return;
    }
    at += written;
  }
}
