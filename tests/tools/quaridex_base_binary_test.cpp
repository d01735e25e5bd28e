// The quaridex-base binary itself: help, dispatch, standard input, and a write that fails
// half way.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/shell_run.hpp"
#include "support/temp_dir.hpp"
#include "tools/cli/subcommands.hpp"

namespace quaridex::tools {
namespace {

using testing::ScopedTempDir;

const std::string kBinary = QUARIDEX_BINARY_DIR "/quaridex-base";

using ProcessRun = testing::CommandRun;
std::string quoted(const std::string& s) { return testing::shell_quoted(s); }
ProcessRun run_shell(const ScopedTempDir& dir, const std::string& command) {
  return testing::run_command(dir, command);
}

ProcessRun run_tool(const ScopedTempDir& dir, const std::vector<std::string>& arguments,
                    const std::string& input = "") {
  std::string command = kBinary;
  for (const std::string& a : arguments) command += " " + quoted(a);
  if (!input.empty()) command = "printf '%s' " + quoted(input) + " | " + command;
  return run_shell(dir, command);
}

// True when `usage` names the option `spelled` as a word of its own: "--min" is not named by
// "--min-count".
bool usage_names(std::string_view usage, std::string_view spelled) {
  for (std::size_t at = usage.find(spelled); at != std::string_view::npos; at = usage.find(spelled, at + 1)) {
    const std::size_t end = at + spelled.size();
    const bool starts = at == 0 || usage[at - 1] == ' ' || usage[at - 1] == '[';
    const bool ends = end == usage.size() || std::string_view(" ][=|").find(usage[end]) != std::string_view::npos;
    if (starts && ends) return true;
  }
  return false;
}

TEST(QuaridexBaseBinary, HelpComesFromTheSubcommandTable) {
  ScopedTempDir dir;
  const ProcessRun help = run_tool(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const Subcommand& s : kSubcommands) {
    const std::string usage = std::string(s.name) + " " + std::string(s.arguments);
    EXPECT_NE(help.out.find("  " + usage), std::string::npos) << s.name;
    EXPECT_NE(help.out.find(std::string(s.summary)), std::string::npos) << s.name;
    const ProcessRun own = run_tool(dir, {std::string(s.name), "--help"});
    EXPECT_EQ(own.status, 0) << s.name;
    // The usage line, the details, then one line for each option of the table.
    const std::string head = "usage: quaridex-base " + usage + "\n" + std::string(s.details);
    EXPECT_EQ(own.out.substr(0, head.size()), head) << s.name;
    const std::string options = own.out.substr(std::min(head.size(), own.out.size()));
    EXPECT_EQ(options.rfind(s.options.empty() ? "" : "options:\n", 0), 0u) << s.name << ": " << options;
    for (const Option& o : s.options) {
      EXPECT_NE(options.find("\n  " + std::string(o.alias.empty() ? o.name : o.alias)), std::string::npos)
          << s.name << ": " << o.name;
      // The usage line of every error names every option the command takes.
      EXPECT_TRUE(usage_names(s.arguments, o.name) || (!o.alias.empty() && usage_names(s.arguments, o.alias)))
          << s.name << ": " << o.name << " is not in the usage line " << s.arguments;
    }
  }
  const ProcessRun none = run_tool(dir, {});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, help.out);
  const ProcessRun unknown = run_tool(dir, {"grind"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "quaridex-base: unknown command grind\n" + help.out);
  // What is echoed of an argument cannot reach the terminal as its control bytes.
  const ProcessRun escaped = run_tool(dir, {"x\x1b]0;T\a"});
  EXPECT_EQ(escaped.err, "quaridex-base: unknown command x\\x1B]0;T\\x07\n" + help.out);
}

TEST(QuaridexBaseBinary, BuildsFromStandardInputAndAnswers) {
  ScopedTempDir dir;
  const std::string name = dir.file("IN");
  // Letters kept as code page 437 letters, to be seen as the stored bytes.
  const ProcessRun build =
      run_tool(dir, {"build", "-", name, "--keep-letters"}, "Caf\xC3\xA9 society\r\nsociety page\n");
  ASSERT_EQ(build.status, 0) << build.err;
  EXPECT_EQ(build.out, "");
  const ProcessRun find = run_tool(dir, {"find", name, "society"});
  EXPECT_EQ(find.status, 0);
  EXPECT_EQ(find.out, "1    1     Caf\xC3\xA9 society\n2    2     society page\n");
  const ProcessRun raw = run_tool(dir, {"find", name, "society & page", "--raw"});
  EXPECT_EQ(raw.out, "1    1     Caf\x82 society\n2    2     society page\n");
  const ProcessRun check = run_tool(dir, {"check", name});
  EXPECT_EQ(check.status, 0);
  EXPECT_EQ(check.out, name + ": sound: 2 lines, 3 words, 4 occurrences\n");
  const ProcessRun words = run_tool(dir, {"words", name});
  EXPECT_EQ(words.out, "CAF                 1\nPAGE                1\nSOCIETY             2\n");
  const ProcessRun some = run_tool(dir, {"words", name, "so"});
  EXPECT_EQ(some.out, "SOCIETY             2\n");
  const ProcessRun missing = run_tool(dir, {"find", dir.file("NONE"), "x"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "quaridex-base: " + dir.file("NONE") + ".TXT: cannot open: No such file or directory\n");
}

// The README's example, run as a new user runs it: in a folder without texts/, the build
// names the folder that is missing; once it is made, the same command builds the base.
TEST(QuaridexBaseBinary, TheReadmesBuildExampleNamesAMissingFolder) {
  const std::string readme = testing::read_file(QUARIDEX_SOURCE_DIR "/README.md");
  const std::string start = "build/quaridex-base build ";
  const std::size_t at = readme.find("\n" + start);
  ASSERT_NE(at, std::string::npos) << "the README shows no build";
  std::string example = readme.substr(at + 1 + start.size(), readme.find('\n', at + 1) - at - 1 - start.size());
  example.erase(example.find_last_not_of(' ', example.find('#') - 1) + 1);
  ASSERT_EQ(example, "mytext.txt texts/MYTEXT");
  ScopedTempDir dir;
  dir.write("mytext.txt", "In the beginning was the word\n");
  const std::string command = "cd " + quoted(dir.path().string()) + " && " + kBinary + " build " + example;
  const ProcessRun missing = run_shell(dir, command);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "quaridex-base: texts: no such folder\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "texts"));
  std::filesystem::create_directory(dir.path() / "texts");
  const ProcessRun made = run_shell(dir, command);
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "texts/MYTEXT: 1 line, 5 words, 6 occurrences (0% of the format's capacity)\n");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "texts/MYTEXT.TXT"));
}

TEST(QuaridexBaseBinary, VersionLikeTheProgram) {
  ScopedTempDir dir;
  const ProcessRun version = run_tool(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "quaridex-base " QUARIDEX_VERSION_TEXT "\n");
}

// Standard output that cannot be written is reported with its reason and status 2; a
// reader that stops early ends the command quietly. The listing is long enough to pass
// the output buffer.
TEST(QuaridexBaseBinary, WriteErrorsOnStandardOutputAreReported) {
  ScopedTempDir dir;
  std::string source;
  for (int i = 0; i < 3000; ++i) source += "a line of the text\n";
  const std::string name = dir.file("LONG");
  ASSERT_EQ(run_tool(dir, {"build", dir.write("long.txt", source), name}).status, 0);
  struct Case {
    const char* what;
    std::string redirect;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"a full device", " >/dev/full", 2, "quaridex-base: write error: No space left on device\n"},
      {"a closed descriptor", " >&-", 2, "quaridex-base: write error: Bad file descriptor\n"},
      {"a pipe closed by its reader", " | head -c 10 >/dev/null; exit ${PIPESTATUS[0]}", 141, ""},
  };
  for (const Case& c : cases) {
    for (const char* command : {"find", "words"}) {
      // The word list is too short to fill a pipe; a listing of 6,000 rows does.
      if (c.status == 141 && std::string(command) == "words") continue;
      const std::string query = std::string(command) == "find" ? " 'line | text'" : "";
      const ProcessRun run =
          run_shell(dir, "bash -c " + quoted(kBinary + " " + command + " " + quoted(name) + query + c.redirect));
      EXPECT_EQ(run.status, c.status) << c.what << ", " << command;
      EXPECT_EQ(run.err, c.err) << c.what << ", " << command;
    }
  }
}

TEST(QuaridexBaseBinary, AWriteThatFailsHalfWayLeavesNothing) {
  // A file size limit of 8 blocks stops the text file's write part way; the signal that
  // would end the process is ignored, so the write itself fails.
  ScopedTempDir dir;
  std::string source;
  for (int i = 0; i < 2000; ++i) source += "line of the text\n";
  const std::string source_path = dir.write("big.txt", source);
  const ProcessRun run = run_shell(dir, "trap '' XFSZ; ulimit -f 8; exec " + kBinary + " build " + quoted(source_path) +
                                            " " + quoted(dir.file("BASE")));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "quaridex-base: " + dir.file("BASE.TXT") + ": cannot write: File too large\n");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"big.txt"});
}

}  // namespace
}  // namespace quaridex::tools
