/*
 * Parses one flat JSON object with a cursor that moves forward through the text. Object reads the
 * members and calls String and Value, which build on Take, Word and Hex4. A helper that meets
 * something unexpected returns false, and that ends the whole parse with no result, so no
 * half-read object gets out.
 */
#include "clijson.h"

#include <cstdlib>

namespace {

// Good for one parse: mAt is not set back. The text is borrowed and must outlive the Reader.
class Reader {
 public:
  explicit Reader(std::string_view inText) : mText(inText) {}

  std::optional<std::map<std::string, CliJsonValue>> Object() {
    std::map<std::string, CliJsonValue> members;
    if (!Take('{')) return std::nullopt;
    if (!Take('}')) {
      do {
        std::string name;
        CliJsonValue value;
        // A name must follow each comma, so {"a":1,} is refused.
        if (!String(&name) || !Take(':') || !Value(&value)) return std::nullopt;
        // When a name occurs twice, the later value wins.
        members[name] = std::move(value);
      } while (Take(','));
      if (!Take('}')) return std::nullopt;
    }
    SkipSpace();
    // Only white space may follow the closing brace; a second object on the line fails here.
    if (mAt != mText.size()) return std::nullopt;
    return members;
  }

 private:
  void SkipSpace() {
    while (mAt < mText.size() &&
           (mText[mAt] == ' ' || mText[mAt] == '\t' || mText[mAt] == '\n' || mText[mAt] == '\r')) {
      ++mAt;
    }
  }
  // Skips white space first, so callers need not; the cursor passes inChar only when it matches.
  bool Take(char inChar) {
    SkipSpace();
    if (mAt >= mText.size() || mText[mAt] != inChar) return false;
    ++mAt;
    return true;
  }
  // Skips no white space, which the second half of a surrogate pair relies on.
  bool Word(std::string_view inWord) {
    if (mText.substr(mAt, inWord.size()) != inWord) return false;
    mAt += inWord.size();
    return true;
  }
  bool Value(CliJsonValue* outValue) {
    SkipSpace();
    if (mAt >= mText.size()) return false;
    const char c = mText[mAt];
    if (c == '"') {
      outValue->mKind = CliJsonValue::kString;
      return String(&outValue->mText);
    }
    for (const bool flag : {true, false}) {
      // Does not look at what follows the word: "truex" passes here and fails at the comma or
      // brace Object expects next.
      if (Word(flag ? "true" : "false")) {
        outValue->mKind = CliJsonValue::kBool;
        outValue->mBool = flag;
        return true;
      }
    }
    if (Word("null")) {
      outValue->mKind = CliJsonValue::kNull;
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      const size_t begin = mAt;
      // Gathers every character a number may hold and lets strtod judge: for "1-2" it stops at the
      // minus, short of the end, and the value is refused.
      while (mAt < mText.size() &&
             std::string_view("+-.eE0123456789").find(mText[mAt]) != std::string_view::npos) {
        ++mAt;
      }
      // strtod needs a terminated string, which a string_view does not promise.
      const std::string number(mText.substr(begin, mAt - begin));
      char* end = nullptr;
      outValue->mKind = CliJsonValue::kNumber;
      outValue->mNumber = std::strtod(number.c_str(), &end);
      return end == number.c_str() + number.size();
    }
    // An opening brace or bracket ends here, which keeps the object flat.
    return false;
  }
  bool Hex4(uint32_t* outValue) {
    if (mAt + 4 > mText.size()) return false;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = mText[mAt++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= uint32_t(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= uint32_t(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= uint32_t(c - 'A' + 10);
      } else {
        return false;
      }
    }
    *outValue = value;
    return true;
  }
  // String passes no lone surrogates. 0xE9 takes the two-byte form: 0xC0 | 3 and 0x80 | 0x29, the
  // bytes C3 A9.
  static void AppendUtf8(uint32_t inCode, std::string* ioText) {
    if (inCode < 0x80) {
      *ioText += char(inCode);
    } else if (inCode < 0x800) {
      *ioText += char(0xC0 | (inCode >> 6));
      *ioText += char(0x80 | (inCode & 0x3F));
    } else if (inCode < 0x10000) {
      *ioText += char(0xE0 | (inCode >> 12));
      *ioText += char(0x80 | ((inCode >> 6) & 0x3F));
      *ioText += char(0x80 | (inCode & 0x3F));
    } else {
      *ioText += char(0xF0 | (inCode >> 18));
      *ioText += char(0x80 | ((inCode >> 12) & 0x3F));
      *ioText += char(0x80 | ((inCode >> 6) & 0x3F));
      *ioText += char(0x80 | (inCode & 0x3F));
    }
  }
  bool String(std::string* outText) {
    if (!Take('"')) return false;
    outText->clear();
    while (mAt < mText.size()) {
      const char c = mText[mAt++];
      if (c == '"') return true;
      // Without the cast, bytes of UTF-8 from 0x80 up would be negative where char is signed, and
      // be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        *outText += c;
        continue;
      }
      if (mAt >= mText.size()) return false;
      const char escaped = mText[mAt++];
      switch (escaped) {
        case '"':
        case '\\':
        case '/': *outText += escaped; break;
        case 'b': *outText += '\b'; break;
        case 'f': *outText += '\f'; break;
        case 'n': *outText += '\n'; break;
        case 'r': *outText += '\r'; break;
        case 't': *outText += '\t'; break;
        case 'u': {
          uint32_t code = 0;
          if (!Hex4(&code)) return false;
          // A pair of surrogates is one character beyond the first plane.
          if (code >= 0xD800 && code < 0xDC00) {
            uint32_t low = 0;
            if (!Word("\\u") || !Hex4(&low) || low < 0xDC00 || low >= 0xE000) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code < 0xE000) {
            // A low surrogate with no high one before it.
            return false;
          }
          AppendUtf8(code, outText);
          break;
        }
        default: return false;
      }
    }
    // The text ended before the closing quote.
    return false;
  }

  std::string_view mText;
  size_t mAt = 0;
};

}  // namespace

std::optional<std::map<std::string, CliJsonValue>> CliReadFlatJson(std::string_view inText) {
  return Reader(inText).Object();
}
