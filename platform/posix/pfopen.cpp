#include "pfopen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

bool PfOpenInUserProgram(const char* inPath, const char* inWorkingFolder) {
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) return false;
  bool ready = ::posix_spawn_file_actions_addchdir_np(&actions, inWorkingFolder) == 0;
  pid_t child = -1;
  char opener[] = "xdg-open";
  char* const arguments[] = {opener, const_cast<char*>(inPath), nullptr};
  ready = ready && ::posix_spawnp(&child, opener, &actions, nullptr, arguments, environ) == 0;
  ::posix_spawn_file_actions_destroy(&actions);
  if (!ready) return false;
  // Nobody waits for the opener; this thread collects it when it ends.
  std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
  return true;
}
