/*
 * Checks the functions that edit a PATH-like list of folders separated by semicolons, using plain
 * strings, so no registry or install is involved. InstPathNames decides whether one entry means
 * the folder, and the cases for InstPathAdd and InstPathRemove expect the same tolerance of letter
 * case and an end slash. The last test chains the two edits and expects the first value back,
 * character for character.
 */
#include "instpathlist.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

constexpr wchar_t kFolder[] = L"C:\\Users\\Ann\\AppData\\Local\\Programs\\Trimwise";

struct EditCase {
  const wchar_t* mPath;
  // No value means that there is nothing to change, which differs from an empty string, the list
  // left once its only entry is removed.
  std::optional<std::wstring> mExpected;
};

// Cuts each wide character down to a char, which keeps only ASCII text intact; enough for these
// paths in failure messages.
std::string Narrow(const std::wstring& inText) { return std::string(inText.begin(), inText.end()); }

TEST(InstPathListTest, AnEntryNamesTheFolderWhateverItsLetterCaseOrEndSlash) {
  const struct {
    const wchar_t* mEntry;
    bool mNames;
  } cases[] = {
      {L"C:\\Users\\Ann\\AppData\\Local\\Programs\\Trimwise", true},
      {L"c:\\users\\ann\\appdata\\local\\programs\\TRIMWISE", true},
      {L"C:\\Users\\Ann\\AppData\\Local\\Programs\\Trimwise\\", true},
      {L"C:\\Users\\Ann\\AppData\\Local\\Programs\\Trimwise2", false},
      {L"C:\\Users\\Ann\\AppData\\Local\\Programs", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(InstPathNames(c.mEntry, kFolder), c.mNames) << Narrow(c.mEntry);
  }
}

TEST(InstPathListTest, AddingPutsTheFolderLastUnlessAnEntryNamesIt) {
  const std::wstring folder = kFolder;
  const EditCase cases[] = {
      {L"", folder},
      {L"C:\\Tools", L"C:\\Tools;" + folder},
      // A separator at the end stays, and the folder gets one of its own.
      {L"C:\\Tools;", L"C:\\Tools;;" + folder},
      {L"%SystemRoot%\\system32;;C:\\Tools", L"%SystemRoot%\\system32;;C:\\Tools;" + folder},
      {L"C:\\Tools;c:\\users\\ann\\appdata\\local\\programs\\trimwise\\;D:\\", std::nullopt},
      {L"C:\\Users\\Ann\\AppData\\Local\\Programs\\Trimwise", std::nullopt},
  };
  for (const EditCase& c : cases)
    EXPECT_EQ(InstPathAdd(c.mPath, kFolder), c.mExpected) << Narrow(c.mPath);
}

TEST(InstPathListTest, RemovingTakesOutEveryEntryThatNamesTheFolderAndNothingElse) {
  const std::wstring folder = kFolder;
  // One separator goes with each removed entry, while empty entries of others stay:
  // A;;folder;folder\;B becomes A;;B.
  const EditCase cases[] = {
      {L"C:\\Tools;C:\\Users\\Ann\\AppData\\Local\\Programs\\Trimwise", L"C:\\Tools"},
      {L"C:\\Users\\Ann\\AppData\\Local\\Programs\\Trimwise;C:\\Tools", L"C:\\Tools"},
      {L"C:\\A;;C:\\Users\\Ann\\AppData\\Local\\Programs\\Trimwise;"
       L"c:\\users\\ann\\appdata\\local\\programs\\trimwise\\;C:\\B",
       L"C:\\A;;C:\\B"},
      {L"C:\\Users\\Ann\\AppData\\Local\\Programs\\Trimwise", L""},
      {L"C:\\Tools;C:\\Users\\Ann\\AppData\\Local\\Programs\\Trimwise2", std::nullopt},
      {L"", std::nullopt},
  };
  for (const EditCase& c : cases) {
    EXPECT_EQ(InstPathRemove(c.mPath, kFolder), c.mExpected) << Narrow(c.mPath);
  }
}

TEST(InstPathListTest, RemovingWhatWasAddedGivesBackTheValueAsItWas) {
  // Empty entries are the hard part: ";" becomes ";;" plus the folder, and removal must give back
  // ";" and not "".
  for (const wchar_t* path :
       {L"", L";", L"C:\\Tools", L"C:\\Tools;", L";C:\\Tools", L"C:\\A;;C:\\B;",
        L"%SystemRoot%\\system32;%SystemRoot%;C:\\Program Files\\Trimwise2"}) {
    const std::optional<std::wstring> added = InstPathAdd(path, kFolder);
    // Stops here on no value, since the next line dereferences it.
    ASSERT_TRUE(added) << Narrow(path);
    EXPECT_EQ(InstPathRemove(*added, kFolder), std::wstring(path)) << Narrow(path);
  }
}

}  // namespace
