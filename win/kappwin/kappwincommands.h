// The Win32 shell's side of the shared commands (kappcommand.h) for one
// window: the window that received the command owns the dialogs it opens;
// the message dialog is owned by the main window.
#pragma once

#include <windows.h>

#include "kappshell.h"

class KApp;

class KAppWinShell : public KAppShell {
 public:
  // inApp must outlive the shell.
  KAppWinShell(const KApp& inApp, HWND inWindow) : mApp(inApp), mWindow(inWindow) {}

  void Exit() override;
  void ShowAbout() override;
  void ChooseFiles(bool inFromKeyboard) override;
  void ChooseFolder() override;
  void OpenLog() override;
  void EditPreferences() override;
  void ShowMemoryMessage(const std::string& inItem) override;

 private:
  const KApp& mApp;
  const HWND mWindow;
};
