#include "cliworkerline.h"

#include <map>

#include "clijson.h"
#include "clioptions.h"
#include "cliwords.h"
#include "mizertext.h"

namespace {

constexpr char kDigits[] = "0123456789abcdef";

std::string Hex(const MizerDigest& inDigest) {
  std::string text;
  for (const uint8_t byte : inDigest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

int HexDigit(char inChar) {
  for (int i = 0; i < 16; ++i) {
    if (kDigits[i] == inChar) return i;
  }
  return -1;
}

// The bytes that inHex spells, two lower-case digits each; false when it
// spells none.
bool FromHex(std::string_view inHex, std::string* outBytes) {
  if (inHex.size() % 2 != 0) return false;
  outBytes->clear();
  for (size_t i = 0; i < inHex.size(); i += 2) {
    const int high = HexDigit(inHex[i]);
    const int low = HexDigit(inHex[i + 1]);
    if (high < 0 || low < 0) return false;
    *outBytes += char(high << 4 | low);
  }
  return true;
}

using Members = std::map<std::string, CliJsonValue>;

const CliJsonValue* Member(const Members& inMembers, const char* inName,
                           CliJsonValue::Kind inKind) {
  const auto found = inMembers.find(inName);
  return found != inMembers.end() && found->second.mKind == inKind ? &found->second : nullptr;
}

bool Text(const Members& inMembers, const char* inName, std::string* outText) {
  const CliJsonValue* value = Member(inMembers, inName, CliJsonValue::kString);
  if (value != nullptr) *outText = value->mText;
  return value != nullptr;
}

// A whole number from 0 to inMax.
template <class Number>
bool Count(const Members& inMembers, const char* inName, Number* outNumber,
           double inMax = double(UINT32_MAX)) {
  const CliJsonValue* value = Member(inMembers, inName, CliJsonValue::kNumber);
  if (value == nullptr || value->mNumber < 0 || value->mNumber > inMax ||
      value->mNumber != double(uint64_t(value->mNumber))) {
    return false;
  }
  *outNumber = Number(value->mNumber);
  return true;
}

bool Digest(const Members& inMembers, const char* inName, MizerDigest* outDigest) {
  std::string hex;
  std::string bytes;
  if (!Text(inMembers, inName, &hex) || !FromHex(hex, &bytes) ||
      bytes.size() != outDigest->size()) {
    return false;
  }
  for (size_t i = 0; i < bytes.size(); ++i) (*outDigest)[i] = uint8_t(bytes[i]);
  return true;
}

}  // namespace

const char* CliModeName(const CliOptions&) { return "lossy"; }

std::string CliWorkerJson(const CliWorkerLine& inLine) {
  std::string json = CliJsonObjectFor(inLine.mPath);
  json += ", \"version\": " + JsonString(inLine.mVersion);
  json += ", \"mode\": " + JsonString(inLine.mMode);
  json += std::string(", \"crop_single\": ") + (inLine.mCropSingle ? "true" : "false");
  json += ", \"max_pixels\": " + std::to_string(inLine.mMaxPixels);
  json += std::string(", \"status\": \"") + CliStatusWord(inLine.mStatus) + "\"";
  if (inLine.mGivenRead) {
    json += ", \"given_sha256\": \"" + Hex(inLine.mGiven) + "\"";
    json += ", \"given_size\": " + std::to_string(inLine.mGivenSize);
  }
  json += ", \"output\": " + JsonString(inLine.mOutput);
  if (inLine.mReturned) {
    json += ", \"returned_sha256\": \"" + Hex(inLine.mReturnedDigest) + "\"";
    json += ", \"returned_size\": " + std::to_string(inLine.mReturnedSize);
  }
  if (inLine.mError != 0 || inLine.mSubError != 0) {
    json += ", \"error_code\": " + std::to_string(inLine.mError);
    json += ", \"sub_error\": " + std::to_string(inLine.mSubError);
  }
  if (inLine.mPixels != 0) {
    json += ", \"pixels\": " + std::to_string(inLine.mPixels);
    json += ", \"pixel_limit\": " + std::to_string(inLine.mPixelLimit);
  }
  if (!inLine.mReason.empty()) json += ", \"reason\": " + JsonString(inLine.mReason);
  return json + "}";
}

std::optional<CliWorkerLine> CliReadWorkerJson(std::string_view inText) {
  const std::optional<Members> members = CliReadFlatJson(inText);
  if (!members) return std::nullopt;
  CliWorkerLine line;
  std::string status;
  const CliJsonValue* crop = Member(*members, "crop_single", CliJsonValue::kBool);
  constexpr double kLargest = double(uint64_t(1) << 53);
  if (!Text(*members, "path", &line.mPath) || !Text(*members, "version", &line.mVersion) ||
      !Text(*members, "mode", &line.mMode) || crop == nullptr ||
      !Count(*members, "max_pixels", &line.mMaxPixels, kLargest) ||
      !Text(*members, "status", &status) || !Text(*members, "output", &line.mOutput)) {
    return std::nullopt;
  }
  line.mCropSingle = crop->mBool;
  const std::optional<TwOutcome> outcome = CliOutcomeOfWord(status);
  if (!outcome) return std::nullopt;
  line.mStatus = *outcome;
  // A name that is no UTF-8 is found again from its bytes.
  std::string pathBytes;
  if (Text(*members, "path_bytes", &pathBytes) && !FromHex(pathBytes, &line.mPath)) {
    return std::nullopt;
  }
  if (members->count("given_sha256") != 0) {
    line.mGivenRead = Digest(*members, "given_sha256", &line.mGiven) &&
                      Count(*members, "given_size", &line.mGivenSize);
    if (!line.mGivenRead) return std::nullopt;
  }
  if (members->count("returned_sha256") != 0) {
    line.mReturned = Digest(*members, "returned_sha256", &line.mReturnedDigest) &&
                     Count(*members, "returned_size", &line.mReturnedSize);
    if (!line.mReturned) return std::nullopt;
  }
  if (members->count("error_code") != 0 &&
      (!Count(*members, "error_code", &line.mError, double(INT32_MAX)) ||
       !Count(*members, "sub_error", &line.mSubError, double(INT32_MAX)))) {
    return std::nullopt;
  }
  if (members->count("pixels") != 0 &&
      (!Count(*members, "pixels", &line.mPixels, kLargest) ||
       !Count(*members, "pixel_limit", &line.mPixelLimit, kLargest))) {
    return std::nullopt;
  }
  Text(*members, "reason", &line.mReason);
  return line;
}
