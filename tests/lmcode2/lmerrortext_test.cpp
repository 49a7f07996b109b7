// The words for errors: the platform's error number decides where it says
// more than the code, and nothing shows a number.
#include "lmerrortext.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <string>

#include "lmerrorcode.h"

namespace {

TEST(LmErrorTextTest, WordsForCodesAndErrorNumbers) {
  const struct {
    int32_t mCode;
    int32_t mSubCode;
    const char* mText;
    bool mDenial;
  } cases[] = {
      // One read-only folder gives the same words however the write failed.
      {km_AccessDeniedErr, 0, "permission denied", true},
      {km_GeneralErr, EACCES, "permission denied", true},
      {km_PermissionErr, EACCES, "permission denied", true},
      // A file that another program holds is refused, but not to this user.
      {km_PermissionErr, EBUSY, "the file is in use by another program", false},
      {km_AccessDeniedErr, EBUSY, "the file is in use by another program", false},
      {km_GeneralErr, EROFS, "the file system is read-only", false},
      {km_DiskFullErr, ENOSPC, "no space left on the device", false},
      {km_GeneralErr, ENOSPC, "no space left on the device", false},
      {km_GeneralErr, EISDIR, "a folder has the name of the file or of its backup", false},
      {km_FileNotFoundErr, 0, "no such file or folder", false},
      {km_MemoryErr, 0, "not enough memory", false},
      {km_EndOfFileErr, 0, "the image data ends early", false},
      {km_BadFormatErr, 0, "the image data is damaged", false},
      // The reader's own sub-code, which with any other code is an error
      // number.
      {km_BadFormatErr, km_FrameOutsideScreen, "a frame lies outside the screen", false},
      {km_GeneralErr, EPERM, "permission denied", true},
      {km_WrongFileTypeErr, 0, "it does not begin as a GIF file does", false},
      {km_BadVersionErr, 0, "its GIF version is neither 87a nor 89a", false},
      // An error number without words of its own leaves it to the code.
      {km_GeneralErr, 100000, "the file could not be read or written", false},
      {km_RangeErr, 0, "the file could not be processed", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mCode) + "/" + std::to_string(c.mSubCode));
    EXPECT_STREQ(LmErrorText(c.mCode, c.mSubCode), c.mText);
    EXPECT_EQ(LmIsDenial(c.mCode, c.mSubCode), c.mDenial);
  }
}

TEST(LmErrorTextTest, EveryTextCanFollowAPathAndShowsNoNumber) {
  for (int32_t code = 0; code < 64; ++code) {
    for (const int32_t sub : {0, 1, 2, 5, 12, 13, 17, 22, 24, 28, 30, 36, 39, 40, 122, 9999}) {
      const std::string text = LmErrorText(code, sub);
      ASSERT_FALSE(text.empty());
      EXPECT_TRUE(std::islower(static_cast<unsigned char>(text[0]))) << text;
      EXPECT_NE(text.back(), '.') << text;
      // The only digits are those of the GIF versions.
      if (text.find("87a nor 89a") == std::string::npos) {
        EXPECT_EQ(text.find_first_of("0123456789"), std::string::npos) << text;
      }
    }
  }
}

}  // namespace
