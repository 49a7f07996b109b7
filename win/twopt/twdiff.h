// Frame differencing: a pixel that shows, within a tolerance per channel (28
// unless asked otherwise), the colour that earlier frames already left on
// the screen becomes transparent.
#pragma once

#include <cstdint>

class LmAnimation;
class TwTaskRunner;

// The optimiser's own tolerance per channel.
inline constexpr uint32_t kTwDiffTolerance = 28;

// Every frame must use one shared colour table and lie inside the screen.
// Changes masks, disposals and transparency flags; pixel values and tables
// stay. Disposal 0 becomes 1; 2 (restore to background) and 3 (restore to
// previous) are kept, and the screen model follows them. Bands of screen
// rows are differenced side by side on inRunner's threads, and the frames
// finished side by side, if there is a runner.
void DifferenceFrames(LmAnimation* ioAnimation, TwTaskRunner* inRunner = nullptr,
                      uint32_t inTolerance = kTwDiffTolerance);
