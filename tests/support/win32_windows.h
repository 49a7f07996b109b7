// Top-level windows of a Windows program that a test started or runs.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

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

// The captions of the visible top-level windows of the process inProcess,
// to tell what a program that does not get on is showing.
inline std::vector<std::wstring> WindowTextsOf(DWORD inProcess) {
  struct Search {
    DWORD mProcess;
    std::vector<std::wstring> mTexts;
  } search{inProcess, {}};
  EnumWindows(
      [](HWND inWindow, LPARAM inSearch) CALLBACK -> BOOL {
        Search& search = *reinterpret_cast<Search*>(inSearch);
        DWORD process = 0;
        GetWindowThreadProcessId(inWindow, &process);
        if (process == search.mProcess && IsWindowVisible(inWindow)) {
          wchar_t text[256] = L"";
          GetWindowTextW(inWindow, text, 256);
          search.mTexts.push_back(ClassOf(inWindow) + L" \"" + text + L"\"");
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.mTexts;
}
