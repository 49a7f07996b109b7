// Places of the platform layer for the paths a test has made.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "pfplace.h"

// The place of inPath's own entry (a link there not followed); a failure to
// open its folder fails the test.
inline PfPlace PlaceOf(const std::string& inPath) {
  PfPlace place;
  const int error = PfPlaceOf(inPath.c_str(), &place);
  EXPECT_EQ(error, 0) << "cannot open the folder of " << inPath;
  return place;
}

// The folder at inPath, opened.
inline PfFolderRef FolderAt(const std::string& inPath) {
  PfFolderRef folder;
  const int error = PfOpenFolder(inPath.c_str(), &folder);
  EXPECT_EQ(error, 0) << "cannot open the folder " << inPath;
  return folder;
}

// The place of the regular file that inPath names, links followed.
inline PfPlace FileAt(const std::string& inPath) {
  PfPlace place;
  const int error = PfLocatePath(inPath.c_str(), &place);
  EXPECT_EQ(error, 0) << "cannot find the file " << inPath;
  return place;
}
