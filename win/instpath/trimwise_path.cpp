// trimwise-path, the installer's helper for PATH (NSIS's own strings hold at
// most 1024 characters, and a longer PATH must not be cut):
//
//   trimwise-path add|remove user|machine FOLDER
//
// Exit status 0 when the value was changed, 1 when it needed no change, 2
// when it could not be changed or the arguments are wrong. A program
// without a console, so that the installer shows no window for it.
#include <windows.h>
// clang-format off
#include <shellapi.h>  // after windows.h, which it needs
// clang-format on

#include <string>
#include <vector>

#include "instpathstore.h"

namespace {

int StatusOf(InstPathOutcome inOutcome) {
  switch (inOutcome) {
    case InstPathOutcome::kChanged: return 0;
    case InstPathOutcome::kUnchanged: return 1;
    case InstPathOutcome::kFailed: break;
  }
  return 2;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int count = 0;
  wchar_t** const words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return 2;
  const std::vector<std::wstring> arguments(words, words + count);
  LocalFree(words);
  if (arguments.size() != 4) return 2;
  const std::wstring& action = arguments[1];
  const std::wstring& scope = arguments[2];
  const std::wstring& folder = arguments[3];
  if (folder.empty() || folder.find(L';') != std::wstring::npos) return 2;
  if (scope != L"user" && scope != L"machine") return 2;
  const InstPathScope where = scope == L"user" ? InstPathScope::kUser : InstPathScope::kMachine;
  if (action == L"add") return StatusOf(InstPathAddFolder(where, folder));
  if (action == L"remove") return StatusOf(InstPathRemoveFolder(where, folder));
  return 2;
}
