// The entry of a program: the platform's own entry (main, or on Windows the
// UTF-16 command line split by CommandLineToArgvW) calls the program's PfMain
// with its arguments as UTF-8. Programs link the target platform_main.
#pragma once

int PfMain(int argc, char** argv);
