// The lossless strategy: an animation rewritten so that every screen a
// browser shows, every delay and the loop count stay exactly as they are
// (twexactplan.h, twexactwriter.h), and kept only when an independent look
// at the result, composed again from its own bytes, shows the same.
#pragma once

#include <cstdint>
#include <vector>

class LmAnimation;

// The exact rewrite works on whole screens: a few of them are held at a time
// and every frame goes over the whole screen. So the screen may have at most
// this share of the pixels a file may decode (a 4096 x 4096 screen for the
// default limit), and the frames times the screen at most this multiple.
inline constexpr uint64_t kTwLosslessScreenShare = 16;
inline constexpr uint64_t kTwLosslessWorkMultiple = 4;

// Whether the rewrite of inAnimation stays within those bounds for a file
// limited to inMaxPixels decoded pixels.
bool LosslessFits(const LmAnimation& inAnimation, uint64_t inMaxPixels);

// The exact rewrite of inAnimation's bytes; empty when its frames cannot be
// written so (more colours in a frame than a GIF frame holds).
std::vector<uint8_t> EncodeLossless(const LmAnimation& inAnimation);

// Whether the two animations show the same screens with the same delays,
// and loop alike.
bool ShowSameScreens(const LmAnimation& inFirst, const LmAnimation& inSecond);
