// The lossless strategy: an animation rewritten so that every screen a
// browser shows, every delay and the loop count stay exactly as they are
// (twexactplan.h, twexactwriter.h), and kept only when an independent look
// at the result, composed again from its own bytes, shows the same.
#pragma once

#include <cstdint>
#include <vector>

class LmAnimation;

// The exact rewrite of inAnimation's bytes; empty when its frames cannot be
// written so (more colours in a frame than a GIF frame holds).
std::vector<uint8_t> EncodeLossless(const LmAnimation& inAnimation);

// Whether the two animations show the same screens with the same delays,
// and loop alike.
bool ShowSameScreens(const LmAnimation& inFirst, const LmAnimation& inSecond);
