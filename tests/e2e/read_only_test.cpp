// The program never writes: whole sessions of the real quaridex in tmux, traced by strace,
// with queries, paging, context, viewing, help and error boxes. Any open for writing, file
// creation, rename, unlink, link, folder change or truncation fails the case; the terminal
// itself is the one file the program may open for writing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/tmux.hpp"

namespace quaridex::testing {
namespace {

const std::string kProgram = std::string(QUARIDEX_BINARY_DIR) + "/quaridex";
const std::string kTool = std::string(QUARIDEX_BINARY_DIR) + "/quaridex-base";

// 60 lines: ALPHA opens the odd ones up to 49 (25 rows, two pages), GAMMA line 10.
std::string book() {
  std::string text;
  for (int n = 1; n <= 60; ++n) {
    if (n == 10) {
      text += "GAMMA and beta on line " + std::to_string(n) + "\n";
    } else if (n % 2 == 1 && n <= 49) {
      text += "ALPHA stands on line " + std::to_string(n) + "\n";
    } else {
      text += "beta fills line " + std::to_string(n) + "\n";
    }
  }
  return text;
}

// The calls of a trace that change the file system; opens come apart by their flags.
const std::regex kChanging(
    "^[0-9]+ +(creat|rename|renameat|renameat2|unlink|unlinkat|rmdir|mkdir|mkdirat|link|linkat|symlink|symlinkat|"
    "truncate|ftruncate|mknod|mknodat)\\(");
const std::regex kOpen("^[0-9]+ +(open|openat|openat2)\\((?:[^\",]+, )?\"([^\"]*)\", ([^,)]+)");
const std::regex kWriting("O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND|O_TMPFILE");

bool is_terminal(const std::string& path) { return path == "/dev/tty" || path.rfind("/dev/pts/", 0) == 0; }

const std::string kTraceOptions = "strace -f -qq -e trace=%file,ftruncate";

// The calls of a trace that write to the file system, the terminal aside.
std::vector<std::string> writes_in(const std::string& trace) {
  std::vector<std::string> writes;
  std::istringstream calls(trace);
  for (std::string call; std::getline(calls, call);) {
    std::smatch open;
    if (std::regex_search(call, kChanging) ||
        (std::regex_search(call, open, kOpen) && std::regex_search(open[3].str(), kWriting) && !is_terminal(open[2]))) {
      writes.push_back(call);
    }
  }
  return writes;
}

struct Session {
  const char* what;
  std::string arguments;  // after the program's name, as a shell reads them
  // Drives the program from its first screen to its end.
  std::function<void(TmuxSession&)> drive;
};

void expect_text(TmuxSession& tmux, const std::string& text) {
  EXPECT_TRUE(tmux.wait_for_text(text)) << "waited for " << text << "\n" << tmux.capture_text();
}

void line(TmuxSession& tmux, const std::string& text) {
  tmux.send_text(text);
  tmux.send_keys({"Enter"});
}

class ReadOnly : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    dir_.write("book-source", book());
    const std::string build = "cd '" + dir_.path().string() + "' && '" + kTool + "' build book-source BOOK";
    ASSERT_EQ(std::system(build.c_str()), 0) << build;
    dir_.write("namecont", "BOOK\r\n");
    dir_.write("queries", "alpha\r\ngamma | alpha\r\nnosuch\r\n");
  }

  // Runs the session under strace and returns the trace, one call a line.
  std::string traced(const Session& session) {
    const std::string trace = dir_.file("trace");
    std::filesystem::remove(trace);
    // The leak check of a sanitizer build cannot run under a tracer.
    const std::string command = kTraceOptions + " -o '" + trace + "' '" + kProgram + "' " + session.arguments;
    TmuxSession tmux({.command = command,
                      .environment = {{"ASAN_OPTIONS", "detect_leaks=0"}},
                      .working_directory = dir_.path().string()});
    EXPECT_TRUE(tmux.started()) << tmux.error();
    session.drive(tmux);
    EXPECT_EQ(tmux.wait_for_exit(), 0) << session.what << "\n" << tmux.capture_text();
    return read_file(trace);
  }

  ScopedTempDir dir_;
};

TEST_F(ReadOnly, NoSessionWritesAnyFile) {
  const Session sessions[] = {
      {"queries typed at the keyboard, every screen visited", "BOOK.TXT",
       [](TmuxSession& tmux) {
         expect_text(tmux, "TYPE: <SEARCHED WORD(S)>");
         line(tmux, "alpha");
         expect_text(tmux, "<M>ore to see");
         tmux.send_keys({"Down", "Down", "Up"});
         tmux.send_text("M");
         expect_text(tmux, "<R>estart");
         tmux.send_text("R");
         expect_text(tmux, "<M>ore to see");
         tmux.send_keys({"Enter"});
         expect_text(tmux, "CONTEXT OF THE SELECTED WORD");
         tmux.send_text("V");
         for (int i = 0; i < 12; ++i) tmux.send_keys({"Down"});
         for (int i = 0; i < 3; ++i) tmux.send_keys({"Up"});
         tmux.send_keys({"Enter"});
         tmux.send_text("S");
         tmux.send_keys({"Down", "Enter"});
         expect_text(tmux, "CONTEXT OF THE SELECTED WORD");
         tmux.send_text("E");
         line(tmux, "h");
         expect_text(tmux, "HELP SCREEN");
         tmux.send_text(" ");
         line(tmux, "nosuch");
         expect_text(tmux, "SELECTED WORD(S) OR COMBINATION NOT");
         tmux.send_text(" ");
         line(tmux, "alpha &");
         expect_text(tmux, "INPUT SYNTAX");
         tmux.send_text(" ");
         line(tmux, "gamma ! beta");
         expect_text(tmux, "NO LOGICAL COMBINATION FOUND");
         tmux.send_text(" ");
         line(tmux, "q");
       }},
      {"the base from namecont, queries from redirected input", "< queries",
       [](TmuxSession& tmux) {
         expect_text(tmux, "<M>ore to see");
         tmux.send_keys({"Enter"});
         expect_text(tmux, "CONTEXT OF THE SELECTED WORD");
         tmux.send_text("V");
         tmux.send_keys({"Down", "Enter"});
         tmux.send_text("E");
         expect_text(tmux, "<M>ore to see");
         tmux.send_text("M");
         expect_text(tmux, "<R>estart");
         tmux.send_text("Q");
         expect_text(tmux, "SELECTED WORD(S) OR COMBINATION NOT");
         tmux.send_text(" ");
       }},
  };
  for (const Session& session : sessions) {
    SCOPED_TRACE(session.what);
    const std::string trace = traced(session);
    ASSERT_FALSE(trace.empty()) << "strace left no trace";
    for (const std::string& write : writes_in(trace)) ADD_FAILURE() << write;
    const bool opened_base = trace.find("BOOK.IDX\", O_RDONLY") != std::string::npos;
    // The trace is of the program itself: it opened the base.
    EXPECT_TRUE(opened_base) << trace;
  }
}

// The check itself, on a shell that does each kind of write once and opens the terminal.
TEST(ReadOnlyTrace, EveryKindOfWriteIsCaught) {
  ScopedTempDir dir;
  const std::string trace = dir.file("trace");
  const std::string script = "cd '" + dir.path().string() +
                             "' && echo > a && echo >> a && mv a b && truncate -s 0 b && ln b c && rm b c && "
                             "mkdir d && rmdir d && { true < a.missing; true > /dev/tty; } 2>/dev/null; exit 0";
  ASSERT_EQ(std::system((kTraceOptions + " -o '" + trace + "' sh -c \"" + script + "\" 2>/dev/null").c_str()), 0);
  const std::vector<std::string> writes = writes_in(read_file(trace));
  std::string all;
  for (const std::string& w : writes) all += w + "\n";
  const char* expected[] = {"\"a\", O_WRONLY|O_CREAT|O_TRUNC",
                            "\"a\", O_WRONLY|O_CREAT|O_APPEND",
                            "rename",
                            "truncate",
                            "link",
                            "unlink",
                            "mkdir",
                            "rmdir"};
  for (const char* call : expected) EXPECT_NE(all.find(call), std::string::npos) << call << " not caught in\n" << all;
  EXPECT_EQ(all.find("a.missing"), std::string::npos) << "a read counted as a write:\n" << all;
  EXPECT_EQ(all.find("/dev/tty"), std::string::npos) << "the terminal counted as a file:\n" << all;
}

}  // namespace
}  // namespace quaridex::testing
