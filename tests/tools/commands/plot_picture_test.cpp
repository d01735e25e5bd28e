// plot as a picture and as a table, and the same numbers whatever the terminal says.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/built_base.hpp"
#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/csv_read_back.hpp"
#include "support/shell_run.hpp"
#include "support/svg_read_back.hpp"
#include "support/temp_dir.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/find.hpp"
#include "tools/commands/plot.hpp"
#include "tools/output/plot_svg.hpp"
#include "tools/stats/dispersion.hpp"

// Checks what plot draws and prints against figures got another way: the ticks of an SVG against
// the rows find lists, table rows against the JSON cells, and output widths against the columns
// left beside the labels. Most tests run the commands in this process and look at the status,
// standard output and standard error they give back. The tests of COLUMNS and of terminals start
// the built program as a child instead, because there its environment and the kind of its standard
// output decide the result. A base has to be built before a plot of it is asked for.
extern char** environ;

namespace quaridex::tools {
namespace {

using nlohmann::json;
using Outcome = testing::CommandOutcome;
using testing::lines_of;

// The literal joins the build directory macro at compile time, so run_tool starts the program of
// this build and not one found on the PATH.
const std::string kTool = QUARIDEX_BINARY_DIR "/quaridex-base";

Outcome plot(const std::vector<std::string>& arguments) { return testing::run_command(run_plot_command, arguments); }
Outcome find(const std::vector<std::string>& arguments) { return testing::run_command(run_find_command, arguments); }

// The line of each row find --json lists, through the set where it is one, in its order.
std::vector<int> rows_lines(const std::vector<std::string>& arguments) {
  // Works on a copy, so the caller's arguments can go on to other queries without --json in them.
  std::vector<std::string> with = arguments;
  with.push_back("--json");
  std::vector<int> lines;
  for (const std::string& line : lines_of(find(with).out)) {
    const json row = json::parse(line);
    // An object without "line" is no row and is passed over. set_line is preferred because the
    // picture's axis runs through the whole set, while "line" alone would place a row of a later
    // volume too far left.
    if (row.contains("line"))
      lines.push_back(row.contains("set_line") ? row["set_line"].get<int>() : row["line"].get<int>());
  }
  return lines;
}

// Each band of `read` against find's rows of the same query: its name, its count, a tick a
// row at the x of the row's line on `lines` lines.
void expect_ticks_at_rows(const testing::ReadSvg& read, const std::string& name,
                          const std::vector<std::string>& queries, const std::vector<std::string>& spelt,
                          const std::vector<std::string>& more, int lines) {
  // A fatal check here leaves only this helper, so a calling test goes on with its next statement
  // and has to guard its own indexing.
  ASSERT_TRUE(read.parsed) << read.error;
  ASSERT_EQ(read.bands.size(), queries.size());
  for (std::size_t q = 0; q < queries.size(); ++q) {
    // Each query is asked of find by itself, with the same options as the plot, so that its rows
    // belong to one band.
    std::vector<std::string> arguments = {name, queries[q]};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const std::vector<int> found = rows_lines(arguments);
    const testing::ReadBand& band = read.bands[q];
    EXPECT_EQ(band.query, spelt[q]);
    EXPECT_EQ(band.rows, std::to_string(found.size())) << spelt[q];
    // Fatal, because the loop below indexes the ticks by row. Ticks are compared in find's order,
    // so the right places in another order would fail too.
    ASSERT_EQ(band.ticks.size(), found.size()) << spelt[q];
    for (std::size_t r = 0; r < found.size(); ++r) {
      EXPECT_NEAR(band.ticks[r], band.x + (found[r] - 0.5) / lines * band.width, 0.02)
          << spelt[q] << ", the row on line " << found[r];
    }
  }
  // Line labels follow the same middle-of-the-line rule as ticks, measured on the first band, so
  // at least one query is needed.
  for (const auto& [x, label] : read.line_labels) {
    const int line = std::stoi(label);
    EXPECT_NEAR(x, read.bands[0].x + (line - 0.5) / lines * read.bands[0].width, 0.02) << label;
  }
  // The loop above checks only where the labels stand. This ties the last of them to the last
  // round number chosen for this many lines, so a label missing at the right end is noticed.
  EXPECT_EQ(read.line_labels.back().second, std::to_string(round_line_labels(lines).back()));
}

using PlotPicture = BuiltBaseTest;

TEST_F(PlotPicture, ABandAQueryAndATickAtEachRowsLine) {
  if (!testing::have_python3()) GTEST_SKIP() << "no python3 to parse XML with";
  build(testing::concordance_text(11, 700));
  // The line count comes from a scan of the source text and not from plot, so a wrong count in the
  // plot shows up as shifted ticks.
  const testing::ScannedText scan(source_);
  struct Case {
    std::vector<std::string> more;
    std::vector<std::string> queries;
    std::vector<std::string> spelt;  // each band's name
  };
  // Band names are in capitals unless --case-sensitive is given, when they stay as typed. The "&"
  // in a name has to survive as XML text, and the options in `more` go to find as well, so
  // --within picks the same rows on both sides.
  const Case cases[] = {
      {{}, {"zebra", "bread", "the & lord", "lo*"}, {"ZEBRA", "BREAD", "THE & LORD", "LO*"}},
      {{"--case-sensitive"}, {"zebra", "The", "lo*"}, {"zebra", "The", "lo*"}},
      {{"--within", "3"}, {"the & lord", "bread ! the"}, {"THE & LORD", "BREAD ! THE"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {name_};
    arguments.insert(arguments.end(), c.queries.begin(), c.queries.end());
    arguments.insert(arguments.end(), {"--svg", "-"});
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    const Outcome o = plot(arguments);
    ASSERT_EQ(o.status, 0) << o.err;
    expect_ticks_at_rows(testing::read_svg(o.out), name_, c.queries, c.spelt, c.more, scan.line_count());
  }
}

// The file must hold byte for byte what "-" sends to standard output, and writing it must leave
// both output streams empty.
TEST_F(PlotPicture, IntoAFileItPrintsNothingAndRendersInARealRenderer) {
  build(testing::concordance_text(5, 400));
  const std::string file = dir_.file("plot.svg");
  const Outcome drawn = plot({name_, "the", "lord", "zebra", "--svg", file});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_EQ(drawn.out, "");
  EXPECT_EQ(drawn.err, "");
  const Outcome to_out = plot({name_, "the", "lord", "zebra", "--svg", "-"});
  EXPECT_EQ(testing::read_file(file), to_out.out);
  // Nothing found still draws its empty band, with plot's exit status.
  const Outcome none = plot({name_, "unheard", "--svg", file});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(testing::read_file(file).find("<text class=\"rows\""), std::string::npos);

  // The skip stands after the checks above, so those still count on a machine without the
  // renderer.
  if (!testing::have_rsvg_convert()) GTEST_SKIP() << "no rsvg-convert to render the picture";
  // The plot of "unheard" has just overwritten the file with an empty band, so the picture of
  // three queries is drawn again before it is rendered.
  plot({name_, "the", "lord", "zebra", "--svg", file});
  const std::string png = dir_.file("plot.png");
  // This overload takes a shell command, so both paths are quoted against blanks or other shell
  // marks in the temporary directory's name.
  const testing::CommandRun rendered =
      testing::run_command(dir_, "rsvg-convert " + testing::shell_quoted(file) + " -o " + testing::shell_quoted(png));
  ASSERT_EQ(rendered.status, 0) << rendered.err;
  const std::string image = testing::read_file(png);
  // The last byte read below is at offset 23: 8 of signature, 4 of chunk length, 4 of chunk type,
  // then 4 each of width and height.
  ASSERT_GT(image.size(), 24u);
  EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // IHDR: the picture is drawn 640 units wide, rendered one pixel a unit.
  const auto be32 = [&](std::size_t at) {
    // Big-endian, first byte highest. Each byte goes through unsigned char because a plain char
    // may be signed: 640 is stored as 0, 0, 2, 128, and 2 * 256 + 128 is right only if the last
    // byte is not read as -128.
    return (static_cast<unsigned char>(image[at]) << 24) | (static_cast<unsigned char>(image[at + 1]) << 16) |
           (static_cast<unsigned char>(image[at + 2]) << 8) | static_cast<unsigned char>(image[at + 3]);
  };
  EXPECT_EQ(image.substr(12, 4), "IHDR");
  EXPECT_EQ(be32(16), 640);
  EXPECT_GT(be32(20), 60);
}

TEST_F(PlotPicture, ArgumentsThatDoNotGoWithAPicture) {
  build("alpha beta\n\n\ngamma\n");
  // Written out in full and not taken from the command, so a change to the usage text has to be
  // made here as well.
  const std::string usage =
      "usage: quaridex-base plot NAME QUERY [QUERY ...] [--width N] [--ascii] [--case-sensitive] [--dispersion "
      "[--parts K|texts]] [--json | --tsv | --csv | --svg FILE] [--texts LIST] [--where COND] [--within N] "
      "[--jobs N]\n";
  struct Case {
    std::vector<std::string> more;
    int status;
    std::string err;
  };
  // The directory "none" is not created, so opening the file fails with the system's own message.
  const std::string no_dir = dir_.file("none/plot.svg");
  // The clash is reported whichever option comes first, as --width before --svg and --ascii after
  // it show. An empty file name and a missing one give the same message. The last case has
  // well-formed arguments and fails on the file itself, so its message comes without the usage
  // text.
  const std::vector<Case> cases = {
      {{"--svg", "-", "--json"}, 2, "quaridex-base: plot: --json does not go with --svg\n" + usage},
      {{"--svg", "-", "--csv"}, 2, "quaridex-base: plot: --csv does not go with --svg\n" + usage},
      {{"--width", "9", "--svg", "-"}, 2, "quaridex-base: plot: --width does not go with --svg\n" + usage},
      {{"--svg", "-", "--ascii"}, 2, "quaridex-base: plot: --ascii does not go with --svg\n" + usage},
      {{"--svg", "-", "--dispersion"}, 2, "quaridex-base: plot: --dispersion does not go with --svg\n" + usage},
      {{"--svg", "-", "--parts", "2"}, 2, "quaridex-base: plot: --parts does not go with --svg\n" + usage},
      {{"--svg", ""}, 2, "quaridex-base: plot: --svg needs a file name, or - for standard output\n" + usage},
      {{"--svg"}, 2, "quaridex-base: plot: --svg needs a file name, or - for standard output\n" + usage},
      {{"--json", "--tsv"}, 2, "quaridex-base: plot: --json, --tsv and --csv do not go together\n" + usage},
      {{"--tsv", "--csv"}, 2, "quaridex-base: plot: --json, --tsv and --csv do not go together\n" + usage},
      {{"--svg", no_dir}, 2, "quaridex-base: " + no_dir + ": cannot create: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {name_, "alpha"};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    const Outcome o = plot(arguments);
    EXPECT_EQ(o.status, c.status) << c.more.front();
    EXPECT_EQ(o.err, c.err) << c.more.front();
    EXPECT_EQ(o.out, "") << c.more.front();
  }
}

// Three texts as a set, the middle one in two volumes and named with XML's own marks.
class PlotOfTexts : public ::testing::Test {
 protected:
  // Builds four separate bases, T1 to T4, and then writes T.volumes, which makes them one set
  // under the name T. T2 and T3 carry the same text name, so the set has four volumes but three
  // texts.
  void SetUp() override {
    const std::vector<std::string> volumes = {testing::concordance_text(1, 300), testing::concordance_text(2, 100),
                                              testing::concordance_text(3, 100), testing::concordance_text(4, 50)};
    for (std::size_t v = 0; v < volumes.size(); ++v) {
      // Pushed in volume order, so lines_[v] belongs to the base numbered v + 1. The tests work
      // out the texts' spans from these counts.
      lines_.push_back(testing::ScannedText(volumes[v]).line_count());
      const std::string source = dir_.write("part" + std::to_string(v + 1) + ".txt", volumes[v]);
      ASSERT_EQ(testing::run_command(run_build_command, {"-q", source, name_ + std::to_string(v + 1)}).status, 0);
    }
    dir_.write("T.volumes", "T1 1 1 alpha.txt\nT2 1 1 r&d<2>.txt\nT3 101 101 r&d<2>.txt\nT4 1 1 gamma.txt\n");
  }

  // Has to stay above name_, whose initializer calls it: members are initialized in the order they
  // are declared.
  testing::ScopedTempDir dir_;
  std::string name_ = dir_.file("T");
  std::vector<int> lines_;  // each volume's
};

TEST_F(PlotOfTexts, EachTextNamedUnderItsLinesAndTicksAtTheRowsThroughTheSet) {
  if (!testing::have_python3()) GTEST_SKIP() << "no python3 to parse XML with";
  const int all = lines_[0] + lines_[1] + lines_[2] + lines_[3];
  struct Case {
    std::vector<std::string> more;
    int lines;
    std::vector<std::pair<std::string, std::pair<int, int>>> texts;  // name, first and last line
  };
  // Spans count lines through the chosen texts. With volumes of 300, 100, 100 and 50 lines, the
  // first case expects 1-300, 301-500 and 501-550. The second asks for gamma before alpha but
  // expects the set's own order, and gamma then follows alpha directly, at 301-350, with no gap
  // for the text left out.
  const Case cases[] = {
      {{},
       all,
       {{"alpha.txt", {1, lines_[0]}},
        {"r&d<2>.txt", {lines_[0] + 1, lines_[0] + lines_[1] + lines_[2]}},
        {"gamma.txt", {all - lines_[3] + 1, all}}}},
      {{"--texts", "gamma.txt,alpha.txt"},
       lines_[0] + lines_[3],
       {{"alpha.txt", {1, lines_[0]}}, {"gamma.txt", {lines_[0] + 1, lines_[0] + lines_[3]}}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {name_, "zebra", "bread", "--svg", "-"};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    const Outcome o = plot(arguments);
    ASSERT_EQ(o.status, 0) << o.err;
    const testing::ReadSvg read = testing::read_svg(o.out);
    // The --texts choice goes to find too, so its set_line has to count through the chosen texts
    // only for the ticks to match an axis of c.lines lines.
    expect_ticks_at_rows(read, name_, {"zebra", "bread"}, {"ZEBRA", "BREAD"}, c.more, c.lines);
    ASSERT_EQ(read.text_names.size(), c.texts.size());
    // at() throws if there is no band, which matters because a fatal failure in the helper above
    // does not end this test.
    const testing::ReadBand& strip = read.bands.at(0);
    for (std::size_t t = 0; t < c.texts.size(); ++t) {
      const auto& [text, span] = c.texts[t];
      EXPECT_EQ(read.text_names[t].second, text);
      const double middle = strip.x + (span.first - 1 + span.second) / 2.0 / c.lines * strip.width;
      EXPECT_NEAR(read.text_names[t].first, middle, 0.02) << text;
    }
  }
}

// The rows of a --tsv or --csv table, each a list of cells; CSV read by python3's csv module.
std::vector<std::vector<std::string>> table_rows(const std::string& text, bool csv) {
  // CSV cells may be quoted, which splitting at commas would get wrong, so an independent reader
  // takes them apart. The tab-separated form is split by hand below.
  if (csv) return testing::read_rows(text, "excel");
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : lines_of(text)) {
    std::vector<std::string> cells;
    std::size_t from = 0;
    for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
      cells.push_back(line.substr(from, tab - from));
    // What follows the last tab is a cell even when it is empty, so a line with four tabs gives
    // five cells.
    cells.push_back(line.substr(from));
    rows.push_back(cells);
  }
  return rows;
}

// --tsv and --csv against --json of the same plot: a row a query and a cell, the cell's lines,
// its rows; the summary on standard error the JSON's last object.
void expect_tables_as_json(const std::vector<std::string>& arguments) {
  std::vector<std::string> with = arguments;
  with.push_back("--json");
  const Outcome j = plot(with);
  ASSERT_EQ(j.status, 0) << j.err;
  // One object a query, then the summary as the last, so the number of queries is objects.size() -
  // 1.
  const std::vector<std::string> objects = lines_of(j.out);
  const json summary = json::parse(objects.back());
  const int lines = summary["lines"];
  const int cells = summary["cells"];
  for (const bool csv : {false, true}) {
    // The format option is the last argument, so replacing it leaves the three runs otherwise the
    // same.
    with.back() = csv ? "--csv" : "--tsv";
    const Outcome t = plot(with);
    ASSERT_EQ(t.status, 0) << t.err;
    // After what the queries said (a word not found), the one line of the summary.
    const std::vector<std::string> said = lines_of(t.err);
    ASSERT_FALSE(said.empty());
    ASSERT_EQ(said.back().substr(0, 2), "# ") << t.err;
    EXPECT_EQ(json::parse(said.back().substr(2)), summary) << with.back();
    // The table formats add exactly one line, the summary, to what the JSON run says on standard
    // error. If one word draws a message, JSON has one line there and each table two.
    EXPECT_EQ(lines_of(j.err).size(), said.size() - 1) << t.err;
    // Without the CSV reader only the standard error checks are made for CSV. The tab-separated
    // pass comes first in the loop and is checked in full either way.
    if (csv && !testing::csv_reader_present()) continue;
    if (csv) {
      EXPECT_EQ(t.out.find("\r\n"), t.out.find('\n') - 1) << "RFC 4180 lines end in CRLF";
    }
    const std::vector<std::vector<std::string>> rows = table_rows(t.out, csv);
    // A header and then one row for each query and cell, also where the count is zero: three
    // queries on 13 cells make 1 + 3 * 13 = 40 rows.
    ASSERT_EQ(rows.size(), 1 + (objects.size() - 1) * static_cast<std::size_t>(cells)) << with.back();
    EXPECT_EQ(rows[0], (std::vector<std::string>{"query", "cell", "first_line", "last_line", "rows"}));
    // Runs on through both loops without a reset, which fixes the order of rows: the cells of the
    // first query, then those of the next.
    std::size_t at = 1;
    for (std::size_t q = 0; q + 1 < objects.size(); ++q) {
      const json o = json::parse(objects[q]);
      for (int c = 0; c < cells; ++c, ++at) {
        // The table numbers cells from 1 while the functions count from 0, and a cell's last line
        // is the one before the next cell's first.
        const std::vector<std::string> expected = {
            o["query"], std::to_string(c + 1), std::to_string(first_line_of_cell(c, lines, cells)),
            std::to_string(first_line_of_cell(c + 1, lines, cells) - 1), std::to_string(o["cells"][c].get<long>())};
        EXPECT_EQ(rows[at], expected) << with.back() << " " << o["query"] << " cell " << c + 1;
      }
    }
  }
}

TEST_F(PlotPicture, CellsAsATableAreTheCellsOfJson) {
  build(testing::concordance_text(11, 700));
  // One cell for the whole text, a few, and hundreds. --parts in the second call may show in the
  // summary, but the table keeps its five columns.
  for (const char* width : {"1", "13", "700"}) {
    expect_tables_as_json({name_, "the", "zebra", "\"the lord\"", "--width", width});
    expect_tables_as_json({name_, "lord", "unheard", "bread", "--width", width, "--parts", "3"});
  }
}

TEST_F(PlotOfTexts, CellsAsATableThroughASetOfTexts) {
  // The second call keeps only the text made of two volumes, so its cells have to be counted
  // across the join between them.
  expect_tables_as_json({name_, "zebra", "bread", "--width", "30"});
  expect_tables_as_json({name_, "zebra", "bread", "--width", "30", "--texts", "r&d<2>.txt"});
}

TEST_F(PlotPicture, TheSummaryNamesTheVersionTheBaseAndTheSettings) {
  build("alpha beta\nbeta Beta\ngamma\n");
  struct Case {
    std::string query;
    std::vector<std::string> more;
    json made;
  };
  // The three lines hold 2 + 2 + 1 = 5 occurrences. They also cap the cells, which 80 columns
  // would otherwise leave room for, and the parts.
  const json base = {{"version", QUARIDEX_VERSION_TEXT},
                     {"base", name_},
                     {"lines", 3},
                     {"occurrences", 5},
                     {"cells", 3},
                     {"columns", 80},
                     {"parts", 3},
                     {"case_sensitive", false}};
  json sensitive = base;
  sensitive["case_sensitive"] = true;
  json within = base;
  within["within"] = 2;
  // With --width the cells no longer come from a number of columns, so "columns" is expected to be
  // absent and not merely different.
  json narrow = base;
  narrow.erase("columns");
  narrow["cells"] = 2;
  narrow["parts"] = 2;
  const Case cases[] = {
      {"beta", {}, base},
      {"beta", {"--case-sensitive"}, sensitive},
      {"beta & alpha", {"--within", "2"}, within},
      {"beta", {"--width", "2", "--parts", "2"}, narrow},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {name_, c.query, "--json"};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    const Outcome o = plot(arguments);
    ASSERT_EQ(o.status, 0) << o.err;
    const json last = json::parse(lines_of(o.out).back());
    // Compares the whole object, so a key too many fails as well as a wrong value.
    EXPECT_EQ(last["made"], c.made) << last.dump();
    EXPECT_EQ(last["lines"], 3);
    EXPECT_EQ(last["cells"], c.made["cells"]);
  }
}

// A status of -1 means that no pipe or terminal could be opened or that the child did not exit
// normally. 127 means that the program could not be executed.
struct Ran {
  int status = -1;
  std::string out;
};

// The binary with COLUMNS set to `columns` (unset when empty), its standard output a
// terminal `width` columns wide when `width` > 0, else a pipe.
Ran run_tool(const std::vector<std::string>& arguments, const std::string& columns, int width) {
  std::vector<std::string> words{kTool};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // The argument and environment lists are made before the fork, which leaves the child nothing
  // but system calls before it executes the program.
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    // The "=" is part of the prefix, so only COLUMNS itself is dropped and a longer name that
    // begins the same way is kept.
    if (std::string(*e).rfind("COLUMNS=", 0) != 0) environment.emplace_back(*e);
  }
  if (!columns.empty()) environment.push_back("COLUMNS=" + columns);
  std::vector<char*> argv, envp;
  // The pointers lead into the strings of `words`, which must not be added to or changed from here
  // until execve has used them.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Index 0 is the end this process reads, index 1 the child's standard output, for a pipe and for
  // a terminal alike, so the code below serves both.
  int out[2] = {-1, -1};
  if (width > 0) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(width);
    size.ws_row = 25;
    if (::openpty(&out[0], &out[1], nullptr, nullptr, &size) != 0) return {};
  } else if (::pipe(out) != 0) {
    return {};
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Standard input and standard error go to /dev/null, so standard output is the only one of the
    // three that can be a terminal, and messages do not mix with the output compared.
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(null, 2);
    ::close(out[0]);
    ::execve(kTool.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  Ran ran;
  char buffer[4096];
  // Reads to the end before waiting for the child, which could otherwise block on a full pipe. The
  // end is seen only because this process has closed its own copy of the writing side.
  for (;;) {
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got > 0) {
      ran.out.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // the end of a pipe, or EIO once a terminal's last writer has gone
    }
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // A terminal sends "\n" out as "\r\n" by default. With the carriage returns gone, the text can
  // be compared with that of a pipe or of a run in this process.
  if (width > 0) std::erase(ran.out, '\r');  // the terminal's own line ends
  return ran;
}

TEST_F(PlotPicture, OffATerminalTheCellsAndKwicRowsAreTheSameWhateverColumnsSays) {
  std::string source;
  for (int line = 1; line <= 100; ++line)
    source += line == 100 ? "end\n" : line % 7 == 0 ? "a long line of x\n" : "x\n";
  build(source);
  // COLUMNS is 30 here, yet the output goes to a pipe, so 80 columns are expected all the same.
  // This run is the reference for the unset, wider and narrower values below.
  const Ran first = run_tool({"plot", name_, "end", "x", "--json"}, "30", 0);
  ASSERT_EQ(first.status, 0);
  // "END  1 " (X's total is two digits wide: "END  1  ") and the rest is 80 columns.
  EXPECT_EQ(json::parse(lines_of(first.out).back())["cells"], 72);
  for (const std::string columns : {"", "300", "45"}) {
    EXPECT_EQ(run_tool({"plot", name_, "end", "x", "--json"}, columns, 0).out, first.out) << columns;
    // With END alone the label "END  1 " takes 7 columns, and 80 - 7 = 73 cells remain.
    EXPECT_EQ(run_tool({"plot", name_, "end", "--ascii"}, columns, 0).out,
              run_tool({"plot", name_, "end", "--ascii", "--width", "73"}, "", 0).out)
        << columns;
    const Ran kwic = run_tool({"find", name_, "long", "--kwic"}, columns, 0);
    ASSERT_EQ(kwic.status, 0);
    EXPECT_EQ(kwic.out, run_tool({"find", name_, "long", "--kwic", "--width", "80"}, "", 0).out) << columns;
    EXPECT_EQ(kwic.out, find({name_, "long", "--kwic", "--width", "80"}).out) << columns;
  }
}

TEST_F(PlotPicture, OnATerminalTheWidthFromColumnsLessTheLabelsAndNeverMoreCellsThanLines) {
  std::string source;
  // The word stands on the last line, so the last cell is filled and the row's length shows the
  // full number of cells. At 30 columns the label takes 7 and 23 cells remain: 22 blank and the
  // mark.
  for (int line = 1; line <= 100; ++line) source += line == 100 ? "end\n" : "x\n";
  build(source);
  // "END 1 " is 9 wide with "line": 30 - 9 cells, the last of which holds line 100.
  EXPECT_EQ(lines_of(run_tool({"plot", name_, "end", "--ascii"}, "30", 120).out).at(0),
            "END  1 " + std::string(22, ' ') + "#");
  // 300 columns would leave 293 cells, but 100 lines fill no more than 100. The next check shows
  // that --width 500 is held to the same limit.
  EXPECT_EQ(lines_of(run_tool({"plot", name_, "end", "--ascii"}, "300", 120).out).at(0).size(), 7u + 100u);
  EXPECT_EQ(lines_of(run_tool({"plot", name_, "end", "--ascii", "--width", "500"}, "300", 120).out).at(0).size(),
            7u + 100u);
  // Without COLUMNS, the terminal's own width.
  EXPECT_EQ(lines_of(run_tool({"plot", name_, "end", "--ascii"}, "", 50).out).at(0).size(), 50u);
  // A KWIC row as wide as the terminal, or as COLUMNS says on one.
  EXPECT_EQ(run_tool({"find", name_, "end", "--kwic", "--color=never"}, "", 50).out,
            find({name_, "end", "--kwic", "--width", "50"}).out);
  // The terminal is 50 wide and COLUMNS says 30: COLUMNS wins. --color=never keeps the row free of
  // colour codes, so it can be compared with the plain text of the run in this process.
  EXPECT_EQ(run_tool({"find", name_, "end", "--kwic", "--color=never"}, "30", 50).out,
            find({name_, "end", "--kwic", "--width", "30"}).out);
}

}  // namespace
}  // namespace quaridex::tools
