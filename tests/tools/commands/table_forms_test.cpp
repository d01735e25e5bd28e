// The tables of words, collocates, keywords and clusters as data: --tsv and --csv hold the
// same cells in the same order as --json, a CSV reader reads them back, the summary leaves
// as one comment line beside the table, and every summary says how its numbers were made.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/csv_read_back.hpp"
#include "support/temp_dir.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/clusters.hpp"
#include "tools/commands/collocates.hpp"
#include "tools/commands/keywords.hpp"
#include "tools/commands/words.hpp"

namespace quaridex::tools {
namespace {

using ordered_json = nlohmann::ordered_json;
using Outcome = testing::CommandOutcome;
using testing::lines_of;
using testing::ScannedText;

// The pieces keep every character between separators, so joining them with `by` again gives the
// line back. There is always at least one piece: "a\n" split by "\n" gives "a" and "", and an
// empty line gives one empty piece. `by` must not be empty, since `start` would then never move
// on.
std::vector<std::string> split(const std::string& line, const std::string& by) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (std::size_t at; (at = line.find(by, start)) != std::string::npos; start = at + by.size()) {
    cells.push_back(line.substr(start, at - start));
  }
  cells.push_back(line.substr(start));
  return cells;
}

// Whether a delimited cell holds the JSON value: a text as it is, a whole number in its
// digits, a real that reads back as the same double.
bool cell_holds(const std::string& cell, const ordered_json& value) {
  if (value.is_string()) return cell == value.get<std::string>();
  // is_number_integer holds for signed and unsigned numbers alike, so counts of both kinds are
  // compared by their digits: 12 holds against "12", not against "12.0".
  if (value.is_number_integer()) return cell == std::to_string(value.get<long long>());
  // std::stod throws on an empty cell, so emptiness is tested first. The equality is exact on
  // purpose: a cell written with too few digits reads back as another double and fails.
  if (value.is_number_float()) return !cell.empty() && std::stod(cell) == value.get<double>();
  if (value.is_boolean()) return cell == (value.get<bool>() ? "true" : "false");
  // Null, an array or an object matches no cell. The row comparison leans on this for a key that a
  // row lacks.
  return false;
}

// Two texts, alpha and beta, with a metadata field; built as a base of alpha alone and as a
// set of the two texts.
class TableForms : public ::testing::Test {
 protected:
  // An ASSERT that fails here ends the set-up, and gtest then does not run the test body, so the
  // tests can take both builds as present.
  void SetUp() override {
    const std::string alpha = testing::concordance_text(11, 400);
    const std::string beta = testing::concordance_text(12, 250);
    alpha_ = ScannedText(alpha);
    beta_ = ScannedText(beta);
    // The folder has to exist before the two texts are written into it; it is later handed whole
    // to the build of the set.
    std::filesystem::create_directory(dir_.path() / "texts");
    dir_.write("texts/alpha.txt", alpha);
    dir_.write("texts/beta.txt", beta);
    // The metadata table lies beside the folder and not in it, so the build over the folder does
    // not meet it as a source. It gives alpha the part "one" and beta "two", which is why the
    // condition part=two selects beta alone.
    const std::string meta = dir_.write("meta.tsv", "file\tpart\nalpha.txt\tone\nbeta.txt\ttwo\n");
    ASSERT_EQ(testing::run_command(run_build_command, {"-q", dir_.file("texts/alpha.txt"), base_}).status, 0);
    const Outcome set = testing::run_command(run_build_command, {"-q", dir_.file("texts"), set_, "--metadata", meta});
    ASSERT_EQ(set.status, 0) << set.err;
  }

  // Sums the scan's count of each distinct word, giving the number of running words: counts of 3,
  // 1 and 2 give 6.
  static int occurrences_of(const ScannedText& scan) {
    int n = 0;
    for (const auto& [word, count] : scan.word_counts()) n += count;
    return n;
  }

  // Declared first because members are initialised in order of declaration: base_, set_ and stop_
  // all call dir_ in their initialisers.
  testing::ScopedTempDir dir_;
  std::string base_ = dir_.file("A");
  std::string set_ = dir_.file("S");
  std::string stop_ = dir_.write("stop.txt", "the\n");
  // The scans start from an empty text and get their real contents in SetUp, where the texts are
  // made.
  ScannedText alpha_{""};
  ScannedText beta_{""};
};

struct CommandCase {
  testing::Command command;
  std::vector<std::string> arguments;  // "BASE", "SET" and "STOP" stand for the fixture's files
};

// Takes the arguments by value, so the case keeps its placeholders for its label while the run
// gets real paths. Only a whole argument is replaced: "BASE" becomes the path, "BASEMENT" would
// stay.
std::vector<std::string> with_files(std::vector<std::string> arguments, const std::string& base, const std::string& set,
                                    const std::string& stop) {
  for (std::string& a : arguments) a = a == "BASE" ? base : a == "SET" ? set : a == "STOP" ? stop : a;
  return arguments;
}

// Puts a space before each argument, the first included, so the result can be set straight after a
// command's name: "words" and {"--json", "--tsv"} give "words --json --tsv".
std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& a : arguments) text += " " + a;
  return text;
}

// Each case runs three times with the same arguments but for the form. The JSON run comes first
// and gives the expected column names, values, summary and messages, against which the two
// delimited runs are then checked.
TEST_F(TableForms, TsvAndCsvHoldTheCellsOfTheJsonRowsInTheirOrderAndTheSummaryBesideThem) {
  // The skip covers the whole test, the tab-separated form too, since both forms are read back
  // through the same reader.
  if (!testing::csv_reader_present()) GTEST_SKIP() << "no python3 to read CSV with";
  const CommandCase cases[] = {
      {run_words_command, {"BASE"}},
      {run_words_command, {"BASE", "L", "--by-count"}},
      {run_words_command, {"BASE", "--ignore", "STOP", "--by-count"}},
      {run_words_command, {"SET", "--by-text"}},
      {run_words_command, {"SET", "--by", "part", "--by-count"}},
      {run_words_command, {"SET", "--dispersion"}},
      {run_words_command, {"BASE", "--parts", "7", "--by-count"}},
      {run_words_command, {"SET", "--texts", "beta.txt", "/.*O.*/"}},
      {run_collocates_command, {"BASE", "lord", "--top", "0"}},
      {run_collocates_command, {"BASE", "lord", "--span", "3L,2R", "--count", "nodes", "--measure", "logdice"}},
      {run_collocates_command, {"SET", "g*", "--measure", "t", "--where", "part=two"}},
      {run_keywords_command, {"BASE", "SET", "--top", "0"}},
      {run_keywords_command, {"SET", "--texts", "beta.txt", "--less"}},
      {run_clusters_command, {"BASE", "2", "--top", "0"}},
      {run_clusters_command, {"SET", "3", "the", "--at", "1L", "--stop-at", "none"}},
  };
  for (const CommandCase& c : cases) {
    const std::vector<std::string> arguments = with_files(c.arguments, base_, set_, stop_);
    const std::string label = joined(c.arguments);
    // Copies the arguments on each call, so the option of one form does not stay on for the next.
    const auto run_as = [&](const char* form) {
      std::vector<std::string> a = arguments;
      a.push_back(form);
      return testing::run_command(c.command, a);
    };
    const Outcome json = run_as("--json");
    ASSERT_EQ(json.status, 0) << label << json.err;
    const std::vector<std::string> json_lines = lines_of(json.out);
    // At least two rows and the summary: a case that lists less would say little about the order
    // of rows.
    ASSERT_GE(json_lines.size(), 3u) << label;
    std::vector<ordered_json> rows;
    // The bound i + 1 leaves out the last line, which is the summary and not a row. With five
    // lines, 0 to 3 are parsed as rows.
    for (std::size_t i = 0; i + 1 < json_lines.size(); ++i) rows.push_back(ordered_json::parse(json_lines[i]));
    // The columns are expected in the order of the first row's keys. That order survives parsing
    // only because rows are ordered_json; a plain nlohmann::json would sort the keys.
    std::vector<std::string> keys;
    for (const auto& [key, value] : rows.front().items()) keys.push_back(key);
    // In the JSON form the summary stays on standard output, so no line of standard error may
    // begin with "# ". rfind from position 0 tests the start of the line only.
    for (const std::string& line : lines_of(json.err)) EXPECT_NE(line.rfind("# ", 0), 0u) << label << line;

    // What differs between the two forms: the option, the name by which the CSV reader knows the
    // format, and the bytes that end a row.
    struct Form {
      const char* option;
      const char* dialect;
      const char* line_end;
    };
    for (const Form& form : {Form{"--tsv", "excel-tab", "\n"}, Form{"--csv", "excel", "\r\n"}}) {
      const std::string where = label + " " + form.option;
      const Outcome o = run_as(form.option);
      ASSERT_EQ(o.status, 0) << where << o.err;
      // Every line of standard output is a row, each ended as its form ends lines.
      const std::vector<std::string> lines = split(o.out, form.line_end);
      // The output must finish with a line end, which leaves an empty last piece.
      ASSERT_EQ(lines.back(), "") << where;
      // Two more than the rows: the header line and the empty piece after the last line end. Ten
      // rows make twelve pieces.
      ASSERT_EQ(lines.size(), rows.size() + 2) << where;
      // Both line ends hold exactly one "\n", so splitting by it must give as many pieces as
      // before. A bare newline within a CSV cell would not split by "\r\n" but would add a piece
      // here.
      EXPECT_EQ(split(o.out, "\n").size(), lines.size()) << where << ": a line end inside a row";
      // The third character of the option, 't' or 'c', picks the tab or the comma. Splitting by
      // the bare separator is enough for the header as long as no column name needs quoting.
      EXPECT_EQ(split(lines.front(), std::string(1, form.option[2] == 't' ? '\t' : ',')), keys) << where;
      // Read back as a spreadsheet reads it: the header, then the JSON rows' values in order.
      const std::vector<std::string> read = lines_of(testing::read_back(o.out, form.dialect));
      ASSERT_EQ(read.size(), rows.size() + 1) << where;
      // The doubled backslash means that cells are parted by the four characters \x1f written out,
      // not by the control byte of that code.
      EXPECT_EQ(split(read.front(), "\\x1f"), keys) << where;
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<std::string> cells = split(read[r + 1], "\\x1f");
        // Fatal, because the loop below indexes cells by the position of each key.
        ASSERT_EQ(cells.size(), keys.size()) << where << " row " << r;
        for (std::size_t k = 0; k < keys.size(); ++k) {
          // If a row lacks one of the first row's keys, operator[] adds it as null, which
          // cell_holds refuses. So the check also demands that all rows share the columns of the
          // first.
          EXPECT_TRUE(cell_holds(cells[k], rows[r][keys[k]]))
              << where << " row " << r << " " << keys[k] << ": " << cells[k] << " against " << rows[r][keys[k]];
        }
      }
      // The summary is the one line "# " and the JSON summary, after what else is said.
      const std::vector<std::string> said = lines_of(o.err);
      // Must be fatal: said.back() and said.end() - 1 below need at least one line.
      ASSERT_FALSE(said.empty()) << where;
      EXPECT_EQ(said.back(), "# " + json_lines.back()) << where;
      // Apart from the summary line, the delimited run must say on standard error just what the
      // JSON run says, in the same order.
      EXPECT_EQ(std::vector<std::string>(said.begin(), said.end() - 1), lines_of(json.err)) << where;
    }
  }
}

// A listing of no word is still a table: its header row alone, and the summary's line after
// the line that says why nothing was listed.
TEST_F(TableForms, ATableOfNoRowsIsItsHeaderAndTheSummaryComesLast) {
  // The form option has to stand last in the arguments, since the loop overwrites the last one
  // with "--json" for its second run.
  struct Case {
    std::vector<std::string> arguments;
    std::string header;
  };
  const Case cases[] = {
      {{"BASE", "zz", "--tsv"}, "word\tcount\n"},
      {{"BASE", "zz", "--csv"}, "word,count\r\n"},
      {{"SET", "zz", "--by-text", "--tsv"}, "word\ttext\tcount\n"},
      {{"BASE", "zz", "--dispersion", "--csv"}, "word,count,range,dp\r\n"},
  };
  for (const Case& c : cases) {
    const std::string label = joined(c.arguments);
    std::vector<std::string> arguments = with_files(c.arguments, base_, set_, stop_);
    const Outcome o = testing::run_command(run_words_command, arguments);
    // Finding nothing gives status 1, yet the header is still written, so a program reading the
    // table gets its columns either way.
    EXPECT_EQ(o.status, 1) << label;
    EXPECT_EQ(o.out, c.header) << label;
    arguments.back() = "--json";
    const Outcome json = testing::run_command(run_words_command, arguments);
    const std::vector<std::string> said = lines_of(o.err);
    ASSERT_EQ(said.size(), 2u) << label << o.err;
    // The message shows the pattern as it was searched, "zz" turned into "ZZ*", and the file
    // looked in: the .volumes listing for a set, the .LST file for a base.
    EXPECT_EQ(said[0], "quaridex-base: ZZ*: no word of " +
                           (c.arguments[0] == "SET" ? set_ + ".volumes" : base_ + ".LST") + " matches")
        << label;
    // With no rows, the JSON output is the summary line alone. Dropping its last character takes
    // off the newline that lines_of has already removed from the other side.
    EXPECT_EQ(said[1], "# " + json.out.substr(0, json.out.size() - 1)) << label;
  }
}

// The "made" object is compared whole, so a setting that is added, dropped or renamed in any of
// the four commands shows up here. Sizes come from the scans of the texts and not from the
// program's own output.
TEST_F(TableForms, EverySummarySaysHowItsNumbersWereMade) {
  const ordered_json base = {{"base", base_}, {"lines", alpha_.line_count()}, {"occurrences", occurrences_of(alpha_)}};
  const ordered_json set = {{"set", set_},
                            {"lines", alpha_.line_count() + beta_.line_count()},
                            {"occurrences", occurrences_of(alpha_) + occurrences_of(beta_)}};
  // When a selection leaves beta alone, the target is still the set, but the lines and occurrences
  // are those of beta only.
  const ordered_json only_beta = {{"set", set_}, {"lines", beta_.line_count()}, {"occurrences", occurrences_of(beta_)}};
  // Two selections within one set: base and reference are both the set's path, and each side has
  // the size of its own texts.
  const ordered_json alpha_against_beta = {
      {"set", set_},       {"lines", alpha_.line_count()},          {"occurrences", occurrences_of(alpha_)},
      {"reference", set_}, {"reference_lines", beta_.line_count()}, {"reference_occurrences", occurrences_of(beta_)}};
  // The reference here is the entire set, alpha included, so its size is the sum of both texts and
  // nothing is taken off for the base.
  const ordered_json base_against_set = {
      {"base", base_},     {"lines", alpha_.line_count()},    {"occurrences", occurrences_of(alpha_)},
      {"reference", set_}, {"reference_lines", set["lines"]}, {"reference_occurrences", set["occurrences"]}};
  struct Case {
    CommandCase run;
    ordered_json target;    // the base or set, with its size
    ordered_json settings;  // what follows it
  };
  // The cases pin three rules. Settings with a default are reported even when not given:
  // collocates of "god" alone states span, measure, count, min, min_count and top. Optional ones
  // such as ignore, where, texts and p appear only when given. Values appear as they were applied:
  // "li" becomes "LI*", "MI" becomes "mi", and two conditions are joined by "and". Ignoring words
  // leaves the target's occurrences unchanged.
  const Case cases[] = {
      {{run_words_command, {"BASE", "li"}}, base, {{"pattern", "LI*"}, {"exact", false}}},
      {{run_words_command, {"BASE", "lord", "--exact", "--ignore", "STOP"}},
       base,
       {{"pattern", "LORD"}, {"exact", true}, {"ignore", stop_}}},
      {{run_words_command, {"SET", "/L.*D/", "--by", "part", "--where", "part=two", "--where", "part!=one"}},
       only_beta,
       {{"pattern", "/L.*D/"}, {"exact", false}, {"by", "part"}, {"where", "part=two and part!=one"}}},
      {{run_words_command, {"SET", "--by-text", "--texts", "beta*"}},
       only_beta,
       {{"pattern", "*"}, {"exact", false}, {"by", "text"}, {"texts", "beta*"}}},
      {{run_words_command, {"BASE", "--parts", "4"}},
       base,
       {{"pattern", "*"}, {"exact", false}, {"parts_of", "lines"}}},
      {{run_words_command, {"SET", "--dispersion"}}, set, {{"pattern", "*"}, {"exact", false}, {"parts_of", "texts"}}},
      {{run_collocates_command, {"BASE", "god"}},
       base,
       {{"word", "god"},
        {"span", "lines"},
        {"measure", "g2"},
        {"count", "pairs"},
        {"min", 1},
        {"min_count", 1},
        {"top", 20},
        {"case_sensitive", false}}},
      {{run_collocates_command,
        {"BASE", "lord", "--span", "3L,2R", "--count", "nodes", "--measure", "logdice", "--min", "2", "--min-count",
         "2", "--top", "5", "--ignore", "STOP", "--case-sensitive"}},
       base,
       {{"word", "lord"},
        {"span", "3L,2R"},
        {"measure", "logdice"},
        {"count", "nodes"},
        {"min", 2},
        {"min_count", 2},
        {"top", 5},
        {"ignore", stop_},
        {"case_sensitive", true}}},
      {{run_collocates_command, {"SET", "lord", "--measure", "MI", "--texts", "beta.txt"}},
       only_beta,
       {{"word", "lord"},
        {"span", "lines"},
        {"measure", "mi"},
        {"count", "pairs"},
        {"min", 1},
        {"min_count", 1},
        {"top", 20},
        {"case_sensitive", false},
        {"texts", "beta.txt"}}},
      {{run_keywords_command, {"BASE", "SET", "--top", "0", "--min", "3", "--p", "0.5", "--ignore", "STOP"}},
       base_against_set,
       {{"less", false}, {"min", 3}, {"top", 0}, {"p", 0.5}, {"ignore", stop_}}},
      {{run_keywords_command, {"SET", "--texts", "alpha.txt", "--reference-texts", "beta.txt", "--less"}},
       alpha_against_beta,
       {{"texts", "alpha.txt"}, {"reference_texts", "beta.txt"}, {"less", true}, {"min", 1}, {"top", 20}}},
      {{run_clusters_command, {"BASE", "2"}},
       base,
       {{"length", 2}, {"stop_at", "punctuation"}, {"min", 2}, {"top", 20}}},
      {{run_clusters_command,
        {"SET", "3", "lord", "--at", "2L", "--stop-at", "none", "--min", "3", "--top", "4", "--ignore", "STOP",
         "--where", "part=two"}},
       only_beta,
       {{"length", 3},
        {"word", "lord"},
        {"at", "2L"},
        {"stop_at", "none"},
        {"min", 3},
        {"top", 4},
        {"ignore", stop_},
        {"where", "part=two"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = with_files(c.run.arguments, base_, set_, stop_);
    arguments.push_back("--json");
    const std::string label = joined(c.run.arguments);
    const Outcome o = testing::run_command(c.run.command, arguments);
    ASSERT_EQ(o.status, 0) << label << o.err;
    const std::vector<std::string> lines = lines_of(o.out);
    ASSERT_FALSE(lines.empty()) << label;
    // ordered_json compares objects in the order of their keys as well, so the order of assembly
    // counts: version first, then the target, then the settings as the case lists them.
    ordered_json want = {{"version", QUARIDEX_VERSION_TEXT}};
    want.update(c.target);
    want.update(c.settings);
    EXPECT_EQ(ordered_json::parse(lines.back())["made"], want) << label;
  }
}

// Asking for more than one form is a usage error for each command: status 2, an empty standard
// output, then the fault and the usage on standard error.
TEST_F(TableForms, TheThreeFormsOfDataDoNotGoTogether) {
  // The name is paired with the command because both expected messages contain it.
  const std::pair<const char*, CommandCase> commands[] = {
      {"words", {run_words_command, {"BASE"}}},
      {"collocates", {run_collocates_command, {"BASE", "lord"}}},
      {"keywords", {run_keywords_command, {"BASE", "SET"}}},
      {"clusters", {run_clusters_command, {"BASE", "2"}}},
  };
  // The pairs are given in differing orders, and once all three together, as the message must be
  // the same whichever option comes first.
  const std::vector<std::string> together[] = {
      {"--json", "--tsv"}, {"--json", "--csv"}, {"--csv", "--tsv"}, {"--tsv", "--csv", "--json"}};
  for (const auto& [name, c] : commands) {
    for (const std::vector<std::string>& forms : together) {
      std::vector<std::string> arguments = with_files(c.arguments, base_, set_, stop_);
      arguments.insert(arguments.end(), forms.begin(), forms.end());
      const Outcome o = testing::run_command(c.command, arguments);
      const std::string label = std::string(name) + joined(forms);
      EXPECT_EQ(o.status, 2) << label;
      EXPECT_EQ(o.out, "") << label;
      const std::vector<std::string> said = lines_of(o.err);
      ASSERT_EQ(said.size(), 2u) << label << o.err;
      EXPECT_EQ(said[0], std::string("quaridex-base: ") + name + ": --json, --tsv and --csv do not go together")
          << label;
      // Only the beginning of the usage line is fixed, so its list of options can grow without
      // touching this test. The space after the name makes sure the name is complete.
      EXPECT_EQ(said[1].rfind(std::string("usage: quaridex-base ") + name + " ", 0), 0u) << label;
    }
  }
}

}  // namespace
}  // namespace quaridex::tools
