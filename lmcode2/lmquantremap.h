// Remapping an indexed image onto another colour table: every old colour
// becomes the nearest target colour, decided per table entry, not per pixel.
#pragma once

#include <cstdint>

class LmColorTable;
class LmIndexedImage;

// For every entry i of inSrcTable (at most 256), outRemapTable[i] becomes the
// index of the nearest entry of inDstTable by ColorDistance, among the entries
// j with inAllowed[j] non-zero when inAllowed (256 flags) is given; on equal
// distances the lower index wins, and with no candidate the index is 0.
void MakeRemapTable(const LmColorTable* inSrcTable, const LmColorTable* inDstTable,
                    const uint8_t* inAllowed, uint8_t* outRemapTable);

// A new image, owned by the caller: a copy of inImage whose colour table is
// inTable and whose pixels are renumbered onto it, optionally only onto the
// allowed entries. inImage is unchanged.
LmIndexedImage* Remap(const LmIndexedImage* inImage, const LmColorTable* inTable,
                      const uint8_t* inAllowed = nullptr);
