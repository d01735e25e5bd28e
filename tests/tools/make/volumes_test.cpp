/*
 * Checks the cutting of a long source text into numbered volumes, and the commands that query such
 * a set as one text. The first tests call the cutting, piece and hashing functions directly; the
 * later ones build sets in a temporary folder and compare what commands print with a separate scan
 * of the same source. Replacing a set is tested by stopping a build process at a named step,
 * signalling it and looking at which set remains. A build writes temporaries, then a journal, then
 * renames: ended before the journal it leaves the old set, after it the new one comes in. Tests
 * near the end also run the program through a shell, for pipes, memory and file size limits.
 */
#include "tools/make/volumes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/fixture.hpp"
#include "support/shell_run.hpp"
#include "support/temp_dir.hpp"
#include "support/tool_process.hpp"
#include "tools/base/source_map.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/cli/messages.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/check.hpp"
#include "tools/commands/collocates.hpp"
#include "tools/commands/find.hpp"
#include "tools/commands/plot.hpp"
#include "tools/commands/words.hpp"
#include "tools/make/base_builder.hpp"
#include "tools/make/layout.hpp"
#include "tools/text/source_text.hpp"

namespace quaridex::tools {
namespace {

using nlohmann::json;
using testing::ScannedText;
using testing::ScopedTempDir;

using Outcome = testing::CommandOutcome;
using testing::lines_of;

using testing::Command;
// Takes the command's own function, so a test passes run_find_command and the like directly. The
// overload called with dir_ further down takes a shell line instead.
Outcome run(Command command, const std::vector<std::string>& arguments) {
  return testing::run_command(command, arguments);
}

// Pieces of the given occurrences each; "" is a blank line, "+" continues the source line
// before it (a wrapped piece).
std::vector<VolumePiece> pieces_of(const std::vector<std::string>& shape) {
  std::vector<VolumePiece> pieces;
  int source_line = 0;
  for (const std::string& s : shape) {
    VolumePiece p;
    p.starts_source_line = s.empty() || s[0] != '+';
    if (p.starts_source_line) ++source_line;
    p.source_line = source_line;
    p.blank = s.empty();
    // std::stoi throws on an empty string, so a blank piece gets its 0 without being parsed.
    p.occurrences = s.empty() ? 0 : std::stoi(p.starts_source_line ? s : s.substr(1));
    pieces.push_back(p);
  }
  return pieces;
}

// Each case gives the expected first piece of every volume. The loop after it checks the same
// result against the limits themselves, so a wrongly written expectation would show as well.
TEST(VolumeCuts, BetweenLinesAtANearBlankLineWithinTheLimits) {
  struct Case {
    const char* name;
    std::vector<std::string> shape;
    VolumeLimits limits;
    std::vector<std::size_t> starts;
    bool beyond = false;  // a line that no volume can hold
  };
  // The limits stand in the order lines, occurrences, and how many occurrences may be given up to
  // reach a blank line. In the third case the volume is full at 4+0+4+4 = 12; going back to the
  // blank line gives up 4+4 = 8, which a third limit of 8 allows and 7 does not. In the wrapped
  // case 4+4+4 passes 10, so the cut goes back to piece 1, where the source line starts. A blank
  // line that is the volume's first piece does not count, although giving up 6 would be allowed
  // there.
  const Case cases[] = {
      {"all fits", {"5", "5", "", "5"}, {10, 15, 3}, {0}},
      {"nothing at all", {}, {10, 15, 3}, {0}},
      {"full after 4 lines, the blank line is near", {"4", "", "4", "4", "4"}, {10, 12, 8}, {0, 2}},
      {"the blank line is too far back", {"4", "", "4", "4", "4"}, {10, 12, 7}, {0, 4}},
      {"the lines limit", {"1", "1", "1", "1", "1"}, {2, 100, 0}, {0, 2, 4}},
      {"a wrapped source line is not cut", {"4", "4", "+4", "+1", "4"}, {10, 10, 0}, {0, 1, 4}},
      {"a source line longer than a volume is", {"2", "+4", "+4", "+4", "1"}, {10, 8, 0}, {0, 2, 4}},
      {"a blank line first in a volume is no cut", {"", "6", "6"}, {10, 6, 6}, {0, 2}},
      // The layout then refuses the volume with the counts, as a build refuses such a text.
      {"the last line alone beyond the limits", {"3", "9"}, {10, 8, 0}, {0, 1}, true},
  };
  for (const Case& c : cases) {
    const std::vector<VolumePiece> pieces = pieces_of(c.shape);
    const std::vector<std::size_t> starts = cut_volumes(pieces, c.limits);
    EXPECT_EQ(starts, c.starts) << c.name;
    for (std::size_t v = 0; v < starts.size() && !c.beyond; ++v) {
      // A volume ends where the next one starts, and the last one ends with the pieces. Starts {0,
      // 2} over 5 pieces give the ranges 0 to 1 and 2 to 4.
      const std::size_t end = v + 1 < starts.size() ? starts[v + 1] : pieces.size();
      int occurrences = 0;
      for (std::size_t p = starts[v]; p < end; ++p) occurrences += pieces[p].occurrences;
      EXPECT_LE(occurrences, c.limits.occurrences) << c.name << ", volume " << v + 1;
      EXPECT_LE(static_cast<int>(end - starts[v]), c.limits.lines) << c.name << ", volume " << v + 1;
    }
  }
}

// The pieces must be the very lines that split_into_lines gives, with the place of each in the
// source added. The text mixes line ends, long words, an empty line and a control character.
TEST(VolumeCuts, PiecesAreTheBuildersLinesWithTheirSourceLines) {
  const std::string text = "first line\r\nsecond\rthird, " + std::string(80, 'x') + " tail of the third\n\n" +
                           std::string(100, 'y') + " zz\n\x01\nlast";
  const std::vector<VolumePiece> pieces = volume_pieces(text, false, {});
  std::vector<std::string> texts;
  for (const VolumePiece& p : pieces) texts.push_back(p.text);
  EXPECT_EQ(texts, split_into_lines(text));
  const std::vector<std::int64_t> expected_lines = {1, 2, 3, 3, 3, 4, 5, 5, 6, 7};
  std::vector<std::int64_t> source_lines;
  for (const VolumePiece& p : pieces) source_lines.push_back(p.source_line);
  EXPECT_EQ(source_lines, expected_lines);
  // A wrapped line's further pieces start where their first byte stands in the source line:
  // "third, " takes 7 bytes, the 80 x's are cut after 72 of them, the 100 y's likewise.
  std::vector<std::int64_t> columns;
  for (const VolumePiece& p : pieces) columns.push_back(p.source_column);
  const std::vector<std::int64_t> expected_columns = {1, 1, 1, 8, 8 + 72, 1, 1, 73, 1, 1};
  EXPECT_EQ(columns, expected_columns);
  EXPECT_EQ(pieces[0].occurrences, 2);
  EXPECT_TRUE(pieces[5].blank);
  EXPECT_FALSE(pieces[4].blank);
  EXPECT_FALSE(pieces[3].starts_source_line);
  // Five words less the two of "the" leave 3. The stopword is given in capitals and the text in
  // small letters, so the comparison has to ignore case.
  EXPECT_EQ(volume_pieces("the cat and the hat", false, {"THE"})[0].occurrences, 3) << "stopwords are not counted";
}

TEST(VolumeSource, HashedPieceByPieceAsTheWholeIsHashed) {
  // Every length around the eight bytes a step of the old hash takes, cut into pieces of
  // every size, in both forms.
  std::string bytes;
  // 37 is odd, so the low eight bits of i * 37 + 11 differ for all 41 values of i. A hash that
  // mixed up two bytes would therefore give another value. 41 is five steps of eight and one byte
  // over.
  for (int i = 0; i < 41; ++i) bytes += static_cast<char>(i * 37 + 11);
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    const std::string_view whole = std::string_view(bytes).substr(0, length);
    for (std::size_t size = 1; size <= 10; ++size) {
      for (const SourceHashForm form : {SourceHashForm::kSha256, SourceHashForm::kOld}) {
        SourceHashing hashing(form);
        // For length 0 the loop adds nothing, so a hashing that was given no bytes must equal the
        // hash of an empty text.
        for (std::size_t at = 0; at < whole.size(); at += size) hashing.add(whole.substr(at, size));
        EXPECT_EQ(hashing.value(), source_hash(whole, form)) << "length " << length << ", pieces of " << size;
      }
    }
  }
}

// Gives each test a fresh temporary folder, one large text shared between the tests, and a helper
// that builds a set from a text. With the default base name V, the set is V.volumes and its
// volumes are V1, V2 and so on.
class VolumeSet : public testing::QuaridexTest {
 protected:
  // A text of about 230,000 occurrences in lines within 72 characters, with blank lines.
  static const std::string& large_text() {
    // Made at the first call and kept for the rest of the run, since many tests use it and some
    // call this several times within one expression.
    static const std::string text = testing::concordance_text(17, 52000);
    return text;
  }
  // Every call writes its text to source.txt, over that of the call before. A test that needs two
  // sources at once has to keep the other under its own name, as large.txt below. A second call
  // with the same base replaces the set.
  std::string build_set(const std::string& text, const std::string& base = "V") {
    std::string name = dir_.file(base);
    const Outcome o = run(run_build_command, {"--volumes", dir_.write("source.txt", text), name});
    // An ASSERT macro returns without a value, which a function returning a string cannot do, so a
    // failed build is only noted here and the test goes on.
    EXPECT_EQ(o.status, 0) << o.err;
    return name;
  }
  ScopedTempDir dir_;
};

// Ties each row found over the set back to the source three ways: by volume and line, by the line
// through the set, and by the mapped source line and column. All three must give the line where
// the scan finds the word.
TEST_F(VolumeSet, EveryVolumeIsSoundAndTheirRowsAreAScanOfTheWholeSource) {
  const std::string& text = large_text();
  const std::string name = build_set(text);
  QueryTarget target;
  std::string error;
  ASSERT_TRUE(resolve_query_target(name, target, error)) << error;
  ASSERT_TRUE(target.is_set);
  // About 230,000 occurrences at no more than 99,999 a volume need at least three volumes.
  ASSERT_GE(target.volumes.size(), 3u);
  EXPECT_EQ(target.volumes[0].source_line, 1);
  const ScannedText scan(text);
  // Each volume is a sound base within the format's limits, and starts at its listed line.
  std::vector<int> first_line;  // the source line of each volume's line 1
  for (std::size_t v = 0; v < target.volumes.size(); ++v) {
    EXPECT_EQ(target.volumes[v].label, "V" + std::to_string(v + 1));
    const Outcome checked = run(run_check_command, {target.volumes[v].name});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    const Outcome counted = run(run_words_command, {target.volumes[v].name, "--json"});
    // The last line of the JSON output is the summary, and its count must stay within the 99,999
    // occurrences a base can hold.
    EXPECT_LE(json::parse(lines_of(counted.out).back())["occurrences"].get<int>(), 99999);
    first_line.push_back(static_cast<int>(target.volumes[v].source_line));
    if (v > 0) {
      // Cut at a blank line when one is near: the line before a volume is blank.
      EXPECT_TRUE(scan.lines[static_cast<std::size_t>(first_line[v]) - 2].empty()) << "volume " << v + 1;
    }
  }
  // The rows over the set: every occurrence of the source, in order, each naming its volume.
  const std::vector<std::string> source_lines = lines_of(testing::read_file(dir_.file("source.txt")));
  // The set is named by its listing file here and by its bare name in the count further down. Both
  // must lead to the same volumes.
  for (const std::string word : {"ZEBRA", "LORD"}) {
    const Outcome found = run(run_find_command, {name + ".volumes", word, "--json"});
    ASSERT_EQ(found.status, 0) << found.err;
    const std::vector<std::string> objects = lines_of(found.out);
    std::vector<int> rows;
    // The last object is the summary and not a row, so the loop stops before it.
    for (std::size_t i = 0; i + 1 < objects.size(); ++i) {
      const json row = json::parse(objects[i]);
      const std::string volume = row["volume"].get<std::string>();
      // The label "V2" without its V is 2, which is index 1 in first_line.
      const std::size_t v = std::stoul(volume.substr(1)) - 1;
      ASSERT_LT(v, first_line.size());
      rows.push_back(first_line[v] + row["line"].get<int>() - 1);
      // The ids run on through the volumes from 1 and do not start again in each.
      EXPECT_EQ(row["id"].get<std::size_t>(), i + 1);
      // No line of this text is wrapped, so the line through the set is the source's line,
      // and so is the place each volume's map gives.
      EXPECT_EQ(row["set_line"].get<int>(), rows.back());
      EXPECT_EQ(row["source_line"].get<int>(), rows.back());
      // The column of the hit's word in the source's line.
      const int column = row["source_column"].get<int>();
      // Checked before the column is used, because a column of 0 would wrap round when 1 is taken
      // off as an unsigned number.
      ASSERT_GE(column, 1) << objects[i];
      std::string spelt = source_lines.at(static_cast<std::size_t>(rows.back()) - 1)
                              .substr(static_cast<std::size_t>(column) - 1, std::string(word).size());
      // The source may spell the word in small letters while the query has capitals, so the
      // spelling is raised before they are compared.
      for (char& c : spelt) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(spelt, word) << objects[i];
      EXPECT_EQ(row["source_file"].get<std::string>(), dir_.file("source.txt"));
    }
    // Equal vectors mean that no occurrence is lost or doubled at a volume's edge, and that the
    // rows come in source order.
    EXPECT_EQ(rows, scan.occurrences(word)) << word;
    EXPECT_EQ(json::parse(objects.back())["total"].get<std::size_t>(), rows.size());
    EXPECT_EQ(run(run_find_command, {name, word, "--count"}).out, std::to_string(rows.size()) + "\n");
    // The plain rows say the same: the row's volume and line.
    const std::vector<std::string> plain = lines_of(run(run_find_command, {name, word}).out);
    ASSERT_EQ(plain.size(), rows.size());
    const json first = json::parse(objects[0]);
    // The row number takes the first 7 columns of a plain row. The volume's label and a colon
    // follow it.
    EXPECT_EQ(plain[0].substr(7, first["volume"].get<std::string>().size() + 1),
              first["volume"].get<std::string>() + ":");
  }
  // Words summed over the volumes.
  const std::map<std::string, int> counts = scan.word_counts();
  std::map<std::string, int> listed;
  for (const std::string& row : lines_of(run(run_words_command, {name}).out)) {
    // Only the word and its count are read; whatever else stands on the row is left.
    std::istringstream fields(row);
    std::string word;
    int count = 0;
    fields >> word >> count;
    listed[word] = count;
  }
  EXPECT_EQ(listed, counts);
}

// Every count in the collocates list is compared twice: with the scan, and with a find of both
// words joined by "&" over the same set. A window that reached into the next volume would make the
// list differ from the scan.
TEST_F(VolumeSet, CollocatesAndPlotCoverTheWholeTextAndNoWindowCrossesAVolumesEdge) {
  const std::string& text = large_text();
  const std::string name = build_set(text);
  QueryTarget target;
  std::string error;
  ASSERT_TRUE(resolve_query_target(name, target, error)) << error;
  const ScannedText scan(text);
  // The scan's AND within each volume's own lines.
  const auto within_volumes = [&](const std::string& a, const std::string& b) {
    int count = 0;
    for (const int line : scan.occurrences(a)) {
      std::size_t v = 0;
      while (v + 1 < target.volumes.size() && target.volumes[v + 1].source_line <= line) ++v;
      const int low = static_cast<int>(target.volumes[v].source_line);
      const int high =
          v + 1 < target.volumes.size() ? static_cast<int>(target.volumes[v + 1].source_line) - 1 : scan.line_count();
      bool near = false;
      for (int l = std::max(low, line - 2); l <= std::min(high, line + 2); ++l) near = near || scan.on_line(b, l);
      // Adds at most 1 for each occurrence of the first word, however often the second stands near
      // it. That is what --count nodes reports.
      count += near;
    }
    return count;
  };
  const Outcome o = run(run_collocates_command, {name, "zebra", "--count", "nodes", "--top", "8"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::map<std::string, int> counts = scan.word_counts();
  const std::vector<std::string> rows = lines_of(o.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().rfind("word ", 0), 0u) << "the heading first";
  // The first row is the heading checked above, so reading starts at the second.
  for (const std::string& row : std::vector<std::string>(rows.begin() + 1, rows.end())) {
    std::istringstream fields(row);
    std::string word;
    int count = 0, total = 0;
    fields >> word >> count >> total;
    EXPECT_EQ(count, within_volumes("ZEBRA", word)) << word;
    EXPECT_EQ(total, counts.at(word)) << word;
    EXPECT_EQ(run(run_find_command, {name, "zebra & " + word, "--count"}).out, std::to_string(count) + "\n") << word;
  }
  // The plot's total is the scan's, and its scale marks where each volume starts.
  const std::vector<std::string> plot = lines_of(run(run_plot_command, {name, "zebra", "--width", "60"}).out);
  // One word gives three lines: its own row comes first and the row that marks the volumes last.
  ASSERT_EQ(plot.size(), 3u);
  // "volume" is the widest label, so ZEBRA is padded to 6.
  EXPECT_EQ(plot[0].rfind("ZEBRA  " + std::to_string(counts.at("ZEBRA")) + " ", 0), 0u) << plot[0];
  EXPECT_EQ(plot[2].substr(0, 6), "volume");
}

// A volume without the node still holds occurrences of its collocates. If only the volume with
// WARBLER were counted, the totals and the scores would be too small, so both are worked out here
// over the whole set.
TEST_F(VolumeSet, CollocatesOfAWordInOneVolumeCountTheWholeSet) {
  // WARBLER stands in the first volume only; the words it meets stand in every volume.
  const std::string text = "warbler light water\nthe warbler\n" + large_text();
  const std::string name = build_set(text);
  QueryTarget target;
  std::string error;
  ASSERT_TRUE(resolve_query_target(name, target, error)) << error;
  ASSERT_GE(target.volumes.size(), 2u);
  const ScannedText scan(text);
  const std::map<std::string, int> counts = scan.word_counts();
  std::int64_t tokens = 0;
  // The sum of all word counts is the number of occurrences in the source, the grand total of the
  // score's table.
  for (const auto& [word, count] : counts) tokens += count;
  // The lines of the volume each line is in, as the set's listing gives them.
  const auto volume_of = [&](int line) {
    std::size_t v = 0;
    while (v + 1 < target.volumes.size() && target.volumes[v + 1].source_line <= line) ++v;
    return v;
  };
  // The occurrences on lines within two lines of any of `word`'s, in the same volume.
  const auto near_tokens = [&](const std::string& word) {
    std::set<int> covered;
    for (const int line : scan.occurrences(word)) {
      for (int l = std::max(1, line - 2); l <= std::min(scan.line_count(), line + 2); ++l) {
        if (volume_of(l) == volume_of(line)) covered.insert(l);
      }
    }
    std::int64_t near = 0;
    // scan.lines holds the words of each line, so the size of an entry is the number of
    // occurrences on it.
    for (const int l : covered) near += static_cast<std::int64_t>(scan.lines[static_cast<std::size_t>(l) - 1].size());
    return near;
  };
  const Outcome o = run(run_collocates_command, {name, "warbler", "--count", "nodes", "--top", "0"});
  ASSERT_EQ(o.status, 0) << o.err;
  const double node_total = counts.at("WARBLER");
  const std::vector<std::string> rows = lines_of(o.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().rfind("word ", 0), 0u) << "the heading first";
  for (const std::string& row : std::vector<std::string>(rows.begin() + 1, rows.end())) {
    std::istringstream fields(row);
    std::string word;
    std::int64_t count = 0, total = 0;
    double score = 0;
    fields >> word >> count >> total >> score;
    EXPECT_EQ(total, counts.at(word)) << word << ": its total over the whole set";
    const double a = static_cast<double>(count);
    const double c = static_cast<double>(near_tokens(word)) - a;
    // The four cells are: nodes near the word, nodes elsewhere, other occurrences near the word,
    // and all the rest. near_tokens counts the nodes too, so a is taken off to get the third cell,
    // and the four add up to tokens.
    const double expected = log_likelihood({a, node_total - a, c, static_cast<double>(tokens) - node_total - c});
    // The score is read from a printed row, so the tolerance is wider than the one for the JSON
    // scores in the next test.
    EXPECT_NEAR(score, expected, 0.006) << word << ": the score over every occurrence of the set";
  }
}

// A span counts words and not lines, so the test lays out the source as one row of words and marks
// the neighbours itself. The G2 formula is also written out here, so the score does not depend on
// log_likelihood.
TEST_F(VolumeSet, ASpanOfWordsCountsTheWholeSetAndStopsAtEachVolumesEdge) {
  const std::string& text = large_text();
  const std::string name = build_set(text);
  QueryTarget target;
  std::string error;
  ASSERT_TRUE(resolve_query_target(name, target, error)) << error;
  ASSERT_GE(target.volumes.size(), 2u);
  // The whole source's words one after another, each with the volume its line is in.
  const ScannedText scan(text);
  std::vector<std::string> words;
  std::vector<std::size_t> volume;
  std::size_t v = 0;
  // l counts from 0 and source_line from 1, hence the added 1. v only moves forward, because the
  // lines are taken in order.
  for (std::size_t l = 0; l < scan.lines.size(); ++l) {
    while (v + 1 < target.volumes.size() && target.volumes[v + 1].source_line <= static_cast<int>(l) + 1) ++v;
    // Both vectors grow together, so volume[t] is the volume of words[t].
    for (const std::string& w : scan.lines[l]) words.push_back(w), volume.push_back(v);
  }
  const int left = 4, right = 2;
  // The tokens with W among the 4 words before them or the 2 after, in their own volume.
  const auto with_near = [&](const std::string& w) {
    // One flag for each token, so a token with several W's in reach is still counted once.
    std::vector<bool> near(words.size(), false);
    for (std::size_t u = 0; u < words.size(); ++u) {
      if (words[u] != w) continue;
      for (int d = -left; d <= right; ++d) {
        // W at position 10 marks positions 14 down to 11, which have it 1 to 4 words before them,
        // and positions 9 and 8, which have it 1 or 2 words after. d = 0 is skipped, as a word is
        // not its own neighbour; another W close by can still mark it.
        const long long t = static_cast<long long>(u) - d;
        if (d == 0 || t < 0 || t >= static_cast<long long>(words.size())) continue;
        if (volume[static_cast<std::size_t>(t)] == volume[u]) near[static_cast<std::size_t>(t)] = true;
      }
    }
    return near;
  };
  const Outcome o =
      run(run_collocates_command, {name, "zebra", "--count", "nodes", "--span", "4L,2R", "--top", "0", "--json"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<std::string> rows = lines_of(o.out);
  ASSERT_GE(rows.size(), 2u);
  const json summary = json::parse(rows.back());
  // Taken off after it is parsed, so that the loop below meets only rows of words.
  rows.pop_back();
  EXPECT_EQ(summary["tokens"], words.size());
  const double n = static_cast<double>(words.size());
  const double node_total = static_cast<double>(std::count(words.begin(), words.end(), "ZEBRA"));
  EXPECT_EQ(summary["node_total"], node_total);
  for (const std::string& line : rows) {
    const json row = json::parse(line);
    const std::string w = row["word"];
    const std::vector<bool> near = with_near(w);
    double a = 0, near_total = 0;
    for (std::size_t t = 0; t < words.size(); ++t) {
      // A flag adds 1 when it is set, so near_total counts all tokens near the word and a counts
      // the ZEBRA tokens among them.
      near_total += near[t];
      a += near[t] && words[t] == "ZEBRA";
    }
    EXPECT_EQ(row["count"].get<double>(), a) << w;
    EXPECT_EQ(row["near"].get<double>(), near_total) << w;
    // G2 written out over the cells.
    const double b = node_total - a, c = near_total - a, d = n - a - b - c;
    const double cells[] = {a, b, c, d};
    // Each expected value is its row's total times its column's total, over n. With a = 6, b = 4,
    // c = 14 and d = 76, the first is 10 * 20 / 100 = 2.
    const double expected[] = {(a + b) * (a + c) / n, (a + b) * (b + d) / n, (c + d) * (a + c) / n,
                               (c + d) * (b + d) / n};
    double g2 = 0;
    // An empty cell adds 0. Its logarithm would be minus infinity, and 0 times that is not a
    // number.
    for (int i = 0; i < 4; ++i) g2 += cells[i] > 0 ? cells[i] * std::log(cells[i] / expected[i]) : 0;
    // The score is negative when the pair is met less often than chance would give, so words that
    // avoid each other sort apart from those that attract. With a = 6 against an expected 2 it
    // stays positive.
    g2 *= a < expected[0] ? -2 : 2;
    // The tolerance grows with the score, but does not go below 1e-6 for scores smaller than 1.
    EXPECT_NEAR(row["g2"].get<double>(), g2, 1e-6 * std::max(1.0, std::abs(g2))) << w;
  }
}

// Options that change how a source is read must work the same with and without --volumes. A text
// that fits into one volume allows a comparison of the files themselves.
TEST_F(VolumeSet, SourcesAreReadAsBuildReadsThemFoldedOrInSlotForm) {
  // The literal is split after \x9F because the "e" that follows is a hex digit and would be read
  // as part of the escape.
  const std::string text =
      "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x80\x94 na\xC3\xAFve\n\nStra\xC3\x9F"
      "e\n";
  const std::string source = dir_.write("accents.txt", text);
  const std::string base = dir_.file("B");
  ASSERT_EQ(run(run_build_command, {"--fold", "-q", source, base}).status, 0);
  const std::string set = dir_.file("F");
  ASSERT_EQ(run(run_build_command, {"--volumes", "--fold", "-q", source, set}).status, 0);
  // The one volume is the base a plain build makes of the same source, byte for byte.
  for (const char* extension : {".TXT", ".LST", ".IDX"}) {
    // The set's only volume carries the number 1 even though there is no second one.
    EXPECT_EQ(testing::read_file(set + "1" + extension), testing::read_file(base + extension)) << extension;
  }
  // Folding writes the sharp s as "ss", which is why the plain spelling finds the word.
  EXPECT_EQ(run(run_find_command, {set, "strasse", "--count"}).out, "1\n");
  // A base's own text file as the source gives the same text again.
  const std::string again = dir_.file("S");
  ASSERT_EQ(run(run_build_command, {"--volumes", "-q", base + ".TXT", again}).status, 0);
  EXPECT_EQ(testing::read_file(again + "1.TXT"), testing::read_file(base + ".TXT"));
}

TEST_F(VolumeSet, CheckGoesThroughEveryVolume) {
  const std::string name = build_set(large_text());
  QueryTarget target;
  std::string error;
  ASSERT_TRUE(resolve_query_target(name, target, error)) << error;
  const Outcome sound = run(run_check_command, {name});
  EXPECT_EQ(sound.status, 0) << sound.out << sound.err;
  // A sound set gives one line for each volume, in the order of the listing, and each starts with
  // the volume's name.
  ASSERT_EQ(lines_of(sound.out).size(), target.volumes.size()) << sound.out;
  for (std::size_t v = 0; v < target.volumes.size(); ++v) {
    EXPECT_EQ(lines_of(sound.out)[v].rfind(target.volumes[v].name + ": sound: ", 0), 0u) << lines_of(sound.out)[v];
  }
  // A fault in the second volume is the set's.
  const std::string index = target.volumes[1].name + ".IDX";
  std::string bytes = testing::read_file(index);
  // Five bytes are replaced by five, so the file keeps its length and only its contents are at
  // fault.
  bytes.replace(10, 5, "99999");
  // dir_.write takes a name within the folder, so the path is reduced to its last part.
  dir_.write(std::filesystem::path(index).filename().string(), bytes);
  const Outcome damaged = run(run_check_command, {name + ".volumes"});
  EXPECT_EQ(damaged.status, 1) << damaged.out;
  EXPECT_NE(damaged.out.find(index), std::string::npos) << damaged.out;
}

// Covers a set that shrinks when it is rebuilt, and the two clashes of names: a plain build over a
// set, and a set over a plain base. Both clashes end with status 2 and a message that names what
// is in the way.
TEST_F(VolumeSet, ReplacedWholeAndRefusedOverABase) {
  const std::string name = build_set(large_text());
  std::vector<Volume> before;
  {
    QueryTarget target;
    std::string error;
    ASSERT_TRUE(resolve_query_target(name, target, error));
    // The old volumes' names are kept, because the new listing no longer has them and their files
    // are looked for below.
    before = target.volumes;
  }
  ASSERT_GE(before.size(), 3u);
  // A smaller text makes fewer volumes; the volumes beyond them go.
  build_set(testing::concordance_text(2, 100));
  QueryTarget target;
  std::string error;
  ASSERT_TRUE(resolve_query_target(name, target, error)) << error;
  ASSERT_EQ(target.volumes.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(before[1].name + ".TXT"));
  EXPECT_FALSE(std::filesystem::exists(before[2].name + ".IDX"));
  // The lock file stays after a build, unlike the temporaries.
  EXPECT_TRUE(std::filesystem::is_regular_file(name + ".lock"));
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
  }
  const std::string source = dir_.write("small.txt", "a small text\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const std::string base = dir_.file("B");
  ASSERT_EQ(run(run_build_command, {source, base}).status, 0);
  const Case cases[] = {
      {{source, name}, "quaridex-base: " + name + ": is a set of volumes (V.volumes): build --volumes replaces it\n"},
      {{"--volumes", source, base},
       "quaridex-base: " + base + ": is a base (B.TXT): a set of volumes cannot take its name\n"},
  };
  for (const Case& c : cases) {
    const Outcome o = run(run_build_command, c.arguments);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, c.err);
  }
}

TEST_F(VolumeSet, AReplaceKilledAfterItsJournalIsCompletedByTheNextCommand) {
  const std::string name = build_set(testing::concordance_text(2, 100));
  const std::string source = dir_.write("large.txt", large_text());
  // The last argument names the step at which the build stops itself, here just after the journal
  // is written. Waiting for the stop puts the kill at that exact step without any timing.
  testing_process::ToolProcess p = testing_process::start_tool({"build", "--volumes", source, name}, "volumes-journal");
  ASSERT_TRUE(testing_process::wait_until_stopped(p));
  ::kill(p.pid, SIGKILL);
  EXPECT_EQ(testing_process::wait_for_end(p).signal, SIGKILL);
  // The journal outlives the killed process; it is what tells the next command that a replace has
  // to be completed.
  ASSERT_TRUE(std::filesystem::exists(name + ".volumes.journal"));
  const Outcome o = run(run_find_command, {name, "zebra", "--count"});
  EXPECT_EQ(o.status, 0);
  // The query completes the replace first and reports that on the error output. Its own output
  // then holds only the count, and that count is already the new set's.
  EXPECT_EQ(o.err.rfind("quaridex-base: " + name + ".volumes: completed an interrupted replace (renamed ", 0), 0u)
      << o.err;
  EXPECT_EQ(o.out, std::to_string(ScannedText(large_text()).occurrences("ZEBRA").size()) + "\n");
  EXPECT_FALSE(std::filesystem::exists(name + ".volumes.journal"));
}

// Kills one build after each rename in turn. Whatever mix of old and new files is left on the
// disk, a query of a single volume must first bring in the whole new set.
TEST_F(VolumeSet, ABuildKilledBetweenAnyTwoRenamesIsCompletedWhenAVolumeIsQueriedByItsOwnName) {
  // The new set, built whole elsewhere, is what each volume must answer once the replace is
  // completed, whichever volume is asked first.
  std::filesystem::create_directory(dir_.path() / "ref");
  const std::string reference = build_set(large_text(), "ref/V");
  QueryTarget target;
  std::string error;
  ASSERT_TRUE(resolve_query_target(reference, target, error)) << error;
  const std::size_t volumes = target.volumes.size();
  ASSERT_GE(volumes, 3u);
  std::vector<std::string> counts;
  // The volumes are asked for by their own names, so that counts[k - 1] is the answer expected
  // from volume k.
  for (const Volume& v : target.volumes) counts.push_back(run(run_find_command, {v.name, "zebra", "--count"}).out);
  const std::string source = dir_.write("large.txt", large_text());
  // The loop stops one short of this number, where nothing would be left to complete. With three
  // volumes it is 10, and n goes from 1 to 9.
  const std::size_t renames = 3 * volumes + 1;  // every volume's three files, then the listing
  for (std::size_t n = 1; n < renames; ++n) {
    // Each round starts again from the small set, which replaces the large one completed by the
    // round before. This writes source.txt, and so the large source has its own file.
    const std::string name = build_set(testing::concordance_text(2, 100));
    testing_process::ToolProcess p =
        testing_process::start_tool({"build", "--volumes", source, name}, "volumes-renamed-" + std::to_string(n));
    ASSERT_TRUE(testing_process::wait_until_stopped(p)) << n;
    ::kill(p.pid, SIGKILL);
    testing_process::wait_for_end(p);
    // Asked last volume first: the volume asked for consults its set's journal.
    for (std::size_t k = volumes; k >= 1; --k) {
      const std::string volume = name + std::to_string(k);
      const Outcome o = run(run_find_command, {volume, "zebra", "--count"});
      EXPECT_EQ(o.status, 0) << n << " " << k << ": " << o.err;
      EXPECT_EQ(o.out, counts[k - 1]) << "killed after rename " << n << ", volume " << k;
      // Only the first query of a round has something to complete and to report. The later ones
      // find the replace done and must be silent.
      EXPECT_EQ(o.err.empty(), k != volumes) << n << " " << k << ": " << o.err;
      const Outcome checked = run(run_check_command, {volume});
      EXPECT_EQ(checked.status, 0) << n << " " << k << ": " << checked.out << checked.err;
    }
    EXPECT_FALSE(std::filesystem::exists(name + ".volumes.journal")) << n;
  }
}

// The name V1 can be built as a base of its own or written as the first volume of V. The two
// commands have to take turns, whichever comes first, and leave a sound set behind.
TEST_F(VolumeSet, BuildsOfAVolumesNameAndOfItsSetFollowEachOther) {
  const std::string name = build_set(testing::concordance_text(2, 100));
  const std::string small = dir_.write("small.txt", "zebra zebra\n");
  const std::string large = dir_.write("large.txt", large_text());
  // The first command is held at the step named by stop, and the second is started while the first
  // still stands there.
  struct Order {
    std::vector<std::string> first, second;
    std::string stop;
  } orders[] = {
      {{"build", small, name + "1"}, {"build", "--volumes", large, name}, "journal"},
      {{"build", "--volumes", large, name}, {"build", small, name + "1"}, "volumes-journal"},
  };
  // The second round starts with the files the first one left, as the set is not built anew
  // between them.
  for (const Order& o : orders) {
    testing_process::ToolProcess first = testing_process::start_tool(o.first, o.stop);
    ASSERT_TRUE(testing_process::wait_until_stopped(first)) << o.stop;
    testing_process::ToolProcess second = testing_process::start_tool(o.second);
    // Both are guarded by the set's lock, which the first holds.
    EXPECT_EQ(testing_process::read_error_line(second),
              "quaridex-base: " + (o.second[1] == "--volumes" ? name : name + "1") +
                  ": waiting for another command on it to finish: process " + std::to_string(first.pid) +
                  " (quaridex-base) of user " + std::to_string(::geteuid()) + " holds " + name + ".lock")
        << o.stop;
    ::kill(first.pid, SIGCONT);
    // The first has to end before the second can, since it gives up the lock only then.
    EXPECT_EQ(testing_process::wait_for_end(first).exit_status, 0) << o.stop;
    EXPECT_EQ(testing_process::wait_for_end(second).exit_status, 0) << o.stop;
    const Outcome checked = run(run_check_command, {name});
    EXPECT_EQ(checked.status, 0) << o.stop << ": " << checked.out << checked.err;
  }
}

TEST_F(VolumeSet, TemporariesOfKilledBuildsAreRemovedByTheNextBuild) {
  const std::string name = build_set(testing::concordance_text(2, 100));
  const std::string source = dir_.write("large.txt", large_text());
  // The variable hides the function of the same name inside the loop, so the call there needs its
  // leading "::".
  for (int kill = 0; kill < 3; ++kill) {
    testing_process::ToolProcess p =
        testing_process::start_tool({"build", "--volumes", source, name}, "volumes-writing");
    ASSERT_TRUE(testing_process::wait_until_stopped(p));
    ::kill(p.pid, SIGKILL);
    testing_process::wait_for_end(p);
  }
  const auto temporaries = [&] {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      count += e.path().filename().string().find(".tmp-") != std::string::npos ? 1 : 0;
    }
    return count;
  };
  // Each killed build removed what the one before it left; the last one's first file stays.
  ASSERT_EQ(temporaries(), 1);
  // A temporary of another base's file is not the set's to remove.
  dir_.write("W1.TXT.tmp-abcdef", "another set's");
  // This build runs to its end, so it removes what the last killed one left and leaves no
  // temporaries itself. The one still counted is that of W1.
  build_set(testing::concordance_text(2, 100));
  EXPECT_EQ(temporaries(), 1);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("W1.TXT.tmp-abcdef")));
}

// A name that merely looks like one of the set's volumes does not give the build a right to the
// file. What counts is whether the listing has it.
TEST_F(VolumeSet, OnlyTheSetsOwnFilesAreReplacedOrRemoved) {
  const std::string name = build_set(large_text());
  QueryTarget target;
  std::string error;
  ASSERT_TRUE(resolve_query_target(name, target, error)) << error;
  const std::size_t volumes = target.volumes.size();
  // A file of the name the next volume would have, which the set does not list.
  const std::string foreign = name + std::to_string(volumes + 1) + ".LST";
  dir_.write(std::filesystem::path(foreign).filename().string(), "someone else's");
  // The text is twice as long, so it needs more volumes than the set has and comes to the name of
  // the foreign file.
  const Outcome o = run(run_build_command, {"--volumes", dir_.write("larger.txt", large_text() + large_text()), name});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "quaridex-base: " + foreign + ": exists and is not a volume of the set V (V.volumes lists " +
                       std::to_string(volumes) +
                       " volumes): not replaced; remove it, or build the set under another name\n");
  EXPECT_EQ(testing::read_file(foreign), "someone else's");
  // The refusal leaves the set as it was: the listing can still be read and has the same number of
  // volumes.
  ASSERT_TRUE(resolve_query_target(name, target, error)) << error;
  EXPECT_EQ(target.volumes.size(), volumes);
}

TEST_F(VolumeSet, AVolumesLabelReachesTheTerminalEscaped) {
  // The name holds the sequence by which terminals set their window title, ended by a BEL. Printed
  // as it stands, it would act on the user's terminal and not be shown.
  const std::string name = build_set("a zebra\n", "E\x1b]0;T\a");
  const Outcome found = run(run_find_command, {name, "zebra"});
  // After the escaped name come the volume's number 1, a colon and the line number 1. The "1"
  // right after \x07 is therefore the volume's and not part of the escape.
  EXPECT_EQ(found.out, "1      E\\x1B]0;T\\x071:1     a zebra\n");
  const Outcome built = run(run_build_command, {"--volumes", dir_.write("z.txt", "zebra\n"), name});
  EXPECT_EQ(built.err, dir_.file("E") + "\\x1B]0;T\\x07.volumes: 1 volume, 1 line, 1 occurrence\n");
}

// Unlike SIGKILL, SIGTERM lets the build tidy up after itself, so here the temporaries must be
// gone at once and not at the next build.
TEST_F(VolumeSet, ASignalBeforeTheJournalLeavesTheOldSet) {
  const std::string name = build_set(testing::concordance_text(2, 100));
  const std::string listing_before = testing::read_file(name + ".volumes");
  const std::string source = dir_.write("large.txt", large_text());
  testing_process::ToolProcess p = testing_process::start_tool({"build", "--volumes", source, name}, "volumes-writing");
  ASSERT_TRUE(testing_process::wait_until_stopped(p));
  ::kill(p.pid, SIGTERM);
  ::kill(p.pid, SIGCONT);
  // A signal sent to a stopped process waits until SIGCONT wakes it. The build must then end by
  // the signal itself, so that its caller can see why, and not by an exit status.
  EXPECT_EQ(testing_process::wait_for_end(p).signal, SIGTERM);
  EXPECT_EQ(testing::read_file(name + ".volumes"), listing_before);
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
  }
  EXPECT_FALSE(std::filesystem::exists(name + ".volumes.journal"));
}

TEST_F(VolumeSet, AnEndingSignalAtAnyStepLeavesTheOldSetOrEndsTheBuildOnceTheNewOneIsWhole) {
  // Before the journal a signal removes the temporaries; from the journal on it waits for the
  // renames, and the build then ends by it, the new set in place.
  struct Case {
    // The step at which the build is stopped, the signal sent to it there, and whether the new set
    // must be in place afterwards.
    std::string stop;
    int signal_number;
    bool new_set;
  };
  const Case cases[] = {
      {"volumes-writing", SIGINT, false},
      {"volumes-volume-1", SIGHUP, false},
      {"volumes-journal", SIGTERM, true},
      {"volumes-renamed-2", SIGINT, true},
  };
  const std::string source = dir_.write("large.txt", large_text());
  const std::string new_count = std::to_string(ScannedText(large_text()).occurrences("ZEBRA").size()) + "\n";
  for (const Case& c : cases) {
    // The small set is built again for each case, since a case with new_set leaves the large one
    // behind.
    const std::string name = build_set(testing::concordance_text(2, 100));
    const std::string listing_before = testing::read_file(name + ".volumes");
    const std::string old_count = run(run_find_command, {name, "zebra", "--count"}).out;
    testing_process::ToolProcess p = testing_process::start_tool({"build", "--volumes", source, name}, c.stop);
    ASSERT_TRUE(testing_process::wait_until_stopped(p)) << c.stop;
    ::kill(p.pid, c.signal_number);
    ::kill(p.pid, SIGCONT);
    const testing_process::Ending ending = testing_process::wait_for_end(p);
    // Even when the new set is completed first, the build must end by the signal and not with a
    // status of success.
    EXPECT_EQ(ending.signal, c.signal_number) << c.stop << ": " << ending.err;
    EXPECT_EQ(ending.err, "") << c.stop;
    EXPECT_FALSE(std::filesystem::exists(name + ".volumes.journal")) << c.stop;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << c.stop << ": " << e.path();
    }
    if (!c.new_set) {
      EXPECT_EQ(testing::read_file(name + ".volumes"), listing_before) << c.stop;
    }
    const Outcome found = run(run_find_command, {name, "zebra", "--count"});
    // The two texts differ in their number of zebras, so the count tells which set is in place.
    EXPECT_EQ(found.out, c.new_set ? new_count : old_count) << c.stop;
    // Nothing is left for the query to complete: a build that was past its journal has done all
    // the renames itself, and a message here would show that it had not.
    EXPECT_EQ(found.err, "") << c.stop;
    const Outcome checked = run(run_check_command, {name});
    EXPECT_EQ(checked.status, 0) << c.stop << ": " << checked.out << checked.err;
  }
}

TEST_F(VolumeSet, ABuildOfVolumesSaysAllThatAPlainBuildSays) {
  // Latin-1, letters outside A-Z, a character without an ASCII form, words beyond 14 letters
  // listed as one.
  const std::string text =
      "f\xFCr caf\xE9 \xA4 Konfigurationsdateien und Konfigurationsdatei\nStra\xDF"
      "e\n";
  // The text is Latin-1 and not valid UTF-8. The two long words share their first 14 letters,
  // "Konfigurations", and so fall together into one listed word.
  const std::string source = dir_.write("latin1.txt", text);
  const Outcome plain = run(run_build_command, {source, dir_.file("P")});
  const Outcome set = run(run_build_command, {"--volumes", source, dir_.file("S")});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(set.status, 0) << set.err;
  std::vector<std::string> plain_lines = lines_of(plain.err);
  std::vector<std::string> set_lines = lines_of(set.err);
  ASSERT_EQ(plain_lines.size(), 3u) << plain.err;  // the encoding, the long words, the closing line
  ASSERT_EQ(set_lines.size(), plain_lines.size()) << set.err;
  // The last lines are left out because they name different files; only their endings are compared
  // below.
  for (std::size_t i = 0; i + 1 < plain_lines.size(); ++i) EXPECT_EQ(set_lines[i], plain_lines[i]);
  // The closing lines count the same characters changed.
  const std::string changed = plain_lines.back().substr(plain_lines.back().find(')') + 1);
  EXPECT_EQ(changed, "; 3 letters outside A-Z written as A-Z letters; 1 character without an ASCII form became '?'");
  EXPECT_EQ(set_lines.back().substr(set_lines.back().size() - changed.size()), changed);
}

// ---- The real binary: a source read as a stream, in bounded memory -----------------------

const std::string kTool = QUARIDEX_BINARY_DIR "/quaridex-base";

// Paths go into shell lines below, where a space or another special character would otherwise
// split them.
std::string quoted(const std::string& s) { return testing::shell_quoted(s); }

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> files_in(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    files[e.path().filename().string()] = testing::read_file(e.path().string());
  }
  return files;
}

// The number of jobs may change how fast a set is built, but not a byte of its files or of its
// messages.
TEST_F(VolumeSet, AnyNumberOfJobsBuildsTheSameSet) {
  const std::string source = dir_.write("source.txt", large_text() + "caf\xC3\xA9 zebra\n");
  std::map<std::string, std::string> alone;
  std::string alone_err;
  // "1" has to come first, since its files and messages are what the others are compared with.
  for (const std::string jobs : {"1", "2", "3", "6", "64"}) {
    const std::filesystem::path folder = dir_.path() / ("jobs" + jobs);
    std::filesystem::create_directory(folder);
    const Outcome o = run(run_build_command, {"--volumes", "--jobs", jobs, source, (folder / "V").string()});
    ASSERT_EQ(o.status, 0) << jobs << ": " << o.err;
    std::map<std::string, std::string> files = files_in(folder);
    // At least three volumes with at least three files each. A smaller set would give the jobs
    // little to share.
    ASSERT_GE(files.size(), 9u) << jobs;
    std::string err = o.err;
    // Each run has its own folder, whose path stands in the message. It is replaced by one fixed
    // word so that the messages can be compared.
    err.replace(err.find(folder.string()), folder.string().size(), "FOLDER");
    if (jobs == "1") {
      alone = files;
      alone_err = err;
      continue;
    }
    EXPECT_EQ(files, alone) << jobs << " jobs";
    EXPECT_EQ(err, alone_err) << jobs << " jobs";
  }
  const Outcome bad = run(run_build_command, {"--volumes", "--jobs", "0", source, dir_.file("W")});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.rfind("quaridex-base: build: --jobs needs a number of jobs, 1 to 64\n", 0), 0u) << bad.err;
}

// A file can be read again from its start, the other three only once and in order. The volumes
// must be the same all the same, though only the file's set has maps beside them.
TEST_F(VolumeSet, AFileAPipeANamedPipeAndStandardInputGiveTheSameSet) {
  // UTF-16 with its mark, larger than the piece build reads at a time, of several volumes,
  // with a letter outside A-Z at its very end.
  const std::string utf8 = large_text() + "caf\xC3\xA9 zebra\n";
  // FF FE marks the text as UTF-16 with the low byte first, so each ASCII character below is its
  // own byte followed by a zero byte.
  std::string utf16 = "\xFF\xFE";
  for (const char c : large_text() + "caf") utf16 += std::string{c, '\0'};
  // The length is given because the string would otherwise end at the zero byte inside the
  // literal.
  utf16 += std::string("\xE9\0", 2);
  for (const char c : std::string(" zebra\n")) utf16 += std::string{c, '\0'};
  const std::string source = dir_.write("utf16.txt", utf16);
  const std::string fifo = dir_.file("named.pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Way {
    const char* folder;
    std::string command;
  };
  // Makes the folder as well as the command line, so all four folders exist once the table below
  // has been filled.
  const auto build = [&](const char* folder, const std::string& from) {
    std::filesystem::create_directory(dir_.path() / folder);
    return kTool + " build --volumes " + from + " " + quoted(dir_.file(std::string(folder) + "/V"));
  };
  // In the last row cat runs in the background, because opening a named pipe for writing waits
  // until someone opens it for reading.
  const Way ways[] = {
      {"file", build("file", quoted(source))},
      {"stdin", build("stdin", "-") + " < " + quoted(source)},
      {"pipe", "cat " + quoted(source) + " | " + build("pipe", "-")},
      {"fifo", "cat " + quoted(source) + " > " + quoted(fifo) + " & " + build("fifo", quoted(fifo))},
  };
  std::map<std::string, std::string> first;
  for (const Way& w : ways) {
    const testing::CommandRun r = testing::run_command(dir_, w.command);
    ASSERT_EQ(r.status, 0) << w.folder << ": " << r.err;
    const std::string folder = dir_.file(std::string(w.folder) + "/");
    // A named pipe its writer is slow to fill may have its wait told first.
    std::string said = r.err;
    const std::string waited = "quaridex-base: " + fifo + ": a named pipe: waiting for what is written to it\n";
    if (said.rfind(waited, 0) == 0) said.erase(0, waited.size());
    EXPECT_EQ(said.rfind(folder + "V.volumes: ", 0), 0u) << w.folder << ": " << r.err;
    std::map<std::string, std::string> files = files_in(dir_.path() / w.folder);
    // Only a file can be gone back to, so only its set keeps the map of source places.
    std::size_t maps = 0, volumes = 0;
    for (auto f = files.begin(); f != files.end();) {
      const bool map = f->first.size() > 8 && f->first.substr(f->first.size() - 8) == ".sources";
      maps += map ? 1 : 0;
      volumes += f->first.size() > 4 && f->first.substr(f->first.size() - 4) == ".TXT" ? 1 : 0;
      // The maps are taken out so that the other files can be compared. erase gives the entry
      // after the removed one, as the old iterator no longer counts.
      f = map ? files.erase(f) : std::next(f);
    }
    EXPECT_EQ(maps, std::string(w.folder) == "file" ? volumes : 0u) << w.folder;
    // The file comes first in the table, so its set, already without its maps, is the one the
    // others are compared with.
    if (first.empty()) {
      first = files;
      continue;
    }
    EXPECT_EQ(files, first) << w.folder;
  }
  // The volumes' lines one after another are the lines a plain build makes of the whole.
  QueryTarget target;
  std::string error;
  ASSERT_TRUE(resolve_query_target(dir_.file("file/V"), target, error)) << error;
  ASSERT_GE(target.volumes.size(), 3u);
  std::vector<std::string> lines;
  for (const Volume& v : target.volumes) {
    const std::string text = testing::read_file(v.name + ".TXT");
    // Each line of a .TXT file takes 78 bytes, with its 72 characters of text after the first 4.
    // The second line's text therefore starts at byte 82.
    for (std::size_t at = 0; at < text.size(); at += 78) {
      std::string line = text.substr(at + 4, 72);
      // Removes the padding. For a blank line find_last_not_of gives npos, and npos + 1 is 0, so
      // the whole line is erased.
      line.erase(line.find_last_not_of(' ') + 1);
      lines.push_back(line);
    }
  }
  EXPECT_EQ(lines, split_into_lines(source_to_cp437(utf8, true)));
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for the address sanitizer, while Clang is asked through __has_feature. That
// test stands in its own nested #if, as a compiler without __has_feature could not parse the call.
#define QUARIDEX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARIDEX_ADDRESS_SANITIZER 1
#endif
#endif

TEST_F(VolumeSet, ASourceOfFortyVolumesIsBuiltInMemoryOfAboutOneVolume) {
#ifdef QUARIDEX_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit below allows";
#else
  // Some 4,000,000 occurrences in 22 MB: read whole, with its lines held, the source alone
  // takes more than the 60 MB of address space the build is given here beyond what the
  // program needs to start.
  const std::string text = testing::concordance_text(23, 900000);
  const std::string source = dir_.write("forty.txt", text);
  const std::string name = dir_.file("F");
  // What the program needs merely to start differs between systems, so it is measured here and the
  // 60 MB come on top.
  const int megabytes = testing::megabytes_to_start(dir_, kTool) + 60;
  // ulimit -v counts in kilobytes, hence the 1024. It holds for this shell only, and exec puts the
  // tool in the shell's place under the same limit.
  const testing::CommandRun r =
      testing::run_command(dir_, "ulimit -v " + std::to_string(megabytes * 1024) + "; exec " + kTool +
                                     " build --volumes " + quoted(source) + " " + quoted(name));
  ASSERT_EQ(r.status, 0) << r.err;
  QueryTarget target;
  std::string error;
  ASSERT_TRUE(resolve_query_target(name, target, error)) << error;
  // About 4,000,000 occurrences at up to 99,999 a volume make some 40 volumes; 35 leaves room for
  // a text that comes out a little shorter.
  EXPECT_GE(target.volumes.size(), 35u);
  const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n'));
  EXPECT_NE(r.err.find(counted(lines, "line", "lines") + ", "), std::string::npos) << r.err;
#endif
}

TEST_F(VolumeSet, AKillInTheMiddleOfALongBuildLeavesTheOldSetWhole) {
  const std::string name = build_set(testing::concordance_text(2, 100));
  const std::string listing_before = testing::read_file(name + ".volumes");
  const std::string zebras_before = run(run_find_command, {name, "zebra", "--count"}).out;
  // Three times the large text, so that the build is still far from its end when two volumes are
  // written.
  const std::string source = dir_.write("long.txt", large_text() + large_text() + large_text());
  testing_process::ToolProcess p =
      testing_process::start_tool({"build", "--volumes", source, name}, "volumes-volume-2");
  ASSERT_TRUE(testing_process::wait_until_stopped(p));
  // Each volume is written as soon as it is full: two volumes' files so far, and no more.
  int temporaries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    temporaries += e.path().filename().string().find(".tmp-") != std::string::npos ? 1 : 0;
  }
  // Each volume has four files by now: .TXT, .LST, .IDX and .sources. A higher number would mean
  // that the build had run ahead, a lower one that it held full volumes back.
  EXPECT_EQ(temporaries, 2 * 4);
  ::kill(p.pid, SIGKILL);
  EXPECT_EQ(testing_process::wait_for_end(p).signal, SIGKILL);
  EXPECT_FALSE(std::filesystem::exists(name + ".volumes.journal"));
  EXPECT_EQ(testing::read_file(name + ".volumes"), listing_before);
  const Outcome found = run(run_find_command, {name, "zebra", "--count"});
  EXPECT_EQ(found.out, zebras_before);
  // Without a journal there is nothing to complete, so the query answers from the old set and says
  // nothing.
  EXPECT_EQ(found.err, "");
  const Outcome checked = run(run_check_command, {name});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  // The next build takes the new text whole and leaves nothing of the killed one.
  build_set(large_text() + large_text() + large_text());
  EXPECT_EQ(run(run_find_command, {name, "zebra", "--count"}).out,
            std::to_string(3 * ScannedText(large_text()).occurrences("ZEBRA").size()) + "\n");
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  }
}

TEST_F(VolumeSet, AFullDiskEndsTheBuildNamingTheFileAndLeavesTheOldSet) {
  // A file size limit stands for the disk that fills: a stream's copy, or the first volume.
  const std::string name = build_set(testing::concordance_text(2, 100));
  const std::string source = dir_.write("large.txt", large_text());
  // Taken after large.txt is written, so the comparison below covers the source, the old set and
  // every other file in the folder. A temporary left behind would show as an extra entry.
  const std::map<std::string, std::string> before = files_in(dir_.path());
  struct Case {
    std::string command;
    std::string err;
  };
  const Case cases[] = {
      {kTool + " build --volumes " + quoted(source) + " " + quoted(name),
       "quaridex-base: " + name + "1.TXT: cannot write: File too large\n"},
      {"cat " + quoted(source) + " | " + kTool + " build --volumes - " + quoted(name),
       "quaridex-base: standard input: cannot copy it to the temporary file " + name +
           ".volumes.tmp-XXXXXX: File too large\n"},
  };
  for (const Case& c : cases) {
    // The limit is set in the shell of this one command, so the test's own writing is not held
    // back by it.
    const testing::CommandRun r = testing::run_command(dir_, "ulimit -f 512; " + c.command);
    // In the case with cat, the status is that of the last command in the pipe, which is the
    // build.
    EXPECT_EQ(r.status, 2) << c.command;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(files_in(dir_.path()), before) << c.command;
  }
}

}  // namespace
}  // namespace quaridex::tools
