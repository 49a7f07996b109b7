// Splitting and joining paths, and the names of temporaries.
#include "pfpath.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "pftemporary.h"

namespace {

TEST(PfPath, SplitsAndJoins) {
  // The folder loses just the last separator: "a//b.gif" gives "a/", not "a". Two results are
  // special: a path without a separator lies in ".", and the folder of "/c.gif" stays "/", since
  // cutting it to an empty string would lose the root.
  const struct {
    const char* mPath;
    const char* mFolder;
    const char* mName;
  } cases[] = {
      {"/a/b/c.gif", "/a/b", "c.gif"}, {"/c.gif", "/", "c.gif"},
      {"c.gif", ".", "c.gif"},         {"a/", "a", ""},
      {"./x y.gif", ".", "x y.gif"},   {"a//b.gif", "a/", "b.gif"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PfFolderOf(c.mPath), c.mFolder) << c.mPath;
    EXPECT_EQ(PfNameOf(c.mPath), c.mName) << c.mPath;
  }
  // A separator is added when the folder does not already end in one, so "/a" and "/a/" give the
  // same path and "/" does not become "//b.gif".
  EXPECT_EQ(PfJoinPath("/a", "b.gif"), "/a/b.gif");
  EXPECT_EQ(PfJoinPath("/a/", "b.gif"), "/a/b.gif");
  EXPECT_EQ(PfJoinPath("/", "b.gif"), "/b.gif");
  EXPECT_EQ(PfJoinPath(".", "b.gif"), "./b.gif");
  EXPECT_TRUE(PfEndsWithSeparator("pics/"));
  EXPECT_FALSE(PfEndsWithSeparator("pics"));
  EXPECT_FALSE(PfEndsWithSeparator(""));
  EXPECT_TRUE(PfHasFolder("./a.gif"));
  EXPECT_FALSE(PfHasFolder("a.gif"));
}

TEST(PfPath, NamesBelowTheRootMirrorAPath) {
  // Empty and "." components drop out, so "." and "/" succeed with no names at all. A ".." refuses
  // the path even where it could be resolved, as in "pics/../a.gif".
  const struct {
    const char* mPath;
    bool mMirrored;
    std::vector<std::string> mNames;
  } cases[] = {
      {"pics/a.gif", true, {"pics", "a.gif"}},
      {"./pics//sub/./a.gif", true, {"pics", "sub", "a.gif"}},
      {"/srv/pics/", true, {"srv", "pics"}},
      {"a.gif", true, {"a.gif"}},
      {".", true, {}},
      {"/", true, {}},
      {"../pics/a.gif", false, {}},
      {"pics/../a.gif", false, {}},
  };
  for (const auto& c : cases) {
    // The stale entry shows that the list is replaced, not appended to: for "/" the result must be
    // empty.
    std::vector<std::string> names{"left over"};
    EXPECT_EQ(PfNamesBelowRoot(c.mPath, &names), c.mMirrored) << c.mPath;
    if (c.mMirrored) {
      EXPECT_EQ(names, c.mNames) << c.mPath;
    }
  }
}

// With the random characters a temporary's name is at most 255 bytes, its
// prefix is the same for one name every time, and two names that differ
// only beyond the cut still get prefixes of their own.
TEST(PfTemporaryPrefix, FitsEveryNameAndStaysTheFilesOwn) {
  EXPECT_EQ(PfTemporaryPrefix("a.gif"), ".a.gif.trimwise-");
  // 234 letters and ".gif" make 238 bytes. With the leading dot and the ten bytes of ".trimwise-"
  // that is 249, which leaves six of the 255 for the random characters.
  const std::string longest238(234, 'n');
  EXPECT_EQ(PfTemporaryPrefix(longest238 + ".gif"), "." + longest238 + ".gif.trimwise-");
  std::set<std::string> prefixes;
  for (const size_t length : {239u, 240u, 251u, 255u}) {
    for (const char last : {'a', 'b'}) {
      // Five bytes are held back for the last letter and ".gif", so the name is exactly as long as
      // asked. Two names of one length differ in the byte before ".gif" alone.
      const std::string name = std::string(length - 5, 'n') + last + ".gif";
      const std::string prefix = PfTemporaryPrefix(name);
      EXPECT_LE(prefix.size() + kPfTemporaryRandom, 255u) << length;
      EXPECT_EQ(prefix, PfTemporaryPrefix(name)) << length;
      EXPECT_TRUE(prefix.starts_with(".nnnn")) << prefix;
      EXPECT_TRUE(prefix.ends_with(kPfTemporaryMark)) << prefix;
      prefixes.insert(prefix);
    }
  }
  // Four lengths with two endings each give eight names. A smaller set would mean that two of them
  // share a prefix.
  EXPECT_EQ(prefixes.size(), 8u);
  // A cut never falls inside a character of UTF-8.
  std::string accented;
  while (accented.size() < 250) accented += "\xc3\xa9";  // é
  const std::string prefix = PfTemporaryPrefix(accented + ".gif");
  const size_t tilde = prefix.find('~');
  ASSERT_NE(tilde, std::string::npos);
  // The prefix starts with a one-byte dot, so tilde - 1 is the number of name bytes kept. Each é
  // takes two bytes, so an odd count would mean half a character.
  EXPECT_EQ((tilde - 1) % 2, 0u) << "cut inside a character: " << prefix;
}

}  // namespace
