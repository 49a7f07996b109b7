// Ctrl+C on Windows: the console's handler turns it into the interruption
// that the program cancels its run on; and text of any script, shown on a
// console as its characters and written to a pipe as its UTF-8 bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "pfconsole.h"
#include "pfwin32.h"

namespace {

TEST(PfConsoleWin32, CtrlCBecomesAnInterruption) {
  // The event goes to the processes of a console: this one gets its own.
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << "error " << GetLastError();
  PfCatchInterrupts();
  EXPECT_EQ(PfInterruption(), 0);
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << "error " << GetLastError();
  // The handler runs on a thread of its own.
  for (int i = 0; i < 500 && PfInterruption() == 0; ++i) Sleep(10);
  EXPECT_EQ(PfInterruption(), SIGINT);
}

// A stream of the C library on inHandle, as standard output is on its handle.
std::FILE* StreamOn(HANDLE inHandle) {
  const int desc = _open_osfhandle(reinterpret_cast<intptr_t>(inHandle), _O_WRONLY | _O_TEXT);
  return desc == -1 ? nullptr : _fdopen(desc, "w");
}

// Greek and Japanese, which no single code page holds, after text the C
// library still holds for the stream.
const std::string kHeld = "held: ";
const std::string kName =
    "\xce\xb5\xce\xb9\xce\xba\xcf\x8c\xce\xbd\xce\xb1 \xe5\x86\x99\xe7\x9c\x9f.gif";

TEST(PfConsoleWin32, AConsoleIsGivenTheCharactersWhateverItsCodePage) {
  FreeConsole();
  ASSERT_TRUE(AllocConsole()) << "error " << GetLastError();
  // A text longer than what the console is given at once arrives whole, a
  // character beyond 16 bits where it is cut among it.
  const std::string longText = std::string(8191, 'a') + "\xf0\x9f\x90\x88" + "b";
  // A code page that has neither script, and UTF-8's.
  for (const UINT codePage : {437u, 65001u}) {
    for (const std::string& text : {kName, longText}) {
      SCOPED_TRACE(std::to_string(codePage) + ", " + std::to_string(text.size()) + " bytes");
      ASSERT_TRUE(SetConsoleOutputCP(codePage)) << "error " << GetLastError();
      const HANDLE screen = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                      CONSOLE_TEXTMODE_BUFFER, nullptr);
      ASSERT_NE(screen, INVALID_HANDLE_VALUE) << "error " << GetLastError();
      constexpr SHORT kWidth = 100;
      ASSERT_TRUE(SetConsoleScreenBufferSize(screen, {kWidth, 200})) << "error " << GetLastError();
      std::FILE* const stream = StreamOn(screen);
      ASSERT_NE(stream, nullptr);
      std::fputs(kHeld.c_str(), stream);
      PfWriteText(stream, text + "\n");
      const std::wstring expected = PfWide(kHeld + text);
      std::wstring shown(expected.size(), L'\0');
      DWORD read = 0;
      EXPECT_TRUE(
          ReadConsoleOutputCharacterW(screen, shown.data(), DWORD(shown.size()), {0, 0}, &read));
      shown.resize(read);
      EXPECT_TRUE(PfNarrow(shown) == kHeld + text) << PfNarrow(shown).substr(0, 100);
      CONSOLE_SCREEN_BUFFER_INFO info;
      ASSERT_TRUE(GetConsoleScreenBufferInfo(screen, &info));
      EXPECT_EQ(info.dwCursorPosition.X, 0) << "the line ended";
      std::fclose(stream);
    }
  }
  FreeConsole();
}

TEST(PfConsoleWin32, APipeIsGivenTheBytes) {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
  std::FILE* const stream = StreamOn(writer);
  ASSERT_NE(stream, nullptr);
  std::fputs(kHeld.c_str(), stream);
  PfWriteText(stream, kName + "\n");
  std::fclose(stream);
  std::string bytes;
  char chunk[256];
  DWORD got = 0;
  while (ReadFile(reader, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(reader);
  // The line end as the C library writes it to a pipe in text mode.
  EXPECT_EQ(bytes, kHeld + kName + "\r\n");
}

}  // namespace
