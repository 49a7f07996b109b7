// Top-level windows of a Windows program that a test started or runs.
#pragma once

#include <windows.h>

#include <string>

// A window's class name.
inline std::wstring ClassOf(HWND inWindow) {
  wchar_t name[256] = L"";
  GetClassNameW(inWindow, name, 256);
  return name;
}

// The visible top-level window of the process inProcess with the class
// inClass, or null.
inline HWND FindProcessWindow(DWORD inProcess, const wchar_t* inClass) {
  struct Search {
    DWORD mProcess;
    const wchar_t* mClass;
    HWND mFound;
  } search{inProcess, inClass, nullptr};
  EnumWindows(
      [](HWND inWindow, LPARAM inSearch) CALLBACK -> BOOL {
        Search& search = *reinterpret_cast<Search*>(inSearch);
        DWORD process = 0;
        GetWindowThreadProcessId(inWindow, &process);
        if (process != search.mProcess || ClassOf(inWindow) != search.mClass ||
            !IsWindowVisible(inWindow)) {
          return TRUE;
        }
        search.mFound = inWindow;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.mFound;
}
