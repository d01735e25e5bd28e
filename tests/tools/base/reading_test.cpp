// A read while a build replaces the base: the read's opens are slowed (strace delays each
// open of the base's files) so that the build's renames fall among them, and the answer must
// be the old base's or the new one's, whole.
#include "tools/base/reading.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/shell_run.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_process.hpp"

extern char** environ;

namespace quaridex::tools {
namespace {

namespace fs = std::filesystem;
using testing::ScopedTempDir;
using testing::shell_quoted;
using testing_process::kBinary;

// A text whose word ALPHA stands on other lines, beside other words, in each version.
std::string version_text(const std::string& mark, int every) {
  std::string text;
  for (int i = 1; i <= 400; ++i) {
    text += (i % every == 0 ? "alpha " : "beta ") + mark + " line " + std::to_string(i) + "\n";
  }
  return text;
}

bool strace_works() { return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0; }

void pause_ms(int ms) {
  const timespec pause{0, ms * 1000000L};
  ::nanosleep(&pause, nullptr);
}

class ReadingDuringReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!strace_works()) GTEST_SKIP() << "strace is not installed or cannot trace here";
    old_source_ = dir_.write("old.txt", version_text("old", 3));
    new_source_ = dir_.write("new.txt", version_text("new", 7));
  }

  testing::CommandRun tool(const std::string& arguments) const {
    return testing::run_command(dir_, kBinary + " " + arguments + " </dev/null");
  }

  // The answer of `query` over NAME built whole from `source` in a folder of its own.
  std::string answer_of(const std::string& source, const std::string& query, const std::string& build_flags) {
    const std::string folder = dir_.file("ref" + std::to_string(++references_));
    fs::create_directory(folder);
    EXPECT_EQ(tool("build -q " + build_flags + " " + shell_quoted(source) + " " + shell_quoted(folder + "/X")).status,
              0);
    // The summary of JSON names the base or set as given: as the one the tests replace, X.
    std::string out = tool(query_in(folder + "/X", query)).out;
    for (const std::string key : {"base", "set"}) {
      const std::string named = "\"" + key + "\":\"" + folder + "/X\"";
      if (const std::size_t at = out.find(named); at != std::string::npos) {
        out.replace(at, named.size(), "\"" + key + "\":\"" + dir_.file("X") + "\"");
      }
    }
    return out;
  }

  static std::string query_in(const std::string& name, const std::string& query) {
    return "find " + shell_quoted(name) + " " + query;
  }

  // Runs `query` over NAME with every open of `slowed` delayed; once `opened` of them are
  // done, while the next is delayed, `replace` runs to its end. Returns what the query wrote.
  std::string read_while_replaced(const std::string& name, const std::string& query,
                                  const std::vector<std::string>& slowed, std::size_t opened,
                                  const std::string& replace) {
    const std::string trace = dir_.file("trace");
    const std::string out = dir_.file("query.out");
    fs::remove(trace);
    // LeakSanitizer cannot run under a tracer: a sanitizer build's leak check stays off here.
    std::string command = "export ASAN_OPTIONS=detect_leaks=0; exec strace -qq -o " + shell_quoted(trace) +
                          " -e trace=openat -e inject=openat:delay_enter=300000";
    for (const std::string& s : slowed) command += " -P " + shell_quoted(fs::absolute(s).string());
    command += " " + kBinary + " " + query_in(name, query) + " >" + shell_quoted(out) + " 2>" +
               shell_quoted(out + ".err") + " </dev/null";
    std::vector<std::string> words = {"/bin/sh", "-c", command};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ), 0);
    // strace marks a slowed open DELAYED as it ends.
    const auto done = [&] {
      const std::string t = testing::read_file(trace);
      std::size_t count = 0;
      for (std::size_t at = t.find("(DELAYED)"); at != std::string::npos; at = t.find("(DELAYED)", at + 1)) ++count;
      return count;
    };
    for (int i = 0; i < 500 && done() < opened; ++i) pause_ms(10);
    const testing::CommandRun built = testing::run_command(dir_, replace);
    EXPECT_EQ(built.status, 0) << built.err;
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::read_file(out + ".err");
    return testing::read_file(out);
  }

  ScopedTempDir dir_;
  std::string old_source_;
  std::string new_source_;
  int references_ = 0;
};

TEST_F(ReadingDuringReplace, AFindOverABaseSeesTheOldOrTheNewBase) {
  const std::string old_answer = answer_of(old_source_, "alpha", "");
  const std::string new_answer = answer_of(new_source_, "alpha", "");
  ASSERT_NE(old_answer, new_answer);
  for (const std::string& query : {std::string("alpha"), std::string("alpha --json"), std::string("alpha --count")}) {
    const std::string name = dir_.file("X");
    ASSERT_EQ(tool("build -q " + shell_quoted(old_source_) + " " + shell_quoted(name)).status, 0);
    const std::string answer =
        read_while_replaced(name, query, {name + ".TXT", name + ".LST", name + ".IDX"}, 1,
                            kBinary + " build -q " + shell_quoted(new_source_) + " " + shell_quoted(name));
    const std::string old_one = query == "alpha" ? old_answer : answer_of(old_source_, query, "");
    const std::string new_one = query == "alpha" ? new_answer : answer_of(new_source_, query, "");
    EXPECT_TRUE(answer == old_one || answer == new_one) << query << ":\n" << answer;
  }
}

TEST_F(ReadingDuringReplace, AFindOverASetSeesTheOldOrTheNewSet) {
  const std::string old_answer = answer_of(old_source_, "alpha --json", "--volumes");
  const std::string new_answer = answer_of(new_source_, "alpha --json", "--volumes");
  ASSERT_NE(old_answer, new_answer);
  const std::string name = dir_.file("X");
  ASSERT_EQ(tool("build -q --volumes " + shell_quoted(old_source_) + " " + shell_quoted(name)).status, 0);
  // The listing and the first volume's text are open when the build goes.
  const std::string answer =
      read_while_replaced(name, "alpha --json", {name + ".volumes", name + "1.TXT", name + "1.LST", name + "1.IDX"}, 2,
                          kBinary + " build -q --volumes " + shell_quoted(new_source_) + " " + shell_quoted(name));
  EXPECT_TRUE(answer == old_answer || answer == new_answer) << answer;
}

// A base of another owner without a lock file: the reader may not make one, reads without a
// lock, and reads again when the files changed meanwhile.
TEST_F(ReadingDuringReplace, AReaderWithoutALockReadsAgainWhenTheBaseChanged) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give the base to another owner";
  const std::string old_answer = answer_of(old_source_, "alpha", "");
  const std::string new_answer = answer_of(new_source_, "alpha", "");
  const std::string name = dir_.file("X");
  ASSERT_EQ(tool("build -q " + shell_quoted(old_source_) + " " + shell_quoted(name)).status, 0);
  fs::remove(name + ".lock");
  for (const char* extension : {".TXT", ".LST", ".IDX"}) {
    ASSERT_EQ(::chown((name + extension).c_str(), 4242, 4242), 0);
  }
  const std::string answer =
      read_while_replaced(name, "alpha", {name + ".TXT", name + ".LST", name + ".IDX"}, 1,
                          kBinary + " build -q " + shell_quoted(new_source_) + " " + shell_quoted(name));
  EXPECT_TRUE(answer == old_answer || answer == new_answer) << answer;
  EXPECT_FALSE(fs::exists(name + ".journal"));
}

}  // namespace
}  // namespace quaridex::tools

namespace quaridex::tools {
namespace {

// A replace interrupted on media that is now read only: no command can complete it there,
// and each says what is needed instead of failing without a word.
TEST(ReadingReadOnly, AnInterruptedReplaceOnReadOnlyMediaSaysWhatIsNeeded) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can mount a read-only file system";
  if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace to be had here";
  ScopedTempDir dir;
  const std::string media = dir.file("media");
  fs::create_directory(media);
  // In a mount namespace of its own: a base with a journal and its temporaries in place,
  // then the file system made read only under it.
  const std::string script =
      "mount -t tmpfs none " + shell_quoted(media) + " && cd " + shell_quoted(media) +
      " && printf 'alpha beta\\n' >a.txt && " + kBinary +
      " build -q a.txt X && cp X.TXT X.TXT.tmp-aaaaaa && cp X.LST X.LST.tmp-bbbbbb && cp X.IDX X.IDX.tmp-cccccc"
      " && printf 'quaridex-base replace\\nTXT aaaaaa\\nLST bbbbbb\\nIDX cccccc\\n' >X.journal"
      " && mount -o remount,ro " +
      shell_quoted(media) + " && " + kBinary + " find X alpha --count; echo status $?";
  const testing::CommandRun r = testing::run_command(dir, "unshare -m sh -c " + shell_quoted(script));
  EXPECT_EQ(r.out, "status 2\n") << r.err;
  EXPECT_EQ(r.err,
            "quaridex-base: X: an interrupted replace cannot be completed here (X.TXT: Read-only file system); any "
            "quaridex-base command on it completes it where its folder can be written\n");
}

}  // namespace
}  // namespace quaridex::tools
