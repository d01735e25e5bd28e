// The bash completion of quaridex-base, run by bash itself: the script is sourced, the words
// of a command line are put in COMP_WORDS and COMP_CWORD, the completion function is called
// and COMPREPLY is what the user would be offered.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell_run.hpp"
#include "support/temp_dir.hpp"
#include "tools/cli/subcommands.hpp"

namespace quaridex::testing {
namespace {

const std::string kScript = QUARIDEX_SOURCE_DIR "/tools/completion/quaridex-base.bash";
const std::string kTool = QUARIDEX_BINARY_DIR "/quaridex-base";

using Words = std::vector<std::string>;

class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two bases, a set of volumes, a plain text beside them and a folder without a base.
    for (const char* name : {"MANUAL.TXT", "MANUAL.LST", "MANUAL.IDX", "texts/BIBLE.TXT", "texts/BIBLE.LST",
                             "texts/BIBLE.IDX", "sets/WHOLE.volumes", "notes.txt", "empty/.keep"}) {
      std::filesystem::create_directories(std::filesystem::path(dir_.file(name)).parent_path());
      dir_.write(name, "");
    }
  }

  // What completing the last of `words` offers; the words follow the program's own name.
  std::set<std::string> offered(const Words& words) {
    std::string line = "COMP_WORDS=(" + shell_quoted(kTool);
    for (const std::string& w : words) line += " " + shell_quoted(w);
    line += "); COMP_CWORD=" + std::to_string(words.size()) + "; _quaridex_base; printf '%s\\n' \"${COMPREPLY[@]}\"";
    const CommandRun run = run_command(dir_, "cd " + shell_quoted(dir_.path().string()) + " && bash --norc -c " +
                                                 shell_quoted("source " + shell_quoted(kScript) + "; " + line));
    EXPECT_EQ(run.status, 0) << run.err;
    std::set<std::string> offers;
    std::istringstream in(run.out);
    for (std::string offer; std::getline(in, offer);) {
      if (!offer.empty()) offers.insert(offer);
    }
    return offers;
  }

  ScopedTempDir dir_;
};

std::string shown(const Words& words) {
  std::string s = "quaridex-base";
  for (const std::string& w : words) s += " " + (w.empty() ? std::string("''") : w);
  return s;
}

TEST_F(Completion, OffersTheCommandsOfTheTable) {
  std::set<std::string> commands;
  for (const tools::Subcommand& s : tools::kSubcommands) commands.insert(std::string(s.name));
  EXPECT_EQ(offered({""}), commands);
  EXPECT_EQ(offered({"ch"}), (std::set<std::string>{"check"}));
  EXPECT_EQ(offered({"--"}), (std::set<std::string>{"--help", "--version"}));
}

// Each command's options as the table has them, and --help; not an option its help only mentions
// (find's help names build --fold).
TEST_F(Completion, OffersEachCommandsOwnOptions) {
  for (const tools::Subcommand& s : tools::kSubcommands) {
    std::set<std::string> options{"--help"};
    for (const tools::Option& o : s.options) options.insert(std::string(o.name));
    EXPECT_EQ(offered({std::string(s.name), "--"}), options) << s.name;
  }
}

TEST_F(Completion, OffersBaseNamesFilesAndFoldersWhereEachBelongs) {
  const std::set<std::string> bases_here{"MANUAL", "texts/", "sets/", "empty/"};
  struct Case {
    Words words;
    std::set<std::string> offers;
  };
  const Case cases[] = {
      // A base is named without its extension; folders are offered to walk into.
      {{"check", ""}, bases_here},
      {{"check", "M"}, {"MANUAL"}},
      {{"check", "te"}, {"texts/"}},
      {{"check", "texts/"}, {"texts/BIBLE"}},
      {{"words", "texts/B"}, {"texts/BIBLE"}},
      {{"find", "MAN"}, {"MANUAL"}},
      // A set of volumes is named as a base is.
      {{"plot", "sets/"}, {"sets/WHOLE"}},
      // A plain text is no base.
      {{"check", "no"}, {}},
      // find's query and words' prefix are the user's own.
      {{"find", "MANUAL", ""}, {}},
      {{"words", "MANUAL", ""}, {}},
      // keywords names a base twice: NAME, then REFERENCE.
      {{"keywords", "M"}, {"MANUAL"}},
      {{"keywords", "MANUAL", "sets/"}, {"sets/WHOLE"}},
      {{"keywords", "MANUAL", "--top", "5", "M"}, {"MANUAL"}},
      {{"keywords", "MANUAL", "MANUAL", ""}, {}},
      // build takes any file as its source, then the base to make.
      {{"build", "no"}, {"notes.txt"}},
      {{"build", "notes.txt", ""}, bases_here},
      {{"build", "notes.txt", "MANUAL", ""}, {}},
      // An option's value is a file, and does not count as an argument.
      {{"build", "--stopwords", "no"}, {"notes.txt"}},
      {{"build", "--stopwords", "notes.txt", "no"}, {"notes.txt"}},
      {{"build", "--stopwords", "notes.txt", "notes.txt", "M"}, {"MANUAL"}},
      {{"build", "notes.txt", "--stopwords", "notes.txt", "M"}, {"MANUAL"}},
  };
  for (const Case& c : cases) EXPECT_EQ(offered(c.words), c.offers) << shown(c.words);
}

TEST_F(Completion, IsRegisteredForTheCommandsName) {
  const CommandRun run = run_command(
      dir_, "bash --norc -c " + shell_quoted("source " + shell_quoted(kScript) + "; complete -p quaridex-base"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "complete -F _quaridex_base quaridex-base\n");
}

}  // namespace
}  // namespace quaridex::testing
