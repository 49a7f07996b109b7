/*
 * Shrinks a GIF file in place: it loads the frames into an animation, changes them in a series of
 * passes, measures the result with a save that only counts, and writes the file when the count is
 * smaller. The full passes crop, bring all frames to one shared palette built by an octree, blank
 * pixels that repeat what the screen already shows, and crop again; the repack passes leave the
 * colours and the differencing out. The repack always works on the file as it then stands, after a
 * full run that wrote it or one that did not pay. The passes change the animation itself and rely
 * on their order, since differencing compares palette indices across frames. A failed load or a
 * failed pass leaves the file as it was.
 */
#include "pipeline_oracle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "lmanimation.h"
#include "lmbitmapimage.h"
#include "lmerrorcode.h"
#include "lmgiffile.h"
#include "lmgifframe.h"
#include "lmgifinfo.h"
#include "lmindexedimage.h"
#include "tw_file.h"
#include "twanimaccess.h"
#include "twopt.h"
#include "twswap.h"

namespace {

// ---- Octree quantiser ------------------------------------------------------

struct Node {
  // A node is in the tree through parent and children, and once it stands for a colour also in a
  // linked list through prev and next. inList tells the two states apart, and childBits has bit i
  // set while children[i] exists.
  Node* parent = nullptr;
  Node* children[8] = {};
  Node* prev = nullptr;
  Node* next = nullptr;
  uint8_t childBits = 0;
  bool inList = false;
  LmRGBColor color{0, 0, 0};
  uint32_t count = 0;
};

// The mean is rounded to nearest: red 10 with weight 3 and red 20 with weight 1 give (30 + 20 + 2)
// / 4 = 13. At least one weight must be non-zero, or the division fails.
LmRGBColor WeightedAverage(LmRGBColor inC1, uint32_t inW1, LmRGBColor inC2, uint32_t inW2) {
  // Both weights shrink by 1024 together, which keeps their ratio and the products within 32 bits:
  // at most 4194303 * 255 for each side. A weight below 1024 beside a huge one becomes 0 and no
  // longer counts.
  if (inW1 > 0xF0000 || inW2 > 0xF0000) {
    inW1 >>= 10;
    inW2 >>= 10;
  }
  const uint32_t sum = inW1 + inW2;
  const auto channel = [&](uint32_t a, uint32_t b) {
    return uint8_t(std::min<uint32_t>(255, (inW1 * a + inW2 * b + sum / 2) / sum));
  };
  return {channel(inC1.red, inC2.red), channel(inC1.green, inC2.green),
          channel(inC1.blue, inC2.blue)};
}

uint32_t Brightness(LmRGBColor c) { return c.red + c.green + c.blue; }

// Five levels below the root give one leaf for each combination of the top five bits of red, green
// and blue. Add all images first and call MakeTable once: Prune closes the list at mCursor and
// then moves it away from the tail, where AddColor needs it.
class PlainOctree {
 public:
  // The root doubles as the head of the leaf list. mEnd is its tail marker, which stays unlinked
  // until Prune.
  PlainOctree() {
    mRoot = NewNode(nullptr);
    mEnd = NewNode(nullptr);
    mCursor = mRoot;
  }

  // Counting first means each used table entry enters the tree once, weighted by its pixels, and
  // in table order, not pixel order. Pixel values beyond the table are left out.
  void AddImage(const LmIndexedImage* inImage) {
    uint32_t counts[256] = {};
    const uint8_t* pixels = inImage->LockPixels();
    for (uint32_t y = 0; y < inImage->GetHeight(); ++y) {
      for (uint32_t x = 0; x < inImage->GetWidth(); ++x) {
        ++counts[pixels[y * inImage->GetRowBytes() + x]];
      }
    }
    inImage->UnlockPixels();
    const LmColorTable& table = inImage->GetColorTable();
    for (uint32_t i = 0; i < std::min<uint32_t>(table.GetSize(), 256); ++i) {
      if (counts[i] != 0) AddColor(table.GetColor(i), counts[i]);
    }
  }

  // The table is made in up to three steps: prune the tree to somewhat more colours than wanted,
  // merge near ones, and for tables below 32 entries pick the most different of the 32 or so left.
  // The size may be at most 256, the length of colors. The caller owns the table.
  LmColorTable* MakeTable(uint32_t inTableSize) {
    const uint32_t target = std::max<uint32_t>(inTableSize, 32);
    const uint32_t leaves = LmOctreeLeafTarget(target);
    Prune(leaves);
    std::vector<LmRGBColor> colors(256, LmRGBColor{0, 0, 0});
    uint32_t n = 0;
    for (Node* node = mRoot->next; node != mEnd; node = node->next) colors[n++] = node->color;
    // The merge is given leaves, not n, so when the images hold fewer colours the black filler
    // entries take part too and merge with each other first, being equal.
    const uint32_t kept = MergeColors(colors, leaves, target);
    if (inTableSize < 32) PickExtremes(colors, kept, inTableSize);
    auto* table = new LmColorTable(inTableSize);
    for (uint32_t i = 0; i < inTableSize; ++i) {
      table->SetColor(i, colors[i].red, colors[i].green, colors[i].blue);
    }
    return table;
  }

 private:
  // Interpolates between the points for 32, 64, 128 and 256 colours: t = 48 gives k = 0, base = 32
  // and 80 + 16 * 50 / 32 = 105 leaves. t must be at least 32, or t - base wraps, and below 512,
  // so that points[k + 1] exists. The result is never below t, because the merge can only lower
  // the number.
  static uint32_t LmOctreeLeafTarget(uint32_t t) {
    const uint32_t points[5] = {80, 130, 256, 256, 256};
    uint32_t k = 0;
    while ((t / 32) >> (k + 1)) ++k;
    const uint32_t base = 32u << k;
    uint32_t leaves = points[k] + (t - base) * (points[k + 1] - points[k]) / base;
    leaves = std::min<uint32_t>(leaves, 256);
    return std::max(leaves, t);
  }

  // Nodes are freed with the octree; pruning unlinks them but does not destroy them.
  Node* NewNode(Node* inParent) {
    mNodes.emplace_back();
    mNodes.back().parent = inParent;
    return &mNodes.back();
  }

  // Walks down by bits 7 to 3, with red counting 4, green 2 and blue 1 in the child number: (255,
  // 0, 16) takes child 4 three times, then 5, then 4. Colours that differ only in their low three
  // bits end in the same leaf.
  void AddColor(LmRGBColor c, uint32_t w) {
    Node* node = mRoot;
    for (uint32_t depth = 0; depth < 5; ++depth) {
      const uint32_t bit = 7 - depth;
      const uint32_t i =
          ((c.red >> bit) & 1) * 4 + ((c.green >> bit) & 1) * 2 + ((c.blue >> bit) & 1);
      if (!(node->childBits & (1u << i))) {
        node->children[i] = NewNode(node);
        node->childBits |= uint8_t(1u << i);
      }
      node = node->children[i];
    }
    // The leaf is known already, so its colour moves towards the new one by pixel count and the
    // list stays as it is.
    if (node->inList) {
      node->color = WeightedAverage(node->color, node->count, c, w);
      node->count += w;
      return;
    }
    node->color = c;
    node->count = w;
    node->inList = true;
    // While colours are added mCursor is the last leaf, so the list keeps the order in which
    // leaves first appeared, and that order carries through to the finished table.
    node->prev = mCursor;
    node->next = mCursor->next;
    if (node->next) node->next->prev = node;
    mCursor->next = node;
    mCursor = node;
    ++mLeafCount;
  }

  // Walks the list again and again, folding leaves with a count below threshold into their
  // parents, until no more than inLeaves entries remain. The threshold rises from pass to pass, so
  // rare colours go first.
  void Prune(uint32_t inLeaves) {
    mCursor->next = mEnd;
    mEnd->prev = mCursor;
    // Marks the root, so that the test on l->parent below keeps the top-level nodes from folding
    // into it; the root is the list head and must not become an entry.
    mRoot->parent = mEnd;
    mCursor = mRoot;
    uint32_t threshold = 2;
    bool haveSmallest = false;
    uint32_t smallest = 0;
    while (mLeafCount > inLeaves) {
      Node* e = mCursor->next;
      // A pass has ended. The threshold jumps to the smallest count that survived, plus 2: if that
      // was 7, the next pass uses 9 and folds counts 7 and 8, with no empty passes between.
      if (e == mEnd || e->count == 0) {
        mCursor = mRoot;
        if (haveSmallest && smallest > threshold) threshold = smallest;
        threshold += 2;
        haveSmallest = false;
        continue;
      }
      mCursor = e;
      Node* l = e->parent;
      // A listed node can still have children, because it enters the list when its first child
      // folds. It has to wait until they are gone, or they would be cut off from the tree.
      if (l->parent == mEnd || e->childBits != 0) continue;
      if (e->count >= threshold) {
        if (!haveSmallest || smallest > e->count) smallest = e->count;
        haveSmallest = true;
        continue;
      }
      // On the first fold l->count is 0, so the parent simply takes the child's colour.
      l->color = WeightedAverage(l->color, l->count, e->color, e->count);
      l->count += e->count;
      // Clearing the bit matters: once the last child is gone childBits is 0 and the parent can
      // fold in its turn.
      for (uint32_t i = 0; i < 8; ++i) {
        if (l->children[i] == e) {
          l->childBits &= uint8_t(~(1u << i));
          l->children[i] = nullptr;
        }
      }
      // The parent has an entry already, so e drops out and the list gets shorter. The cursor
      // steps back because the next round starts from mCursor->next.
      if (l->inList) {
        e->prev->next = e->next;
        if (e->next != mEnd) e->next->prev = e->prev;
        --mLeafCount;
        mCursor = e->prev;
      } else {
        // The parent takes over e's place in the list, so the number of entries stays the same. If
        // e was the last one, the cursor stops before the parent, which is then looked at once
        // more in this pass.
        l->prev = e->prev;
        l->next = e->next;
        e->prev->next = l;
        e->next->prev = l;
        l->inList = true;
        mCursor = e->next == mEnd ? e->prev : l;
      }
    }
  }

  // Returns the index of the entry (all channels passing inTest) with the
  // best brightness, the first of equals, or -1.
  template <class Test, class Better>
  static int32_t Extreme(const std::vector<LmRGBColor>& c, uint32_t n, Test inTest,
                         Better inBetter) {
    int32_t found = -1;
    for (uint32_t i = 0; i < n; ++i) {
      if (!inTest(c[i].red) || !inTest(c[i].green) || !inTest(c[i].blue)) continue;
      if (found < 0 || inBetter(Brightness(c[i]), Brightness(c[found]))) found = int32_t(i);
    }
    return found;
  }

  // Joins entries whose three channels are all close until t remain, moving the survivors to the
  // front of c and returning their number. Weights count joined entries here, not pixels.
  static uint32_t MergeColors(std::vector<LmRGBColor>& c, uint32_t n, uint32_t t) {
    const uint32_t divisors[8] = {1, 1, 4, 8, 12, 16, 22, 27};
    std::vector<uint32_t> weight(n, 1);
    std::vector<bool> merged(n, false);
    // The brightest near-white entry becomes pure white and the darkest near-black one pure black
    // before any merging.
    const int32_t white = Extreme(
        c, n, [](uint8_t v) { return v > 220; }, [](uint32_t a, uint32_t b) { return a > b; });
    if (white >= 0) c[white] = {255, 255, 255};
    const int32_t black = Extreme(
        c, n, [](uint8_t v) { return v < 40; }, [](uint32_t a, uint32_t b) { return a < b; });
    if (black >= 0) c[black] = {0, 0, 0};
    uint32_t remaining = n;
    uint16_t threshold = 10;
    while (remaining > t) {
      bool any = false;
      for (uint32_t i = 0; i < n && remaining > t; ++i) {
        if (merged[i]) continue;
        for (uint32_t j = i + 1; j < n; ++j) {
          if (merged[j]) continue;
          // The more entries i has absorbed, the closer the next must be. At threshold 10 a fresh
          // entry has d = 10 and accepts channel differences up to 3 (9 <= 10); with weight 2, d
          // is 10 / 4 = 2 and only a difference of 1 passes.
          const uint32_t d = threshold / (weight[i] < 8 ? divisors[weight[i]] : 30);
          const int dr = c[i].red - c[j].red, dg = c[i].green - c[j].green,
                    db = c[i].blue - c[j].blue;
          if (uint32_t(dr * dr) > d || uint32_t(dg * dg) > d || uint32_t(db * db) > d) continue;
          c[i] = WeightedAverage(c[i], weight[i], c[j], weight[j]);
          merged[j] = true;
          weight[i] += weight[j];
          any = true;
          if (--remaining == t) break;
        }
      }
      // The limit loosens only after a round without a merge, in steps of 10, 15, 22, 33, so the
      // nearest colours are joined before more distant ones.
      if (!any) threshold = uint16_t(threshold * 3 / 2);
    }
    // The white and black entries come back even if another entry absorbed them, still with the
    // colour they had. The number kept can therefore exceed t by up to two.
    if (white >= 0) merged[white] = false;
    if (black >= 0) merged[black] = false;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (!merged[i]) c[kept++] = c[i];
    }
    return kept;
  }

  // Starts at the darkest colour and then keeps taking the entry that lies farthest from its
  // nearest picked one. n must be at least t, so that an unchosen entry is left for each round.
  // The picks replace the front of c.
  static void PickExtremes(std::vector<LmRGBColor>& c, uint32_t n, uint32_t t) {
    std::vector<uint32_t> nearest(n, UINT32_MAX);
    std::vector<bool> chosen(n, false);
    std::vector<LmRGBColor> picked;
    uint32_t next = uint32_t(Extreme(
        c, n, [](uint8_t) { return true; }, [](uint32_t a, uint32_t b) { return a < b; }));
    for (uint32_t k = 0; k < t; ++k) {
      picked.push_back(c[next]);
      chosen[next] = true;
      uint32_t farthest = 0;
      bool found = false;
      for (uint32_t i = 0; i < n; ++i) {
        if (chosen[i]) continue;
        // Comparing with the newest pick is enough, since nearest already covers the earlier ones.
        nearest[i] = std::min(nearest[i], LmColorTable::ColorDistance(&c[i], &picked[k]));
        if (!found || nearest[i] > nearest[farthest]) {
          farthest = i;
          found = true;
        }
      }
      next = farthest;
    }
    std::copy(picked.begin(), picked.end(), c.begin());
  }

  // A deque, because emplace_back leaves its existing elements where they are, and the tree and
  // the list hold plain pointers to them.
  std::deque<Node> mNodes;
  Node* mRoot;
  Node* mEnd;
  // The last leaf while colours are added; during pruning, the entry before the next one to look
  // at.
  Node* mCursor;
  // Counts the list entries, including listed nodes that still have children.
  uint32_t mLeafCount = 0;
};

// ---- Remapping and the shared palette --------------------------------------

LmIndexedImage* PlainRemap(const LmIndexedImage* inImage, const LmColorTable* inTable,
                           const uint8_t* inAllowed) {
  // The copy belongs to the caller. Its table has already been replaced when the map is made, so
  // the map is taken from inImage's table. Pixel values beyond that table go to entry 0, as map
  // starts out zeroed.
  auto* result = static_cast<LmIndexedImage*>(inImage->Clone());
  result->GetColorTable().CopyFrom(*inTable);
  uint8_t map[256] = {};
  OracleMakeRemapTable(&inImage->GetColorTable(), inTable, inAllowed, map);
  uint8_t* pixels = result->LockPixels();
  for (uint32_t y = 0; y < result->GetHeight(); ++y) {
    for (uint32_t x = 0; x < result->GetWidth(); ++x) {
      uint8_t& p = pixels[y * result->GetRowBytes() + x];
      p = map[p];
    }
  }
  result->UnlockPixels();
  return result;
}

// One palette of 128 colours is made from all frames together, and each frame may then use 120 of
// them. The palette must be complete before the first frame is replaced, because that deletes the
// image which images points to.
void BuildSharedPalette(LmAnimation* ioAnimation) {
  LmGIFGlobalInfo& global = GIFGlobalOf(ioAnimation);
  global.mHasColorTable = 1;
  std::vector<const LmIndexedImage*> images;
  for (int32_t i = 0; i < ioAnimation->GetCount(); ++i) {
    images.push_back(GIFFrameAt(ioAnimation, i)->GetImage());
  }
  std::unique_ptr<LmColorTable> shared(OracleQuantize(images.data(), uint32_t(images.size()), 128));
  for (int32_t i = 0; i < ioAnimation->GetCount(); ++i) {
    LmGIFFrame* frame = GIFFrameAt(ioAnimation, i);
    GIFInfoOf(frame->GetImage()).mHasColorTable = 0;
    uint8_t allowed[256];
    OracleSelectColors(frame->GetImage(), shared.get(), 120, allowed);
    LmIndexedImage* remapped = PlainRemap(frame->GetImage(), shared.get(), allowed);
    GIFInfoOf(remapped).mColorTable.CopyFrom(*shared);
    delete frame->ReplaceImage(remapped);
  }
  global.mColorTable.CopyFrom(*shared);
}

// Assumes that the frames' pixels index the global table, as they do after BuildSharedPalette,
// since one map is applied to them all.
void MergeGlobalDuplicates(LmAnimation* ioAnimation) {
  LmGIFGlobalInfo& global = GIFGlobalOf(ioAnimation);
  if (!global.mHasColorTable || global.mColorTable.GetSize() < 2) return;
  uint8_t map[256];
  // Starts as the identity, so a value that CopyUnique leaves alone maps to itself.
  for (uint32_t i = 0; i < 256; ++i) map[i] = uint8_t(i);
  std::unique_ptr<LmColorTable> merged(global.mColorTable.CopyUnique(map));
  bool movesUsedValue = false;
  for (int32_t i = 0; i < ioAnimation->GetCount(); ++i) {
    const LmIndexedImage* image = GIFFrameAt(ioAnimation, i)->GetImage();
    const uint8_t* pixels = image->LockPixels();
    for (uint32_t y = 0; y < image->GetHeight(); ++y) {
      for (uint32_t x = 0; x < image->GetWidth(); ++x) {
        const uint8_t v = pixels[y * image->GetRowBytes() + x];
        if (map[v] != v) movesUsedValue = true;
      }
    }
    image->UnlockPixels();
  }
  // If no used value moves, the map changes no pixel and the frames' own tables still fit. One
  // moved value in a single frame is enough to give every frame the merged table.
  for (int32_t i = 0; i < ioAnimation->GetCount(); ++i) {
    LmIndexedImage* image = GIFFrameAt(ioAnimation, i)->GetImage();
    image->RemapPixels(map);
    if (movesUsedValue) image->GetColorTable().CopyFrom(*merged);
  }
  global.mColorTable.CopyFrom(*merged);
}

// ---- Frame differencing ----------------------------------------------------

bool ColorsMatch(LmRGBColor a, LmRGBColor b) {
  // Each channel is judged by itself: 100 and 128 match, 100 and 129 do not.
  return std::abs(a.red - b.red) <= 28 && std::abs(a.green - b.green) <= 28 &&
         std::abs(a.blue - b.blue) <= 28;
}

// Plays the animation on a model of the screen, where painted says whether a pixel has been drawn
// and index with which palette entry. An opaque pixel that would show nearly what is there becomes
// transparent. Indices of earlier frames are looked up in the current frame's table, so all frames
// must share one palette, and each must lie within the screen.
void DifferenceFrames(LmAnimation* ioAnimation) {
  const uint32_t screenWidth = ioAnimation->GetWidth();
  const size_t screen = size_t(screenWidth) * ioAnimation->GetHeight();
  std::vector<uint8_t> painted(screen, 0), index(screen, 0);
  for (int32_t f = 0; f < ioAnimation->GetCount(); ++f) {
    LmGIFFrame* frame = GIFFrameAt(ioAnimation, f);
    LmGIFFrameInfo& info = GIFInfoOf(frame->GetImage());
    if (info.mDisposal != km_DisposalBackground && info.mDisposal != km_DisposalPrevious) {
      info.mDisposal = km_DisposalKeep;
    }
    const uint32_t disposal = info.mDisposal;
    const uint32_t width = frame->GetWidth(), height = frame->GetHeight();
    const uint8_t transparent = frame->GetMask()->GetMaskedOutValue();
    const LmColorTable& table = frame->GetImage()->GetColorTable();
    std::vector<uint8_t> paintedBefore, indexBefore;
    // This frame is taken off the screen after it was shown, so the next one must be compared with
    // the state before it.
    if (disposal == km_DisposalPrevious) {
      paintedBefore = painted;
      indexBefore = index;
    }
    std::vector<uint8_t> changed(size_t(width) * height, 0);
    const uint8_t* pixels = frame->GetImage()->LockPixels();
    uint8_t* bits = frame->GetMask()->LockPixels();
    const uint32_t rowBytes = frame->GetImage()->GetRowBytes();
    const uint32_t maskRowBytes = frame->GetMask()->GetRowBytes();
    for (uint32_t r = 0; r < height; ++r) {
      for (uint32_t c = 0; c < width; ++c) {
        const size_t at = size_t(info.mTop + r) * screenWidth + info.mLeft + c;
        if (LmBitmapImage::GetPixel(bits, maskRowBytes, c, r) != transparent) {
          const uint8_t p = pixels[r * rowBytes + c];
          if (!painted[at]) {
            painted[at] = 1;
            index[at] = p;
          } else if (p == index[at] || ColorsMatch(table.GetColor(p), table.GetColor(index[at]))) {
            // index keeps the entry drawn earlier, so small steps cannot add up: with 100 on the
            // screen, 120 is blanked, and 140 is then compared with 100 and drawn.
            LmBitmapImage::SetPixel(bits, maskRowBytes, c, r, transparent);
            changed[size_t(r) * width + c] = 1;
          } else {
            index[at] = p;
          }
        }
        // Clearing to the background covers the whole rectangle, transparent pixels included, so
        // later frames have to draw there again.
        if (disposal == km_DisposalBackground) painted[at] = 0;
      }
    }
    // With its mark gone, the first pixel stays blanked and ends the walk back below. A frame
    // without pixels has no such entry.
    if (!changed.empty()) changed[0] = 0;
    uint32_t run = 0;
    for (size_t k = 0; k < changed.size(); ++k) {
      const uint32_t c = uint32_t(k % width), r = uint32_t(k / width);
      if (changed[k] || LmBitmapImage::GetPixel(bits, maskRowBytes, c, r) == transparent) {
        ++run;
        continue;
      }
      // A gap of one or two transparent pixels between opaque ones is filled again, a gap of three
      // stays. The walk back stops at a pixel that was transparent before this pass, which must
      // not appear. Runs go on across row ends, and one that reaches the end of the frame is left.
      if (run > 0 && run < 3) {
        for (size_t j = k; j-- > 0 && changed[j];) {
          LmBitmapImage::SetPixel(bits, maskRowBytes, uint32_t(j % width), uint32_t(j / width),
                                  uint8_t(1 - transparent));
        }
      }
      run = 0;
    }
    frame->GetMask()->UnlockPixels();
    frame->GetImage()->UnlockPixels();
    if (disposal == km_DisposalPrevious) {
      painted = paintedBefore;
      index = indexBefore;
    }
    // Blanking and filling may have changed whether the frame has transparent pixels, so the flag
    // is set anew.
    frame->SetTransparent(frame->HasTransparentPixels());
  }
}

// ---- Cropping and the background -------------------------------------------

bool Visible(const LmGIFFrame* inFrame, uint32_t x, uint32_t y) {
  const LmBitmapImage* mask = inFrame->GetMask();
  const uint8_t bit = LmBitmapImage::GetPixel(mask->LockPixels(), mask->GetRowBytes(), x, y);
  mask->UnlockPixels();
  return bit != mask->GetMaskedOutValue();
}

// ReplaceFrame hands back the old frame, which is deleted here, so references into it must not be
// used afterwards.
void PutFrame(LmAnimation* ioAnimation, int32_t inIndex, LmGIFFrame* inFrame) {
  delete ioAnimation->ReplaceFrame(inIndex, inFrame);
}

// A lone frame is cropped only if the context has mAllowCrop and it agrees. Without a frame that
// clears to the background, cropping to the opaque pixels is enough; otherwise the screen has to
// be followed, because the size of such a frame decides what it clears.
void PlainCropAllFrames(LmAnimation* ioAnimation, const TwContext& inContext) {
  const int32_t count = ioAnimation->GetCount();
  if (count <= 1 && !(inContext.mAllowCrop && inContext.mAllowCrop())) return;
  bool restores = false;
  for (int32_t i = 0; i < count; ++i)
    restores |= GIFInfoOf(GIFFrameAt(ioAnimation, i)).mDisposal == km_DisposalBackground;
  if (!restores) {
    for (int32_t i = 0; i < count; ++i)
      PutFrame(ioAnimation, i, GIFFrameAt(ioAnimation, i)->CropToOpaque());
    return;
  }
  // What the frames so far leave painted on the screen.
  const uint32_t screenWidth = ioAnimation->GetWidth();
  std::vector<uint8_t> painted(size_t(screenWidth) * ioAnimation->GetHeight(), 0);
  for (int32_t i = 0; i < count; ++i) {
    LmGIFFrame* frame = GIFFrameAt(ioAnimation, i);
    const LmGIFFrameInfo& info = GIFInfoOf(frame);
    // Copied, because it is needed again after PutFrame has deleted the frame that info was taken
    // from.
    const uint32_t disposal = info.mDisposal;
    const std::vector<uint8_t> before = painted;
    const auto at = [&](uint32_t x, uint32_t y) -> uint8_t& {
      return painted[size_t(info.mTop + y) * screenWidth + info.mLeft + x];
    };
    for (uint32_t y = 0; y < frame->GetHeight(); ++y) {
      for (uint32_t x = 0; x < frame->GetWidth(); ++x) {
        if (Visible(frame, x, y)) at(x, y) = 1;
      }
    }
    LmGIFFrame* cropped;
    // The box must hold every painted pixel under the frame, those of earlier frames too. Cropped
    // to its own opaque pixels, the frame would leave older ones uncleared.
    if (disposal == km_DisposalBackground) {
      // Starts as an inside-out box that the first painted pixel turns round. Painted pixels at
      // (3, 2) and (5, 4) give left 3, right 6, top 2 and bottom 5.
      uint32_t left = frame->GetWidth(), right = 0, top = frame->GetHeight(), bottom = 0;
      for (uint32_t y = 0; y < frame->GetHeight(); ++y) {
        for (uint32_t x = 0; x < frame->GetWidth(); ++x) {
          if (!at(x, y)) continue;
          left = std::min(left, x);
          right = std::max(right, x + 1);
          top = std::min(top, y);
          bottom = y + 1;
        }
      }
      // With nothing painted the frame still keeps one pixel, so that it is not empty.
      LmRect box{0, 0, 1, 1};
      if (left < right && top < bottom) box = LmRect{left, top, bottom, right};
      cropped = static_cast<LmGIFFrame*>(frame->Crop(box));
      auto* moved = static_cast<LmGIFFrameInfo*>(info.Clone());
      // The box is measured within the frame, so it is added to the frame's place on the screen:
      // 10 with a box.left of 3 becomes 13.
      moved->mLeft = uint16_t(moved->mLeft + box.left);
      moved->mTop = uint16_t(moved->mTop + box.top);
      moved->mWidth = uint16_t(box.right - box.left);
      moved->mHeight = uint16_t(box.bottom - box.top);
      cropped->SetFrameInfo(moved);
    } else {
      cropped = frame->CropToOpaque();
    }
    PutFrame(ioAnimation, i, cropped);
    // Clearing the cropped rectangle is as good as clearing the old one, since no painted pixel
    // lay outside the box.
    if (disposal == km_DisposalBackground) {
      const LmGIFFrameInfo& placed = GIFInfoOf(cropped);
      for (uint32_t y = 0; y < placed.mHeight; ++y) {
        for (uint32_t x = 0; x < placed.mWidth; ++x) {
          painted[size_t(placed.mTop + y) * screenWidth + placed.mLeft + x] = 0;
        }
      }
    } else if (disposal == km_DisposalPrevious) {
      painted = before;
    }
  }
}

// Both pass lists run this last, when the crops and the background are settled.
void SwapAllFrames(LmAnimation* ioAnimation) {
  for (int32_t i = 0; i < ioAnimation->GetCount(); ++i) {
    LmGIFFrame* frame = GIFFrameAt(ioAnimation, i);
    if (frame->IsTransparent()) {
      SwapPixelPairs(frame->GetImage(), frame->GetTransparentIndex());
    } else {
      SwapPixelPairs(frame->GetImage());
    }
  }
}

// ---- Saving ----------------------------------------------------------------

// The frame's transparent pixels all get one index of their own (growing the
// table, or merging a rarely used colour into its nearest when the frame uses
// exactly 64, 128 or 256 colours), which becomes the transparent index.
void ChooseTransparentIndex(LmGIFFrame* ioFrame) {
  // Only visible pixels are counted, so an index used solely under transparent ones is free to
  // take.
  LmIndexedImage* image = ioFrame->GetImage();
  const LmBitmapImage* mask = ioFrame->GetMask();
  LmColorTable& table = image->GetColorTable();
  const uint32_t size = table.GetSize();
  if (size > 256) LmThrow(km_BadParamErr);
  const uint32_t width = image->GetWidth(), height = image->GetHeight();
  const uint32_t rowBytes = image->GetRowBytes();
  uint32_t counts[256] = {};
  uint8_t* pixels = image->LockPixels();
  const uint8_t* bits = mask->LockPixels();
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      if (mask->IsVisible(bits, mask->GetRowBytes(), x, y)) ++counts[pixels[y * rowBytes + x]];
    }
  }
  mask->UnlockPixels();
  image->UnlockPixels();
  uint32_t used = 0;
  for (uint32_t i = 0; i < size; ++i) used += counts[i] != 0;

  uint32_t index = 0;
  // One index more would push the frame past 6, 7 or 8 bits per pixel. Taking one colour away from
  // 64 leaves 63 and the transparent index.
  if (used == 64 || used == 128 || used == 256) {
    // The least costly of the five least-used colours goes into its nearest.
    bool excluded[256] = {};
    uint32_t candidates[5];
    for (uint32_t& candidate : candidates) {
      uint32_t least = size;
      for (uint32_t i = 0; i < size; ++i) {
        // Unused entries count as least used. Their score below is 0, so if the table has one, it
        // is chosen and no visible colour is lost.
        if (!excluded[i] && (least == size || counts[i] < counts[least])) least = i;
      }
      excluded[least] = true;
      candidate = least;
    }
    uint32_t nearestOfChosen = 0;
    float best = 0.0f;
    for (int c = 0; c < 5; ++c) {
      const uint32_t nearest = table.FindClosestOtherEntry(candidates[c]);
      const LmRGBColor a = table.GetColor(candidates[c]), b = table.GetColor(nearest);
      // The cost is the number of pixels that change times how far their colour moves.
      const float score = float(counts[candidates[c]]) * float(LmColorTable::ColorDistance(&a, &b));
      if (c == 0 || score < best) {
        index = candidates[c];
        nearestOfChosen = nearest;
        best = score;
      }
    }
    // Must come before the transparent pixels are given this index, or they would be moved along
    // with the colour.
    image->ReplaceIndex(uint8_t(index), uint8_t(nearestOfChosen));
  } else if (used == size) {
    // There is room for one more, as a full table of 256 used colours went through the branch
    // above.
    table.SetSize(size + 1);
    table.SetColor(size, 0, 0, 0);
    index = size;
  } else {
    while (index < size && counts[index] != 0) ++index;
  }
  pixels = image->LockPixels();
  bits = mask->LockPixels();
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      if (!mask->IsVisible(bits, mask->GetRowBytes(), x, y))
        pixels[y * rowBytes + x] = uint8_t(index);
    }
  }
  mask->UnlockPixels();
  image->UnlockPixels();
  GIFInfoOf(image).mTransparentIndex = uint8_t(index);
}

// Gets the frames ready for writing: a control block where one is needed, a transparent index, and
// a table in the file that reaches it. The global table may grow for one frame, and later frames
// then start from the grown size.
void PrepareFrames(LmAnimation* ioAnimation) {
  LmColorTable& global = GIFGlobalOf(ioAnimation).mColorTable;
  for (int32_t i = 0; i < ioAnimation->GetCount(); ++i) {
    LmGIFFrame* frame = GIFFrameAt(ioAnimation, i);
    LmGIFFrameInfo& info = GIFInfoOf(frame);
    if (info.mDelay != 0 || info.mDisposal != km_DisposalNone || info.mTransparent)
      info.mHasControl = 1;
    if (!info.mTransparent) continue;
    // Sets info.mTransparentIndex, which the rest of the loop reads, and may add an entry to the
    // image's own table but not to the one written.
    ChooseTransparentIndex(frame);
    const LmColorTable& table = frame->GetImage()->GetColorTable();
    LmColorTable& written = info.mHasColorTable ? info.mColorTable : global;
    const uint32_t oldSize = written.GetSize();
    // The file holds the table padded to a power of two of at least two
    // entries; an index beyond it grows the table to just that index.
    uint32_t held = oldSize == 0 ? 0 : 2;
    while (held < oldSize) held *= 2;
    // A table of 5 entries is held as 8, so index 5 fits without change; with 8 entries, index 8
    // grows the table to 9.
    if (info.mTransparentIndex < held) continue;
    written.SetSize(info.mTransparentIndex + 1u);
    for (uint32_t e = oldSize; e <= info.mTransparentIndex; ++e) {
      const LmRGBColor color = table.GetColor(e);
      written.SetColor(e, color.red, color.green, color.blue);
    }
  }
}

// Needs at least one frame, which OracleLoadAnimation ensures by returning null otherwise. Callers
// read it before the passes, which replace frame 0.
LmRGBColor BackgroundOf(LmAnimation* inAnimation) {
  return GIFFrameAt(inAnimation, 0)->GetBackground();
}

}  // namespace

// ---- Colour reduction ------------------------------------------------------

LmColorTable* OracleQuantize(const LmIndexedImage* const* inImages, uint32_t inCount,
                             uint32_t inTableSize) {
  // All images go into one tree, so the table is weighted by the pixels of all of them. The caller
  // owns it.
  PlainOctree octree;
  for (uint32_t i = 0; i < inCount; ++i) octree.AddImage(inImages[i]);
  return octree.MakeTable(inTableSize);
}

// Quantises the image alone and lets each resulting colour claim the nearest entry of the fixed
// table. outAllowed must have room for 256 flags.
void OracleSelectColors(const LmIndexedImage* inImage, const LmColorTable* inFixedTable,
                        uint32_t inDesiredColors, uint8_t* outAllowed) {
  if (inFixedTable->GetSize() <= inDesiredColors) {
    std::memset(outAllowed, 1, 256);
    return;
  }
  std::memset(outAllowed, 0, 256);
  const uint32_t fixedSize = std::min<uint32_t>(inFixedTable->GetSize(), 256);
  std::unique_ptr<LmColorTable> palette(OracleQuantize(&inImage, 1, inDesiredColors));
  for (uint32_t k = 0; k < inDesiredColors; ++k) {
    const LmRGBColor color = palette->GetColor(k);
    uint32_t best = 0, bestDistance = UINT32_MAX;
    for (uint32_t j = 0; j < fixedSize; ++j) {
      // A claimed entry is passed over, so two equal colours take the nearest and the second
      // nearest, and as many entries are allowed as colours were wanted.
      if (outAllowed[j]) continue;
      const LmRGBColor entry = inFixedTable->GetColor(j);
      const uint32_t distance = LmColorTable::ColorDistance(&color, &entry);
      if (distance < bestDistance) {
        best = j;
        bestDistance = distance;
      }
    }
    outAllowed[best] = 1;
  }
}

// Maps each source entry to the nearest allowed one, the lowest index winning a tie. A null
// inAllowed permits them all. Values beyond the source table are not written, so the caller has to
// preset them.
void OracleMakeRemapTable(const LmColorTable* inSrcTable, const LmColorTable* inDstTable,
                          const uint8_t* inAllowed, uint8_t* outRemapTable) {
  const uint32_t srcSize = std::min<uint32_t>(inSrcTable->GetSize(), 256);
  const uint32_t dstSize = std::min<uint32_t>(inDstTable->GetSize(), 256);
  for (uint32_t i = 0; i < srcSize; ++i) {
    const LmRGBColor color = inSrcTable->GetColor(i);
    uint32_t best = 0, bestDistance = UINT32_MAX;
    for (uint32_t j = 0; j < dstSize; ++j) {
      if (inAllowed && !inAllowed[j]) continue;
      const LmRGBColor entry = inDstTable->GetColor(j);
      const uint32_t distance = LmColorTable::ColorDistance(&color, &entry);
      if (distance < bestDistance) {
        best = j;
        bestDistance = distance;
      }
    }
    outRemapTable[i] = uint8_t(best);
  }
}

// ---- The engine ------------------------------------------------------------

LmAnimation* OracleLoadAnimation(const char* inPath) {
  // Returns an animation that the caller owns, or null if the file cannot be read, is no GIF or
  // has no frames. The throw for a wrong header ends in the catch below as well.
  LmGIFFile file;
  try {
    auto animation = std::make_unique<LmAnimation>();
    file.SetPath(inPath);
    file.Open(km_ReadPerm);
    if (!CheckGIFHeader(file)) LmThrow(km_WrongFileTypeErr);
    LmRGBColor background{0, 0, 0};
    {
      std::unique_ptr<LmGIFGlobalInfo> global(static_cast<LmGIFGlobalInfo*>(file.GetGlobalInfo()));
      // The index must lie within both the stated size and the table actually held; otherwise the
      // background stays black.
      if (global->mHasColorTable && global->mBackgroundIndex < global->mColorTableSize &&
          global->mBackgroundIndex < global->mColorTable.GetSize()) {
        background = global->mColorTable.GetColor(global->mBackgroundIndex);
      }
    }
    animation->SetSize(uint32_t(file.GetScreenWidth()), uint32_t(file.GetScreenHeight()));
    const int32_t frames = file.GetNumberOfFrames();
    if (frames > 0) file.SeekFrame(0);
    for (int32_t i = 0; i < frames; ++i) {
      std::unique_ptr<LmIndexedImage> image(static_cast<LmIndexedImage*>(file.ReadNextImage()));
      auto* frame = new LmGIFFrame(image.get());
      frame->SetBackground(background);
      animation->AppendFrame(frame, 0);
    }
    animation->SetGlobalInfo(file.GetGlobalInfo());
    file.Close();
    if (animation->GetCount() == 0) return nullptr;
    return animation.release();
  } catch (const LmErrorCode&) {
  }
  // The error may have come with the file still open. A second error while closing is dropped, so
  // that the caller still gets null.
  if (file.IsOpen()) {
    try {
      file.Close();
    } catch (const LmErrorCode&) {
    }
  }
  return nullptr;
}

// Snapping comes before the palette is built, so that the quantiser sees the changed colours. The
// second crop pays because differencing has made more pixels transparent. An error leaves the
// animation half changed, and it should then be discarded.
void OracleRunFullPasses(LmAnimation* ioAnimation, LmRGBColor inBackground,
                         const TwContext& inContext) {
  GIFGlobalOf(ioAnimation).DeleteComments();
  PlainCropAllFrames(ioAnimation, inContext);
  for (int32_t i = 0; i < ioAnimation->GetCount(); ++i) {
    LmColorTable& table = GIFFrameAt(ioAnimation, i)->GetImage()->GetColorTable();
    SnapTableExtremes(reinterpret_cast<LmRGBColor*>(table.GetBytes()), table.GetSize());
  }
  BuildSharedPalette(ioAnimation);
  MergeGlobalDuplicates(ioAnimation);
  DifferenceFrames(ioAnimation);
  PlainCropAllFrames(ioAnimation, inContext);
  FixBackground(ioAnimation, inBackground);
  SwapAllFrames(ioAnimation);
}

void OracleRunRepackPasses(LmAnimation* ioAnimation, LmRGBColor inBackground,
                           const TwContext& inContext) {
  GIFGlobalOf(ioAnimation).DeleteComments();
  PlainCropAllFrames(ioAnimation, inContext);
  FixBackground(ioAnimation, inBackground);
  SwapAllFrames(ioAnimation);
}

// With a null path the file is opened for counting and its length is returned; with a real path
// the result is 0. Saving changes the animation, so a second save starts from the pixels and
// tables that the first one prepared.
uint32_t OracleSaveAnimation(const char* inPath, LmAnimation* ioAnimation,
                             LmRGBColor inBackground) {
  FixBackground(ioAnimation, inBackground);
  PrepareFrames(ioAnimation);
  LmGIFFile file;
  file.SetPath(inPath != nullptr ? inPath : "C:\\TEMP.GIF");
  file.SetScreenSize(int32_t(ioAnimation->GetWidth()), int32_t(ioAnimation->GetHeight()));
  // Cloned only after PrepareFrames, which may have grown the global table.
  file.SetGlobalInfo(GIFGlobalOf(ioAnimation).Clone());
  file.SetNumberOfFrames(ioAnimation->GetCount());
  file.Open(inPath != nullptr ? km_WritePerm : km_WritePerm | km_CountOnlyPerm);
  for (int32_t i = 0; i < ioAnimation->GetCount(); ++i) {
    LmGIFFrame* frame = GIFFrameAt(ioAnimation, i);
    file.WriteImage(frame->GetImage(), &GIFInfoOf(frame));
  }
  file.Close();
  return inPath != nullptr ? 0 : uint32_t(file.GetLength());
}

namespace {

// The backup of the file as it stands, through the context.
void BackUp(const char* inPath, const TwContext& inContext) {
  // Without a callback nothing is read. This has to run before the file is overwritten, because it
  // takes the bytes from the disk.
  if (!inContext.mMakeBackup) return;
  std::ifstream in(inPath, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  inContext.mMakeBackup(TwFileOf(inPath), bytes.data(), uint32_t(bytes.size()));
}

// The repack strategy on the file as it stands.
uint32_t PlainRepackGIF(const char* inPath, uint32_t inSize, bool inBackupDone,
                        const TwContext& inContext) {
  // Returns the size of the file as it is left, which is inSize whenever nothing was written.
  std::unique_ptr<LmAnimation> animation(OracleLoadAnimation(inPath));
  if (!animation) return inSize;
  const LmRGBColor background = BackgroundOf(animation.get());
  try {
    OracleRunRepackPasses(animation.get(), background, inContext);
  } catch (const LmErrorCode&) {
    return inSize;
  }
  const uint32_t counted = OracleSaveAnimation(nullptr, animation.get(), background);
  if (counted >= inSize) return inSize;
  // Skipped if the full passes have already written the file, since what stands there now is no
  // longer the original.
  if (!inBackupDone) BackUp(inPath, inContext);
  OracleSaveAnimation(inPath, animation.get(), background);
  return counted;
}

}  // namespace

// Returns the final size. If a file of 1000 bytes counts 700 after the full passes, it is backed
// up and written, and the repack then has to beat 700. If it counts 1000 or more, the repack
// starts from the untouched file and must beat 1000.
uint32_t OracleOptimizeGIF(const char* inPath, uint32_t inSize, const TwContext& inContext) {
  std::unique_ptr<LmAnimation> animation(OracleLoadAnimation(inPath));
  if (!animation) return inSize;
  const LmRGBColor background = BackgroundOf(animation.get());
  try {
    OracleRunFullPasses(animation.get(), background, inContext);
  } catch (const LmErrorCode&) {
    // An error in the full passes ends the work here, without trying the repack.
    return inSize;
  }
  const uint32_t counted = OracleSaveAnimation(nullptr, animation.get(), background);
  if (counted >= inSize) {
    // Frees the frames before the repack loads its own set.
    animation.reset();
    return PlainRepackGIF(inPath, inSize, false, inContext);
  }
  BackUp(inPath, inContext);
  OracleSaveAnimation(inPath, animation.get(), background);
  animation.reset();
  return PlainRepackGIF(inPath, counted, true, inContext);
}
