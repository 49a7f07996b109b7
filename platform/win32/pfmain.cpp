#include "pfmain.h"

#include <fcntl.h>
#include <io.h>
// clang-format off
#include <windows.h>
#include <shellapi.h>  // after windows.h, which it needs
// clang-format on

#include <cstdio>
#include <string>
#include <vector>

#include "pfwin32.h"

// The C runtime's own arguments are in the ANSI code page, which cannot hold
// every file name: the UTF-16 command line is split and passed on as UTF-8.
// Standard output and error carry UTF-8 too, and a console shows it as such.
// Standard input is read as bytes: a list of names may hold any byte.
int main() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return 1;
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(PfNarrow(wide[i]));
  LocalFree(wide);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdin), _O_BINARY);
  return PfMain(count, argv.data());
}
