#include "pfopen.h"

#include "pfwin32.h"
// clang-format off
#include <shellapi.h>  // after windows.h, which it needs
// clang-format on

bool PfOpenInUserProgram(const char* inPath, const char* inWorkingFolder,
                         std::function<void(bool inOpened)> inEnded) {
  // The shell opens the file within the call; it reports success with a value
  // above 32.
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", PfWide(inPath).c_str(), nullptr,
                                         PfWide(inWorkingFolder).c_str(), SW_SHOWNORMAL);
  if (inEnded) inEnded(reinterpret_cast<INT_PTR>(result) > 32);
  return true;
}
