// Prints a manual page or a shell's completion of Trimwise's programs, made
// at build time from the texts of their help:
//   trimwise-cli-docs man|desktop-man|bash|zsh|fish
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>

#include "clidocs.h"
#include "clioptions.h"
#include "clisettings.h"

int main(int argc, char** argv) {
  CLI::App app;
  CliOptions options;
  DescribeCommandLine(app, options);
  const std::vector<std::string> settings = CliSettableNames();
  const char* const what = argc == 2 ? argv[1] : "";
  std::string text;
  if (std::strcmp(what, "man") == 0) {
    text = CliManualPage(app);
  } else if (std::strcmp(what, "desktop-man") == 0) {
    text = CliDesktopManualPage();
  } else if (std::strcmp(what, "bash") == 0) {
    text = CliBashCompletion(app, settings);
  } else if (std::strcmp(what, "zsh") == 0) {
    text = CliZshCompletion(app, settings);
  } else if (std::strcmp(what, "fish") == 0) {
    text = CliFishCompletion(app, settings);
  } else {
    std::fprintf(stderr, "usage: trimwise-cli-docs man|desktop-man|bash|zsh|fish\n");
    return 1;
  }
  std::fputs(text.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
