/*
 * Moves an animation's frames onto one shared colour table and can then drop repeated colours from
 * the global table. BuildShared counts the pixels of each frame, makes the table from those counts
 * with the octree quantiser or from the exact colours in use, and remaps the frames, passing the
 * same counts on to the colour selection. The frame loops can run on several threads, so the table
 * is finished between them and only read during the remapping. MergeGlobalDuplicates needs a
 * global table, such as the one BuildShared leaves.
 */
#include "twpalette.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "lmanimation.h"
#include "lmcolortable.h"
#include "lmerrorcode.h"
#include "lmgifframe.h"
#include "lmgifinfo.h"
#include "lmindexedimage.h"
#include "lmquantoctree.h"
#include "lmquantremap.h"
#include "lmquantselector.h"
#include "twanimaccess.h"

namespace {

struct ModeSizes {
  uint32_t shared;
  uint32_t perFrame;  // 0: every shared colour
};

ModeSizes SizesFor(int inMode) {
  switch (inMode) {
    case kPaletteMode256: return {256, 0};
    case kPaletteMode128: return {128, 120};
    case kPaletteMode64: return {64, 60};
    default: LmCheck(0); LmThrow(km_BadParamErr);
  }
}

// The pixels of each value in one frame.
using FrameCounts = std::array<uint32_t, 256>;

// With inExact, frames whose colours all fit in the shared table keep them
// exactly: the table holds just those colours, every one allowed in every
// frame.
void BuildShared(LmAnimation* ioAnimation, ModeSizes sizes, bool inExact, TwTaskRunner* inRunner);

}  // namespace

void BuildSharedPalette(LmAnimation* ioAnimation, int inMode, TwTaskRunner* inRunner) {
  BuildShared(ioAnimation, SizesFor(inMode), false, inRunner);
}

void BuildSharedPaletteOf(LmAnimation* ioAnimation, uint32_t inColors, TwTaskRunner* inRunner) {
  if (inColors < 2 || inColors > 256) LmThrow(km_BadParamErr);
  // Integer division rounds down, so 64 colours allow 60 per frame and 255 allow 239. For 2
  // colours the share would be 1, which the lower bound raises to 2.
  const uint32_t perFrame = inColors == 256 ? 0 : std::max<uint32_t>(inColors * 120 / 128, 2);
  BuildShared(ioAnimation, {inColors, perFrame}, true, inRunner);
}

namespace {

// The colours the frames' pixels use, in the order first met, or empty
// when there are more than inLimit.
std::vector<LmRGBColor> UsedColors(LmAnimation* ioAnimation,
                                   const std::vector<FrameCounts>& inCounts, uint32_t inLimit) {
  std::vector<LmRGBColor> colors;
  uint32_t index = 0;
  for (LmGIFFrame* frame : GIFFrames(ioAnimation)) {
    const LmColorTable& table = frame->GetImage()->GetColorTable();
    const FrameCounts& counts = inCounts[index++];
    for (uint32_t i = 0; i < table.GetSize() && i < 256; ++i) {
      // Entries that no pixel uses must not count towards the limit, or large tables with few used
      // colours would lose the exact path.
      if (counts[i] == 0) continue;
      const LmRGBColor color = table.GetColor(i);
      if (std::find(colors.begin(), colors.end(), color) != colors.end()) continue;
      // Reached only by a colour not yet listed: with a limit of 128, the 129th distinct colour
      // gives up. The caller cannot tell this from frames without any counted colour, and uses the
      // quantiser in both cases.
      if (colors.size() == inLimit) return {};
      colors.push_back(color);
    }
  }
  return colors;
}

void BuildShared(LmAnimation* ioAnimation, ModeSizes sizes, bool inExact, TwTaskRunner* inRunner) {
  LmGIFGlobalInfo& global = GIFGlobalOf(ioAnimation);
  LmOctreeQuantizer quantizer;
  global.mHasColorTable = 1;
  // The frames' histograms are counted side by side and added in order;
  // each frame's colour selection reads its own again.
  std::vector<FrameCounts> counts(uint32_t(ioAnimation->GetCount()));
  // Each callback fills only the slot of its own frame, so the threads need no lock. Feeding the
  // quantiser afterwards, in frame order, keeps the result independent of how the threads were
  // scheduled.
  ForEachGIFFrame(inRunner, ioAnimation, [&](LmGIFFrame* inFrame, uint32_t inIndex) {
    inFrame->GetImage()->Histogram(counts[inIndex].data());
  });
  uint32_t index = 0;
  for (LmGIFFrame* frame : GIFFrames(ioAnimation)) {
    quantizer.AddIndexedCounts(frame->GetImage()->GetColorTable(), counts[index++].data());
  }
  LmColorTable shared;
  const std::vector<LmRGBColor> exact =
      inExact ? UsedColors(ioAnimation, counts, sizes.shared) : std::vector<LmRGBColor>();
  if (!exact.empty()) {
    shared.SetSize(uint32_t(exact.size()));
    for (uint32_t i = 0; i < exact.size(); ++i) {
      shared.SetColor(i, exact[i].red, exact[i].green, exact[i].blue);
    }
    // The table may now be larger than the per-frame share, for example 125 exact colours against
    // 120. Zero lifts that share, so no frame has to give up a colour it uses.
    sizes.perFrame = 0;
  } else {
    std::unique_ptr<LmColorTable> made(quantizer.MakeTable(sizes.shared));
    shared.CopyFrom(*made);
  }
  // Each frame's selection and remapping read the shared table only.
  ForEachGIFFrame(inRunner, ioAnimation, [&](LmGIFFrame* ioFrame, uint32_t inIndex) {
    GIFInfoOf(ioFrame->GetImage()).mHasColorTable = 0;
    std::unique_ptr<LmIndexedImage> remapped(
        sizes.perFrame == 0 ? Remap(ioFrame->GetImage(), &shared)
                            : RemapToSelection(ioFrame->GetImage(), counts[inIndex].data(), &shared,
                                               sizes.perFrame, false));
    GIFInfoOf(remapped.get()).mColorTable.CopyFrom(shared);
    // ReplaceImage hands back the old image, which is deleted here. The new one is released from
    // its unique_ptr only afterwards, so an error raised before the replacement still frees it.
    delete ioFrame->ReplaceImage(remapped.get());
    remapped.release();
  });
  global.mColorTable.CopyFrom(shared);
}

}  // namespace

LmIndexedImage* RemapToSelection(const LmIndexedImage* inImage, const LmColorTable* inTable,
                                 uint32_t inCount, bool inCompact) {
  return RemapToSelection(inImage, nullptr, inTable, inCount, inCompact);
}

LmIndexedImage* RemapToSelection(const LmIndexedImage* inImage, const uint32_t* inCounts,
                                 const LmColorTable* inTable, uint32_t inCount, bool inCompact) {
  LmCheck(!inImage->IsLocked());
  if (inImage->IsLocked()) LmThrow(km_BadParamErr);
  uint8_t allowed[256];
  if (inCounts != nullptr) {
    SelectColors(inImage, inCounts, inTable, inCount, allowed);
  } else {
    SelectColors(inImage, inTable, inCount, allowed);
  }
  // A table that already fits in inCount is kept whole even when a compact one is asked for. The
  // mask still limits which entries the pixels may take.
  if (!inCompact || inTable->GetSize() <= inCount) return Remap(inImage, inTable, allowed);
  uint32_t chosen = 0;
  // The chosen entries are counted rather than assumed to be inCount, so the compact table has no
  // unfilled slots. Packing keeps their order: entries 2, 5 and 9 become 0, 1 and 2, and no mask
  // is needed any more.
  for (uint32_t i = 0; i < inTable->GetSize() && i < 256; ++i) chosen += allowed[i] != 0;
  LmColorTable compact(chosen);
  uint32_t next = 0;
  for (uint32_t i = 0; i < inTable->GetSize() && i < 256; ++i) {
    if (!allowed[i]) continue;
    const LmRGBColor color = inTable->GetColor(i);
    compact.SetColor(next++, color.red, color.green, color.blue);
  }
  return Remap(inImage, &compact);
}

void MergeGlobalDuplicates(LmAnimation* ioAnimation, TwTaskRunner* inRunner) {
  LmGIFGlobalInfo& global = GIFGlobalOf(ioAnimation);
  if (!global.mHasColorTable || global.mColorTable.GetSize() < 2) return;
  uint8_t map[256];
  for (uint32_t i = 0; i < 256; ++i) map[i] = uint8_t(i);
  std::unique_ptr<LmColorTable> merged(global.mColorTable.CopyUnique(map));
  // A table without repeated colours is its own merge: nothing moves.
  if (merged->GetSize() == global.mColorTable.GetSize()) return;

  // Does the renumbering move a value that some pixel uses? Each frame
  // answers for itself.
  std::atomic<bool> movesUsedValue{false};
  ForEachGIFFrame(inRunner, ioAnimation, [&](LmGIFFrame* inFrame, uint32_t) {
    // Only a shortcut: one frame that uses a moved value settles the question for all of them.
    if (movesUsedValue) return;
    FrameCounts histogram;
    inFrame->GetImage()->Histogram(histogram.data());
    for (uint32_t v = 0; v < 256; ++v) {
      if (histogram[v] != 0 && map[v] != v) movesUsedValue = true;
    }
  });
  // A second loop is needed because the answer must be known for the whole animation before any
  // image changes. If only unused values move, say 7 becomes 5 but no pixel holds 7, the images
  // keep the tables they have.
  ForEachGIFFrame(inRunner, ioAnimation, [&](LmGIFFrame* ioFrame, uint32_t) {
    LmIndexedImage* image = ioFrame->GetImage();
    image->RemapPixels(map);
    if (movesUsedValue) image->GetColorTable().CopyFrom(*merged);
  });
  global.mColorTable.CopyFrom(*merged);
}
