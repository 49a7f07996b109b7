// The octree quantiser: builds a colour table of 1 to 256 entries that
// represents the colours of one or more images.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lmcolortable.h"

class LmImage;
class LmIndexedImage;
class LmRealImage;

// One node of the colour tree. Depth-5 nodes are the leaves of the colour
// cells; pruning turns inner nodes into leaves too.
struct LmOctreeNode {
  LmOctreeNode* mParent;
  LmOctreeNode* mChildren[8];
  LmOctreeNode* mPrev;  // neighbours in the leaf list
  LmOctreeNode* mNext;
  uint8_t mChildBits;  // child i exists when bit i is set
  bool mInList;        // carries a colour and is in the leaf list
  LmRGBColor mColor;   // weighted average of everything the node represents
  uint32_t mCount;     // total weight (pixel count); 0 on the list end sentinel
};

// Construct, add one or more images, call MakeTable once, destroy.
class LmOctreeQuantizer {
 public:
  LmOctreeQuantizer();
  ~LmOctreeQuantizer();
  LmOctreeQuantizer(const LmOctreeQuantizer&) = delete;
  LmOctreeQuantizer& operator=(const LmOctreeQuantizer&) = delete;

  // An indexed image, an RGB image (type 1, three 8-bit channels) or a GIF
  // frame (its indexed image; code 27 when it has none).
  void AddImage(const LmImage* inImage);
  // Every colour of the image's table, weighted by the number of pixels that
  // use it. Masks are not consulted.
  void AddIndexedImage(const LmIndexedImage* inImage);
  // The same for an image whose histogram is inCounts (256 counts, as
  // LmIndexedImage::Histogram gives them) over inTable, so that the
  // histograms of several images can be counted side by side.
  void AddIndexedCounts(const LmColorTable& inTable, const uint32_t* inCounts);
  // Inserts one colour with a weight (pixel count) above 0.
  void AddColor(LmRGBColor inColor, uint32_t inWeight);

  // A new table of exactly inTableSize entries (1 to 256), owned by the
  // caller. Only one call per quantiser.
  LmColorTable* MakeTable(uint32_t inTableSize);

  // The number of leaves the tree is pruned to before colours are merged to
  // inColorTarget (32 to 256).
  static uint32_t LeafTargetFor(uint32_t inColorTarget);

 private:
  LmOctreeNode* NewNode(LmOctreeNode* inParent);
  void Prune(uint32_t inLeafTarget);

  // Nodes live in fixed blocks so that their addresses never change; a node
  // merged away during pruning is simply no longer linked.
  std::vector<std::unique_ptr<LmOctreeNode[]>> mBlocks;
  uint32_t mBlockUsed;
  LmOctreeNode* mRoot;    // depth 0; also the head of the leaf list
  LmOctreeNode* mEnd;     // list end sentinel, linked when pruning starts
  LmOctreeNode* mCursor;  // new leaves go after it; the scan position of pruning
  std::unique_ptr<LmColorTable> mWorkTable;
  uint32_t mLeafCount;
  uint16_t mLeafTarget;
  uint16_t mColorTarget;
};
