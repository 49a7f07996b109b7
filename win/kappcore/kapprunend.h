// What both desktop shells tell the user when a run ends: its result in one
// line and, when files were not optimised, how many, for which reasons, and
// which.
#pragma once

#include <string>

#include "mizerui.h"

// The caption of that message.
inline constexpr char kKAppRunEndCaption[] = "Some files were not optimised";
// How many of the files are named; the others are counted.
inline constexpr size_t kKAppRunEndNamed = 5;

// The run's result in one line, for the status line: the files made smaller,
// unchanged, left alone and failed, and the bytes saved.
std::string KAppRunResultLine(const MizerRunEnd& inEnd);
// The message's text, or "" when every file was optimised or left unchanged.
std::string KAppRunEndText(const MizerRunEnd& inEnd);
// Shows that message on ioUI, when there is one, in a message box.
void KAppTellRunEnd(MizerUI& ioUI, const MizerRunEnd& inEnd);
