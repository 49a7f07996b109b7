// The main window: a fixed-size frame with the menu, whose client area is the
// progress panel; it takes drops, carries the menu commands and the 800 ms tick
// of the batch driver, and turns a close request into the driver's quit.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <functional>
#include <string>

#include "kappshell.h"

class KAppProgress;
class MizerBrain;
class WnPref;

class KAppMainFrame : public wxFrame, private KAppShell {
 public:
  // inStore and inCommandFolder (the working folder of the log viewer) must
  // outlive the frame. The frame starts hidden and the tick stopped.
  KAppMainFrame(const WnPref& inStore, const std::string& inCommandFolder);

  // Centres the frame on the screen and shows it.
  void ShowCentred();
  // Starts the tick; false when the toolkit cannot.
  bool StartTimer();

  KAppProgress* GetProgress() const { return mProgress; }

  // Queues paths dropped on the window, in their order: a file that can be
  // read as it is, anything else as a folder.
  void QueueDropped(const wxArrayString& inPaths);
  // Queues paths chosen in the open-file dialog, in their order.
  void QueueChosenFiles(const wxArrayString& inPaths);
  // Runs inQueue on the batch driver; when memory runs out, shows inItem (a
  // path or word as its bytes) in the message for that.
  void QueueOrReport(const std::string& inItem, const std::function<void(MizerBrain&)>& inQueue);
  // The message for a path that could not be queued for want of memory.
  void ReportMemoryError(const wxString& inPath);

 private:
  void OnCharHook(wxKeyEvent& inEvent);
  void OnClose(wxCloseEvent& inEvent);
  void OnTimer();

  void Exit() override;
  void ShowAbout() override;
  void ChooseFiles(bool inFromKeyboard) override;
  void ChooseFolder() override;
  void OpenLog() override;
  void EditPreferences() override;
  void ShowMemoryMessage(const std::string& inItem) override;

  const WnPref& mStore;
  const std::string& mCommandFolder;
  wxWindow* mAppWindow;
  KAppProgress* mProgress;
  wxTimer mTimer;
};
