#include "mizerlog.h"

#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>

#include "lmerrorcode.h"
#include "mizerprefs.h"
#include "mizertext.h"
#include "mizerui.h"
#include "pfpath.h"
#include "pfstream.h"
#include "pfuserfolders.h"

std::string GetDataFolder(bool inCreate) {
  try {
    std::string folder = PfJoinPath(PfUserDataFolder(), "Tanager");
    // The path is UTF-8 on every platform.
    std::error_code ignored;
    if (inCreate) {
      std::filesystem::create_directories(std::u8string(folder.begin(), folder.end()), ignored);
    }
    return folder;
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

MizerLog::MizerLog(MizerUI& inUI, const MizerPrefs& inPrefs)
    : mUI(inUI), mPrefs(inPrefs), mStream(nullptr) {}

MizerLog::~MizerLog() { CloseLog(); }

std::string MizerLog::GetLogPath() {
  const std::string folder = GetDataFolder();
  try {
    return PfJoinPath(folder, "TWIZLog.TXT");
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

void MizerLog::OpenLog() {
  if (mStream != nullptr) return;
  const std::string path = GetLogPath();
  mStream = PfOpenStream(path.c_str(), "a+");
  if (mStream != nullptr) return;
  const int error = errno;
  std::string reason;
  try {
    reason = std::error_code(error, std::generic_category()).message();
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  const std::string text =
      MizerFormat("Unable to open log file at: %s, error %s", path.c_str(), reason.c_str());
  mUI.ShowMessage("Log open error", text.c_str(), MizerUI::kIconError);
}

void MizerLog::WriteLog(const std::string& inLine) {
  if (mPrefs.Read(kPrefLog) == 0) return;
  OpenLog();
  if (mStream != nullptr) std::fputs(inLine.c_str(), mStream);
}

void MizerLog::CloseLog() {
  if (mStream == nullptr) return;
  std::fclose(mStream);
  mStream = nullptr;
}

void MizerLog::ClearLog() {
  CloseLog();
  FILE* stream = PfOpenStream(GetLogPath().c_str(), "w");
  if (stream != nullptr) std::fclose(stream);
}
