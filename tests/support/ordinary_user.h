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

// "" when the ordinary user can reach every folder of inPaths (search
// permission all the way down) and run the programs among them, asked in a
// child that has become that user; else what stands in the way, for a skipped
// test to say.
inline std::string WhyOrdinaryUserCannotReach(const std::vector<std::string>& inPaths) {
  const std::string user = "user " + std::to_string(kOrdinaryUser);
  if (::geteuid() != 0) return "only root can act as " + user;
  const pid_t child = ::fork();
  if (child < 0) return "no process to act as " + user;
  if (child == 0) {
    // 0: all reached; 1 + i: inPaths[i] is out of reach; 255: no such user.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUser) != 0 ||
        ::setuid(kOrdinaryUser) != 0) {
      ::_exit(255);
    }
    for (size_t i = 0; i < inPaths.size(); ++i) {
      if (::access(inPaths[i].c_str(), X_OK) != 0) ::_exit(int(1 + i % 254));
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "the check as " + user + " did not finish";
  const int code = WEXITSTATUS(status);
  if (code == 0) return "";
  if (code == 255) return "this process cannot become " + user;
  return user + " cannot reach " + inPaths[size_t(code - 1)];
}

// Whether the ordinary user can reach every path of inPaths, as above.
inline bool OrdinaryUserCanReach(const std::vector<std::string>& inPaths) {
  return WhyOrdinaryUserCannotReach(inPaths).empty();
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
