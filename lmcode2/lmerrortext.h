// What an error means, in words a user can act on: the texts that both front
// ends show for a failed file. They never show the numbers behind them.
#pragma once

#include <cstdint>

// The text for an LmErrorCode's code and sub-code (the platform error number
// behind it, what the code's own sub-code says, or 0): the sub-code decides
// when it names a cause of its own ("no space left on the device", "a frame
// lies outside the screen"), else the code. Lower case, no full stop,
// so that it can follow a path and a colon; never null.
const char* LmErrorText(int32_t inCode, int32_t inSubCode);

// True when the text for this code and sub-code is the one for a refused
// permission, which the caller may complete with what refused it.
bool LmIsDenial(int32_t inCode, int32_t inSubCode);
