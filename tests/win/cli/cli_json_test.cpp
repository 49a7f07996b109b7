// Reading back the flat JSON objects trimwise-cli writes, and a worker's
// line through it.
#include <gtest/gtest.h>

#include <string>

#include "clijson.h"
#include "cliworkerline.h"

namespace {

TEST(CliJson, FlatObjectsAreReadWithTheirValues) {
  const auto members = CliReadFlatJson(
      " {\"s\": \"a\\\"b\\\\c\\/\\n\\t\\u00e9\\ud83d\\ude00\", \"n\": -12.5e1, \"t\": true, "
      "\"f\": false, \"z\": null, \"big\": 9007199254740992} ");
  ASSERT_TRUE(members);
  EXPECT_EQ(members->at("s").mText, "a\"b\\c/\n\t\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(members->at("n").mNumber, -125.0);
  EXPECT_TRUE(members->at("t").mBool);
  EXPECT_EQ(members->at("f").mKind, CliJsonValue::kBool);
  EXPECT_FALSE(members->at("f").mBool);
  EXPECT_EQ(members->at("z").mKind, CliJsonValue::kNull);
  // 9007199254740992 is 2 to the 53rd, up to which a double holds whole numbers without gaps, so
  // an exact comparison is right here.
  EXPECT_EQ(members->at("big").mNumber, 9007199254740992.0);
  EXPECT_TRUE(CliReadFlatJson("{}"));
}

TEST(CliJson, WhatIsNoFlatObjectIsRefused) {
  // Each text breaks one rule, so a failure points at that rule: a nested value, a comma with
  // nothing after it, a surrogate half without its partner, a raw line break inside a string, or
  // an exponent without digits.
  for (const char* text :
       {"", "[]", "{\"a\": {}}", "{\"a\": [1]}", "{\"a\": 1,}", "{\"a\" 1}", "{\"a\": 1} x",
        "{\"a\": \"\\x\"}", "{\"a\": \"\\ud83d\"}", "{\"a\": \"\\ude00\"}", "{\"a\": \"open}",
        "{\"a\": tru}", "{\"a\": \"line\nbreak\"}", "{\"a\": 1e}"}) {
    EXPECT_FALSE(CliReadFlatJson(text)) << text;
  }
}

TEST(CliJson, AWorkersLineComesBackAsItWasWritten) {
  CliWorkerLine line;
  line.mPath = std::string("pics/\xff.gif");  // no UTF-8: its bytes go with it
  line.mVersion = "1.2";
  line.mMode = "lossy";
  line.mCropSingle = true;
  line.mMaxPixels = 1000;
  line.mStatus = TwOutcome::kTooLarge;
  line.mGivenRead = true;
  // The bytes run 0, 7, 14 and so on, all different. The first is 0, so the digest's text begins
  // with 00, which the first broken line below looks for.
  for (size_t i = 0; i < line.mGiven.size(); ++i) line.mGiven[i] = uint8_t(i * 7);
  line.mGivenSize = 4306;
  line.mReturned = true;
  line.mReturnedDigest = line.mGiven;
  line.mReturnedSize = 4306;
  line.mOutput = "b000001.out";
  line.mPixels = 5000;
  line.mPixelLimit = 1000;
  const std::string json = CliWorkerJson(line);
  const std::optional<CliWorkerLine> read = CliReadWorkerJson(json);
  ASSERT_TRUE(read) << json;
  EXPECT_EQ(read->mPath, line.mPath);
  EXPECT_EQ(read->mStatus, TwOutcome::kTooLarge);
  EXPECT_TRUE(read->mCropSingle);
  EXPECT_EQ(read->mMaxPixels, 1000u);
  EXPECT_EQ(read->mGiven, line.mGiven);
  EXPECT_EQ(read->mGivenSize, 4306u);
  EXPECT_EQ(read->mReturnedDigest, line.mGiven);
  EXPECT_EQ(read->mOutput, "b000001.out");
  EXPECT_EQ(read->mPixels, 5000u);
  EXPECT_EQ(read->mPixelLimit, 1000u);
  // A digest cut short, an unknown status or a negative size is no line.
  for (const auto& [from, to] :
       {std::pair<std::string, std::string>{"\"given_sha256\": \"00", "\"given_sha256\": \""},
        {"\"too_large\"", "\"bigger\""},
        {"\"given_size\": 4306", "\"given_size\": -1"}}) {
    std::string broken = json;
    // Each case damages a fresh copy of the good line in one place. The searched text must match
    // what CliWorkerJson writes, blanks included: if it is not found, replace throws
    // std::out_of_range instead of testing anything.
    broken.replace(broken.find(from), from.size(), to);
    EXPECT_FALSE(CliReadWorkerJson(broken)) << broken;
  }
}

}  // namespace
