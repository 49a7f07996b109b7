// The log file of optimisation results, TWIZLog.TXT in the program's data
// folder. Records are only ever appended, until the user clears the file. It
// is a text file: on Windows its lines end in CR LF.
#pragma once

#include <string>

#include "pfappend.h"

class MizerPrefs;
class MizerUI;

// The program's per-user data folder: "Tanager" in the user's data folder
// (pfuserfolders.h), created when missing unless inCreate is false. Resolved
// afresh on every call; when it cannot be created, opening the log there
// fails and says so.
std::string GetDataFolder(bool inCreate = true);
// The same folder as texts for the user name it: "$XDG_DATA_HOME/Tanager",
// "%APPDATA%\Tanager".
std::string DataFolderName();

class MizerLog {
 public:
  MizerLog(MizerUI& inUI, const MizerPrefs& inPrefs);
  ~MizerLog();
  MizerLog(const MizerLog&) = delete;
  MizerLog& operator=(const MizerLog&) = delete;

  // The data folder followed by "/TWIZLog.TXT".
  static std::string GetLogPath();

  // Opens the log for appending unless it is open; when that fails, shows
  // "Unable to open log file at: <path>, error <reason>" and stays closed, so
  // the next record tries again.
  void OpenLog();
  // Appends inLine, a whole record, unless the setting kPrefLog is 0, in
  // which case the log is not even opened. Each record is one write at the
  // end of the file under its lock, so records of programs that log at the
  // same time never mix. A record the file cannot take (a full disk) is left
  // out; the first such in a run is told, once.
  void WriteLog(const std::string& inLine);
  // Closes the log; the next record is told of its failure afresh.
  void CloseLog();
  // Closes the log and empties the file, creating it when missing; a failure
  // is not reported.
  void ClearLog();
  bool IsOpen() const { return mFile.IsOpen(); }

 private:
  MizerUI& mUI;
  const MizerPrefs& mPrefs;
  PfAppendFile mFile;
  bool mWriteWarned = false;
};
