/*
 * Appends result records to a text file that is opened at the first record needing it and then
 * stays open. WriteLog checks the setting, has OpenLog open the file if necessary, and appends;
 * CloseLog ends that state and rearms the write warning. ClearLog leaves the log closed, so a
 * later record opens it again. Failures to open or append reach the user as messages and are not
 * raised to the caller.
 */
#include "mizerlog.h"

#include <new>
#include <system_error>

#include "lmerrorcode.h"
#include "mizerprefs.h"
#include "mizertext.h"
#include "mizerui.h"
#include "pffolder.h"
#include "pfpath.h"
#include "pfstream.h"
#include "pfuserfolders.h"

namespace {

constexpr char kDataFolder[] = "Tanager";  // in the user's data folder

}  // namespace

std::string GetDataFolder(bool inCreate) {
  try {
    std::string folder = PfJoinPath(PfUserDataFolder(), kDataFolder);
    // A folder that cannot be made shows when the log is opened in it.
    if (inCreate) PfMakeFolders(folder.c_str(), false);
    return folder;
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

std::string DataFolderName() {
  try {
    return PfJoinPath(kPfUserDataFolderName, kDataFolder);
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

namespace {

constexpr char kLogErrorCaption[] = "Log open error";

// The system's words for an error number.
std::string ReasonOf(int inError) {
  try {
    return std::error_code(inError, std::generic_category()).message();
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

}  // namespace

MizerLog::MizerLog(MizerUI& inUI, const MizerPrefs& inPrefs) : mUI(inUI), mPrefs(inPrefs) {}

MizerLog::~MizerLog() { CloseLog(); }

std::string MizerLog::GetLogPath() {
  // Called outside the try because it already turns bad_alloc into km_MemoryErr. It also creates
  // the folder, so asking for the path can touch the disk.
  const std::string folder = GetDataFolder();
  try {
    return PfJoinPath(folder, "TWIZLog.TXT");
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

void MizerLog::OpenLog() {
  if (mFile.IsOpen()) return;
  const std::string path = GetLogPath();
  const int error = mFile.Open(path.c_str());
  if (error == 0) return;
  const std::string text = MizerFormat("Unable to open log file at: %s, error %s", path.c_str(),
                                       ReasonOf(error).c_str());
  mUI.ShowMessage(kLogErrorCaption, text.c_str(), MizerUI::kIconError);
}

void MizerLog::WriteLog(const std::string& inLine) {
  if (mPrefs.Read(kPrefLog) == 0) return;
  OpenLog();
  // OpenLog returns nothing, so this is how its failure is noticed; the user has been told by
  // then, and the record is dropped.
  if (!mFile.IsOpen()) return;
  const int error = mFile.Append(inLine);
  // The flag silences only repeated append failures. The file stays open, so later records are
  // still tried and may succeed once there is room.
  if (error == 0 || mWriteWarned) return;
  mWriteWarned = true;
  const std::string text =
      MizerFormat("Unable to write to log file at: %s, error %s; results are left out of it",
                  GetLogPath().c_str(), ReasonOf(error).c_str());
  mUI.ShowMessage(kLogErrorCaption, text.c_str(), MizerUI::kIconError);
}

void MizerLog::CloseLog() {
  mFile.Close();
  mWriteWarned = false;
}

void MizerLog::ClearLog() {
  // Closing first means the file is not emptied under the log's own open handle. Mode "w" does the
  // emptying on opening, so nothing needs to be written.
  CloseLog();
  FILE* stream = PfOpenStream(GetLogPath().c_str(), "w");
  if (stream != nullptr) std::fclose(stream);
}
