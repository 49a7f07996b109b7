// The manual pages and the shells' completions of Trimwise's programs, made
// from the texts their help is made of: they cannot drift from it.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

// trimwise-cli's manual page (roff, man(7)) for the command line on inApp.
std::string CliManualPage(const CLI::App& inApp);
// The desktop program's manual page, from its usage texts (kappusage.h).
std::string CliDesktopManualPage();
// The completions of the command line on inApp for bash, zsh and fish;
// inSettings are the names that --set takes.
std::string CliBashCompletion(const CLI::App& inApp, const std::vector<std::string>& inSettings);
std::string CliZshCompletion(const CLI::App& inApp, const std::vector<std::string>& inSettings);
std::string CliFishCompletion(const CLI::App& inApp, const std::vector<std::string>& inSettings);
