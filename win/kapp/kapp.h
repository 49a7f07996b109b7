// The application object of the desktop program: the preference store, the
// main window with its progress panel and menu, the tick of the batch driver,
// and the whole life of the program from its arguments to its exit code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kappui.h"
#include "mizerbrain.h"
#include "wnpref.h"

class KAppMainFrame;

class KApp {
 public:
  // The program from start to end, once the toolkit is up: creates the
  // application and the batch driver (with inEngine), queues the paths of
  // inWords, runs the event loop until a close request has been carried out,
  // then saves the totals. Returns 0, or 1 after the fatal message when the
  // program cannot be initialised.
  static int RunProgram(const char* inProgramPath, const std::vector<std::string>& inWords,
                        MizerEngine inEngine);

  // The program's store (kPrefProduct, kPrefVersion), the main window shown in the middle of
  // the screen and the tick running. inProgramPath is the program as it was
  // started (its folder is the working folder of the log viewer). Raises
  // km_GeneralErr when the tick cannot be started.
  explicit KApp(const char* inProgramPath);
  ~KApp();
  KApp(const KApp&) = delete;
  KApp& operator=(const KApp&) = delete;

  // Queues each word with the batch driver: a file that can be read as it
  // is, anything else as a folder. A word that is neither queues nothing; one
  // that runs out of memory is reported with the message dialog.
  void QueueCommandLine(const std::vector<std::string>& inWords) const;

  const WnPref& GetStore() const { return mStore; }
  const std::string& GetCommandFolder() const { return mCommandFolder; }
  KAppMainFrame& GetMainFrame() const { return *mFrame; }
  MizerUI& GetUI() { return mUI; }

 private:
  const WnPref mStore;
  const std::string mCommandFolder;
  KAppMainFrame* const mFrame;
  KAppUI mUI;
};
