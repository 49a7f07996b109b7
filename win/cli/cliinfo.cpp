/*
 * Turns the bytes of a GIF into a CliGifInfo and that into lines of text or one JSON object.
 * CliDescribeFiles drives it: it opens the record once, then reads, parses, looks up and prints
 * path by path. CliReadGifInfo fills the structure but for mInRecord, which CliDescribeFiles sets
 * before it calls a formatter. A path that cannot be described does not stop the run; it changes
 * the exit status.
 */
#include "cliinfo.h"

#include <cstdio>
#include <memory>
#include <new>

#include "clioptions.h"
#include "cliwords.h"
#include "lmerrorcode.h"
#include "lmerrortext.h"
#include "lmgiffile.h"
#include "lmgifinfo.h"
#include "mizerbrain.h"
#include "mizerrecord.h"
#include "mizersha256.h"
#include "mizertext.h"
#include "pfidentity.h"
#include "pfreadfile.h"
#include "twmemoryfile.h"

namespace {

// The GIF disposal field has three bits, so a file can also hold 4 to 7; those come out as
// "undefined", and the text shows the number beside the name.
const char* DisposalName(uint32_t inDisposal) {
  switch (inDisposal) {
    case km_DisposalNone: return "unspecified";
    case km_DisposalKeep: return "keep";
    case km_DisposalBackground: return "restore to background";
    case km_DisposalPrevious: return "restore to previous";
    default: break;
  }
  return "undefined";
}

// The label decides the wording: 0xFF is an application extension, 0x01 plain text, and another
// label is shown in hexadecimal, 0xCE as "label 0xCE". The identifier comes out of the file, so
// its control characters are escaped before they can reach a terminal.
std::string ExtensionName(const CliGifInfo::Extension& inExtension) {
  if (inExtension.mLabel == 0xFF) {
    return "application " + (inExtension.mApplication.empty()
                                 ? std::string("(without identifier)")
                                 : EscapeControls(inExtension.mApplication, true));
  }
  if (inExtension.mLabel == 0x01) return "plain text";
  return MizerFormat("label 0x%02X", inExtension.mLabel);
}

std::string Colors(uint32_t inCount) { return MizerFormat("%u colours", inCount); }

}  // namespace

// Errors thrown while parsing become the return value. outInfo is filled as the walk goes on, so
// after a failure it may hold a part of the file and should not be shown. outSubCode is written on
// failure alone; the caller sets it beforehand.
int32_t CliReadGifInfo(const std::vector<uint8_t>& inBytes, CliGifInfo* outInfo,
                       int32_t* outSubCode) {
  CliGifInfo& info = *outInfo;
  info.mSize = inBytes.size();
  try {
    // Declared before file and so destroyed after it: file works on this object's descriptor.
    const TwMemoryFile memory(inBytes);
    LmGIFFile file;
    file.KeepOtherExtensions(true);
    file.Open(km_ReadPerm, false, memory.Descriptor());
    // Thrown here and caught below, so a wrong header leaves by the same way as an error from
    // deeper in the parser.
    if (!CheckGIFHeader(file)) LmThrow(km_WrongFileTypeErr);
    // This function owns the object; the unique_ptr frees it also when a later frame throws.
    const std::unique_ptr<LmGIFGlobalInfo> global(
        static_cast<LmGIFGlobalInfo*>(file.GetGlobalInfo()));
    if (!global) LmThrow(km_MemoryErr);
    info.mIs89a = global->mIs89a != 0;
    info.mWidth = uint32_t(file.GetScreenWidth());
    info.mHeight = uint32_t(file.GetScreenHeight());
    // 0 stands for a missing table, so the formatters need no separate flag.
    info.mGlobalColors = global->mHasColorTable ? global->mColorTableSize : 0;
    info.mBackground = global->mBackgroundIndex;
    info.mAspect = global->mAspectRatio;
    info.mHasLoop = global->mHasLoop != 0;
    info.mLoopCount = global->mLoopCount;
    for (int32_t i = 0; i < global->GetCommentCount(); ++i) {
      const LmGIFComment* comment = global->GetComment(i);
      // Built from pointer and length: the text needs no terminator, and zero bytes inside it are
      // kept.
      info.mComments.emplace_back(reinterpret_cast<const char*>(comment->mTextPtr),
                                  comment->mLength);
    }
    for (int32_t i = 0; i < file.GetNumberOfFrames(); ++i) {
      // Selects the frame whose information the next call reads.
      file.SeekFrame(i);
      const std::unique_ptr<LmGIFFrameInfo> frame(
          static_cast<LmGIFFrameInfo*>(file.ReadFrameInfo()));
      // The values go in by position, so their order must follow the fields of CliGifInfo::Frame;
      // a field added there needs its place here.
      info.mFrames.push_back({frame->mLeft, frame->mTop, frame->mWidth, frame->mHeight,
                              frame->mHasColorTable ? frame->mColorTable.GetSize() : 0,
                              frame->mInterlaced != 0, frame->mHasControl != 0, frame->mDelay,
                              frame->mDisposal, frame->mTransparent != 0, frame->mTransparentIndex,
                              frame->mUserInput != 0, file.GetFrameLoc(i).mDataBytes});
    }
    for (const LmGIFExtension& extension : file.GetOtherExtensions()) {
      info.mExtensions.push_back({extension.mLabel, extension.mApplication, extension.mDataBytes,
                                  uint32_t(extension.mBeforeFrame)});
    }
    file.Close();
  } catch (const LmErrorCode& error) {
    *outSubCode = error.GetSubCode();
    return error.GetCode();
  } catch (const std::bad_alloc&) {
    *outSubCode = 0;
    // bad_alloc carries no sub-code, hence the 0 above.
    return km_MemoryErr;
  }
  return km_NoErr;
}

// inPath is printed as it is given; CliDescribeFiles passes an escaped one. The last line has no
// newline, which the caller adds.
std::string CliGifInfoText(const std::string& inPath, const CliGifInfo& inInfo) {
  std::string text = MizerFormat(
      "%s: GIF%s, %llu bytes, screen %u x %u, %u frame%s, ", inPath.c_str(),
      inInfo.mIs89a ? "89a" : "87a", static_cast<unsigned long long>(inInfo.mSize), inInfo.mWidth,
      inInfo.mHeight, unsigned(inInfo.mFrames.size()), inInfo.mFrames.size() == 1 ? "" : "s");
  // No loop count and a count of 0 are different things: the first is an absent block, the second
  // asks for endless repetition.
  if (!inInfo.mHasLoop) {
    text += "no loop count\n";
  } else if (inInfo.mLoopCount == 0) {
    text += "loop count 0 (for ever)\n";
  } else {
    text += MizerFormat("loop count %u\n", inInfo.mLoopCount);
  }
  text += "  global colour table: " +
          (inInfo.mGlobalColors == 0 ? std::string("none") : Colors(inInfo.mGlobalColors)) +
          MizerFormat(", background index %u, aspect ratio byte %u\n", inInfo.mBackground,
                      inInfo.mAspect);
  for (const std::string& comment : inInfo.mComments) {
    // A long comment is told by its start and its length.
    constexpr size_t kShown = 160;
    const bool cut = comment.size() > kShown;
    // The cut is made before the escaping, so the shown part can be longer than 160 characters. A
    // comment of 160 bytes is shown whole; one of 200 ends in ..." (200 bytes).
    text +=
        "  comment: \"" + EscapeControls(comment.substr(0, kShown), true) +
        (cut ? MizerFormat("...\" (%u bytes)\n", unsigned(comment.size())) : std::string("\"\n"));
  }
  for (const CliGifInfo::Extension& extension : inInfo.mExtensions) {
    // mBeforeFrame counts from 0 and the frame lines below from 1, so 0 is printed as "before
    // frame 1".
    text += "  extension: " + ExtensionName(extension) +
            MizerFormat(", %u bytes, before frame %u\n", extension.mDataBytes,
                        extension.mBeforeFrame + 1);
  }
  for (size_t i = 0; i < inInfo.mFrames.size(); ++i) {
    const CliGifInfo::Frame& frame = inInfo.mFrames[i];
    text += MizerFormat("  frame %u: %u x %u at %u, %u; ", unsigned(i + 1), frame.mWidth,
                        frame.mHeight, frame.mLeft, frame.mTop);
    text +=
        frame.mLocalColors == 0 ? "global table" : "local table of " + Colors(frame.mLocalColors);
    if (frame.mInterlaced) text += "; interlaced";
    if (frame.mHasControl) {
      // Hundredths of a second without floating point: 125 gives "1.25", and 7 gives "0.07" thanks
      // to the two padded digits.
      text += MizerFormat("; delay %u.%02u s; disposal %u (%s)", frame.mDelay / 100,
                          frame.mDelay % 100, frame.mDisposal, DisposalName(frame.mDisposal));
      if (frame.mTransparent)
        text += MizerFormat("; transparent index %u", frame.mTransparentIndex);
      if (frame.mUserInput) text += "; waits for user input";
    }
    text += MizerFormat("; %u bytes of image data\n", frame.mDataBytes);
  }
  return text + (inInfo.mInRecord ? "  record: optimised by Trimwise (its bytes are in the record)"
                                  : "  record: not in the record of optimised files");
}

// CliJsonObjectFor starts the object with the path and leaves it open; the last statement closes
// it. Texts from the file go through JsonString, and comments are given in full, unlike in the
// text form.
std::string CliGifInfoJson(const std::string& inPath, const CliGifInfo& inInfo) {
  std::string json =
      CliJsonObjectFor(inPath) + MizerFormat(
                                     ", \"size\": %llu, \"version\": \"%s\", \"screen\": "
                                     "{\"width\": %u, \"height\": %u}, \"global_colors\": %u, "
                                     "\"background\": %u, \"aspect\": %u, \"loop\": ",
                                     static_cast<unsigned long long>(inInfo.mSize),
                                     inInfo.mIs89a ? "89a" : "87a", inInfo.mWidth, inInfo.mHeight,
                                     inInfo.mGlobalColors, inInfo.mBackground, inInfo.mAspect);
  // null means no loop count; a 0 stays the number 0, for ever.
  json += inInfo.mHasLoop ? std::to_string(inInfo.mLoopCount) : "null";
  json += ", \"comments\": [";
  for (size_t i = 0; i < inInfo.mComments.size(); ++i) {
    json += (i == 0 ? "" : ", ") + JsonString(inInfo.mComments[i]);
  }
  json += "], \"extensions\": [";
  for (size_t i = 0; i < inInfo.mExtensions.size(); ++i) {
    const CliGifInfo::Extension& extension = inInfo.mExtensions[i];
    json +=
        MizerFormat("%s{\"label\": %u, \"application\": ", i == 0 ? "" : ", ", extension.mLabel);
    // null for other labels, so an application extension with an empty identifier can still be
    // told apart.
    json += extension.mLabel == 0xFF ? JsonString(extension.mApplication) : "null";
    // Counted from 0, as an index into "frames", where the text form counts from 1.
    json += MizerFormat(", \"data_bytes\": %u, \"before_frame\": %u}", extension.mDataBytes,
                        extension.mBeforeFrame);
  }
  json += "], \"frames\": [";
  for (size_t i = 0; i < inInfo.mFrames.size(); ++i) {
    const CliGifInfo::Frame& frame = inInfo.mFrames[i];
    json += MizerFormat(
        "%s{\"left\": %u, \"top\": %u, \"width\": %u, \"height\": %u, \"local_colors\": %u, "
        "\"interlaced\": %s, \"data_bytes\": %u",
        i == 0 ? "" : ", ", frame.mLeft, frame.mTop, frame.mWidth, frame.mHeight,
        frame.mLocalColors, frame.mInterlaced ? "true" : "false", frame.mDataBytes);
    // Without a control extension these members are left out, not set to null or 0; a reader has
    // to test for them.
    if (frame.mHasControl) {
      json += MizerFormat(", \"delay\": %u, \"disposal\": %u, \"transparent\": ", frame.mDelay,
                          frame.mDisposal);
      // Index 0 is a valid transparent colour, so null has to say that there is none.
      json += frame.mTransparent ? std::to_string(frame.mTransparentIndex) : "null";
      json += frame.mUserInput ? ", \"user_input\": true" : ", \"user_input\": false";
    }
    json += "}";
  }
  return json + "], \"in_record\": " + (inInfo.mInRecord ? "true" : "false") + "}";
}

int CliDescribeFiles(const std::vector<std::string>& inPaths, bool inJson) {
  // Only read: no folder is made for a record that does not exist.
  const std::unique_ptr<MizerRecord> record =
      OpenSqliteRecord(MizerBrain::RecordPath(false), true, [](const std::string& inText) {
        std::fprintf(stderr, "trimwise-cli: %s\n", EscapeControls(inText, false).c_str());
      });
  // Once set to kExitFailed it stays so, whatever the later paths give.
  int status = kExitOk;
  for (const std::string& path : inPaths) {
    // For the text output and messages; the JSON functions get the path itself.
    const std::string shown = EscapeControls(path, false);
    std::vector<uint8_t> bytes;
    PfIdentity identity;
    // What keeps a path from being described: in JSON an object of its own.
    const auto unusable = [&](const std::string& inReason) {
      if (inJson) {
        // Goes to standard output, so that in JSON a failed path has its line among the others, in
        // order.
        std::printf("%s\n", CliUnusableJson(path, inReason.c_str()).c_str());
      } else {
        std::fprintf(stderr, "%s\n", CliUnusableLine(shown, inReason.c_str()).c_str());
      }
      status = kExitFailed;
    };
    if (const int error = PfReadFile(path.c_str(), &bytes, &identity)) {
      unusable(CliErrnoText(error));
      continue;
    }
    // Made anew for each path, since CliReadGifInfo appends to its lists.
    CliGifInfo info;
    int32_t subCode = 0;
    if (const int32_t code = CliReadGifInfo(bytes, &info, &subCode)) {
      unusable(std::string("not a readable GIF: ") +
               (bytes.empty() ? "the file is empty" : LmErrorText(code, subCode)));
      continue;
    }
    // The record is asked by hash and 32-bit size. The size is tested before the cast, so a larger
    // file cannot match by its truncated size, and without a record nothing is hashed.
    info.mInRecord = record && bytes.size() <= UINT32_MAX &&
                     record->Holds(MizerSha256(bytes.data(), bytes.size()), uint32_t(bytes.size()));
    std::printf("%s\n",
                inJson ? CliGifInfoJson(path, info).c_str() : CliGifInfoText(shown, info).c_str());
  }
  std::fflush(stdout);
  return status;
}
