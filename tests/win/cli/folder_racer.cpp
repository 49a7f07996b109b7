// What a hostile user runs against another user's run over a folder he owns:
// it swaps the folder with a link to elsewhere, over and over, so that
// whatever the run does by the folder's name lands there instead.
//
//   folder_racer exchange FOLDER LINK STOP   swap as fast as it can
//   folder_racer watch FOLDER LINK STOP      swap at each file the run opens
//
// Both start at the first open of anything in FOLDER, and end when the file
// STOP exists (looked at every few hundred swaps, or every 50 ms while
// watching) or after 60 s, with the names as they were at the start. Exit status 0, or 1 when it
// cannot start.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr auto kMostTime = std::chrono::seconds(60);

bool Exchange(const char* inFolder, const char* inLink) {
  return ::renameat2(AT_FDCWD, inFolder, AT_FDCWD, inLink, RENAME_EXCHANGE) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 1;
  const std::string mode = argv[1];
  const char* const folder = argv[2];
  const char* const link = argv[3];
  const char* const stop = argv[4];
  const int watch = ::inotify_init1(IN_CLOEXEC);
  if (watch < 0 || ::inotify_add_watch(watch, folder, IN_OPEN | IN_ACCESS) < 0) return 1;
  // Ready: the test starts the run now.
  std::printf("ready\n");
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + kMostTime;
  bool swapped = false;
  alignas(inotify_event) char events[4096];
  // The first open of the folder or of a file in it.
  pollfd waiting{watch, POLLIN, 0};
  while (::poll(&waiting, 1, 100) == 0) {
    if (::access(stop, F_OK) == 0 || std::chrono::steady_clock::now() > end) return 0;
  }
  for (long round = 0; std::chrono::steady_clock::now() < end; ++round) {
    if (mode == "watch") {
      pollfd next{watch, POLLIN, 0};
      if (::poll(&next, 1, 50) > 0 && ::read(watch, events, sizeof events) > 0 &&
          Exchange(folder, link)) {
        swapped = !swapped;
      }
    } else if (Exchange(folder, link)) {
      swapped = !swapped;
    }
    if ((mode == "watch" || round % 256 == 0) && ::access(stop, F_OK) == 0) break;
  }
  if (swapped) Exchange(folder, link);
  return 0;
}
