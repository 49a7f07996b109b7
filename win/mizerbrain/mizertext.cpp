#include "mizertext.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "lmerrorcode.h"

namespace {

constexpr size_t kShortenFrom = 30;  // paths this long or longer are shortened
constexpr size_t kShortTail = 28;    // bytes of the path kept after "..."

// The path as a record holds it: a control character (a newline would start
// a record line of its own) as a backslash, "x" and two hexadecimal digits.
std::string RecordPath(const char* inPath) {
  std::string path;
  try {
    for (const char* c = inPath; *c != '\0'; ++c) {
      const unsigned char byte = static_cast<unsigned char>(*c);
      if (byte >= 0x20 && byte != 0x7F) {
        path += *c;
        continue;
      }
      static constexpr char kDigits[] = "0123456789abcdef";
      path += "\\x";
      path += kDigits[byte >> 4];
      path += kDigits[byte & 0xF];
    }
  } catch (const std::bad_alloc&) {
    LmThrow(km_MemoryErr);
  }
  return path;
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

std::string FormatChangedRecord(const std::tm& inTime, const char* inPath, uint32_t inOldSize,
                                uint32_t inNewSize) {
  const uint32_t saved = inOldSize - inNewSize;
  return MizerFormat("%d/%d/%d  %d:%d:%d File: \"%s\" \n     %u bytes saved (%u - %u) %3.1f%c\n",
                     inTime.tm_mon + 1, inTime.tm_mday, inTime.tm_year + 1900, inTime.tm_hour,
                     inTime.tm_min, inTime.tm_sec, RecordPath(inPath).c_str(), saved, inOldSize,
                     inNewSize, MizerPercent(saved, inOldSize), 37);
}

std::string FormatUnchangedRecord(const std::tm& inTime, const char* inPath) {
  return MizerFormat("%d/%d/%d  %d:%d:%d File: \"%s\" \n    File Unchanged.\n", inTime.tm_mon + 1,
                     inTime.tm_mday, inTime.tm_year + 1900, inTime.tm_hour, inTime.tm_min,
                     inTime.tm_sec, RecordPath(inPath).c_str());
}

std::string ShortenPath(const char* inPath) {
  const size_t length = std::strlen(inPath);
  if (length < kShortenFrom) return MizerFormat("%s", inPath);
  const char* tail = inPath + length - kShortTail;
  while ((static_cast<unsigned char>(*tail) & 0xC0) == 0x80) ++tail;  // UTF-8 continuation
  return MizerFormat("...%s", tail);
}

std::string JsonString(std::string_view inText) {
  std::string out = "\"";
  size_t i = 0;
  while (i < inText.size()) {
    const unsigned char c = static_cast<unsigned char>(inText[i]);
    if (c < 0x80) {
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
      continue;
    }
    // The length of a well-formed UTF-8 sequence starting here, or 0.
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
          i + k < inText.size() ? static_cast<unsigned char>(inText[i + k]) : 0;
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) length = 0;
    }
    if (length == 0) {
      out += "\\ufffd";
      ++i;
    } else {
      out.append(inText.substr(i, length));
      i += length;
    }
  }
  return out + "\"";
}
