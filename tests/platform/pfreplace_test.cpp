// Replacing files through a locked temporary, on real files: what the file
// keeps, what is refused, what changed meanwhile, copies, failures.
#include "pfreplace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ordinary_user.h"
#include "pfidentity.h"
#include "pftemporary.h"
#include "place_of.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string kNew = "new bytes";

std::string Text(const std::string& inPath) {
  const std::vector<uint8_t> bytes = ReadFileBytes(inPath);
  return std::string(bytes.begin(), bytes.end());
}
void Put(const std::string& inPath, const std::string& inText) {
  WriteFileBytes(inPath, std::vector<uint8_t>(inText.begin(), inText.end()));
}
struct stat StatOf(const std::string& inPath) {
  // The zeroed struct is what a caller gets if lstat fails, because EXPECT_EQ records the failure
  // without leaving the function. A link is described itself, not its target.
  struct stat info {};
  EXPECT_EQ(::lstat(inPath.c_str(), &info), 0) << inPath;
  return info;
}
// The entry at inPath replaced (a link there is not followed); with
// inCopyOf, as a copy of the file at that path.
PfReplaceResult Replace(const std::string& inPath, PfReplaceOptions inOptions = {},
                        const std::string& inCopyOf = "") {
  // The model must outlive the call below, as the options carry a pointer to it. The options are
  // taken by value, so setting that pointer does not change the caller's own.
  const PfPlace model = inCopyOf.empty() ? PfPlace() : PlaceOf(inCopyOf);
  if (!inCopyOf.empty()) inOptions.mCopyOf = &model;
  return PfReplaceFile(PlaceOf(inPath), kNew.data(), kNew.size(), inOptions);
}
PfIdentity IdentityOf(const std::string& inPath) {
  PfIdentity identity;
  // For a link this has to identify the file behind it: the test that repoints a link compares the
  // result with that file.
  EXPECT_EQ(PfIdentifyFile(inPath.c_str(), &identity), 0) << inPath;
  return identity;
}

class PfReplaceTest : public ::testing::Test {
 protected:
  // Entries of the folder that carry the temporaries' mark.
  std::vector<std::string> Temporaries(const std::string& inFolder) const {
    std::vector<std::string> found;
    // The iterator does not go down into subfolders, so tests that work in one have to call this
    // on it themselves.
    for (const auto& entry : fs::directory_iterator(inFolder)) {
      const std::string name = entry.path().filename();
      if (name.find(kPfTemporaryMark) != std::string::npos) found.push_back(name);
    }
    return found;
  }
  // Runs after each test of the fixture, while mDir still exists, so failed and refused
  // replacements are checked for leftovers as well as successful ones.
  void TearDown() override { EXPECT_TRUE(Temporaries(mDir.Path()).empty()); }

  TempDir mDir;
};

TEST_F(PfReplaceTest, TheFileKeepsItsModeBitsAndItsOwner) {
  // Besides plain permissions the list has the sticky, set-group and set-user bits, and 0604,
  // where others may read and the group may not.
  const mode_t modes[] = {0600, 0644, 0604, 0660, 0755, 01644, 02755, 04755, 06711};
  for (const mode_t mode : modes) {
    SCOPED_TRACE(mode);
    const std::string path = mDir.File("mode.gif");
    Put(path, "old");
    // Giving the file to another owner needs root. It comes before the chmod, because on Linux a
    // chown can clear the set-user and set-group bits that the mode is about to set.
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(path.c_str(), kOrdinaryUser, kOrdinaryUser), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    const struct stat before = StatOf(path);
    EXPECT_EQ(Replace(path).mStatus, PfReplaceResult::kReplaced);
    const struct stat after = StatOf(path);
    EXPECT_EQ(Text(path), kNew);
    // A new inode shows that another file took the name, so the mode and owner compared below were
    // carried over and not simply left in place.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
  }
}

// The on-disk form of a POSIX ACL as the kernel takes it in
// system.posix_acl_access: a version, then (tag, permissions, id) entries.
std::string AclGivingWriteTo(uint32_t inUser) {
  // The result is 44 bytes: four for the version and eight for each of the five entries.
  std::string acl;
  const auto add32 = [&](uint32_t inValue) { acl.append(reinterpret_cast<char*>(&inValue), 4); };
  const auto add16 = [&](uint16_t inValue) { acl.append(reinterpret_cast<char*>(&inValue), 2); };
  add32(2);
  // Entries stand in ascending order of tag. The one with tag 0x02 names a user; the others carry
  // the id 0xFFFFFFFF, which stands for no id.
  const struct {
    uint16_t mTag, mPerm;
    uint32_t mId;
  } entries[] = {{0x01, 6, 0xFFFFFFFF},
                 {0x02, 6, inUser},
                 {0x04, 4, 0xFFFFFFFF},
                 {0x10, 6, 0xFFFFFFFF},
                 {0x20, 4, 0xFFFFFFFF}};
  for (const auto& entry : entries) {
    add16(entry.mTag);
    add16(entry.mPerm);
    add32(entry.mId);
  }
  return acl;
}

std::string Attribute(const std::string& inPath, const char* inName) {
  char value[256];
  const ssize_t got = ::getxattr(inPath.c_str(), inName, value, sizeof value);
  // A failure comes back as text with the reason in it, so a comparison that fails shows why the
  // attribute could not be read. The buffer of 256 bytes is ample for the 44-byte ACL.
  return got < 0 ? std::string("<none: ") + std::strerror(errno) + ">" : std::string(value, got);
}

// An ACL that lets another user write, and user attributes, stay with the
// file, and go with a copy of it.
TEST_F(PfReplaceTest, ExtendedAttributesAndACLsAreKept) {
  const std::string path = mDir.File("acl.gif");
  Put(path, "old");
  const std::string acl = AclGivingWriteTo(kOrdinaryUser);
  // Both attributes are set before anything is tested, so a file system that lacks either one
  // skips the test instead of failing it.
  if (::setxattr(path.c_str(), "user.comment", "kept", 4, 0) != 0 ||
      ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "this file system takes no extended attributes or ACLs: "
                 << std::strerror(errno);
  }
  // Read after the ACL is set, since that changes the mode too: the group bits then show the ACL's
  // mask. Owner 6, mask 6 and other 4 give 0664.
  const mode_t mode = StatOf(path).st_mode & 07777;
  // The copy is made first, while its model is still the file that was given the attributes by
  // hand. The second call then replaces the model itself.
  EXPECT_EQ(Replace(mDir.File("acl.gif.BAK"), {}, path).mStatus, PfReplaceResult::kReplaced);
  EXPECT_EQ(Replace(path).mStatus, PfReplaceResult::kReplaced);
  for (const std::string& file : {path, mDir.File("acl.gif.BAK")}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(Text(file), kNew);
    EXPECT_EQ(Attribute(file, "user.comment"), "kept");
    EXPECT_EQ(Attribute(file, "system.posix_acl_access"), acl);
    EXPECT_EQ(StatOf(file).st_mode & 07777, mode);
  }
}

TEST_F(PfReplaceTest, HardLinksAreRefusedOrRewrittenInPlace) {
  const std::string path = mDir.File("a.gif");
  const std::string other = mDir.File("other name.gif");
  Put(path, "old");
  fs::create_hard_link(path, other);
  // A new file under this name would leave the other name with the old contents, so the default is
  // to refuse. The result also carries the number of links, here two.
  const PfReplaceResult refused = Replace(path);
  EXPECT_EQ(refused.mStatus, PfReplaceResult::kRefused);
  EXPECT_EQ(refused.mRefusal, PfRefusal::kHardLinks);
  EXPECT_EQ(refused.mLinks, 2u);
  // The check alone gives the same refusal, so a caller can learn of it before it has any new
  // bytes to write.
  EXPECT_EQ(PfCheckReplace(PlaceOf(path), {}).mRefusal, PfRefusal::kHardLinks);
  EXPECT_EQ(Text(path), "old");
  const ino_t inode = StatOf(path).st_ino;
  PfReplaceOptions inPlace;
  inPlace.mRewriteInPlace = true;
  const PfIdentity expected = IdentityOf(path);
  inPlace.mExpected = &expected;
  EXPECT_EQ(Replace(path, inPlace).mStatus, PfReplaceResult::kReplaced);
  EXPECT_EQ(Text(path), kNew);
  EXPECT_EQ(Text(other), kNew);
  // The same inode, and the new text under both names, show that the bytes went into the existing
  // file and the link was not broken.
  EXPECT_EQ(StatOf(path).st_ino, inode);
  // A longer file rewritten by a shorter one leaves nothing of the old end.
  Put(path, std::string(100, 'x'));
  // The identity has to be taken again, because the Put above changed the file; with the earlier
  // one the result would be kChanged.
  const PfIdentity longer = IdentityOf(path);
  inPlace.mExpected = &longer;
  EXPECT_EQ(Replace(path, inPlace).mStatus, PfReplaceResult::kReplaced);
  // The new text has 9 bytes and the old file had 100, so without a cut 91 letters "x" would still
  // follow it.
  EXPECT_EQ(Text(other), kNew);
}

TEST_F(PfReplaceTest, AFileWithoutAnyWriteBitIsLeftAloneEvenByRoot) {
  for (const mode_t mode : {0444u, 0000u, 0555u}) {
    const std::string path = mDir.File("ro.gif");
    Put(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    PfReplaceOptions inPlace;
    // Even rewriting in place is refused here. Root could open such a file for writing, so the
    // answer has to come from the mode bits and not from a failed open.
    inPlace.mRewriteInPlace = true;
    const PfReplaceResult result = Replace(path, inPlace);
    EXPECT_EQ(result.mStatus, PfReplaceResult::kRefused) << mode;
    EXPECT_EQ(result.mRefusal, PfRefusal::kReadOnly) << mode;
    // Write permission is restored so that an ordinary user can read back the file of mode 0000,
    // and so that the next round can write it.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_EQ(Text(path), "old");
  }
}

// What another program did since the file was read is never overwritten,
// and a link repointed since its file was found does not lead elsewhere.
TEST_F(PfReplaceTest, AChangedOrReplacedFileIsLeftAsItIs) {
  const std::string path = mDir.File("a.gif");
  const std::string link = mDir.File("link.gif");
  const std::string elsewhere = mDir.File("elsewhere.gif");
  // The functions make the change between finding the file and replacing it. The first is the
  // hardest to notice: "OLD" has the size and inode of "old", which leaves the timestamps to tell
  // them apart. The rename puts a different file under the same name.
  const struct {
    const char* mName;
    void (*mChange)(const std::string& inPath, const std::string& inElsewhere);
    bool mThroughLink;
  } cases[] = {
      {"rewritten in place, same size",
       [](const std::string& inPath, const std::string&) { Put(inPath, "OLD"); }, false},
      {"rewritten in place, other size",
       [](const std::string& inPath, const std::string&) { Put(inPath, "older"); }, false},
      {"saved by a rename",
       [](const std::string& inPath, const std::string&) {
         Put(inPath + ".tmp", "saved");
         fs::rename(inPath + ".tmp", inPath);
       },
       false},
      {"link pointed elsewhere",
       [](const std::string& inPath, const std::string& inElsewhere) {
         // Removes the link itself and not the file it leads to, which must survive to be
         // replaced.
         fs::remove(inPath);
         fs::create_symlink(inElsewhere, inPath);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    Put(path, "old");
    Put(elsewhere, "elsewhere");
    fs::remove(link);
    fs::create_symlink(path, link);
    const std::string& named = c.mThroughLink ? link : path;
    // Place and identity are both taken before the change, as a program would that finds and reads
    // a file and writes it some time later.
    const PfPlace file = FileAt(named);
    const PfIdentity expected = IdentityOf(named);
    // Timestamps move in steps of the kernel's clock tick.
    ::usleep(20000);
    c.mChange(named, elsewhere);
    // The texts are read after the change, so the checks below compare with what the other program
    // left and not with "old".
    const std::string path_after = Text(path), elsewhere_after = Text(elsewhere);
    // Both ways of writing must notice the change, as either one would destroy the other program's
    // work.
    for (const bool inPlace : {false, true}) {
      PfReplaceOptions options;
      options.mExpected = &expected;
      options.mRewriteInPlace = inPlace;
      if (c.mThroughLink) {
        // The file found is still that file: it is replaced, not the one the
        // link names now.
        EXPECT_EQ(PfReplaceFile(file, kNew.data(), kNew.size(), options).mStatus,
                  PfReplaceResult::kReplaced);
        EXPECT_EQ(Text(path), kNew);
        EXPECT_EQ(Text(elsewhere), elsewhere_after);
        // One round is enough: the file has just been replaced, so the expected identity no longer
        // fits it and a second attempt would count as changed.
        break;
      }
      EXPECT_EQ(PfCheckReplace(file, options).mStatus, PfReplaceResult::kChanged);
      EXPECT_EQ(PfReplaceFile(file, kNew.data(), kNew.size(), options).mStatus,
                PfReplaceResult::kChanged);
      EXPECT_EQ(Text(path), path_after);
      EXPECT_EQ(Text(elsewhere), elsewhere_after);
    }
  }
}

TEST_F(PfReplaceTest, ACopyTakesTheNameOfAFileOrALinkAndNothingElse) {
  const std::string model = mDir.File("a.gif");
  Put(model, "old");
  // A mode unlike the usual 0644 shows that the copy takes its mode from the model and not from a
  // default.
  ASSERT_EQ(::chmod(model.c_str(), 0640), 0);
  // A missing copy is created; a link at its name is replaced, its file kept.
  const std::string backup = mDir.File("a.gif.BAK");
  EXPECT_EQ(Replace(backup, {}, model).mStatus, PfReplaceResult::kReplaced);
  EXPECT_EQ(StatOf(backup).st_mode & 07777, 0640u);
  fs::remove(backup);
  const std::string linked = mDir.File("linked");
  Put(linked, "linked file");
  fs::create_symlink(linked, backup);
  EXPECT_EQ(Replace(backup, {}, model).mStatus, PfReplaceResult::kReplaced);
  // The link gives way to a regular file. Had it been followed, the new bytes would have landed in
  // "linked", whose text is checked below.
  EXPECT_FALSE(fs::is_symlink(backup));
  EXPECT_EQ(Text(backup), kNew);
  EXPECT_EQ(Text(linked), "linked file");
  // A folder or a FIFO in the way fails and stays.
  fs::remove(backup);
  fs::create_directory(backup);
  // A folder in the way is reported as EISDIR, while the FIFO further down gives EEXIST.
  PfReplaceResult result = Replace(backup, {}, model);
  EXPECT_EQ(result.mStatus, PfReplaceResult::kFailed);
  EXPECT_EQ(result.mError, EISDIR);
  // This removes a folder only if it is empty, and throws otherwise, so it also shows that nothing
  // was put inside.
  fs::remove(backup);
  ASSERT_EQ(::mkfifo(backup.c_str(), 0644), 0);
  result = Replace(backup, {}, model);
  EXPECT_EQ(result.mStatus, PfReplaceResult::kFailed);
  EXPECT_EQ(result.mError, EEXIST);
  // The type comes from lstat and not from opening the entry, since opening a FIFO to read waits
  // for a writer.
  EXPECT_TRUE(S_ISFIFO(StatOf(backup).st_mode));
  EXPECT_EQ(Text(model), "old");
}

TEST_F(PfReplaceTest, TheModificationTimeIsKeptWhereAsked) {
  // A time well before any write of this test.
  const struct timespec old = {1000000000, 123456789};
  const auto setOld = [&](const std::string& inPath) {
    const struct timespec times[2] = {old, old};
    ASSERT_EQ(::utimensat(AT_FDCWD, inPath.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  };
  const auto keptOld = [&](const std::string& inPath) {
    const struct stat info = StatOf(inPath);
    // Seconds and nanoseconds must both match.
    return info.st_mtim.tv_sec == old.tv_sec && info.st_mtim.tv_nsec == old.tv_nsec;
  };
  const std::string path = mDir.File("a.gif");
  const std::string other = mDir.File("other name.gif");
  const std::string copy = mDir.File("a.gif.BAK");
  const struct {
    const char* mWhat;
    bool mKeep;
    bool mCopy;
    bool mHardLink;  // rewritten in place
  } cases[] = {
      {"replaced", false, false, false}, {"replaced, kept", true, false, false},
      {"copy", false, true, false},      {"copy, kept", true, true, false},
      {"in place", false, false, true},  {"in place, kept", true, false, true},
  };
  for (const auto& c : cases) {
    // Without the second name the link count is back to one. A link left from an earlier round
    // would have a plain replacement refused.
    fs::remove(other);
    fs::remove(copy);
    Put(path, "old");
    if (c.mHardLink) fs::create_hard_link(path, other);
    // The time is set before the identity is taken. The other way round, the file would count as
    // changed and not be replaced.
    setOld(path);
    const PfIdentity expected = IdentityOf(path);
    PfReplaceOptions options;
    options.mKeepModified = c.mKeep;
    // The expected identity describes the file at path. A copy goes to another name, where nothing
    // exists yet, so it gets none.
    options.mExpected = c.mCopy ? nullptr : &expected;
    options.mRewriteInPlace = c.mHardLink;
    const std::string target = c.mCopy ? copy : path;
    ASSERT_EQ(Replace(target, options, c.mCopy ? path : "").mStatus, PfReplaceResult::kReplaced)
        << c.mWhat;
    EXPECT_EQ(Text(target), kNew) << c.mWhat;
    // Tested in both directions: where keeping was not asked for, the file must not show the old
    // time either.
    EXPECT_EQ(keptOld(target), c.mKeep) << c.mWhat;
    // This matters for copies alone, where path is the model and has to stay untouched. In the
    // other rounds path is itself the target, and the line above covers it.
    EXPECT_TRUE(keptOld(path) || !c.mCopy) << c.mWhat << ": the file copied is left as it is";
  }
}

TEST_F(PfReplaceTest, FailuresToReachTheFileLeaveNothingBehind) {
  Put(mDir.File("here.gif"), "here");
  // In the first case the file to be replaced is missing; in the second it is the model of the
  // copy. Both must end with ENOENT.
  const struct {
    std::string mPath;
    std::string mCopyOf;  // empty: the file itself is replaced
  } cases[] = {
      {mDir.File("missing.gif"), ""},
      {mDir.File("gone.gif.BAK"), mDir.File("gone.gif")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mPath);
    const PfReplaceResult result = Replace(c.mPath, {}, c.mCopyOf);
    EXPECT_EQ(result.mStatus, PfReplaceResult::kFailed);
    EXPECT_EQ(result.mError, ENOENT);
    // Marks a failure to reach the file, as opposed to one while writing; the full disk below
    // leaves it false.
    EXPECT_TRUE(result.mOpening);
    EXPECT_FALSE(fs::exists(c.mPath));
  }
  EXPECT_EQ(Text(mDir.File("here.gif")), "here");
}

TEST_F(PfReplaceTest, AFullDiskKeepsTheOldFile) {
  const std::string disk = mDir.File("disk");
  fs::create_directory(disk);
  // The mount is tried by root alone, as the first condition ends the test otherwise. Root may
  // still be refused it, in a container for example, and then the test is skipped too.
  if (::geteuid() != 0 || ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "mounting a small tmpfs needs root";
  }
  const std::string path = disk + "/a.gif";
  Put(path, "old contents");
  // The filler takes 32 of the 64 KiB and the new contents need 40. They would fit on an empty
  // disk, but 72 in all do not, so space runs out during the write.
  Put(disk + "/filler", std::string(32 * 1024, 'f'));
  const std::string big(40 * 1024, 'b');
  const PfReplaceResult result = PfReplaceFile(PlaceOf(path), big.data(), big.size(), {});
  // Everything on the small disk is read before it is unmounted, since its files are out of reach
  // afterwards. TearDown would not see a leftover there.
  const std::string after = Text(path);
  const std::vector<std::string> left = Temporaries(disk);
  ::umount(disk.c_str());
  EXPECT_EQ(result.mStatus, PfReplaceResult::kFailed);
  EXPECT_EQ(result.mError, ENOSPC);
  EXPECT_FALSE(result.mOpening);
  EXPECT_EQ(after, "old contents");
  EXPECT_TRUE(left.empty());
}

// A temporary that would get descriptor 0 is given another: 0 means "none"
// to the image library's file layer.
TEST_F(PfReplaceTest, DescriptorZeroIsNeverTheTemporarys) {
  const std::string path = mDir.File("a.gif");
  Put(path, "old");
  // The child does the work because it has to close descriptor 0, which the test program itself
  // should keep.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(0);
    // With 0 closed, the next open is given it, as the system hands out the lowest free number.
    // The exit code also demands that 0 is closed again at the end. Leaving by _exit keeps the
    // child from running the teardown and destructors that belong to the parent.
    const bool replaced = Replace(path).mStatus == PfReplaceResult::kReplaced;
    ::_exit(replaced && ::fcntl(0, F_GETFD) < 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A failed check inside the child would not reach the parent's results, so the exit status has
  // to carry the outcome.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Text(path), kNew);
}

// As an ordinary user: another user's file that the group may write cannot
// be given back to its owner after a rename, so it is refused, or rewritten in
// place; a file the user may not write is an access error; a copy of a file
// the user cannot own becomes the user's, without its set-user bit.
TEST_F(PfReplaceTest, AnOrdinaryUserNeverGivesAwayAnotherUsersFile) {
  // The user needs to pass through the test folder to reach the shared one inside it.
  fs::permissions(mDir.Path(), fs::perms(0755));
  if (!OrdinaryUserCanReach({mDir.Path()})) {
    GTEST_SKIP() << "needs root and a test folder that user " << kOrdinaryUser << " can reach";
  }
  const std::string folder = mDir.File("shared");
  fs::create_directory(folder);
  // Anyone may create and rename entries here, so the refusal below is due to the file's owner and
  // not to the folder's permissions.
  fs::permissions(folder, fs::perms(0777));
  const std::string group = folder + "/group.gif";
  const std::string mine = folder + "/root.gif";
  for (const std::string& path : {group, mine}) Put(path, "old");
  // Root owns the file and the ordinary user's group may write it through 0664. A file that
  // replaced it would belong to the ordinary user, who cannot hand it to root.
  ASSERT_EQ(::chown(group.c_str(), 0, kOrdinaryUser), 0);
  ASSERT_EQ(::chmod(group.c_str(), 0664), 0);
  // Others may read this file but not write it: enough to copy it, too little to rewrite it.
  ASSERT_EQ(::chmod(mine.c_str(), 04755), 0);
  const bool passed = AsOrdinaryUser([&] {
    const PfReplaceResult refused = Replace(group);
    PfReplaceOptions inPlace;
    inPlace.mRewriteInPlace = true;
    const PfReplaceResult denied = Replace(mine, inPlace);
    // The two results differ in kind. The group's file could be written but is refused with a
    // reason; root's file fails with EACCES as it is opened.
    const bool leftAlone = refused.mStatus == PfReplaceResult::kRefused &&
                           refused.mRefusal == PfRefusal::kOtherOwner &&
                           PfCheckReplace(PlaceOf(group), {}).mRefusal == PfRefusal::kOtherOwner &&
                           Text(group) == "old" && denied.mStatus == PfReplaceResult::kFailed &&
                           denied.mError == EACCES && denied.mOpening;
    // The copy needs read access to its model and write access to the folder, nothing more. The
    // group's file, refused above, is now accepted because rewriting in place keeps its owner.
    const bool copied = Replace(mine + ".BAK", {}, mine).mStatus == PfReplaceResult::kReplaced &&
                        Replace(group, inPlace).mStatus == PfReplaceResult::kReplaced &&
                        Text(group) == kNew;
    return leftAlone && copied;
  });
  EXPECT_TRUE(passed);
  // Root still owns the file, as its contents changed and its inode did not.
  EXPECT_EQ(StatOf(group).st_uid, 0u);
  EXPECT_EQ(StatOf(group).st_mode & 07777, 0664u);
  EXPECT_EQ(Text(mine), "old");
  EXPECT_EQ(StatOf(mine + ".BAK").st_uid, kOrdinaryUser);
  // The model's 04755 becomes 0755. With the set-user bit kept, a program meant to run as root
  // would run as the user who made the copy.
  EXPECT_EQ(StatOf(mine + ".BAK").st_mode & 07777, 0755u);
  // The shared folder needs its own check, as TearDown looks at the top folder alone.
  EXPECT_TRUE(Temporaries(folder).empty());
}

}  // namespace
