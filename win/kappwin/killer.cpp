// The desktop program's entry on Windows: the platform's entry hands over the
// arguments as UTF-8 (each argument one path, as the system splits the
// command line), and the program runs on the resources of its own module.
#include <windows.h>

#include <string>
#include <vector>

#include "kappwin.h"
#include "pfmain.h"
#include "twopt.h"

int PfMain(int argc, char** argv) {
  const std::vector<std::string> words(argv + 1, argv + argc);
  return KApp::RunProgram(GetModuleHandleW(nullptr), argv[0], words, kMizerOptimiser);
}
