#include "pfconsole.h"

#include <unistd.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t gInterruption = 0;

void OnSignal(int inSignal) { gInterruption = inSignal; }

}  // namespace

void PfCatchInterrupts() {
  // The handler resets itself, so a second signal takes its default course.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int PfInterruption() { return gInterruption; }

bool PfStandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool PfStandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void PfWriteText(std::FILE* inStream, std::string_view inText) {
  std::fwrite(inText.data(), 1, inText.size(), inStream);
  std::fflush(inStream);
}
