// The desktop program's entry: prints the help when asked for it; otherwise
// brings up the toolkit, then runs the program on the paths given as
// arguments (each argument one path).
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kapp.h"
#include "kappusage.h"
#include "pfconsole.h"
#include "twopt.h"

int main(int argc, char** argv) {
  // The help needs no display.
  if (KAppAsksForHelp(std::vector<std::string>(argv + 1, argv + argc))) {
    PfWriteText(stdout, KAppUsageText());
    return 0;
  }
  wxApp::SetInstance(new wxApp);
  // The toolkit takes its own options (such as --display) out of argv.
  if (!wxEntryStart(argc, argv)) {
    std::fputs("Unable To Initialize Trimwise\n", stderr);
    return 1;
  }
  const std::vector<std::string> words(argv + 1, argv + argc);
  const int code = KApp::RunProgram(argv[0], words, kMizerOptimiser);
  wxEntryCleanup();
  return code;
}
