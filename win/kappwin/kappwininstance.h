// One desktop program per session. A program started while another runs
// hands its paths to the running one's main window (WM_COPYDATA) and ends:
// Explorer starts the program once for each file chosen, and the files are
// to reach one program and one queue. Starts take turns (a named mutex), so
// that of several starts at once the first makes its window before the
// others look for one.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

class KAppWinInstance {
 public:
  // Waits for this start's turn: until the start before it has made its
  // window or ended, at most kAppStartWaitMs (a start that hangs longer is
  // not waited for).
  KAppWinInstance();
  // Ends the turn, if it is still held.
  ~KAppWinInstance();
  KAppWinInstance(const KAppWinInstance&) = delete;
  KAppWinInstance& operator=(const KAppWinInstance&) = delete;

  // Hands inWords, each made absolute against this program's working folder,
  // to the running program and brings its window to the front. False when no
  // program runs, or it did not take them within kAppHandOverWaitMs: this
  // start then makes a window of its own.
  bool HandOver(const std::vector<std::string>& inWords) const;
  // Ends the turn: the next start may look for this program's window, which
  // now takes words.
  void EndTurn();

 private:
  HANDLE mMutex;
  bool mHeld;
};

inline constexpr DWORD kAppStartWaitMs = 30000;
// A running program takes words in its message loop and in the pumps of a
// run, between files; the file in progress may take a while.
inline constexpr DWORD kAppHandOverWaitMs = 30000;

// What marks a hand-over among WM_COPYDATA messages ("TWH1"). Its data is
// the words in UTF-8, each followed by a NUL.
inline constexpr ULONG_PTR kAppHandOverTag = 0x54574831;

// The words that a hand-over carries; none when inData is not one (another
// sender's message, or malformed).
std::optional<std::vector<std::string>> KAppHandedOverWords(const COPYDATASTRUCT& inData);
