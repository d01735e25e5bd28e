// A base shared between its owner and users who may only read it: no reader holds up a
// build, however long it takes to read or write, and no user who may only read can hold the
// lock at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/concordance_scan.hpp"
#include "support/shell_run.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_process.hpp"
#include "tools/base/base_lock.hpp"

namespace quaridex::tools {
namespace {

namespace fs = std::filesystem;
using testing::CommandRun;
using testing::ScopedTempDir;
using testing::shell_quoted;
using testing_process::kBinary;

CommandRun tool(const ScopedTempDir& dir, const std::string& arguments) {
  return testing::run_command(
      dir, "cd " + shell_quoted(dir.path().string()) + " && timeout 60 " + kBinary + " " + arguments + " </dev/null");
}

mode_t permissions(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A reader stopped in the middle of its read (as one whose output nobody takes is) holds
// up no build: the build replaces the base at once, and the reader, let go on, gives the
// rows of the base it began with, its later volumes included.
TEST(SharedBase, AReaderStoppedInItsReadHoldsUpNoBuildAndReadsTheBaseItBeganWith) {
  struct Case {
    std::string what;
    std::string build;  // the build's options
    std::string stop;   // where the reader stops: after it has mapped this base
    std::string read;
    int lines;  // of the old text; the new one has fewer
  };
  const std::vector<Case> cases = {
      {"one base", "", "mapped-B", "find B zebra --json", 4000},
      {"the second volume of a set", "--volumes --jobs 1", "mapped-B2", "find B zebra --jobs 1", 52000},
      {"a set's words", "--volumes --jobs 1", "mapped-B2", "words B --jobs 1", 52000},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    dir.write("old.txt", testing::concordance_text(17, c.lines));
    dir.write("new.txt", testing::concordance_text(18, c.lines / 2));
    // Run from the test's own folder, as the reader is, with the base named in full.
    std::vector<std::string> arguments;
    std::string word, read;
    for (const char ch : c.read + " ") {
      if (ch != ' ') {
        word += ch;
      } else if (!word.empty()) {
        arguments.push_back(word == "B" ? dir.file("B") : word);
        read += (read.empty() ? "" : " ") + shell_quoted(arguments.back());
        word.clear();
      }
    }
    const auto here = [&](const std::string& command) {
      return testing::run_command(dir, "timeout 60 " + kBinary + " " + command + " </dev/null");
    };
    ASSERT_EQ(here("build -q " + c.build + " " + dir.file("old.txt") + " " + dir.file("B")).status, 0) << c.what;
    const CommandRun old_rows = here(read);
    ASSERT_EQ(old_rows.status, 0) << c.what << old_rows.err;

    const std::string out = dir.file("reader.out");
    testing_process::ToolProcess reader = testing_process::start_tool(arguments, c.stop, out);
    ASSERT_TRUE(testing_process::wait_until_stopped(reader)) << c.what;

    const CommandRun rebuilt = here("build " + c.build + " " + dir.file("new.txt") + " " + dir.file("B"));
    EXPECT_EQ(rebuilt.status, 0) << c.what << rebuilt.err;
    EXPECT_EQ(rebuilt.err.find("waiting"), std::string::npos) << c.what << ": " << rebuilt.err;
    EXPECT_NE(here(read).out, old_rows.out) << c.what;

    ::kill(reader.pid, SIGCONT);
    const testing_process::Ending end = testing_process::wait_for_end(reader);
    EXPECT_EQ(end.exit_status, 0) << c.what << end.err;
    // (Compared whole, not printed whole: the rows run to many kilobytes.)
    EXPECT_TRUE(testing::read_file(out) == old_rows.out) << c.what << ": the reader's rows are not the old base's";
  }
}

// The lock file is its owner's alone, so that a user who may only read the base cannot hold
// it; an older lock file open to others is made so by the owner's next build.
TEST(SharedBase, TheLockFileIsItsOwnersAlone) {
  ScopedTempDir dir;
  dir.write("a.txt", "alpha beta\ngamma alpha\n");
  ASSERT_EQ(tool(dir, "build -q a.txt B").status, 0);
  EXPECT_EQ(permissions(dir.file("B.lock")), 0600u);
  ASSERT_EQ(::chmod(dir.file("B.lock").c_str(), 0644), 0);
  ASSERT_EQ(tool(dir, "build -q a.txt B").status, 0);
  EXPECT_EQ(permissions(dir.file("B.lock")), 0600u);
  // A reader does not change it.
  ASSERT_EQ(::chmod(dir.file("B.lock").c_str(), 0640), 0);
  ASSERT_EQ(tool(dir, "find B alpha --count").status, 0);
  EXPECT_EQ(permissions(dir.file("B.lock")), 0640u);
}

// Two users of a folder every user may write to: the base's owner and a user who may only
// read it.
TEST(SharedBase, AUserWhoMayOnlyReadCannotHoldTheLockAndReadsWithoutIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can act as two other users";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv is not installed";
  constexpr uid_t kOwner = 65534;
  constexpr uid_t kReader = 4242;
  ScopedTempDir dir;
  const fs::path shared = dir.path() / "shared";
  fs::create_directory(shared);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(shared.c_str(), 01777);
  dir.write("a.txt", testing::concordance_text(3, 400));
  ::chmod(dir.file("a.txt").c_str(), 0644);
  const auto as = [&](uid_t user, const std::string& command) {
    return testing::run_command(
        dir, "cd " + shell_quoted(shared.string()) + " && setpriv --reuid=" + std::to_string(user) +
                 " --regid=" + std::to_string(user) + " --clear-groups env ASAN_OPTIONS=detect_leaks=0 timeout 60 " +
                 command + " </dev/null");
  };
  const CommandRun built = as(kOwner, kBinary + " build -q ../a.txt S");
  if (built.status != 0 && built.err.find("Permission denied") != std::string::npos) {
    GTEST_SKIP() << "the test's binary cannot be run by another user here: " << built.err;
  }
  ASSERT_EQ(built.status, 0) << built.err;
  const CommandRun owners = as(kOwner, kBinary + " find S zebra");
  ASSERT_EQ(owners.status, 0) << owners.err;

  // The reader cannot open the lock file, so cannot take the lock, shared or exclusive.
  const CommandRun held = as(kReader, "flock --nonblock --exclusive S.lock true");
  EXPECT_NE(held.status, 0);
  EXPECT_NE(held.err.find("Permission denied"), std::string::npos) << held.err;
  // It reads as the owner does, without the lock, and makes none.
  const CommandRun readers = as(kReader, kBinary + " find S zebra");
  EXPECT_EQ(readers.status, 0) << readers.err;
  EXPECT_EQ(readers.out, owners.out);
  EXPECT_EQ(readers.err, "");

  // Root's build of the owner's base leaves the lock file the owner's.
  ASSERT_EQ(::unlink((shared / "S.lock").c_str()), 0);
  const CommandRun by_root =
      testing::run_command(dir, "cd " + shell_quoted(shared.string()) + " && " + kBinary + " build -q ../a.txt S");
  ASSERT_EQ(by_root.status, 0) << by_root.err;
  struct stat status {};
  ASSERT_EQ(::stat((shared / "S.lock").c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, kOwner);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  const CommandRun owners_again = as(kOwner, kBinary + " find S zebra");
  EXPECT_EQ(owners_again.status, 0) << owners_again.err;
  EXPECT_EQ(owners_again.out, owners.out);
}

// How a wait for the lock is told: who holds it, and once it has lasted, for how long.
TEST(SharedBase, AWaitSaysWhoHoldsTheLockAndHowLongItHasLasted) {
  struct Case {
    LockWait wait;
    std::string told;
  };
  const std::vector<Case> cases = {
      {{"d/S.lock", {}, 0}, "waiting for a build of it to finish"},
      {{"d/S.lock", {"process 12 (flock) of user 1001"}, 0},
       "waiting for a build of it to finish: process 12 (flock) of user 1001 holds d/S.lock"},
      {{"d/S.lock", {"process 12 (flock) of user 1001", "process 40 (quaridex-base) of user 1000"}, 20},
       "still waiting after 20 s for a build of it to finish: process 12 (flock) of user 1001, process 40 "
       "(quaridex-base) of user 1000 hold d/S.lock"},
      {{"d/\x1b[2JS.lock", {"process 12 (flock) of user 1001"}, 0},
       "waiting for a build of it to finish: process 12 (flock) of user 1001 holds d/\\x1B[2JS.lock"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.wait.told("a build of it to finish"), c.told);
}

}  // namespace
}  // namespace quaridex::tools
