// The manual pages and completions the build made from the help's texts:
// every option of --help is in them, the pages render without a warning, and
// bash and fish complete with them.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "cli_test_support.h"

namespace {

const std::string kDocs = TRIMWISE_DOCS_DIR;

// What a shell command prints on standard output.
std::string Output(const std::string& inCommand) {
  std::string out;
  FILE* pipe = ::popen(inCommand.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  ::pclose(pipe);
  return out;
}

class DocsTest : public CliTest {
 protected:
  // The long options --help lists.
  std::set<std::string> HelpOptions() {
    const std::string help = RunCli({"--help"}).mOut;
    std::set<std::string> options;
    // "--name" after a space or a comma, of lower-case letters and hyphens.
    for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
      if (at > 0 && help[at - 1] != ' ' && help[at - 1] != ',') continue;
      size_t end = at + 2;
      while (end < help.size() && (std::islower(static_cast<unsigned char>(help[end])) ||
                                   (help[end] == '-' && end > at + 2))) {
        ++end;
      }
      if (end > at + 2) options.insert(help.substr(at + 2, end - at - 2));
    }
    return options;
  }
};

TEST_F(DocsTest, EveryOptionOfTheHelpIsInTheManualPageAndTheCompletions) {
  const std::set<std::string> options = HelpOptions();
  for (const char* expected : {"recursive", "follow", "output", "keep-times", "info", "set"}) {
    EXPECT_EQ(options.count(expected), 1u) << expected;
  }
  const std::string page = ReadText(kDocs + "/trimwise-cli.1");
  const std::string bash = ReadText(kDocs + "/trimwise-cli");
  const std::string zsh = ReadText(kDocs + "/_trimwise-cli");
  const std::string fish = ReadText(kDocs + "/trimwise-cli.fish");
  // The words bash offers for an option.
  const std::string opening = "compgen -W \"-";
  const size_t start = bash.find(opening);
  ASSERT_NE(start, std::string::npos) << bash;
  std::string words = bash.substr(start + opening.size() - 1);
  words.erase(words.find('"'));
  words.insert(words.begin(), ' ');
  words.push_back(' ');
  for (const std::string& option : options) {
    std::string escaped;
    for (const char c : option) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(page.find("\\fB\\-\\-" + escaped + "\\fR"), std::string::npos) << option;
    EXPECT_NE(words.find(" --" + option + " "), std::string::npos) << option;
    EXPECT_NE(zsh.find("--" + option), std::string::npos) << option;
    EXPECT_NE(fish.find(" -l " + option + " "), std::string::npos) << option;
  }
  // The help's closing text is the page's too.
  EXPECT_NE(page.find("optimised.sqlite3"), std::string::npos);
  for (const char* name : {"trimwise-cli.1", "trimwise.1"}) {
    EXPECT_EQ(Output("groff -man -Tutf8 -ww " + kDocs + "/" + name + " 2>&1 > /dev/null"), "")
        << name;
    EXPECT_NE(Output("MANWIDTH=80 man -l " + kDocs + "/" + name + " 2>/dev/null").find("SYNOPSIS"),
              std::string::npos)
        << name;
  }
  EXPECT_EQ(std::system(("zsh -n " + kDocs + "/_trimwise-cli").c_str()), 0);
}

TEST_F(DocsTest, BashAndFishCompleteOptionsSettingsFoldersAndFiles) {
  std::filesystem::create_directories(Files() + "/folder");
  MakeFileWith("picture.gif", mGif);
  // compopt only works inside a completion that bash itself started.
  const std::string bash =
      "cd '" + Files() + "' && bash -c 'compopt() { :; }; source " + kDocs +
      "/trimwise-cli; COMP_WORDS=(trimwise-cli \"$@\"); COMP_CWORD=$#; "
      "_trimwise_cli; for r in \"${COMPREPLY[@]}\"; do echo \"$r\"; done | sort' _";
  const struct {
    std::string mWords;  // after the program's name, the last one being completed
    std::string mBash;
    std::string mFish;
  } cases[] = {
      {"--recur", "--recursive\n", "--recursive\n"},
      {"--set KEEP", "KEEPTIMES=\n", "KEEPTIMES=\n"},
      {"-o fol", "folder\n", "folder/\n"},
      {"pic", "picture.gif\n", "picture.gif\n"},
      {"--jobs ", "", ""},
  };
  for (const auto& c : cases) {
    // Each word quoted; a word ending in a space completes an empty one.
    std::string quoted;
    std::istringstream words(c.mWords);
    for (std::string word; std::getline(words, word, ' ');) quoted += " '" + word + "'";
    if (c.mWords.back() == ' ') quoted += " ''";
    // The words reach bash as $1...: the last is the one completed.
    EXPECT_EQ(Output(bash + quoted), c.mBash) << c.mWords;
    const std::string fish = Output("cd '" + Files() + "' && fish --no-config -c 'source " + kDocs +
                                    "/trimwise-cli.fish; complete -C \"trimwise-cli " + c.mWords +
                                    "\"' | cut -f1 | sort");
    EXPECT_EQ(fish, c.mFish) << c.mWords;
  }
}

}  // namespace
