// Opening a file in the program the desktop associates with it
// (pfopen.h), saying so in a message box when no opener can be started or
// the opener fails (the file missing, or no program for it).
#pragma once

#include <string>

class wxWindow;

// Starts the opener for inPath in inFolder and returns; a failure is shown
// over inOwner, at once or when the opener has ended.
void KAppOpenFile(wxWindow* inOwner, const std::string& inPath, const std::string& inFolder);
