#include "pfopen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <utility>

extern char** environ;

bool PfOpenInUserProgram(const char* inPath, const char* inWorkingFolder,
                         std::function<void(bool inOpened)> inEnded) {
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return false;
  bool ready = ::posix_spawn_file_actions_addchdir_np(&actions, inWorkingFolder) == 0;
  pid_t child = -1;
  char opener[] = "xdg-open";
  char* const arguments[] = {opener, const_cast<char*>(inPath), nullptr};
  ready = ready && ::posix_spawnp(&child, opener, &actions, nullptr, arguments, environ) == 0;
  ::posix_spawn_file_actions_destroy(&actions);
  if (!ready) return false;
  // The caller does not wait for the opener; this thread collects it when it
  // ends, and tells how it ended.
  std::thread([child, inEnded = std::move(inEnded)] {
    int status = 0;
    const bool ended = ::waitpid(child, &status, 0) == child;
    if (inEnded) inEnded(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }).detach();
  return true;
}
