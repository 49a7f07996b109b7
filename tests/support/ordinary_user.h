// Running part of a test as an ordinary user (uid and gid 65534), for cases
// that only show when the program is not root: in a child process, after
// checking that the user can reach what the case needs.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

inline constexpr uid_t kOrdinaryUser = 65534;

// Whether the ordinary user can reach every folder of inPaths (search
// permission all the way down) and run the programs among them; asked in a
// child that has become that user. False also when this process is not root.
inline bool OrdinaryUserCanReach(const std::vector<std::string>& inPaths) {
  if (::geteuid() != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUser) != 0 ||
        ::setuid(kOrdinaryUser) != 0) {
      ::_exit(1);
    }
    for (const std::string& path : inPaths) {
      if (::access(path.c_str(), X_OK) != 0) ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs inCheck as the ordinary user in a child process; its result, or false
// when the child could not become that user.
inline bool AsOrdinaryUser(const std::function<bool()>& inCheck) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUser) != 0 ||
        ::setuid(kOrdinaryUser) != 0) {
      ::_exit(2);
    }
    ::_exit(inCheck() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
