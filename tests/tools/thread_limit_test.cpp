// The quaridex-base binary under a real limit on processes: an unprivileged user run under
// prlimit --nproc=N can have no more than N tasks, the process itself among them, so that
// most of the threads a command asks for cannot be had. Root is not held by that limit, so
// the cases need root to take another user's part, and skip without it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/shell_run.hpp"
#include "support/temp_dir.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/find.hpp"

namespace quaridex::tools {
namespace {

const std::string kBinary = QUARIDEX_BINARY_DIR "/quaridex-base";
constexpr int kMostProcesses = 8;

class RealThreadLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the binary as an unprivileged user";
    for (const char* tool : {"setpriv", "prlimit"}) {
      if (testing::run_command(dir_, std::string("command -v ") + tool + " >/dev/null").status != 0) {
        GTEST_SKIP() << tool << " is not installed";
      }
    }
    const passwd* user = ::getpwnam("nobody");
    if (user == nullptr) GTEST_SKIP() << "no user nobody";
    user_ = "--reuid=" + std::to_string(user->pw_uid) + " --regid=" + std::to_string(user->pw_gid);
    // The user writes its sets in the case's folder.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
    const testing::CommandRun can = run_as_user({"--help"});
    if (can.status != 0) GTEST_SKIP() << "nobody cannot run " << kBinary << ": " << can.err;
  }

  // quaridex-base run by the unprivileged user, under a limit of `processes` when one is
  // given. The leak check of a sanitized binary stops the world on a thread of its own,
  // which the limit would refuse; it is left out.
  testing::CommandRun run_as_user(const std::vector<std::string>& arguments, int processes = 0) const {
    std::string command = "setpriv " + user_ + " --clear-groups ";
    if (processes > 0) command += "prlimit --nproc=" + std::to_string(processes) + " ";
    command += "env ASAN_OPTIONS=detect_leaks=0 " + testing::shell_quoted(kBinary);
    for (const std::string& a : arguments) command += " " + testing::shell_quoted(a);
    return testing::run_command(dir_, command);
  }

  // Each volume's rows of THE, volume by volume while there is one.
  std::vector<std::string> volume_counts(const std::string& name) const {
    std::vector<std::string> counts;
    for (int k = 1; std::filesystem::exists(name + std::to_string(k) + ".TXT"); ++k) {
      counts.push_back(testing::run_command(run_find_command, {name + std::to_string(k), "the", "--count"}).out);
    }
    return counts;
  }

  testing::ScopedTempDir dir_;
  std::string user_;
};

TEST_F(RealThreadLimit, EverySetCommandSaysTheSameUnderALimitOnProcesses) {
  const std::string set = dir_.file("S");
  const std::string reference = dir_.file("R");
  ASSERT_EQ(
      run_as_user({"build", "--volumes", "-q", dir_.write("source.txt", testing::concordance_text(17, 120000)), set})
          .status,
      0);
  ASSERT_EQ(
      run_as_user({"build", "-q", dir_.write("reference.txt", testing::concordance_text(5, 3000)), reference}).status,
      0);
  const std::vector<std::vector<std::string>> commands = {
      {"find", set, "the", "--jobs", "8"},
      {"find", set, "the ! and", "--count", "--jobs", "8"},
      {"find", set, "zebra", "--json", "--jobs", "8"},
      {"words", set, "--by-count", "--jobs", "8"},
      {"collocates", set, "the", "--jobs", "8"},
      {"plot", set, "the", "zebra", "--dispersion", "--jobs", "8"},
      {"keywords", set, reference},
  };
  for (const std::vector<std::string>& command : commands) {
    const testing::CommandRun free = run_as_user(command);
    ASSERT_EQ(free.status, 0) << command.front() << ": " << free.err;
    ASSERT_FALSE(free.out.empty()) << command.front();
    for (int processes = 1; processes <= kMostProcesses; ++processes) {
      const testing::CommandRun held = run_as_user(command, processes);
      EXPECT_EQ(held.status, free.status)
          << command.front() << " " << command.back() << ", " << processes << ": " << held.err;
      EXPECT_EQ(held.out, free.out) << command.front() << " " << command.back() << ", " << processes;
      EXPECT_EQ(held.err, free.err) << command.front() << " " << command.back() << ", " << processes;
    }
  }
}

// A rebuild of a set under the limit either puts the new set in place, every volume whole,
// and says so, or fails with status 2 and leaves the old set as it was: never a set with a
// volume of the one and a volume of the other, or an empty one.
TEST_F(RealThreadLimit, ARebuildUnderALimitLeavesTheOldSetOrTheNewWhole) {
  const std::string set = dir_.file("S");
  const std::string old_source = dir_.write("old.txt", testing::concordance_text(17, 120000));
  const std::string new_source = dir_.write("new.txt", testing::concordance_text(29, 80000));
  ASSERT_EQ(run_as_user({"build", "--volumes", "-q", new_source, dir_.file("N")}).status, 0);
  const std::vector<std::string> new_counts = volume_counts(dir_.file("N"));
  ASSERT_GE(new_counts.size(), 2u);
  ASSERT_EQ(run_as_user({"build", "--volumes", "-q", old_source, set}).status, 0);
  const std::vector<std::string> old_counts = volume_counts(set);
  ASSERT_NE(old_counts, new_counts);
  for (int processes = 1; processes <= kMostProcesses; ++processes) {
    for (const std::string jobs : {"1", "8"}) {
      const testing::CommandRun rebuilt =
          run_as_user({"build", "--volumes", "--jobs", jobs, new_source, set}, processes);
      const std::vector<std::string> counts = volume_counts(set);
      if (rebuilt.status == 0) {
        EXPECT_EQ(counts, new_counts) << processes << " processes, " << jobs << " jobs: " << rebuilt.err;
      } else {
        EXPECT_EQ(rebuilt.status, 2) << processes << " processes, " << jobs << " jobs: " << rebuilt.err;
        EXPECT_EQ(counts, old_counts) << processes << " processes, " << jobs << " jobs: " << rebuilt.err;
      }
      for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        const std::string file = entry.path().filename().string();
        if (file.rfind('S', 0) == 0 && file != "S.lock") {
          EXPECT_GT(entry.file_size(), 0u) << file << ", " << processes << " processes, " << jobs << " jobs";
        }
      }
      // The old set again, for the next rebuild to replace.
      ASSERT_EQ(run_as_user({"build", "--volumes", "-q", old_source, set}).status, 0);
    }
  }
}

}  // namespace
}  // namespace quaridex::tools
