// The shared palette: every frame of an animation moved onto one global
// colour table built by the octree quantiser, each frame limited to a subset
// of it; then the global table freed of repeated colours.
#pragma once

#include <cstdint>

class LmAnimation;
class LmColorTable;
class LmIndexedImage;
class TwTaskRunner;

// The modes of BuildSharedPalette: the size of the shared table and how many
// of its colours one frame may use.
constexpr int kPaletteMode256 = 0;  // 256 shared colours, all allowed in every frame
constexpr int kPaletteMode128 = 1;  // 128 shared, at most 120 per frame (the optimiser's)
constexpr int kPaletteMode64 = 2;   // 64 shared, at most 60 per frame

// Frames lose their local colour tables; the animation gets the shared table
// as its global table. The animation must have global information. The
// frames are remapped side by side on inRunner's threads, if any.
void BuildSharedPalette(LmAnimation* ioAnimation, int inMode, TwTaskRunner* inRunner = nullptr);
// The same with a shared table of inColors (2 to 256), a frame using at
// most 120 of every 128 of them (all of 256, and at least 2); but when the
// frames use at most inColors colours in all, the table holds exactly those
// and every frame may use them all.
void BuildSharedPaletteOf(LmAnimation* ioAnimation, uint32_t inColors,
                          TwTaskRunner* inRunner = nullptr);

// A new image (owned by the caller) with inImage's pixels moved onto inTable,
// using only the inCount entries chosen for this image. With inCompact, the
// result's table holds only the chosen entries.
LmIndexedImage* RemapToSelection(const LmIndexedImage* inImage, const LmColorTable* inTable,
                                 uint32_t inCount, bool inCompact);
// The same for an image whose histogram inCounts (256 counts) is known;
// null inCounts: it is counted.
LmIndexedImage* RemapToSelection(const LmIndexedImage* inImage, const uint32_t* inCounts,
                                 const LmColorTable* inTable, uint32_t inCount, bool inCompact);

// Removes repeated colours from the global table and renumbers every frame's
// pixels to match. When that renumbering moves a value that pixels use, every
// frame image takes the merged table as its own, so that its pixels keep
// their colours. The frames are renumbered side by side on inRunner's
// threads, if any.
void MergeGlobalDuplicates(LmAnimation* ioAnimation, TwTaskRunner* inRunner = nullptr);
