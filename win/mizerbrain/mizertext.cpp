#include "mizertext.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <string_view>

#include "lmerrorcode.h"

namespace {

constexpr size_t kShortenFrom = 30;  // paths of this many characters or more are shortened
constexpr size_t kShortTail = 28;    // characters of the path kept after "..."

// The length of the well-formed UTF-8 sequence at inText[inAt], or 0 (for a
// byte that is not the start of one).
size_t SequenceLength(std::string_view inText, size_t inAt) {
  const unsigned char c = static_cast<unsigned char>(inText[inAt]);
  if (c < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  }
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next =
        inAt + k < inText.size() ? static_cast<unsigned char>(inText[inAt + k]) : 0;
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

// Where the character after the one at inText[inAt] starts; a byte that is
// no UTF-8 is a character of its own.
size_t NextCharacter(std::string_view inText, size_t inAt) {
  const size_t length = SequenceLength(inText, inAt);
  return inAt + (length == 0 ? 1 : length);
}

void AppendHexEscape(unsigned char inByte, std::string* ioText) {
  static constexpr char kDigits[] = "0123456789abcdef";
  *ioText += "\\x";
  *ioText += kDigits[inByte >> 4];
  *ioText += kDigits[inByte & 0xF];
}

}  // namespace

std::string MizerFormat(const char* inFormat, ...) {
  va_list args;
  va_start(args, inFormat);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, inFormat, args);
  va_end(args);
  std::string text;
  try {
    if (length > 0) text.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    va_end(again);
    LmThrow(km_MemoryErr);
  }
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, inFormat, again);
  va_end(again);
  return text;
}

double MizerPercent(uint32_t inSaved, uint32_t inBase) {
  const float saved = static_cast<float>(inSaved);
  const float base = static_cast<float>(inBase);
  return static_cast<double>(saved) * 100.0 / static_cast<double>(base);
}

std::string EscapeControls(std::string_view inText, bool inQuote) {
  std::string shown;
  try {
    for (size_t i = 0; i < inText.size();) {
      const size_t length = SequenceLength(inText, i);
      const unsigned char c = static_cast<unsigned char>(inText[i]);
      // C0 controls and DEL; C1 controls, which are U+0080 to U+009F; bytes
      // that are no UTF-8 (a lone 0x9B is a control sequence on some
      // terminals); and in quotes, the quote.
      const bool control = length == 1
                               ? (c < 0x20 || c == 0x7F || (inQuote && c == '"'))
                               : length == 0 || (c == 0xC2 && uint8_t(inText[i + 1]) < 0xA0);
      if (!control) {
        shown.append(inText.substr(i, length));
        i += length;
        continue;
      }
      for (const size_t end = i + (length == 0 ? 1 : length); i < end; ++i) {
        AppendHexEscape(static_cast<unsigned char>(inText[i]), &shown);
      }
    }
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  return shown;
}

std::string FormatChangedRecord(const std::tm& inTime, const char* inPath, uint32_t inOldSize,
                                uint32_t inNewSize) {
  const uint32_t saved = inOldSize - inNewSize;
  return MizerFormat("%d/%d/%d  %d:%d:%d File: \"%s\" \n     %u bytes saved (%u - %u) %3.1f%c\n",
                     inTime.tm_mon + 1, inTime.tm_mday, inTime.tm_year + 1900, inTime.tm_hour,
                     inTime.tm_min, inTime.tm_sec, EscapeControls(inPath, true).c_str(), saved,
                     inOldSize, inNewSize, MizerPercent(saved, inOldSize), 37);
}

std::string FormatUnchangedRecord(const std::tm& inTime, const char* inPath) {
  return MizerFormat("%d/%d/%d  %d:%d:%d File: \"%s\" \n    File Unchanged.\n", inTime.tm_mon + 1,
                     inTime.tm_mday, inTime.tm_year + 1900, inTime.tm_hour, inTime.tm_min,
                     inTime.tm_sec, EscapeControls(inPath, true).c_str());
}

std::string ShortenPath(const char* inPath) {
  const std::string_view path(inPath);
  size_t characters = 0;
  for (size_t at = 0; at < path.size(); at = NextCharacter(path, at)) ++characters;
  if (characters < kShortenFrom) return MizerFormat("%s", inPath);
  size_t tail = 0;
  for (size_t left = characters - kShortTail; left > 0; --left) tail = NextCharacter(path, tail);
  return MizerFormat("...%s", inPath + tail);
}

std::string JsonString(std::string_view inText) {
  std::string out = "\"";
  size_t i = 0;
  while (i < inText.size()) {
    const unsigned char c = static_cast<unsigned char>(inText[i]);
    const size_t length = SequenceLength(inText, i);
    if (length == 1) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20) {
        char escape[8];
        std::snprintf(escape, sizeof(escape), "\\u%04x", c);
        out += escape;
      } else {
        out += static_cast<char>(c);
      }
      ++i;
    } else if (length == 0) {
      out += "\\ufffd";
      ++i;
    } else {
      out.append(inText.substr(i, length));
      i += length;
    }
  }
  return out + "\"";
}

bool IsUtf8(std::string_view inText) {
  for (size_t i = 0; i < inText.size();) {
    const size_t length = SequenceLength(inText, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}
