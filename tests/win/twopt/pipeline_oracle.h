// The optimiser written plainly, pass by pass, as the engine did it before it
// was made fast: the octree quantiser, colour selection and remapping, the
// shared palette, frame differencing, cropping and the preparation of frames
// for saving, each a straightforward loop over colours and pixels; every
// candidate saved is encoded once to count it and once more to write it. What
// was not made fast is the engine's own: pixel-pair swapping, the background
// fix, the typed access to frames and records, and the GIF reader and writer.
// The tests hold the engine to identical bytes.
#pragma once

#include <cstdint>

#include "lmcolortable.h"
#include "twcontext.h"

class LmAnimation;
class LmColorTable;
class LmIndexedImage;

// As OptimizeGIF: optimises the file at inPath (inSize bytes) in place and
// returns its size afterwards.
uint32_t OracleOptimizeGIF(const char* inPath, uint32_t inSize, const TwContext& inContext);

// As LoadAnimation: the file as a new animation, or null.
LmAnimation* OracleLoadAnimation(const char* inPath);
// As the passes of the two strategies.
void OracleRunFullPasses(LmAnimation* ioAnimation, LmRGBColor inBackground,
                         const TwContext& inContext);
void OracleRunRepackPasses(LmAnimation* ioAnimation, LmRGBColor inBackground,
                           const TwContext& inContext);
// As SaveAnimation: with a path, writes the file there (created or
// truncated) and returns 0; without, returns the count of the bytes.
uint32_t OracleSaveAnimation(const char* inPath, LmAnimation* ioAnimation, LmRGBColor inBackground);

// The plain colour-reduction steps, as the library's MakeTable of an octree
// fed with inImages' histograms, SelectColors and MakeRemapTable.
LmColorTable* OracleQuantize(const LmIndexedImage* const* inImages, uint32_t inCount,
                             uint32_t inTableSize);
void OracleSelectColors(const LmIndexedImage* inImage, const LmColorTable* inFixedTable,
                        uint32_t inDesiredColors, uint8_t* outAllowed);
void OracleMakeRemapTable(const LmColorTable* inSrcTable, const LmColorTable* inDstTable,
                          const uint8_t* inAllowed, uint8_t* outRemapTable);
