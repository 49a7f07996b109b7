// What a desktop shell does for the commands of its menu, keyboard and
// progress panel, and for paths that could not be queued; the steps both
// shells share call on it.
#pragma once

#include <string>

class KAppShell {
 public:
  virtual ~KAppShell() = default;

  // A close request, as the window's close box makes.
  virtual void Exit() = 0;
  virtual void ShowAbout() = 0;
  // The open-file dialog; inFromKeyboard for Ctrl+O.
  virtual void ChooseFiles(bool inFromKeyboard) = 0;
  virtual void ChooseFolder() = 0;
  // The log in the program the desktop associates with it.
  virtual void OpenLog() = 0;
  virtual void EditPreferences() = 0;
  // The message that inItem could not be queued for want of memory.
  virtual void ShowMemoryMessage(const std::string& inItem) = 0;
};
