// find's rows, KWIC rows and counts of texts as data: TSV and CSV against the JSON of the
// same command, KWIC's left, hit and right against the plain KWIC rows, over one base and a
// set of texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/csv_read_back.hpp"
#include "support/temp_dir.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/find.hpp"

namespace quaridex::tools {
namespace {

using json = nlohmann::json;
using testing::lines_of;
using Outcome = testing::CommandOutcome;
using Table = std::vector<std::vector<std::string>>;

Outcome find(const std::vector<std::string>& arguments) { return testing::run_command(run_find_command, arguments); }

// A JSON value as its cell: a number in digits, a string as it is, empty where the row
// has no such key.
std::string cell_of(const json& row, const std::string& key) {
  if (!row.contains(key)) return "";
  const json& value = row[key];
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// A TSV cell holds no tab or line end: each is a blank.
std::string as_tsv_cell(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }
std::string after_first_line(const std::string& text) {
  const std::size_t end = text.find('\n');
  return end == std::string::npos ? "" : text.substr(end + 1);
}

// One base built from its file (so that it keeps its source's places) and a set of two texts.
class FindAsData : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string one = dir_.write("kjv.txt", testing::concordance_text(7, 400));
    ASSERT_EQ(testing::run_command(run_build_command, {"-q", one, base_}).status, 0);
    const std::string a = dir_.write("alpha.txt", testing::concordance_text(8, 150));
    const std::string b = dir_.write("beta.txt", testing::concordance_text(9, 120));
    const Outcome built = testing::run_command(run_build_command, {"-q", a, b, set_});
    ASSERT_EQ(built.status, 0) << built.err;
  }

  testing::ScopedTempDir dir_;
  std::string base_ = dir_.file("B");
  std::string set_ = dir_.file("S");
};

TEST_F(FindAsData, TsvAndCsvRowsAreTheJsonRowsAndTheSummaryGoesToStandardError) {
  if (!testing::csv_reader_present()) GTEST_SKIP() << "no python3 to read CSV with";
  const std::vector<std::string> row_keys = {"excerpt",     "text",          "source_file",
                                             "source_line", "source_column", "source_text"};
  struct Target {
    std::string name;
    std::vector<std::string> place_keys;
  };
  const std::vector<Target> targets = {
      {base_, {"id", "line"}},
      {set_, {"id", "volume", "line", "set_line", "text_name", "text_line"}},
  };
  for (const Target& t : targets) {
    std::vector<std::string> header = t.place_keys;
    header.insert(header.end(), row_keys.begin(), row_keys.end());
    for (const std::string query : {"lord", "god & king", "stone | zebra", "the lord", "l*t"}) {
      const std::string label = t.name + " " + query;
      const Outcome as_json = find({t.name, query, "--json"});
      ASSERT_EQ(as_json.status, 0) << label << as_json.err;
      const std::vector<std::string> objects = lines_of(as_json.out);
      ASSERT_GT(objects.size(), 1u) << label;
      const json summary = json::parse(objects.back());
      EXPECT_EQ(summary["total"], objects.size() - 1) << label;
      for (const auto& [option, dialect] : {std::pair{"--tsv", "excel-tab"}, std::pair{"--csv", "excel"}}) {
        const Outcome table = find({t.name, query, option});
        EXPECT_EQ(table.status, as_json.status) << label << option;
        // The summary is the JSON's last object after "# ", the notes after it as JSON has them.
        EXPECT_EQ(first_line(table.err), "# " + objects.back()) << label << option;
        EXPECT_EQ(after_first_line(table.err), as_json.err) << label << option;
        const Table read = testing::read_rows(table.out, dialect);
        ASSERT_EQ(read.size(), objects.size()) << label << option << ": a header row, then a row a JSON row";
        EXPECT_EQ(read.front(), header) << label << option;
        for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
          const json row = json::parse(objects[i]);
          std::vector<std::string> expected;
          for (const std::string& key : header) {
            const std::string cell = cell_of(row, key);
            expected.push_back(std::string(option) == "--tsv" ? as_tsv_cell(cell) : cell);
          }
          EXPECT_EQ(read[i + 1], expected) << label << option << " row " << i + 1;
          // No key of JSON is left out of the table.
          for (const auto& item : row.items()) {
            EXPECT_NE(std::find(header.begin(), header.end(), item.key()), header.end()) << label << item.key();
          }
        }
      }
    }
  }
  // RFC 4180: every line ends in CRLF, a cell with a comma in quotes.
  const std::string csv = find({base_, "lord", "--csv"}).out;
  EXPECT_EQ(csv.find('\n'), csv.find("\r\n") + 1);
  EXPECT_NE(csv.find(",\"lord, "), std::string::npos) << "the fixture's commas are in its cells, quoted";
}

TEST_F(FindAsData, TheSummarySaysHowTheRowsWereMade) {
  const Outcome rows = find({set_, "god & king", "--within", "4", "--case-sensitive", "--texts", "beta*", "--tsv"});
  ASSERT_EQ(rows.status, 0) << rows.err;
  ASSERT_EQ(rows.err.rfind("# ", 0), 0u) << rows.err;
  const json summary = json::parse(first_line(rows.err).substr(2));
  const json& made = summary["made"];
  EXPECT_EQ(made["version"], QUARIDEX_VERSION_TEXT);
  EXPECT_EQ(made["set"], set_);
  EXPECT_EQ(made["lines"], 120) << "the lines of the texts chosen";
  EXPECT_EQ(made["query"], "god & king");
  EXPECT_EQ(made["case_sensitive"], true);
  EXPECT_EQ(made["within"], 4);
  EXPECT_EQ(made["texts"], "beta*");
  EXPECT_EQ(summary["total"], lines_of(rows.out).size() - 1);

  const json kwic =
      json::parse(lines_of(find({base_, "lord", "--kwic", "--width", "64", "--sort", "1L,hit", "--json"}).out).back());
  EXPECT_EQ(kwic["made"]["width"], 64);
  EXPECT_EQ(kwic["made"]["sort"], "1L,hit");
  EXPECT_EQ(kwic["made"]["query"], "LORD");
  EXPECT_EQ(kwic["made"]["case_sensitive"], false);
  EXPECT_FALSE(kwic["made"].contains("within"));

  // Nothing found: the header alone, the summary and then why, as JSON says it.
  const Outcome none = find({base_, "lord & bread", "--within", "1", "--csv"});
  const Outcome none_json = find({base_, "lord & bread", "--within", "1", "--json"});
  ASSERT_EQ(none.status, 1) << none.err;
  EXPECT_EQ(none.out, "id,line,excerpt,text,source_file,source_line,source_column,source_text\r\n");
  EXPECT_EQ(none.err, "# " + none_json.out + none_json.err);
}

// The columns a UTF-8 text takes, one a character, as the KWIC row counts them.
std::size_t characters_of(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0u) != 0x80u ? 1 : 0;
  return n;
}

// The bytes of the first `characters` characters of `text`.
std::size_t bytes_of_first(std::string_view text, std::size_t characters) {
  std::size_t at = 0;
  for (; at < text.size() && characters > 0; --characters) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0u) == 0x80u) ++at;
  }
  return at;
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(text.substr(first, text.find_last_not_of(' ') + 1 - first));
}

// The columns before a plain KWIC row's context, as find prints them for `row`: the running
// number and the line (a base), the running number and TEXT:LINE (a set of texts), or
// FILE:LINE:COLUMN: (--source).
std::string plain_prefix(const json& row, bool source) {
  if (source) {
    return row["source_file"].get<std::string>() + ":" + std::to_string(row["source_line"].get<int>()) + ":" +
           std::to_string(row["source_column"].get<int>()) + ": ";
  }
  if (!row.contains("text_name")) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%-5d%-6d", row["id"].get<int>(), row["line"].get<int>());
    return prefix;
  }
  const auto padded = [](const std::string& text, std::size_t columns) {
    return text + std::string(text.size() < columns ? columns - text.size() : 1, ' ');
  };
  return padded(std::to_string(row["id"].get<int>()), 7) + row["text_name"].get<std::string>() +
         padded(":" + std::to_string(row["text_line"].get<int>()), 7);
}

// What is left of `shown` (one side of a plain row, blanks trimmed) once `kept` (its data) is
// taken off the end nearer the hit: nothing, or one word the row's edge cut, parted from
// `kept` by blanks.
void expect_only_a_cut_word_left_out(const std::string& shown, const std::string& kept, bool left,
                                     const std::string& label) {
  ASSERT_LE(kept.size(), shown.size()) << label;
  const std::string near = left ? shown.substr(shown.size() - kept.size()) : shown.substr(0, kept.size());
  EXPECT_EQ(near, kept) << label;
  const std::string rest = left ? shown.substr(0, shown.size() - kept.size()) : shown.substr(kept.size());
  if (rest.empty()) return;
  EXPECT_EQ(trimmed(rest).find(' '), std::string::npos) << label << ": only one word is left out, [" << rest << "]";
  if (!kept.empty()) {
    EXPECT_EQ(left ? rest.back() : rest.front(), ' ') << label;
  }
}

TEST_F(FindAsData, KwicDataIsThePlainKwicRowInItsOrderLeftHitAndRightInWholeWords) {
  struct Case {
    std::string target;
    std::string query;
    std::vector<std::string> more;
  };
  const std::vector<Case> cases = {
      {base_, "lord", {}},
      {base_, "lord", {"--sort", "hit"}},
      {base_, "god & king", {"--sort", "1L"}},
      {base_, "l*t", {"--sort", "2R,1L"}},
      {base_, "the lord", {"--sort", "1R"}},
      {base_, "zebra", {"--source"}},
      {base_, "stone", {"--source", "--sort", "1L"}},
      {set_, "lord", {}},
      {set_, "god", {"--sort", "1L"}},
      {set_, "stone | zebra", {"--sort", "hit,1R"}},
  };
  for (const Case& c : cases) {
    for (const std::string width : {"40", "77"}) {
      std::vector<std::string> arguments = {c.target, c.query, "--kwic", "--width", width};
      arguments.insert(arguments.end(), c.more.begin(), c.more.end());
      std::string label = c.query + " --width " + width;
      for (const std::string& m : c.more) label += " " + m;
      const Outcome plain = find(arguments);
      ASSERT_EQ(plain.status, 0) << label << plain.err;
      arguments.push_back("--json");
      const Outcome data = find(arguments);
      ASSERT_EQ(data.status, 0) << label << data.err;
      const std::vector<std::string> rows = lines_of(plain.out);
      const std::vector<std::string> objects = lines_of(data.out);
      ASSERT_EQ(objects.size(), rows.size() + 1) << label;
      const bool source = std::find(c.more.begin(), c.more.end(), "--source") != c.more.end();
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const json row = json::parse(objects[i]);
        const std::string where = label + " row " + std::to_string(i + 1) + ": " + rows[i];
        // The same row at the same place: its prefix is made of the data's place.
        const std::string prefix = plain_prefix(row, source);
        ASSERT_EQ(rows[i].substr(0, prefix.size()), prefix) << where;
        EXPECT_TRUE(row.contains("source_line")) << where << ": the base keeps its source's places";
        const std::string context = rows[i].substr(prefix.size());
        const std::size_t columns = std::stoul(width) > prefix.size() + 20 ? std::stoul(width) - prefix.size() : 20;
        const std::size_t half = bytes_of_first(context, columns / 2);
        const std::string hit = row["hit"];
        ASSERT_EQ(context.substr(half, hit.size()), hit) << where;
        ASSERT_LE(characters_of(context), columns) << where;
        expect_only_a_cut_word_left_out(trimmed(context.substr(0, half)), row["left"], true, where);
        expect_only_a_cut_word_left_out(trimmed(context.substr(half + hit.size())), row["right"], false, where);
      }
      // TSV and CSV hold the same cells under the same keys.
      arguments.back() = "--tsv";
      const Outcome tsv = find(arguments);
      const std::vector<std::string> lines = lines_of(tsv.out);
      ASSERT_EQ(lines.size(), objects.size()) << label;
      EXPECT_EQ(first_line(tsv.err), "# " + objects.back()) << label;
      const std::string header = c.target == base_
                                     ? "id\tline\tsource_file\tsource_line\tsource_column\tleft\thit\tright"
                                     : "id\tvolume\tline\tset_line\ttext_name\ttext_line\tsource_file\t"
                                       "source_line\tsource_column\tleft\thit\tright";
      ASSERT_EQ(lines.front(), header) << label;
      std::vector<std::string> keys;
      for (std::size_t from = 0; from <= header.size();) {
        const std::size_t tab = std::min(header.find('\t', from), header.size());
        keys.push_back(header.substr(from, tab - from));
        from = tab + 1;
      }
      for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
        const json row = json::parse(objects[i]);
        std::string expected;
        for (std::size_t k = 0; k < keys.size(); ++k) expected += (k == 0 ? "" : "\t") + cell_of(row, keys[k]);
        EXPECT_EQ(lines[i + 1], expected) << label;
      }
    }
  }
}

TEST_F(FindAsData, KwicSidesKeepOnlyTheWordsTheRowShowsWhole) {
  testing::ScopedTempDir dir;
  const std::string name = dir.file("W");
  // The source's own text where the base keeps it: its accents, which the base folds.
  const std::string source = dir.write("w.txt",
                                       "alpha bravo charlie delta echo foxtrot\n"
                                       "golf hotel india juliet kilo lima\n"
                                       "mike caf\xC3\xA9 noir oscar papa quebec\n");
  ASSERT_EQ(testing::run_command(run_build_command, {"-q", source, name}).status, 0);
  struct Case {
    std::string query;
    std::string width;
    std::string left, hit, right;
  };
  // A row of N columns is its 11 columns of place and N - 11 of context (never under 20),
  // half of them left of the hit.
  const std::vector<Case> cases = {
      // 24 columns: "o lima mike" and "noir os", KILO and OSCAR cut by the row's edges.
      {"cafe", "35", "lima mike", "caf\xC3\xA9", "noir"},
      // 30 columns: "kilo lima mike " and "noir oscar", each a blank or the edge after it.
      {"cafe", "41", "kilo lima mike", "caf\xC3\xA9", "noir oscar"},
      // Nothing before the text's first word.
      {"alpha", "41", "", "alpha", "bravo"},
      // Nothing after its last; the words before the hit taken from the line before.
      {"quebec", "41", "oscar papa", "quebec", ""},
      {"golf", "61", "delta echo foxtrot", "golf", "hotel india juliet"},
      {"golf", "20", "foxtrot", "golf", "hotel"},
  };
  for (const Case& c : cases) {
    const Outcome o = find({name, c.query, "--kwic", "--width", c.width, "--json"});
    ASSERT_EQ(o.status, 0) << c.query << o.err;
    const json row = json::parse(lines_of(o.out).front());
    EXPECT_EQ(row["left"], c.left) << c.query << " " << c.width;
    EXPECT_EQ(row["hit"], c.hit) << c.query << " " << c.width;
    EXPECT_EQ(row["right"], c.right) << c.query << " " << c.width;
  }
  // Without its map the base's own text, its accents folded, is cut the same way.
  std::filesystem::remove(name + ".sources");
  const Outcome folded = find({name, "cafe", "--kwic", "--width", "35", "--json"});
  ASSERT_EQ(folded.status, 0) << folded.err;
  const json row = json::parse(lines_of(folded.out).front());
  EXPECT_EQ(row["left"], "lima mike");
  EXPECT_EQ(row["hit"], "cafe");
  EXPECT_EQ(row["right"], "noir");
  EXPECT_FALSE(row.contains("source_file"));
}

TEST_F(FindAsData, CountsOfTextsAsTsvAndCsvAreTheirJson) {
  if (!testing::csv_reader_present()) GTEST_SKIP() << "no python3 to read CSV with";
  for (const std::string query : {"lord", "zebra & stone"}) {
    const Outcome as_json = find({set_, query, "--count", "--by-text", "--json"});
    ASSERT_EQ(as_json.status, 0) << query << as_json.err;
    const std::vector<std::string> objects = lines_of(as_json.out);
    ASSERT_EQ(objects.size(), 3u) << query << ": a line a text, then the summary";
    EXPECT_EQ(json::parse(objects.back())["made"]["by"], "text") << query;
    Table expected = {{"text", "count"}};
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
      const json row = json::parse(objects[i]);
      expected.push_back({row["text"], row["count"].dump()});
    }
    for (const auto& [option, dialect] : {std::pair{"--tsv", "excel-tab"}, std::pair{"--csv", "excel"}}) {
      const Outcome table = find({set_, query, "--count", "--by-text", option});
      EXPECT_EQ(table.status, 0) << query << option;
      EXPECT_EQ(testing::read_rows(table.out, dialect), expected) << query << option;
      EXPECT_EQ(table.err, "# " + objects.back() + "\n") << query << option;
    }
  }
}

TEST_F(FindAsData, FormsThatDoNotGoTogetherAreRefused) {
  const std::string usage =
      "usage: quaridex-base find NAME QUERY... [--json | --tsv | --csv] [--count [--by-text | --by FIELD] | --kwic "
      "[--width N] [--sort KEYS]] [--source] [--raw] [--within N] [--case-sensitive] [--color[=WHEN]] [--texts LIST] "
      "[--where COND] [--jobs N]\n";
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--json", "--tsv"}, "--json, --tsv and --csv do not go together"},
      {{"--csv", "--tsv"}, "--json, --tsv and --csv do not go together"},
      {{"--kwic", "--json", "--csv"}, "--json, --tsv and --csv do not go together"},
      {{"--tsv", "--count"}, "--tsv and --count do not go together"},
      {{"--csv", "--count"}, "--csv and --count do not go together"},
      {{"--kwic", "--count"}, "--kwic and --count do not go together"},
      {{"--tsv", "--raw"}, "TSV is UTF-8: --raw does not go with --tsv"},
      {{"--csv", "--kwic", "--raw"}, "CSV is UTF-8: --raw does not go with --csv"},
      {{"--kwic", "--json", "--raw"}, "JSON is UTF-8: --raw does not go with --json"},
      {{"--csv", "--source"}, "--source does not go with --csv (its rows carry source_line and source_column)"},
      {{"--tsv", "--sort", "hit"}, "--sort goes with --kwic"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {base_, "lord"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome o = find(arguments);
    EXPECT_EQ(o.status, 2) << c.message;
    EXPECT_EQ(o.out, "") << c.message;
    EXPECT_EQ(o.err, "quaridex-base: find: " + c.message + "\n" + usage) << c.message;
  }
}

}  // namespace
}  // namespace quaridex::tools
