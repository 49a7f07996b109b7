#include "kappwininstance.h"

#include "kappwin.h"
#include "pfwide.h"

namespace {

// The session's turn to start; "Local\" keeps it to the user's session.
constexpr wchar_t kStartMutex[] = L"Local\\Tanager.Trimwise.Start";

// inWord as a path that means the same in another program's working folder.
std::string Absolute(const std::string& inWord) {
  const std::optional<std::wstring> full = PfFullPath(PfWide(inWord));
  return full ? PfNarrow(*full) : inWord;
}

}  // namespace

KAppWinInstance::KAppWinInstance()
    : mMutex(CreateMutexW(nullptr, FALSE, kStartMutex)), mHeld(false) {
  if (mMutex == nullptr) return;
  // A holder that ended without letting go leaves the mutex abandoned: ours.
  const DWORD waited = WaitForSingleObject(mMutex, kAppStartWaitMs);
  mHeld = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
}

KAppWinInstance::~KAppWinInstance() {
  EndTurn();
  if (mMutex != nullptr) CloseHandle(mMutex);
}

void KAppWinInstance::EndTurn() {
  if (mHeld) ReleaseMutex(mMutex);
  mHeld = false;
}

bool KAppWinInstance::HandOver(const std::vector<std::string>& inWords) const {
  const HWND window = FindWindowW(kMainWindowClass, nullptr);
  if (window == nullptr) return false;
  std::string block;
  for (const std::string& word : inWords) {
    if (word.empty()) continue;
    block += Absolute(word);
    block += '\0';
  }
  COPYDATASTRUCT data{kAppHandOverTag, static_cast<DWORD>(block.size()),
                      block.empty() ? nullptr : block.data()};
  DWORD_PTR taken = FALSE;
  if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                          kAppHandOverWaitMs, &taken) == 0 ||
      taken != TRUE) {
    return false;
  }
  // The user started this program, so it may bring the one that took the
  // paths to the front.
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  return true;
}

std::optional<std::vector<std::string>> KAppHandedOverWords(const COPYDATASTRUCT& inData) {
  if (inData.dwData != kAppHandOverTag) return std::nullopt;
  if (inData.cbData == 0) return std::vector<std::string>();
  const char* const bytes = static_cast<const char*>(inData.lpData);
  if (bytes == nullptr || bytes[inData.cbData - 1] != '\0') return std::nullopt;
  std::vector<std::string> words;
  for (const char* word = bytes; word < bytes + inData.cbData; word += words.back().size() + 1) {
    words.emplace_back(word);
  }
  return words;
}
