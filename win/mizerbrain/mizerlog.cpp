#include "mizerlog.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include "lmerrorcode.h"
#include "mizerprefs.h"
#include "mizertext.h"
#include "mizerui.h"

namespace {

// XDG_DATA_HOME, or the data folder under the user's home.
std::string DataHome() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return data;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share";
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return std::string(found->pw_dir) + "/.local/share";
  }
  return ".local/share";  // no home at all: beside the working folder
}

}  // namespace

std::string GetDataFolder() {
  try {
    std::string folder = DataHome() + "/Tanager";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
}

MizerLog::MizerLog(MizerUI& inUI, const MizerPrefs& inPrefs)
    : mUI(inUI), mPrefs(inPrefs), mStream(nullptr) {}

MizerLog::~MizerLog() { CloseLog(); }

std::string MizerLog::GetLogPath() {
  std::string path = GetDataFolder();
  try {
    path += "/TWIZLog.TXT";
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  return path;
}

void MizerLog::OpenLog() {
  if (mStream != nullptr) return;
  const std::string path = GetLogPath();
  mStream = std::fopen(path.c_str(), "a+");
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
  if (mPrefs.ReadIntOr(kPrefLog, 1) == 0) return;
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
  FILE* stream = std::fopen(GetLogPath().c_str(), "w");
  if (stream != nullptr) std::fclose(stream);
}
