// What a rebuild keeps of the base or set it replaces (the files' permissions and group),
// what a build from a descriptor keeps of its source (no map), and a set build under a low
// limit on descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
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

using testing::ScopedTempDir;

const std::string kBinary = QUARIDEX_BINARY_DIR "/quaridex-base";

// Every file of the folder whose name starts with `stem`, with its permissions and group.
struct Kept {
  mode_t mode;
  gid_t group;
  bool operator==(const Kept&) const = default;
};
std::map<std::string, Kept> files_of(const ScopedTempDir& dir, const std::string& stem) {
  std::map<std::string, Kept> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string file = e.path().filename().string();
    if (file.rfind(stem, 0) != 0 || file == stem + ".lock") continue;
    struct stat status {};
    EXPECT_EQ(::lstat(e.path().c_str(), &status), 0) << file;
    files[file] = {status.st_mode & 07777, status.st_gid};
  }
  return files;
}

// A group the caller may give its files other than its own: any for root, else one it
// belongs to; none when there is no such group.
bool other_group(gid_t& group) {
  if (::geteuid() == 0) {
    group = ::getegid() == 4242 ? 4243 : 4242;
    return true;
  }
  std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)) + 1);
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  for (int i = 0; i < count; ++i) {
    if (groups[static_cast<std::size_t>(i)] != ::getegid()) {
      group = groups[static_cast<std::size_t>(i)];
      return true;
    }
  }
  return false;
}

int build(const std::vector<std::string>& arguments) {
  return testing::run_command(run_build_command, arguments).status;
}

TEST(RebuildKeeps, ThePermissionsAndGroupOfEveryFileItReplaces) {
  gid_t group = 0;
  const bool grouped = other_group(group);
  struct Case {
    std::string label;
    std::vector<std::string> options;
    std::string stem;  // the files' names start so
    int more_lines;    // the rebuild's source against the first's, for more volumes
    mode_t mode;
    bool other_group;
  };
  const std::vector<Case> cases = {
      {"base 0600", {}, "B", 0, 0600, false},
      {"base 0640 in another group", {}, "B", 0, 0640, true},
      {"set 0600", {"--volumes"}, "S", 0, 0600, false},
      {"set 0640 in another group", {"--volumes"}, "S", 0, 0640, true},
      // The new volumes beyond the old count follow the set's listing.
      {"set 0600 rebuilt with more volumes", {"--volumes"}, "S", 60000, 0600, false},
  };
  for (const Case& c : cases) {
    if (c.other_group && !grouped) {
      std::cout << "(" << c.label << " left out: the user belongs to no other group)\n";
      continue;
    }
    ScopedTempDir dir;
    const std::string first = dir.write("first.txt", testing::concordance_text(3, 8000));
    const std::string second = dir.write("second.txt", testing::concordance_text(4, 8000 + c.more_lines));
    const std::string name = dir.file(c.stem);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"-q", first, name});
    ASSERT_EQ(build(arguments), 0) << c.label;
    for (const auto& [file, kept] : files_of(dir, c.stem)) {
      const std::string path = dir.file(file);
      if (c.other_group) {
        ASSERT_EQ(::chown(path.c_str(), static_cast<uid_t>(-1), group), 0) << c.label << file;
      }
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0) << c.label << file;
    }
    const std::size_t old_files = files_of(dir, c.stem).size();
    arguments.back() = name;
    arguments[arguments.size() - 2] = second;
    ASSERT_EQ(build(arguments), 0) << c.label;
    const std::map<std::string, Kept> after = files_of(dir, c.stem);
    EXPECT_GE(after.size(), old_files) << c.label;
    if (c.more_lines > 0) {
      EXPECT_GT(after.size(), old_files) << c.label;
    }
    const Kept expected{c.mode, c.other_group ? group : ::getegid()};
    for (const auto& [file, kept] : after) EXPECT_EQ(kept, expected) << c.label << ": " << file;
  }
}

TEST(RebuildKeeps, AMapNewToTheBaseFollowsItsText) {
  ScopedTempDir dir;
  const std::string source = dir.write("source.txt", testing::concordance_text(5, 2000));
  const std::string name = dir.file("B");
  ASSERT_EQ(testing::run_command(
                dir, kBinary + " build -q - " + testing::shell_quoted(name) + " <" + testing::shell_quoted(source))
                .status,
            0);
  ASSERT_FALSE(std::filesystem::exists(name + ".sources"));
  for (const char* file : {".TXT", ".LST", ".IDX"}) ASSERT_EQ(::chmod((name + file).c_str(), 0600), 0);
  ASSERT_EQ(build({"-q", source, name}), 0);
  for (const char* file : {".TXT", ".LST", ".IDX", ".sources"}) {
    struct stat status {};
    ASSERT_EQ(::stat((name + file).c_str(), &status), 0) << file;
    EXPECT_EQ(status.st_mode & 07777, 0600u) << file;
  }
}

TEST(RebuildKeeps, AGroupTheCallerIsNotInKeepsNoPermissions) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the build as a user outside the files' group";
  ScopedTempDir dir;
  if (testing::run_command(dir, "command -v setpriv >/dev/null").status != 0) GTEST_SKIP() << "no setpriv";
  // The base is nobody's, in a group nobody is not in; nobody rebuilds it.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string source = dir.write("source.txt", testing::concordance_text(11, 2000));
  const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups env ASAN_OPTIONS=detect_leaks=0 " +
                                kBinary + " build -q " + testing::shell_quoted(source) + " " +
                                testing::shell_quoted(dir.file("B"));
  ASSERT_EQ(testing::run_command(dir, as_nobody).status, 0);
  for (const auto& [file, kept] : files_of(dir, "B")) {
    ASSERT_EQ(::chown(dir.file(file).c_str(), static_cast<uid_t>(-1), 4242), 0) << file;
    ASSERT_EQ(::chmod(dir.file(file).c_str(), 0640), 0) << file;
  }
  ASSERT_EQ(testing::run_command(dir, as_nobody).status, 0);
  const std::map<std::string, Kept> files = files_of(dir, "B");
  EXPECT_EQ(files.size(), 4u);
  for (const auto& [file, kept] : files) EXPECT_EQ(kept, (Kept{0600, 65534})) << file;
}

TEST(RebuildKeeps, ANewBaseOrSetTakesTheUmasksPermissions) {
  struct Umask {
    mode_t before = ::umask(0027);
    ~Umask() { ::umask(before); }
  } const umask;
  for (const bool volumes : {false, true}) {
    ScopedTempDir dir;
    const std::string source = dir.write("source.txt", testing::concordance_text(6, 2000));
    std::vector<std::string> arguments{"-q", source, dir.file("N")};
    if (volumes) arguments.insert(arguments.begin(), "--volumes");
    ASSERT_EQ(build(arguments), 0);
    const std::map<std::string, Kept> files = files_of(dir, "N");
    EXPECT_EQ(files.size(), volumes ? 5u : 4u);
    for (const auto& [file, kept] : files) EXPECT_EQ(kept.mode, 0640u) << file;
  }
}

TEST(BuildFromADescriptor, KeepsNoMapAndFindSourceSaysSo) {
  struct Case {
    std::string label;
    std::string before;  // the command line before quaridex-base
    std::string source;  // as build is given it
    std::string after;   // and after it
  };
  const std::vector<Case> cases = {
      {"- from a file", "", "-", " <source.txt"},
      {"/dev/stdin from a file", "", "/dev/stdin", " <source.txt"},
      {"/dev/fd/0 from a file", "", "/dev/fd/0", " <source.txt"},
      {"/proc/self/fd/0 from a file", "", "/proc/self/fd/0", " <source.txt"},
      {"a link to /dev/stdin", "", "stdin-link", " <source.txt"},
      {"- from a pipe", "cat source.txt | ", "-", ""},
      {"/dev/stdin from a pipe", "cat source.txt | ", "/dev/stdin", ""},
  };
  for (const bool volumes : {false, true}) {
    for (const Case& c : cases) {
      const std::string label = c.label + (volumes ? ", --volumes" : "");
      ScopedTempDir dir;
      dir.write("source.txt", testing::concordance_text(7, 3000));
      std::filesystem::create_symlink("/dev/stdin", dir.file("stdin-link"));
      const std::string in_folder = "cd " + testing::shell_quoted(dir.path().string()) + " && ";
      const std::string build_line = kBinary + " build -q" + (volumes ? " --volumes " : " ");
      // A map from an earlier build from the file is removed with it.
      ASSERT_EQ(testing::run_command(dir, in_folder + build_line + "source.txt B").status, 0);
      const std::string map = dir.file(volumes ? "B1.sources" : "B.sources");
      ASSERT_TRUE(std::filesystem::exists(map)) << label;
      const testing::CommandRun run =
          testing::run_command(dir, in_folder + c.before + build_line + c.source + " B" + c.after);
      ASSERT_EQ(run.status, 0) << label << ": " << run.err;
      EXPECT_FALSE(std::filesystem::exists(map)) << label;
      const testing::CommandOutcome found = testing::run_command(run_find_command, {dir.file("B"), "the", "--source"});
      EXPECT_EQ(found.status, 2) << label;
      EXPECT_EQ(found.err, "quaridex-base: " + dir.file(volumes ? "B1" : "B") +
                               ": keeps no places in its source (built from standard input or a pipe, or before "
                               "builds kept them): build it again from its source file for --source\n")
          << label;
    }
  }
}

// quaridex-base run with at most `descriptors` open at once (setrlimit in the child), its
// standard input and output /dev/null and its standard error kept.
testing::CommandRun run_with_descriptors(const ScopedTempDir& dir, int descriptors,
                                         const std::vector<std::string>& arguments) {
  const std::string err_file = dir.file(".stderr");
  std::vector<std::string> words{kBinary};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  testing::CommandRun run;
  const pid_t child = ::fork();
  if (child == 0) {
    const int in = ::open("/dev/null", O_RDWR);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(in, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    // Nothing of the test's own is left open: the limit is all the child has.
    ::close_range(3, ~0u, 0);
    const rlimit limit{static_cast<rlim_t>(descriptors), static_cast<rlim_t>(descriptors)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(127);
    ::execv(kBinary.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.err = testing::read_file(err_file);
  std::filesystem::remove(err_file);
  return run;
}

// The bytes of every file of a set, by name.
std::map<std::string, std::string> set_files(const ScopedTempDir& dir, const std::string& stem) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string file = e.path().filename().string();
    if (file.rfind(stem, 0) == 0 && file != stem + ".lock") files[file] = testing::read_file(e.path().string());
  }
  return files;
}

#if defined(__SANITIZE_ADDRESS__)
#define QUARIDEX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARIDEX_ADDRESS_SANITIZER 1
#endif
#endif

class SetBuildUnderADescriptorLimit : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef QUARIDEX_ADDRESS_SANITIZER
    GTEST_SKIP() << "the sanitizers' runtime opens a pipe of its own to check a type, which the limits below leave "
                    "no room for";
#endif
  }
};

TEST_F(SetBuildUnderADescriptorLimit, KeepsWithinTheDescriptorsItHas) {
  ScopedTempDir dir;
  // Some twenty volumes, each synced on threads of its own while the next are written.
  const std::string source = dir.write("source.txt", testing::concordance_text(8, 260000));
  ASSERT_EQ(build({"--volumes", "-q", "--jobs", "1", source, dir.file("R")}), 0);
  const std::map<std::string, std::string> reference = set_files(dir, "R");
  ASSERT_GT(reference.size(), 40u);
  // The standard three, the source and the lock leave the lowest limits one or two
  // descriptors for the new files.
  for (const int descriptors : {6, 8, 10, 14, 20}) {
    for (const char* jobs : {"2", "8"}) {
      const std::string label = std::to_string(descriptors) + " descriptors, --jobs " + jobs;
      const testing::CommandRun run =
          run_with_descriptors(dir, descriptors, {"build", "--volumes", "-q", "--jobs", jobs, source, dir.file("S")});
      ASSERT_EQ(run.status, 0) << label << ": " << run.err;
      EXPECT_EQ(run.err, "") << label;
      std::map<std::string, std::string> built = set_files(dir, "S");
      EXPECT_EQ(built.size(), reference.size()) << label;
      // The same set as one job makes (the listing names its own volumes).
      for (const auto& [file, bytes] : reference) {
        if (file != "R.volumes") {
          EXPECT_EQ(built["S" + file.substr(1)], bytes) << label << ": " << file;
        }
      }
    }
  }
}

TEST_F(SetBuildUnderADescriptorLimit, FailsWithAMessageAndKeepsTheOldSetWhereItCannotGoOn) {
  struct Case {
    bool old_set;
    std::string message;  // after the folder
  };
  // The standard three and the source leave one: the lock takes it, and then no listing
  // can be read and no new file made.
  const std::vector<Case> cases = {
      {false, "S1.TXT: cannot create: Too many open files"},
      {true, "S.volumes: cannot open: Too many open files"},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    const std::string source = dir.write("source.txt", testing::concordance_text(9, 60000));
    const std::string name = dir.file("S");
    if (c.old_set) {
      ASSERT_EQ(build({"--volumes", "-q", dir.write("old.txt", testing::concordance_text(10, 30000)), name}), 0);
    }
    const std::map<std::string, std::string> old = set_files(dir, "S");
    const testing::CommandRun run =
        run_with_descriptors(dir, 5, {"build", "--volumes", "-q", "--jobs", "4", source, name});
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err, "quaridex-base: " + dir.file(c.message) + "\n");
    // Nothing of the new set, not even a temporary.
    EXPECT_EQ(set_files(dir, "S"), old) << c.message;
  }
}

}  // namespace
}  // namespace quaridex::tools
