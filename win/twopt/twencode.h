// Encoding an animation as a GIF file: counted (touching no file) or held in
// memory, after saving's changes to the animation.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lmcolortable.h"
#include "twmemoryfile.h"

class LmAnimation;
class TwTaskRunner;

// The bytes of an encoded GIF file, held in a memory file: a result is
// encoded once, to measure it, to write it and to load it again.
struct EncodedGIF {
  EncodedGIF() = default;
  explicit EncodedGIF(const std::vector<uint8_t>& inBytes)
      : file(inBytes), size(uint32_t(inBytes.size())) {}
  TwMemoryFile file;
  uint32_t size = 0;
};

// The size of the whole file the animation encodes to, in counting mode,
// after the background fix and saving's changes.
uint32_t CountAnimation(LmAnimation* ioAnimation, LmRGBColor inBackground);
// The same file encoded in memory; its frames are encoded on inRunner's
// threads (none: on the calling thread).
std::unique_ptr<EncodedGIF> EncodeInMemory(LmAnimation* ioAnimation, LmRGBColor inBackground,
                                           TwTaskRunner* inRunner);
