// The texts the batch driver shows and logs.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// printf into a string; code 2 (km_MemoryErr) when it cannot be allocated.
std::string MizerFormat(const char* inFormat, ...) __attribute__((format(printf, 1, 2)));

// inSaved as a percentage of inBase: both taken at single precision, the
// division done in double precision.
double MizerPercent(uint32_t inSaved, uint32_t inBase);

// inText with what could act on a terminal, or cut a record, written as "\x"
// and two hexadecimal digits a byte: control characters (C0, DEL, and C1
// ones in UTF-8) and bytes that are no UTF-8; with inQuote, the double quote
// too.
std::string EscapeControls(std::string_view inText, bool inQuote);

// The log record of a file made smaller, stamped with inTime (UTC):
// date and time, the path in quotes, then the saved bytes, the sizes before
// and after and the percentage saved. The path is written as EscapeControls
// with quotes gives it, so that every record keeps its two lines and its
// quotes.
std::string FormatChangedRecord(const std::tm& inTime, const char* inPath, uint32_t inOldSize,
                                uint32_t inNewSize);
// The log record of a file left as it was, its path written as above.
std::string FormatUnchangedRecord(const std::tm& inTime, const char* inPath);

// The path as the progress display shows it: whole below 30 characters, else
// "..." and its last 28 characters. A character is a UTF-8 sequence, or a
// byte that is no UTF-8.
std::string ShortenPath(const char* inPath);

// The text as a JSON string: quotes, backslashes and control characters
// escaped; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view inText);
// Whether the text is well-formed UTF-8 throughout.
bool IsUtf8(std::string_view inText);
