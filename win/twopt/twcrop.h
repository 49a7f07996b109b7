// Cropping the frames of an animation to what they paint.
#pragma once

#include "twcontext.h"

class LmAnimation;

// Crops every frame to its opaque pixels (a single image only when the
// context allows it). A frame that restores to background keeps in its
// rectangle the pixels that earlier frames painted, so that it still clears
// them. Without such a frame, the frames are cropped side by side on the
// context's runner.
void CropAllFrames(LmAnimation* ioAnimation, const TwContext& inContext);
