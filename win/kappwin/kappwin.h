// The application object of the desktop program on Windows: the preference
// store, the menu, the main window (class "MAINCONTAINERWINDOW", a fixed-size
// frame) with the application window (class "MAINAPPWINDOW") that fills it
// and holds the progress dialog, the 800 ms timer of the batch driver, and the
// whole life of the program from its command line to its exit code.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "kappwinui.h"
#include "mizerbrain.h"
#include "wnpref.h"

inline constexpr wchar_t kMainWindowClass[] = L"MAINCONTAINERWINDOW";
inline constexpr wchar_t kAppWindowClass[] = L"MAINAPPWINDOW";

class KApp {
 public:
  // The program from start to end on inInstance's resources: hands inWords
  // to the program that runs already and returns 0 when there is one
  // (kappwininstance.h); otherwise creates the application and the batch
  // driver (with inEngine), queues inWords, runs the message loop until a
  // close request has been carried out, then saves the totals. Returns 0, or
  // 1 after the fatal message when the program cannot be initialised.
  static int RunProgram(HINSTANCE inInstance, const char* inProgramPath,
                        const std::vector<std::string>& inWords, MizerEngine inEngine);

  // The store for "Trimwise" "1.x", the windows shown with the main window in
  // the middle of the screen, the progress dialog in it and the tick running.
  // inProgramPath is the program as it was started (its folder is the
  // working folder of the log's program). Raises km_MemoryErr when the menu
  // or a window cannot be created, km_GeneralErr when the tick cannot be
  // started. The new application is the one that Get returns.
  KApp(HINSTANCE inInstance, const char* inProgramPath);
  // Destroys the windows.
  ~KApp();
  KApp(const KApp&) = delete;
  KApp& operator=(const KApp&) = delete;

  // The process's one application, or null.
  static KApp* Get();

  // Queues each word with the batch driver (kappqueue.h); one that runs out
  // of memory is reported with the message dialog.
  void QueueCommandLine(const std::vector<std::string>& inWords) const;
  // Runs inQueue on the batch driver, if there is one; when memory runs out,
  // shows inItem in the message for that, owned by the main window.
  void QueueOrReport(const std::string& inItem,
                     const std::function<void(MizerBrain&)>& inQueue) const;

  HINSTANCE GetInstance() const { return mInstance; }
  HWND GetMainWindow() const { return mMainWindow; }
  HWND GetAppWindow() const { return mAppWindow; }
  HWND GetStatusBar() const { return mStatusBar; }
  HMENU GetMenu() const { return mMenu; }
  const WnPref& GetStore() const { return mStore; }
  const std::string& GetCommandFolder() const { return mCommandFolder; }
  MizerUI& GetUI() { return mUI; }
  // Whether the program is the active application, as its windows were told.
  bool IsActive() const { return mActive; }

 private:
  static LRESULT CALLBACK WindowProcedure(HWND inWindow, UINT inMessage, WPARAM inWParam,
                                          LPARAM inLParam);
  // The messages of both windows; false for default handling alone.
  bool HandleMessage(HWND inWindow, UINT inMessage, WPARAM inWParam, LPARAM inLParam,
                     LRESULT* outResult);
  void OnCreate(HWND inWindow);
  // Words handed over by another start: queued as the command line is,
  // unless the program is ending (TRUE when taken).
  LRESULT OnHandOver(const COPYDATASTRUCT& inData) const;
  void RegisterClasses() const;
  void CentreMainWindow() const;

  const WnPref mStore;
  const HINSTANCE mInstance;
  const std::string mCommandFolder;
  HMENU mMenu;
  HWND mMainWindow;
  HWND mAppWindow;
  HWND mStatusBar;  // below the application window
  bool mActive;
  // A close request came: words handed over now would not be worked through.
  bool mClosing;
  // 0 before the main window is created, -1 after, then the id of the tick
  // started by the application window's creation (0 when it could not be).
  INT_PTR mTimerState;
  KAppWinUI mUI;
};
