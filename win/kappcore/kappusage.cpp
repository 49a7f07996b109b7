/*
 * Assembles the help text, wrapping the prose to terminal width and leaving the options as
 * written.
 */
#include "kappusage.h"

#include <sstream>

namespace {

// inText in lines of at most kWidth characters, broken between words.
constexpr size_t kWidth = 79;

std::string Wrapped(const std::string& inText) {
  std::istringstream words(inText);
  std::string text, line;
  for (std::string word; words >> word;) {
    // The 1 is the joining space: a line of 70 takes a word of 8 (79) but not of 9. A word over
    // the width gets its own line, unbroken.
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
      text += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return text + line + "\n";
}

}  // namespace

bool KAppAsksForHelp(const std::vector<std::string>& inWords) {
  for (const std::string& word : inWords) {
    if (word == "--help") return true;
  }
  return false;
}

std::string KAppUsageText() {
  // The options skip Wrapped, which would drop their indentation.
  return std::string("Usage: ") + kKappUsageLine + "\n\n" + Wrapped(kKappDescription) +
         "\nOptions:\n" + kKappOptions + "\n\n" + Wrapped(kKappFooter);
}
