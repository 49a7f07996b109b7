#include "pfuserfolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

bool IsAbsolute(const char* inPath) { return inPath != nullptr && inPath[0] == '/'; }

// HOME, else the user database's home folder; empty when neither is known.
std::string HomeFolder(bool inAskDatabase) {
  const char* home = std::getenv("HOME");
  if (IsAbsolute(home)) return home;
  if (!inAskDatabase) return std::string();
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && IsAbsolute(found->pw_dir)) {
    return found->pw_dir;
  }
  return std::string();
}

}  // namespace

std::string PfMachineConfigFolder() {
  const char* list = std::getenv("XDG_CONFIG_DIRS");
  std::string_view rest = list != nullptr ? list : "";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') return std::string(entry);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return "/etc/xdg";
}

std::string PfUserConfigFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (IsAbsolute(config)) return config;
  const std::string home = HomeFolder(false);
  return home.empty() ? home : home + "/.config";
}

const char kPfUserDataFolderName[] = "$XDG_DATA_HOME";

std::string PfUserDataFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (IsAbsolute(data)) return data;
  const std::string home = HomeFolder(true);
  return home.empty() ? ".local/share" : home + "/.local/share";
}
