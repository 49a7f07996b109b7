#include "mizertext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::tm Stamp(int inYear, int inMonth, int inDay, int inHour, int inMinute, int inSecond) {
  std::tm parts{};
  parts.tm_year = inYear - 1900;
  parts.tm_mon = inMonth - 1;
  parts.tm_mday = inDay;
  parts.tm_hour = inHour;
  parts.tm_min = inMinute;
  parts.tm_sec = inSecond;
  return parts;
}

TEST(MizerText, ChangedRecords) {
  const struct {
    uint32_t mOld;
    uint32_t mNew;
    const char* mSecondLine;
  } cases[] = {
      {1000, 900, "     100 bytes saved (1000 - 900) 10.0%\n"},
      {3, 2, "     1 bytes saved (3 - 2) 33.3%\n"},
      {50000, 40800, "     9200 bytes saved (50000 - 40800) 18.4%\n"},
      {200, 1, "     199 bytes saved (200 - 1) 99.5%\n"},
      {3000000000u, 1000000000u, "     2000000000 bytes saved (3000000000 - 1000000000) 66.7%\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatChangedRecord(Stamp(2026, 3, 7, 9, 5, 2), "/pics/a b.gif", c.mOld, c.mNew),
              std::string("3/7/2026  9:5:2 File: \"/pics/a b.gif\" \n") + c.mSecondLine);
  }
}

TEST(MizerText, UnchangedRecord) {
  EXPECT_EQ(FormatUnchangedRecord(Stamp(2025, 12, 31, 23, 59, 58), "./x.GIF"),
            "12/31/2025  23:59:58 File: \"./x.GIF\" \n    File Unchanged.\n");
}

// A name with a newline or a quote cannot forge a record line or end the
// path's quotes: control characters (C1 ones too), quotes and bytes that are
// no UTF-8 are written escaped, every other byte as it is.
TEST(MizerText, RecordsKeepTheirFormForEveryName) {
  const struct {
    const char* mPath;
    const char* mWritten;
  } cases[] = {
      {"/pics/two\nlines.gif", "/pics/two\\x0alines.gif"},
      {"/pics/\r\t\x1b[31m\x7f.gif", "/pics/\\x0d\\x09\\x1b[31m\\x7f.gif"},
      {"C:\\pics\\\"q\" \xc3\xa9.gif", "C:\\pics\\\\x22q\\x22 \xc3\xa9.gif"},
      {"/pics/next\xc2\x85line \xc2\xa0.gif", "/pics/next\\xc2\\x85line \xc2\xa0.gif"},
      {"/pics/\x9b"
       "2J\xff.gif",
       "/pics/\\x9b2J\\xff.gif"},
  };
  const std::tm stamp = Stamp(2026, 3, 7, 9, 5, 2);
  for (const auto& c : cases) {
    EXPECT_EQ(FormatUnchangedRecord(stamp, c.mPath),
              std::string("3/7/2026  9:5:2 File: \"") + c.mWritten + "\" \n    File Unchanged.\n");
    const std::string changed = FormatChangedRecord(stamp, c.mPath, 1000, 900);
    EXPECT_EQ(changed.substr(0, changed.find(" \n")),
              std::string("3/7/2026  9:5:2 File: \"") + c.mWritten + "\"");
    EXPECT_EQ(std::count(changed.begin(), changed.end(), '\n'), 2) << changed;
  }
}

TEST(MizerText, PercentUsesSinglePrecisionOperands) {
  // 16777217 is not a float: it rounds to 16777216, one byte less than the base.
  EXPECT_EQ(MizerPercent(16777217, 16777217), 100.0);
  EXPECT_NE(MizerPercent(16777217, 16777218), 100.0 * 16777217.0 / 16777218.0);
  EXPECT_EQ(MizerPercent(16777217, 16777218), 100.0 * 16777216.0 / 16777218.0);
  EXPECT_EQ(MizerFormat("%3.1f", MizerPercent(1, 3)), "33.3");
}

TEST(MizerText, ShortenPathFromThirtyCharacters) {
  const std::string path29 = "/home/user/pictures/ab/cd.gif";
  ASSERT_EQ(path29.size(), 29u);
  const std::string path30 = "/home/user/pictures/abc/cd.gif";
  ASSERT_EQ(path30.size(), 30u);
  // Japanese: "\xe5\x86\x99\xe7\x9c\x9f" is two characters of six bytes.
  const std::string photo = "\xe5\x86\x99\xe7\x9c\x9f";
  std::string photos;
  for (int i = 0; i < 8; ++i) photos += photo;
  const std::string japanese22 =
      "C:\\" + photo + "\\" + photo + photo + photo + photo + photo + "\\x.gif";         // 46 bytes
  const std::string japanese29 = "/" + photos + "/" + photo + photo + photo + "x.gif";   // 73 bytes
  const std::string japanese30 = "/" + photos + "/" + photo + photo + photo + "/x.gif";  // 74 bytes
  const struct {
    std::string mPath;
    std::string mShown;
  } cases[] = {
      {path29, path29},
      {path30, "..." + path30.substr(2)},
      {"/x" + path30, "..." + path30.substr(2)},
      {"", ""},
      // Characters are counted, whatever their bytes: Japanese paths of 22 and
      // 29 characters are shown whole, one of 30 loses its first two.
      {japanese22, japanese22},
      {japanese29, japanese29},
      {japanese30, "..." + japanese30.substr(1 + 3)},
      // A character beyond 16 bits is one character; so is a byte that is no UTF-8.
      {"\xf0\x9f\x90\x88" + path29, "..." + path29.substr(1)},
      {"\xff" + path29, "..." + path29.substr(1)},
      {"ab\xff" + path29.substr(2), "...\xff" + path29.substr(2)},
      // A two-byte character at the cut is kept whole.
      {"/pics/\xc3\xa9/abcdefghijklmnopqrstuv.gif", "...\xc3\xa9/abcdefghijklmnopqrstuv.gif"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortenPath(c.mPath.c_str()), c.mShown) << c.mPath;
  EXPECT_EQ(ShortenPath(path30.c_str()).size(), 31u);
}

}  // namespace
