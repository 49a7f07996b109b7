/*
 * Tests who owns the frame record attached to an image. CountingFrameInfo keeps a count of live
 * records in a local integer, so a leak or a missed delete shows as a wrong number. The tests set,
 * replace, detach and copy records and compare that count after the steps.
 */
#include "lmimage.h"

#include <gtest/gtest.h>

#include <memory>

#include "counting_frame_info.h"
#include "lmrealimage.h"

namespace {

LmRealImage* NewImage() { return new LmRealImage(3, 2, 8, 1, LmTightRowBytes); }

TEST(LmImage, NewImageHasDefaultsAndNoRecord) {
  std::unique_ptr<LmRealImage> image(NewImage());
  EXPECT_EQ(image->GetImageType(), km_GenericImageType);
  EXPECT_EQ(image->GetWidth(), 3u);
  EXPECT_EQ(image->GetHeight(), 2u);
  EXPECT_EQ(image->GetFrameInfo(), nullptr);
}

TEST(LmImage, FrameRecordOwnership) {
  int live = 0;
  {
    std::unique_ptr<LmRealImage> image(NewImage());
    auto* first = new CountingFrameInfo(&live, 1);
    EXPECT_EQ(image->SetFrameInfo(first), first);
    // Deleting the old record before comparing pointers would leave the image with a dangling one
    // here.
    image->SetFrameInfo(first);  // setting the attached record again keeps it
    EXPECT_EQ(live, 1);

    auto* second = new CountingFrameInfo(&live, 2);
    image->SetFrameInfo(second);
    EXPECT_EQ(live, 1) << "Set deletes the record it replaces";

    auto* third = new CountingFrameInfo(&live, 3);
    // Replace hands the old record to the caller instead of deleting it, so two are alive below:
    // the second in old, the third in the image.
    std::unique_ptr<LmImgFmtFrameInfo> old(image->ReplaceFrameInfo(third));
    EXPECT_EQ(old.get(), second);
    EXPECT_EQ(image->GetFrameInfo(), third);
    EXPECT_EQ(live, 2);

    std::unique_ptr<LmImgFmtFrameInfo> detached(image->DetachFrameInfo());
    EXPECT_EQ(detached.get(), third);
    EXPECT_EQ(image->GetFrameInfo(), nullptr);
    // With nothing attached, detaching again yields null.
    EXPECT_EQ(image->DetachFrameInfo(), nullptr);

    // The image is declared before the other owners and so is destroyed last, taking record 4 with
    // it.
    image->SetFrameInfo(new CountingFrameInfo(&live, 4));
  }
  EXPECT_EQ(live, 0) << "the image deletes its record";
}

TEST(LmImage, CopyFrameInfoFromClonesOrClears) {
  int live = 0;
  std::unique_ptr<LmRealImage> source(NewImage()), target(NewImage());
  source->SetFrameInfo(new CountingFrameInfo(&live, 7));
  target->CopyFrameInfoFrom(source.get());
  auto* copied = dynamic_cast<CountingFrameInfo*>(target->GetFrameInfo());
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, source->GetFrameInfo());
  EXPECT_EQ(copied->mValue, 7);

  std::unique_ptr<LmRealImage> bare(NewImage());
  target->CopyFrameInfoFrom(bare.get());
  EXPECT_EQ(target->GetFrameInfo(), nullptr);
  // The source's record is the one left, so clearing the target deleted its clone.
  EXPECT_EQ(live, 1);
}

}  // namespace
