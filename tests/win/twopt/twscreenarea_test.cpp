/*
 * Checks that a screen area keeps exactly one byte per plane for each screen position that some
 * frame covers. The layouts, a fixed list followed by 200 random ones, are turned into animations
 * without meaningful pixels and passed to CheckArea. It first walks the rows of each frame,
 * recording addresses and writing a value that depends on the position, and then reads those
 * values back through Save and changes them through Restore. The second half relies on the values
 * left by the first.
 */
#include "twscreenarea.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lmanimation.h"
#include "lmgifframe.h"
#include "lmgifinfo.h"
#include "test_random.h"

namespace {

struct Place {
  uint16_t left, top, width, height;
};

std::unique_ptr<LmAnimation> AnimationOf(uint32_t inWidth, uint32_t inHeight,
                                         const std::vector<Place>& inFrames) {
  auto animation = std::make_unique<LmAnimation>();
  animation->SetSize(inWidth, inHeight);
  for (const Place& place : inFrames) {
    auto frame = std::make_unique<LmGIFFrame>(place.width, place.height);
    auto info = std::make_unique<LmGIFFrameInfo>();
    info->mLeft = place.left;
    info->mTop = place.top;
    info->mWidth = place.width;
    info->mHeight = place.height;
    // The info belongs to the frame and the frame to the animation from here on; release keeps the
    // local pointers from deleting them too.
    frame->SetFrameInfo(info.release());
    animation->AppendFrame(frame.release(), 0);
  }
  return animation;
}

// A screen position in a plane.
uint64_t Position(uint32_t inX, uint32_t inY, uint32_t inPlane) {
  // 24 bits each for x and y leave room for 16-bit coordinates, so two different positions cannot
  // give the same key.
  return uint64_t(inPlane) << 48 | uint64_t(inY) << 24 | inX;
}

// What a position holds in the check below.
uint8_t ValueAt(uint64_t inPosition) {
  // Reduced to a byte this is x * 7 + y * 13 + plane * 101 + 1: x 2, y 3 in plane 1 gives 14 + 39
  // + 101 + 1 = 155. Values repeat across a large area, so sharing of bytes is checked by address
  // instead.
  return uint8_t(inPosition * 7 + (inPosition >> 24) * 13 + (inPosition >> 48) * 101 + 1);
}

constexpr uint32_t kPlanes = 2;

// Every frame's rows through Rows, in each plane: each screen position has
// one byte of its own in each plane whichever frame reaches it, the bytes
// are the covered positions and no more, they start at 0, and what one
// frame writes the others read, as Save gives it and Restore puts it back.
void CheckArea(uint32_t inWidth, uint32_t inHeight, const std::vector<Place>& inFrames) {
  const auto animation = AnimationOf(inWidth, inHeight, inFrames);
  TwScreenArea area(*animation, kPlanes);
  // The two maps are inverses: one finds a position that has two bytes, the other a byte that
  // serves two positions.
  std::map<uint64_t, uint8_t*> byteOf;
  std::map<uint8_t*, uint64_t> positionOf;
  for (uint32_t plane = 0; plane < kPlanes; ++plane) {
    for (const Place& f : inFrames) {
      if (f.width == 0 || f.height == 0) continue;  // covers nothing
      auto rows = area.Rows(f.left, f.top, plane);
      for (uint32_t y = f.top; y < uint32_t(f.top + f.height); ++y) {
        uint8_t* row = rows.At(y);
        for (uint32_t x = f.left; x < uint32_t(f.left + f.width); ++x) {
          // At gives the byte of the frame's left column, not of screen column 0, hence the offset
          // from f.left.
          uint8_t* byte = row + (x - f.left);
          const uint64_t position = Position(x, y, plane);
          // An existing entry is left as it is, so an overlapping frame is compared with the
          // address found first. Its byte already holds a value, so the zero check and the write
          // below are for new positions only.
          const auto [known, added] = byteOf.emplace(position, byte);
          ASSERT_EQ(known->second, byte) << "plane " << plane << ", " << x << ", " << y;
          if (!added) continue;
          ASSERT_TRUE(positionOf.emplace(byte, position).second)
              << "plane " << plane << ", " << x << ", " << y << " shares a byte with " << std::hex
              << positionOf[byte];
          ASSERT_EQ(*byte, 0);
          *byte = ValueAt(position);
        }
      }
    }
  }
  // GetSize counts the bytes of one plane. A row and a column of 30 that cross share one position,
  // so they need 59 bytes, not 60.
  EXPECT_EQ(uint64_t(area.GetSize()) * kPlanes, byteOf.size());
  for (const Place& f : inFrames) {
    // The initialiser puts bottom before right, and both lie one past the last covered pixel.
    const LmRect rect{f.left, f.top, uint32_t(f.top + f.height), uint32_t(f.left + f.width)};
    const auto inside = [&](uint64_t inPosition, uint32_t inPlane) {
      const uint32_t x = uint32_t(inPosition & 0xFFFFFF), y = uint32_t(inPosition >> 24 & 0xFFFFFF);
      return uint32_t(inPosition >> 48) == inPlane && x >= rect.left && x < rect.right &&
             y >= rect.top && y < rect.bottom;
    };
    for (uint32_t plane = 0; plane < kPlanes; ++plane) {
      std::vector<uint8_t> saved = area.Save(rect, plane);
      ASSERT_EQ(saved.size(), size_t(f.width) * f.height);
      for (uint32_t y = 0; y < f.height; ++y) {
        for (uint32_t x = 0; x < f.width; ++x) {
          ASSERT_EQ(saved[y * f.width + x], ValueAt(Position(f.left + x, f.top + y, plane)));
          // Flipping all bits changes every byte, so a Restore that misses a position is noticed.
          saved[y * f.width + x] ^= 0xFF;
        }
      }
      area.Restore(rect, saved, plane);
      // Goes over both planes and all frames' positions, so that a write outside the rectangle or
      // into the other plane is noticed as well.
      for (const auto& [position, byte] : byteOf) {
        ASSERT_EQ(*byte,
                  inside(position, plane) ? uint8_t(ValueAt(position) ^ 0xFF) : ValueAt(position));
      }
      // A second flip brings back the original values, which the next plane and frame expect to
      // find.
      for (uint8_t& value : saved) value ^= 0xFF;
      area.Restore(rect, saved, plane);
    }
  }
}

TEST(TwScreenArea, EachCoveredPositionHasOneByteWhicheverFrameReachesIt) {
  const struct {
    const char* mName;
    uint32_t mWidth, mHeight;
    std::vector<Place> mFrames;
  } cases[] = {
      {"one frame", 10, 8, {{2, 3, 5, 4}}},
      {"the whole screen", 6, 5, {{0, 0, 6, 5}}},
      {"the same place twice", 9, 9, {{1, 1, 3, 3}, {1, 1, 3, 3}}},
      {"one inside another", 20, 20, {{0, 0, 20, 20}, {5, 6, 3, 2}}},
      {"side by side", 20, 4, {{0, 0, 5, 4}, {5, 0, 5, 4}, {10, 1, 3, 2}}},
      {"one above another", 4, 20, {{0, 0, 4, 5}, {0, 5, 4, 5}, {1, 10, 2, 3}}},
      {"a row across a column", 30, 30, {{0, 14, 30, 1}, {14, 0, 1, 30}}},
      {"overlapping in steps", 40, 40, {{0, 0, 10, 10}, {5, 5, 10, 10}, {10, 10, 10, 10}}},
      {"apart in one band", 40, 5, {{0, 0, 2, 5}, {20, 0, 2, 5}, {38, 0, 2, 5}}},
      {"apart and joined below", 30, 10, {{0, 0, 3, 5}, {20, 0, 3, 5}, {0, 5, 23, 5}}},
      {"without pixels among others", 10, 10, {{0, 0, 0, 5}, {2, 2, 3, 3}, {4, 0, 4, 0}}},
      {"corners of a huge screen",
       65535,
       65535,
       {{0, 0, 3, 2}, {65532, 0, 3, 2}, {0, 65533, 3, 2}, {65532, 65533, 3, 2}}},
      {"columns across a huge screen",
       65535,
       65535,
       {{0, 0, 1, 2000}, {21844, 0, 1, 2000}, {43689, 10, 1, 1990}, {65534, 0, 1, 2000}}},
      {"staggered columns", 100, 100, {{0, 0, 1, 50}, {4, 10, 1, 50}, {8, 20, 1, 50}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    CheckArea(c.mWidth, c.mHeight, c.mFrames);
  }
  // Frames of any size anywhere, some without pixels.
  TestRandom random(22);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(testing::Message() << "random layout " << round);
    const uint32_t width = 1 + random.Next(80), height = 1 + random.Next(80);
    std::vector<Place> frames(1 + random.Next(12));
    for (Place& f : frames) {
      // The size is drawn first and the place from what is left of the screen, so the frame stays
      // inside. For a frame as wide as the screen the argument for left is 1, not 0.
      f.width = uint16_t(random.Next(width + 1));
      f.height = uint16_t(random.Next(height + 1));
      f.left = uint16_t(random.Next(width - f.width + 1));
      f.top = uint16_t(random.Next(height - f.height + 1));
    }
    CheckArea(width, height, frames);
  }
}

}  // namespace
