// Ctrl+C on Windows: the console's handler turns it into the interruption
// that the program cancels its run on.
#include <gtest/gtest.h>
#include <windows.h>

#include <csignal>

#include "pfconsole.h"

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

}  // namespace
