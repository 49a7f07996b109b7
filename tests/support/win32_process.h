// Windows programs run from the tests: a child process whose standard input,
// output and error are pipes of the test. Arguments are UTF-8. Test programs
// that use it link platform_win32.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "pfwin32.h"

// One argument quoted as CommandLineToArgvW splits it back.
inline std::wstring QuotedArgument(const std::wstring& inArgument) {
  if (!inArgument.empty() && inArgument.find_first_of(L" \t\"") == std::wstring::npos) {
    return inArgument;
  }
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : inArgument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

class ChildProcess {
 public:
  // Starts inArgs (the program first), in inWorkingFolder when one is given.
  explicit ChildProcess(const std::vector<std::string>& inArgs,
                        const std::string& inWorkingFolder = "") {
    std::wstring commandLine;
    for (const std::string& argument : inArgs) {
      if (!commandLine.empty()) commandLine += L' ';
      commandLine += QuotedArgument(PfWide(argument));
    }
    Start(commandLine, PfWide(inWorkingFolder));
  }
  // Starts a command line as it stands, as the shell starts a command of the
  // registry.
  explicit ChildProcess(const wchar_t* inCommandLine) { Start(inCommandLine, L""); }
  ~ChildProcess() {
    CloseInput();
    if (mProcess != nullptr) {
      WaitForSingleObject(mProcess, 30000);
      CloseHandle(mProcess);
    }
    if (mOutput != nullptr) CloseHandle(mOutput);
    if (mError != nullptr) CloseHandle(mError);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The process's id, 0 when it did not start.
  DWORD GetId() const { return mProcess != nullptr ? GetProcessId(mProcess) : 0; }
  // Ends the process at once, as a test does with a program that did not
  // end by itself.
  void Terminate() {
    if (mProcess != nullptr) TerminateProcess(mProcess, 1);
  }
  // Whether the process has ended (or never started).
  bool HasEnded() const {
    return mProcess == nullptr || WaitForSingleObject(mProcess, 0) == WAIT_OBJECT_0;
  }

  void Write(const std::string& inText) {
    DWORD written = 0;
    WriteFile(mInput, inText.data(), DWORD(inText.size()), &written, nullptr);
  }
  void CloseInput() {
    if (mInput != nullptr) CloseHandle(mInput);
    mInput = nullptr;
  }
  // The next line of standard output, without its line end; empty at the end.
  std::string ReadLine() {
    std::string line;
    char c;
    DWORD got = 0;
    while (ReadFile(mOutput, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
      if (c != '\r') line += c;
    }
    return line;
  }
  // Closes standard input, reads standard output and error to their ends and
  // returns the exit code (-1 when the program did not end within a minute).
  int Finish(std::string* outOut, std::string* outErr) {
    CloseInput();
    std::string err;
    std::thread errors([&] { err = ReadAll(mError); });
    const std::string out = ReadAll(mOutput);
    errors.join();
    if (outOut != nullptr) *outOut = out;
    if (outErr != nullptr) *outErr = err;
    DWORD code = DWORD(-1);
    if (mProcess == nullptr || WaitForSingleObject(mProcess, 60000) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(mProcess, &code)) {
      return -1;
    }
    return int(code);
  }

 private:
  void Start(std::wstring inCommandLine, const std::wstring& inWorkingFolder) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE childIn = nullptr, childOut = nullptr, childErr = nullptr;
    if (!CreatePipe(&childIn, &mInput, &inherit, 0) ||
        !CreatePipe(&mOutput, &childOut, &inherit, 0) ||
        !CreatePipe(&mError, &childErr, &inherit, 0)) {
      ADD_FAILURE() << "no pipes";
      return;
    }
    // The test's own ends stay with the test.
    SetHandleInformation(mInput, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(mOutput, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(mError, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn;
    startup.hStdOutput = childOut;
    startup.hStdError = childErr;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, inCommandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       inWorkingFolder.empty() ? nullptr : inWorkingFolder.c_str(), &startup,
                       &process)) {
      mProcess = process.hProcess;
      CloseHandle(process.hThread);
    } else {
      ADD_FAILURE() << "cannot start " << PfNarrow(inCommandLine) << ": error " << GetLastError();
    }
    CloseHandle(childIn);
    CloseHandle(childOut);
    CloseHandle(childErr);
  }

  static std::string ReadAll(HANDLE inPipe) {
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(inPipe, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
    return text;
  }

  HANDLE mProcess = nullptr;
  HANDLE mInput = nullptr;
  HANDLE mOutput = nullptr;
  HANDLE mError = nullptr;
};

// hold_open.exe (tests/support/win32): a separate process that keeps a file
// open without sharing it until its standard input closes.
class FileHeldOpen {
 public:
  explicit FileHeldOpen(const std::string& inPath)
      : mChild({TRIMWISE_BIN_DIR "/hold_open.exe", inPath}) {
    EXPECT_EQ(mChild.ReadLine(), "held") << inPath;
  }
  // Lets the file go and waits until the process has ended.
  void Release() { EXPECT_EQ(mChild.Finish(nullptr, nullptr), 0); }

 private:
  ChildProcess mChild;
};
