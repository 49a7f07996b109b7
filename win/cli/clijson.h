// Reading the flat JSON objects trimwise-cli writes a line each: members
// whose values are strings, numbers, true, false or null.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

struct CliJsonValue {
  enum Kind { kNull, kBool, kNumber, kString } mKind = kNull;
  bool mBool = false;
  double mNumber = 0;
  std::string mText;  // a string's characters, in UTF-8
};

// The members of the one JSON object that inText holds (white space around
// it allowed), by name; nothing when it is no such object, or a value is an
// object or an array.
std::optional<std::map<std::string, CliJsonValue>> CliReadFlatJson(std::string_view inText);
