// The place find gives a hit in its source, FILE:LINE:COLUMN as grep -n --column gives it:
// the column is the byte of the source line where the hit's word begins, whatever the
// source's encoding, its letters beyond ASCII, its tabs and the wrapping of its long lines.
// Each case is checked against the source's own bytes, read here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/command_outcome.hpp"
#include "support/temp_dir.hpp"
#include "tools/base/source_map.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/find.hpp"

namespace quaridex::tools {
namespace {

using nlohmann::json;
using testing::lines_of;
using testing::run_command;
using Place = std::pair<int, int>;  // source line and column, from 1

// Latin-1 text as UTF-16LE with its byte-order mark.
std::string utf16le(const std::string& latin1) {
  std::string out = "\xFF\xFE";
  for (const char c : latin1) {
    out += c;
    out += '\0';
  }
  return out;
}

// Where `needle` stands in each line of `source`, lines ended by LF as the source's code
// units spell it (`unit` bytes each), a byte-order mark not counted in the first line's
// columns: each place where it begins a word (no ASCII letter just before it).
std::vector<Place> places_in(std::string source, const std::string& needle, std::size_t unit) {
  if (source.rfind("\xFF\xFE", 0) == 0) source.erase(0, 2);
  if (source.rfind("\xEF\xBB\xBF", 0) == 0) source.erase(0, 3);
  const std::string line_end = unit == 2 ? std::string("\n\0", 2) : "\n";
  std::vector<Place> places;
  int line = 1;
  for (std::size_t start = 0; start < source.size(); ++line) {
    std::size_t end = source.find(line_end, start);
    while (end != std::string::npos && (end - start) % unit != 0) end = source.find(line_end, end + 1);
    if (end == std::string::npos) end = source.size();
    const std::string text = source.substr(start, end - start);
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
      const char before = at >= unit ? text[at - unit] : ' ';
      const bool in_word = (before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z');
      if (at % unit == 0 && !in_word) places.emplace_back(line, static_cast<int>(at) + 1);
    }
    start = end + line_end.size();
  }
  return places;
}

// The FILE:LINE:COLUMN: of each row of `out`, those of `file`.
std::vector<Place> places_printed(const std::string& out, const std::string& file) {
  std::vector<Place> places;
  for (const std::string& row : lines_of(out)) {
    int line = 0;
    int column = 0;
    EXPECT_EQ(row.rfind(file + ":", 0), 0u) << row;
    EXPECT_EQ(std::sscanf(row.c_str() + file.size(), ":%d:%d: ", &line, &column), 2) << row;
    places.emplace_back(line, column);
  }
  return places;
}

// The source_line and source_column of each JSON row of `out`, and the line of the base.
std::vector<Place> places_in_json(const std::string& out, std::vector<int>* base_lines = nullptr) {
  std::vector<Place> places;
  for (const std::string& object : lines_of(out)) {
    const json row = json::parse(object);
    if (!row.contains("source_column")) continue;
    places.emplace_back(row["source_line"].get<int>(), row["source_column"].get<int>());
    if (base_lines != nullptr) base_lines->push_back(row["line"].get<int>());
  }
  return places;
}

// `count` characters of five-letter words, to push a hit past the base's width of a line.
std::string letters_before(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += i % 6 == 5 ? ' ' : static_cast<char>('a' + i % 5);
  return text;
}

TEST(HitColumns, EachRowNamesTheSourceByteWhereItsHitBegins) {
  struct Case {
    std::string name;
    std::string source;                     // the file's bytes
    bool wrapped;                           // the hits stand in a base line that goes on a source line
    std::vector<std::string> options = {};  // the build's
    std::string query = "waters";
    std::string needle = "waters";  // the hit's word as the source's bytes spell it
    std::size_t unit = 1;           // the bytes of a code unit
  };
  const std::string wrapped = letters_before(100);
  const std::string waters16 = utf16le("waters").substr(2);
  const std::vector<Case> cases = {
      {"ASCII", "In the beginning\nand the face of the waters, the waters\n", false},
      {"the word's second occurrence", "waters to waters\n", false},
      {"UTF-8 accents before the hit", "Stra\u00DFe\ncaf\u00E9 cr\u00E8me \u00FCber waters\nna\u00EFve waters\n",
       false},
      {"UTF-8 with a byte-order mark", "\uFEFFcaf\u00E9 waters\nwaters\n", false},
      {"UTF-8, its letters kept", "caf\u00E9 waters\n", false, {"--keep-letters"}},
      {"the second base line of a long line", "first\n" + wrapped + " waters and more waters\n", true},
      {"a long line with accents in its first base line", "first\n\u00E9\u00E9 " + wrapped + " waters\n", true},
      {"tabs", "\tx\twaters\n\t\twaters\n", false},
      {"a control byte", "a\001b waters\n", false},
      {"a phrase", "cr\u00E8me de la waters deep\n", false, {}, "\"waters deep\"", "waters deep"},
      {"UTF-16", utf16le("caf\xE9 waters\nthe \xDF waters and waters\n"), false, {}, "waters", waters16, 2},
      {"UTF-16, a long line", utf16le("\xE9 " + wrapped + " waters\n"), true, {}, "waters", waters16, 2},
      {"Windows-1252", "caf\xE9 \xDF waters\n\x93quoted\x94 waters\n", false},
      // Read through iconv, whose columns are worked back from the line's start.
      {"ISO-8859-7", "\xE1\xE2 " + wrapped + " waters\n", true, {"--encoding", "ISO-8859-7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScopedTempDir dir;
    const std::string source = dir.write("source.txt", c.source);
    const std::string base = dir.file("B");
    std::vector<std::string> arguments = {source, base};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const testing::CommandOutcome built = run_command(run_build_command, arguments);
    ASSERT_EQ(built.status, 0) << built.err;
    // Where the file's own bytes hold the hit's word.
    const std::vector<Place> expected = places_in(testing::read_file(source), c.needle, c.unit);
    ASSERT_FALSE(expected.empty());

    const testing::CommandOutcome rows = run_command(run_find_command, {base, c.query, "--source"});
    ASSERT_EQ(rows.status, 0) << rows.err;
    EXPECT_EQ(rows.err, "");
    EXPECT_EQ(places_printed(rows.out, source), expected) << rows.out;
    // The same places in JSON, with --raw (which shows the base's bytes), and before a KWIC row.
    std::vector<int> base_lines;
    EXPECT_EQ(places_in_json(run_command(run_find_command, {base, c.query, "--json"}).out, &base_lines), expected);
    EXPECT_EQ(places_printed(run_command(run_find_command, {base, c.query, "--source", "--raw"}).out, source),
              expected);
    EXPECT_EQ(places_printed(run_command(run_find_command, {base, c.query, "--source", "--kwic"}).out, source),
              expected);
    // Sorted, each row keeps its own place.
    std::vector<Place> sorted = places_printed(
        run_command(run_find_command, {base, c.query, "--source", "--kwic", "--sort", "1R"}).out, source);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);

    // Once the source has moved, the row's place is worked out from the base's line.
    SourceMap map;
    std::string fault;
    ASSERT_TRUE(parse_source_map(testing::read_file(base + ".sources"), map, fault)) << fault;
    std::filesystem::rename(source, dir.file("moved.txt"));
    const testing::CommandOutcome moved = run_command(run_find_command, {base, c.query, "--source"});
    ASSERT_EQ(moved.status, 0) << moved.err;
    const std::vector<Place> moved_places = places_printed(moved.out, source);
    const std::vector<std::string> moved_rows = lines_of(moved.out);
    ASSERT_EQ(moved_places.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const SourcePlace start = map.place_of(base_lines[i]);
      ASSERT_EQ(moved_places[i].first, start.line);
      // The base's line cannot tell what the source held before the hit (a tab, a letter
      // folded), so the row names where its line starts.
      EXPECT_EQ(moved_places[i].second, start.column) << moved_rows[i];
      EXPECT_LE(start.column, expected[i].second);
      EXPECT_EQ(start.column > 1, c.wrapped) << moved_rows[i];
    }
    EXPECT_EQ(places_in_json(run_command(run_find_command, {base, c.query, "--json"}).out), moved_places);
  }
}

}  // namespace
}  // namespace quaridex::tools
