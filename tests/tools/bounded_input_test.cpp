// quaridex-base meets sources and bases of any size and kind: it reads a source once, as
// far as a base can go, and a base's files only as far as the format allows, and it never
// waits on a file that is not a regular one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/shell_run.hpp"
#include "support/temp_dir.hpp"
#include "tools/cli/subcommands.hpp"

namespace quaridex::tools {
namespace {

using testing::ScopedTempDir;

const std::string kBinary = QUARIDEX_BINARY_DIR "/quaridex-base";

using ShellRun = testing::CommandRun;
std::string quoted(const std::string& s) { return testing::shell_quoted(s); }
ShellRun run_shell(const ScopedTempDir& dir, const std::string& command) { return testing::run_command(dir, command); }

std::string tool(const std::string& arguments) { return kBinary + " " + arguments; }

TEST(BoundedInput, AnEndlessSourceIsRefusedAfterWhatABaseCanHold) {
  ScopedTempDir dir;
  const std::string name = dir.file("Z");
  struct Case {
    const char* name;
    std::string command;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"zeros, a line of blanks without end", tool("build /dev/zero " + quoted(name)),
       "quaridex-base: /dev/zero: too large for a text base: it goes on past 28,999,710 bytes, more than the text of "
       "the largest base takes up; build --volumes makes it a set of volumes\n"},
      {"endless lines from a pipe", "yes | " + tool("build - " + quoted(name)),
       "quaridex-base: standard input: too large for a text base: 100,000 lines, 100,000 occurrences, 1 word; a base "
       "holds at most 99,999 of each; build --volumes makes it a set of volumes\n"},
      // A set of volumes holds far more, but not without end.
      {"zeros, made into volumes", tool("build --volumes /dev/zero " + quoted(name)),
       "quaridex-base: /dev/zero: a line goes on past 16,777,216 bytes without a line end: too long for build "
       "--volumes\n"},
      // Standard input is one stream: read as stop words it would leave an empty source.
      {"standard input as source and stop words", "echo the | " + tool("build - " + quoted(name) + " --stopwords -"),
       "quaridex-base: build: standard input cannot be both the source and the stop-word list\n"},
      {"the same, for volumes", "echo the | " + tool("build --volumes - " + quoted(name) + " --stopwords -"),
       "quaridex-base: build: standard input cannot be both the source and the stop-word list\n"},
  };
  for (const Case& c : cases) {
    const ShellRun run = run_shell(dir, c.command);
    EXPECT_EQ(run.status, 2) << c.name;
    EXPECT_EQ(run.err, c.message) << c.name;
    for (const char* made : {".TXT", "1.TXT", ".volumes"}) {
      EXPECT_FALSE(std::filesystem::exists(name + made)) << c.name << ": " << made;
    }
  }
}

TEST(BoundedInput, ASparseSourceLargerThanABaseIsRefusedWithoutReadingItAll) {
  ScopedTempDir dir;
  const std::string source = dir.write("big.txt", "words at the start\n");
  std::filesystem::resize_file(source, 1ull << 30);
  const ShellRun run = run_shell(dir, tool("build " + quoted(source) + " " + quoted(dir.file("B"))));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "quaridex-base: " + source +
                         ": too large for a text base: it goes on past 28,999,710 bytes, more than the text of the "
                         "largest base takes up; build --volumes makes it a set of volumes\n");
}

TEST(BoundedInput, ANamedPipeOrStandardInputIsReadOnceAsAStream) {
  ScopedTempDir dir;
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string command;
  };
  const std::vector<Case> cases = {
      {"a named pipe", "(printf 'first line\\nsecond line\\n' >" + quoted(fifo) + " &) ; " +
                           tool("build -q " + quoted(fifo) + " " + quoted(dir.file("B")))},
      {"a named pipe as standard input", "(printf 'first line\\nsecond line\\n' >" + quoted(fifo) + " &) ; " +
                                             tool("build -q - " + quoted(dir.file("B")) + " < " + quoted(fifo))},
      {"-", "printf 'first line\\nsecond line\\n' | " + tool("build -q - " + quoted(dir.file("B")))},
      {"/dev/stdin", "printf 'first line\\nsecond line\\n' | " + tool("build -q /dev/stdin " + quoted(dir.file("B")))},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.file("B.TXT"));
    const ShellRun run = run_shell(dir, c.command);
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    const std::string text = testing::read_file(dir.file("B.TXT"));
    EXPECT_EQ(text.size(), 2u * 78u) << c.name;
    EXPECT_EQ(text.substr(78, 15), "    second line") << c.name;
  }
}

TEST(BoundedInput, CheckReadsABaseOnlyAsFarAsTheFormatAllows) {
  ScopedTempDir dir;
  const std::string name = dir.file("B");
  ASSERT_EQ(run_shell(dir, tool("build -q " + quoted(dir.write("s.txt", "one word\n")) + " " + quoted(name))).status,
            0);
  std::filesystem::resize_file(name + ".TXT", 1ull << 30);
  std::filesystem::resize_file(name + ".IDX", 1ull << 30);
  const ShellRun run = run_shell(dir, tool("check " + quoted(name)));
  EXPECT_EQ(run.status, 1);
  // The first faults name the lengths; the zeros read after the real records are faults of
  // their own, and there are at most a full base's worth of them.
  EXPECT_EQ(run.out.substr(0, run.out.find('\n', run.out.find('\n') + 1) + 1),
            "quaridex-base: " + name +
                ".TXT: length 1073741824 is more than a base's largest (7799922 bytes, 99999 "
                "lines); only that much was read\nquaridex-base: " +
                name +
                ".IDX: length 1073741824 is more than a base's largest (1499985 bytes, 99999 records); only that much "
                "was read\n");
}

TEST(BoundedInput, BaseFilesThatAreNotRegularFilesAreRefusedWithoutWaiting) {
  ScopedTempDir dir;
  const std::string name = dir.file("B");
  ASSERT_EQ(run_shell(dir, tool("build -q " + quoted(dir.write("s.txt", "one word\n")) + " " + quoted(name))).status,
            0);
  std::filesystem::remove(name + ".TXT");
  ASSERT_EQ(::mkfifo((name + ".TXT").c_str(), 0600), 0);
  const ShellRun check = run_shell(dir, tool("check " + quoted(name)));
  EXPECT_EQ(check.status, 2);
  EXPECT_EQ(check.err, "quaridex-base: " + name + ".TXT: a named pipe, not a file of a base\n");
  const ShellRun build = run_shell(dir, tool("build " + quoted(dir.file("s.txt")) + " " + quoted(name)));
  EXPECT_EQ(build.status, 2);
  EXPECT_EQ(build.err, "quaridex-base: " + name + ".TXT: exists and is not a regular file\n");
}

TEST(BoundedInput, AFileSizeLimitEndsTheBuildWithAMessageAndNothingLeft) {
  // SIGXFSZ is not ignored here: the build turns it into the write error.
  ScopedTempDir dir;
  std::string source;
  for (int i = 0; i < 2000; ++i) source += "line of the text\n";
  const std::string source_path = dir.write("big.txt", source);
  const ShellRun run =
      run_shell(dir, "ulimit -f 8; exec " + tool("build " + quoted(source_path) + " " + quoted(dir.file("BASE"))));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "quaridex-base: " + dir.file("BASE.TXT") + ": cannot write: File too large\n");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"big.txt"});
}

#if defined(__SANITIZE_ADDRESS__)
#define QUARIDEX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARIDEX_ADDRESS_SANITIZER 1
#endif
#endif

TEST(BoundedInput, RunningOutOfMemoryIsAMessage) {
#ifdef QUARIDEX_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limits below allow";
#else
  // Under ever smaller limits on its memory, a build of a large text and a check of it
  // either do their work or say that memory ran out: never an abort or another signal.
  ScopedTempDir dir;
  // 30,000 lines of three words, 30,000 words in all: nearly a full base.
  const auto letters = [](int n) {
    std::string word;
    for (int i = 0; i < 4; ++i, n /= 26) word += static_cast<char>('a' + n % 26);
    return word;
  };
  std::string source;
  for (int i = 0; i < 30000; ++i) source += letters(i) + " " + letters(29999 - i) + " " + letters(i) + "\n";
  const std::string source_path = dir.write("s.txt", source);
  ASSERT_EQ(run_shell(dir, tool("build -q " + quoted(source_path) + " " + quoted(dir.file("B")))).status, 0);
  int out_of_memory = 0;
  // The limits are set above what the program needs to start, its image mapped.
  const int to_start = testing::megabytes_to_start(dir, kBinary);
  for (int megabytes = 60; megabytes >= 4; megabytes -= 4) {
    const std::string limit = "ulimit -v " + std::to_string((to_start + megabytes) * 1024) + "; ";
    for (const std::string& command : {tool("build -q " + quoted(source_path) + " " + quoted(dir.file("C"))),
                                       tool("check " + quoted(dir.file("B")))}) {
      const ShellRun run = run_shell(dir, limit + command);
      if (run.status == 2 && run.err == "quaridex-base: out of memory\n") {
        ++out_of_memory;
        continue;
      }
      // A limit so low that the program cannot even start is the loader's, not ours.
      if (run.status == 127 || run.err.find("error while loading") != std::string::npos) continue;
      EXPECT_TRUE(run.status == 0 || run.status == 1)
          << megabytes << " MB: " << command << ": status " << run.status << ": " << run.err;
    }
  }
  EXPECT_GT(out_of_memory, 0);
#endif
}

}  // namespace
}  // namespace quaridex::tools
