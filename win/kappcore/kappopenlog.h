// The message of Open Log File... when the log did not open in its program.
#pragma once

#include <string>

// Why the log at inPath did not open although the opener ran: the file is
// not there (or cannot be read), or no program took it.
std::string KAppWhyNotOpened(const std::string& inPath);
// The message's text: inWhy, then the path on a line of its own.
std::string KAppOpenFailedText(const std::string& inPath, const std::string& inWhy);
