// Users of the system made for one test with useradd and removed with
// userdel afterwards, and running part of a test as one of them.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>

class TestUser {
 public:
  // A new user whose name begins with "tw-" and inRole. Made() says whether
  // it was: only root can make users.
  explicit TestUser(const std::string& inRole) {
    if (::geteuid() != 0) return;
    std::random_device seed;
    const std::string name = "tw-" + inRole + "-" + std::to_string(seed() % 1000000);
    const std::string command =
        "useradd --system --no-create-home --shell /usr/sbin/nologin " + name + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    const std::string ids = "id -u " + name + " && id -g " + name;
    FILE* pipe = ::popen(ids.c_str(), "r");
    unsigned uid = 0;
    unsigned gid = 0;
    if (pipe != nullptr && std::fscanf(pipe, "%u %u", &uid, &gid) == 2) {
      mName = name;
      mUid = uid_t(uid);
      mGid = gid_t(gid);
    }
    if (pipe != nullptr) ::pclose(pipe);
    if (mName.empty()) std::system(("userdel " + name + " > /dev/null 2>&1").c_str());
  }
  ~TestUser() {
    if (!mName.empty()) std::system(("userdel " + mName + " > /dev/null 2>&1").c_str());
  }
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;

  bool Made() const { return !mName.empty(); }
  const std::string& Name() const { return mName; }
  uid_t Uid() const { return mUid; }
  gid_t Gid() const { return mGid; }

  // Makes this process this user, for good (in a child process).
  bool Become() const {
    return ::setgroups(0, nullptr) == 0 && ::setgid(mGid) == 0 && ::setuid(mUid) == 0;
  }
  // Runs inStep as this user in a child process: its result, or false when
  // the child could not become the user.
  bool Run(const std::function<bool()>& inStep) const {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) ::_exit(Become() && inStep() ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  std::string mName;
  uid_t mUid = uid_t(-1);
  gid_t mGid = gid_t(-1);
};
