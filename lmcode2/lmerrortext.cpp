#include "lmerrortext.h"

#include <cerrno>
#include <iterator>

#include "lmerrorcode.h"

namespace {

struct Text {
  int32_t mValue;
  const char* mText;
};

// Sub-codes that a code gives a meaning of its own, no platform error
// lying behind it.
struct CodeText {
  int32_t mCode;
  int32_t mSubCode;
  const char* mText;
};

constexpr CodeText kOwnSubCodeTexts[] = {
    {km_BadFormatErr, km_FrameOutsideScreen, "a frame lies outside the screen"},
};

constexpr char kDenialText[] = "permission denied";

// Platform error numbers that say more than the code they map to.
constexpr Text kSubCodeTexts[] = {
    {EACCES, kDenialText},
    {EPERM, kDenialText},
    {EROFS, "the file system is read-only"},
    {ENOSPC, "no space left on the device"},
    {EFBIG, "the file is too large for the file system"},
    {EIO, "the device reported a read or write error"},
    {ENOENT, "no such file or folder"},
    {EISDIR, "a folder has the name of the file or of its backup"},
    {EEXIST, "something other than a file has the name of the file or of its backup"},
    {ENOTDIR, "a part of the path is not a folder"},
    {ENAMETOOLONG, "the name is too long"},
    {ELOOP, "too many levels of symbolic links"},
    {EMFILE, "too many files are open"},
    {ENFILE, "too many files are open"},
    {ENOMEM, "not enough memory"},
    {EBUSY, "the file is in use by another program"},
    {ETXTBSY, "the file is in use by another program"},
    {EXDEV, "the file cannot be moved to another device"},
};

constexpr Text kCodeTexts[] = {
    {km_GeneralErr, "the file could not be read or written"},
    {km_MemoryErr, "not enough memory"},
    {km_UserCancelErr, "cancelled"},
    {km_PermissionErr, kDenialText},
    {km_AccessDeniedErr, kDenialText},
    {km_TooManyFilesErr, "too many files are open"},
    {km_FileNotFoundErr, "no such file or folder"},
    {km_WrongPermErr, "the file could not be opened"},
    {km_FileExistsErr, "something other than a file has the name of the file or of its backup"},
    {km_NotSameDeviceErr, "the file cannot be moved to another device"},
    {km_DiskFullErr, "no space left on the device"},
    {km_EndOfFileErr, "the image data ends early"},
    {km_BadFormatErr, "the image data is damaged"},
    {km_WrongFileTypeErr, "it does not begin as a GIF file does"},
    {km_BadVersionErr, "its GIF version is neither 87a nor 89a"},
};

constexpr char kOtherText[] = "the file could not be processed";

const char* Find(const Text* inBegin, const Text* inEnd, int32_t inValue) {
  for (const Text* text = inBegin; text != inEnd; ++text) {
    if (text->mValue == inValue) return text->mText;
  }
  return nullptr;
}

}  // namespace

const char* LmErrorText(int32_t inCode, int32_t inSubCode) {
  for (const CodeText& text : kOwnSubCodeTexts) {
    if (text.mCode == inCode && text.mSubCode == inSubCode) return text.mText;
  }
  if (inSubCode != 0) {
    if (const char* text = Find(std::begin(kSubCodeTexts), std::end(kSubCodeTexts), inSubCode)) {
      return text;
    }
  }
  const char* text = Find(std::begin(kCodeTexts), std::end(kCodeTexts), inCode);
  return text != nullptr ? text : kOtherText;
}

bool LmIsDenial(int32_t inCode, int32_t inSubCode) {
  return LmErrorText(inCode, inSubCode) == kDenialText;
}
