// A GIF LZW encoder that chooses where the string table starts afresh and
// may cut the pixels into shorter strings than the longest match. Every
// standard decoder reads what it writes: codes widen as the decoder's table
// grows, and once the table holds 4096 strings it either sends a clear code
// or keeps using the full table to the end (a deferred clear).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// When the string table starts afresh.
enum class TwClearPolicy {
  kWhenFull,  // as soon as it is full (what most encoders do)
  kNever,     // never again: the full table serves to the end
};

// How the pixels are cut into strings.
enum class TwParsing {
  kGreedy,    // always the longest string the table holds
  kFlexible,  // sometimes a shorter one, when the string after it then reaches farther
};

// Appends the LZW data of inCount pixel values (each below 2^inBits, inBits
// 1 to 8) to ioBytes: the minimum code size byte, the data sub-blocks and
// the block terminator.
void TwWriteLZW(const uint8_t* inPixels, size_t inCount, int inBits, TwClearPolicy inPolicy,
                TwParsing inParsing, std::vector<uint8_t>& ioBytes);

// The same with whichever policy and parsing give the fewest bytes.
void TwWriteSmallestLZW(const uint8_t* inPixels, size_t inCount, int inBits,
                        std::vector<uint8_t>& ioBytes);
