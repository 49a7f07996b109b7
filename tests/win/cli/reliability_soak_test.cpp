// A longer batch through trimwise-cli (scripts/soak runs 10,000 files): every
// file is accounted for, memory stays flat from the first third of the batch
// to its end, and in a sanitizer build LeakSanitizer finds no leak at exit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mizer_test_env.h"
#include "reliability_support.h"

namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the quarantine keeps freed memory a while
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The peak resident memory of a running process, in kB.
long PeakKb(pid_t inPid) {
  std::ifstream status("/proc/" + std::to_string(inPid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

using SoakTest = MizerTestEnv;

TEST_F(SoakTest, ABatchOfManyFilesKeepsMemoryFlatAndLeaksNothing) {
  constexpr int kCopies = 3;
  std::vector<fs::path> sources;
  for (const char* folder : {"/conformance", "/malformed"}) {
    for (const auto& entry : fs::directory_iterator(TRIMWISE_CORPUS + std::string(folder))) {
      if (entry.path().extension() == ".gif") sources.push_back(entry.path());
    }
  }
  for (int copy = 0; copy < kCopies; ++copy) {
    for (const fs::path& source : sources) {
      const std::string target = Files() + "/" + std::to_string(copy) + "-" +
                                 source.parent_path().filename().string() + "-" +
                                 source.filename().string();
      fs::copy_file(source, target);
      fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
    }
  }
  const size_t total = sources.size() * kCopies;

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    const std::string folder = Files() + "/";
    execl(kTrimwiseCli.c_str(), kTrimwiseCli.c_str(), "--json", folder.c_str(), nullptr);
    _exit(122);
  }
  close(out[1]);
  FILE* lines = fdopen(out[0], "r");
  ASSERT_NE(lines, nullptr);
  size_t records = 0;
  long peakAtAThird = -1;
  char line[8192];
  while (std::fgets(line, sizeof(line), lines) != nullptr) {
    if (std::string(line).rfind("{\"schema\": 1, \"summary\"", 0) == 0) continue;
    if (++records == total / kCopies) peakAtAThird = PeakKb(pid);
  }
  std::fclose(lines);
  // The peak of the whole run, as the system kept it when the program
  // ended (after its summary the program may end before a look at it).
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  const long peakAtTheEnd = usage.ru_maxrss;

  // 0 or 2 (some files reported as failed); LeakSanitizer would end it with 23.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2) << WEXITSTATUS(status);
  EXPECT_EQ(records, total);
  ASSERT_GT(peakAtAThird, 0);
  ASSERT_GT(peakAtTheEnd, 0);
  std::printf("peak resident memory after %zu files: %ld kB, after %zu: %ld kB\n", total / kCopies,
              peakAtAThird, total, peakAtTheEnd);
  if (!kSanitized) {
    EXPECT_LE(peakAtTheEnd, peakAtAThird + 4096);
  }
}

}  // namespace
