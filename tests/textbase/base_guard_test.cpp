/*
 * Checks how a base's name leads to the lock, journal or set listing that guards it, and how an
 * open responds to what it finds there. The first two tests cover the building blocks: finding a
 * volume's set, and opening a side file by its kind. The rest use a fixture holding a plain base B
 * and a set S with the volume S1, put a journal or a lock beside them, and expect 1 for an opened
 * base and 0 for a failed open.
 */
#include "textbase/base_guard.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fixture.hpp"
#include "support/temp_dir.hpp"

namespace quaridex::textbase {
namespace {

using quaridex::testing::QuaridexTest;
using quaridex::testing::ScopedTempDir;

TEST(SetOfVolume, AVolumeIsKnownByItsNameAndItsSetsListing) {
  // A base name can split in more than one way: with KJV and KJV1 both listed, KJV12 is volume 12
  // of KJV or volume 2 of KJV1, and the longer number wins.
  struct Case {
    std::vector<std::string> listings;  // the sets whose listings exist
    std::string base;
    std::string set;  // the set the base is a volume of, or empty
  } cases[] = {
      {{"KJV"}, "KJV3", "KJV"},
      {{"KJV"}, "KJV12", "KJV"},
      {{"KJV1"}, "KJV12", "KJV1"},
      {{"KJV", "KJV1"}, "KJV12", "KJV"},  // the longest number first
      {{"KJV0"}, "KJV03", "KJV0"},        // 03 is no volume's number, 3 is
      {{"KJV"}, "KJV03", ""},
      {{"KJV"}, "KJV", ""},
      {{}, "KJV3", ""},
      {{""}, "3", ""},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    // The listings are left empty, so the lookup can rest only on the name and on the listing's
    // existence, not on what it says.
    for (const std::string& set : c.listings) dir.write(set + ".volumes", "");
    const std::string expected = c.set.empty() ? "" : dir.file(c.set);
    EXPECT_EQ(set_of_volume(dir.file(c.base)), expected) << c.base;
    // A base that is no volume is guarded under its own name, whereas a volume shares the name of
    // its set.
    EXPECT_EQ(guarding_name(dir.file(c.base)), c.set.empty() ? dir.file(c.base) : expected) << c.base;
  }
}

TEST(OpenSideFile, OpensOnlyARegularFileAndNeverWaits) {
  ScopedTempDir dir;
  dir.write("file", "x");
  std::filesystem::create_symlink("file", dir.path() / "link");
  std::filesystem::create_directory(dir.path() / "folder");
  // Opening a FIFO to read normally blocks until a writer comes. None ever does here, so an open
  // that waits hangs the test.
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  struct Case {
    const char* name;
    SideFileKind kind;
  } cases[] = {{"file", SideFileKind::kRegular},
               {"link", SideFileKind::kLink},
               {"folder", SideFileKind::kFolder},
               {"pipe", SideFileKind::kPipe},
               {"none", SideFileKind::kAbsent}};
  for (const Case& c : cases) {
    const SideFile f = open_side_file(dir.file(c.name));
    EXPECT_EQ(f.kind, c.kind) << c.name;
    // A descriptor comes back for the regular file alone; the link is reported as a link even
    // though it leads to one.
    EXPECT_EQ(f.fd >= 0, c.kind == SideFileKind::kRegular) << c.name;
    if (f.fd >= 0) ::close(f.fd);
  }
  const int followed = open_regular_file(dir.file("link"));
  EXPECT_GE(followed, 0) << "a name the user gave is followed";
  if (followed >= 0) ::close(followed);
  EXPECT_EQ(open_regular_file(dir.file("pipe")), -1);
  EXPECT_EQ(open_regular_file(dir.file("folder")), -1);
}

class OpenWholeTextBase : public QuaridexTest {
 protected:
  // Empty files are enough, as these tests look at whether a base opens and never at its contents.
  void SetUp() override {
    QuaridexTest::SetUp();
    for (const char* f : {"B.TXT", "B.LST", "B.IDX", "S1.TXT", "S1.LST", "S1.IDX"}) dir_.write(f, "");
    dir_.write("S.volumes", "S1 1\n");
  }
  static TextBaseNames names_of(const std::string& name) { return {name + ".TXT", name + ".LST", name + ".IDX"}; }
  // Opens with no patience, so a held lock fails at once. The base is closed whatever the result,
  // which lets one test open several times through the same base_.
  int open(const std::string& base) {
    const int opened = open_whole_text_base(base_, names_of(dir_.file(base)), 0);
    EXPECT_EQ(text_base_open(base_), opened == 1) << base;
    close_text_base(base_);
    return opened;
  }
  ScopedTempDir dir_;
  TextBase base_;
};

TEST_F(OpenWholeTextBase, AReplaceUnderWayOrInterruptedIsAFailedOpen) {
  // Both bases must open before a journal exists, so that the later zeros can be put down to the
  // journals.
  EXPECT_EQ(open("B"), 1);
  EXPECT_EQ(open("S1"), 1);
  dir_.write("B.journal", "quaridex-base replace\n");
  EXPECT_EQ(open("B"), 0) << "the base's own journal";
  dir_.write("S.volumes.journal", "quaridex-base volumes\n");
  EXPECT_EQ(open("S1"), 0) << "a volume's set's journal";
}

TEST_F(OpenWholeTextBase, AJournalOfAnotherUserIsNoReplaceOfTheBase) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  // The base is a user's; a journal planted beside it by a second user is passed over, and
  // one of root's (who may rebuild any base) is a replace under way.
  constexpr uid_t kOwner = 65534, kOther = 4242;
  // Only the journal's owner changes between the opens below; its name and bytes stay the same, so
  // ownership alone decides the result.
  for (const char* f : {"B.TXT", "B.LST", "B.IDX"}) ASSERT_EQ(::chown(dir_.file(f).c_str(), kOwner, kOwner), 0);
  dir_.write("B.journal", "quaridex-base replace\n");
  ASSERT_EQ(::chown(dir_.file("B.journal").c_str(), kOther, kOther), 0);
  EXPECT_EQ(open("B"), 1) << "another user's journal";
  ASSERT_EQ(::chown(dir_.file("B.journal").c_str(), kOwner, kOwner), 0);
  EXPECT_EQ(open("B"), 0) << "the owner's journal";
  ASSERT_EQ(::chown(dir_.file("B.journal").c_str(), 0, 0), 0);
  EXPECT_EQ(open("B"), 0) << "root's journal";
}

TEST_F(OpenWholeTextBase, ABuildThatHoldsTheLockMakesItAFailedOpen) {
  for (const std::string& base : {std::string("B"), std::string("S1")}) {
    // The volume S1 is locked through its set's S.lock, while B has a lock of its own.
    const std::string lock = dir_.file(base == "B" ? "B.lock" : "S.lock");
    // flock belongs to the open file description, so a lock taken through this descriptor
    // conflicts with one taken through a separate open, even within the same process.
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(open(base), 0) << base;
    ::flock(fd, LOCK_SH);  // another reader: the base opens beside it
    EXPECT_EQ(open(base), 1) << base;
    ::close(fd);
    // The lock file is still there but nobody holds it: its mere presence must not fail an open.
    EXPECT_EQ(open(base), 1) << base;
    // The program takes the lock read only and writes nothing: not even a lock file.
    std::filesystem::remove(lock);
    EXPECT_EQ(open(base), 1) << base;
    EXPECT_FALSE(std::filesystem::exists(lock)) << base;
  }
}

TEST_F(OpenWholeTextBase, WhatWasDrawnIsShownOnceBeforeWaitingForABuildAndNeverWithoutOne) {
  const std::string lock = dir_.file("B.lock");
  struct Case {
    const char* what;
    int held;  // how the lock is held while the base is opened: 0 not at all
    int patience_ms;
    int opened;
    int shown;
  };
  const Case cases[] = {
      {"nothing holds it", 0, 60, 1, 0},
      {"another reader holds it", LOCK_SH, 60, 1, 0},
      {"a build holds it, no patience", LOCK_EX, 0, 0, 0},
      {"a build holds it for longer than the patience", LOCK_EX, 60, 0, 1},
  };
  for (const Case& c : cases) {
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    // Zero is no flock operation, so that case leaves the file in place and unlocked.
    if (c.held != 0) {
      ASSERT_EQ(::flock(fd, c.held), 0) << c.what;
    }
    int shown = 0;
    // The lock is held by this same thread until after the call, so a wait can only run out. The
    // callback counts how often the drawn screen would be shown: once before a real wait, not at
    // all when patience is 0.
    EXPECT_EQ(open_whole_text_base(base_, names_of(dir_.file("B")), c.patience_ms, [&] { ++shown; }), c.opened)
        << c.what;
    close_text_base(base_);
    EXPECT_EQ(shown, c.shown) << c.what;
    ::close(fd);
  }
}

}  // namespace
}  // namespace quaridex::textbase
