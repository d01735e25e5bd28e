/*
 * Calls the build, find and check commands with argument lists and compares their status, their
 * messages and the files they leave with what an independent scan of the source texts yields. A
 * test writes small generated texts into a temporary folder, builds a set from them, and hands the
 * set's name to expect_set_of with the texts in the order they should stand. That helper opens the
 * set as a query target, walks its volumes text by text, and then searches for words over the
 * whole set and in the volumes one at a time. The order of the sources matters throughout, since
 * volume numbers, the listing and the rows of a search all follow it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "support/command_outcome.hpp"
#include "support/concordance_scan.hpp"
#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "tools/base/metadata.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/check.hpp"
#include "tools/commands/find.hpp"

namespace quaridex::tools {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::CommandOutcome;
using testing::lines_of;
using testing::ScannedText;
using testing::ScopedTempDir;

CommandOutcome run(testing::Command command, const std::vector<std::string>& arguments) {
  return testing::run_command(command, arguments);
}

// A text of its own words for each seed: small texts of a few dozen lines, every line
// within 72 characters so that a base's lines are the file's lines.
std::string small_text(unsigned seed) { return testing::concordance_text(seed, 30 + static_cast<int>(seed % 7) * 5); }

// A text of about 230,000 occurrences: three volumes or more.
const std::string& large_text() {
  // Generated on the first call and then shared by reference, so the tests that need a text of
  // several volumes do not generate 52,000 lines anew.
  static const std::string text = testing::concordance_text(17, 52000);
  return text;
}

// What a set of texts was built from, as a test sees it: each text's name and the file it
// is read from, in the set's order.
struct ExpectedText {
  // The name the build is expected to choose, such as one/notes.txt; it is compared with the
  // span's name and written into the expected listing.
  std::string name;
  // The path the helpers open; it may be spelt differently from the path in a search row, because
  // the two are compared as files and not as strings.
  std::string file;
};

// The lines a volume holds, as check counts them ("B1: sound: 2 lines, ...").
int sound_volume_lines(const std::string& volume) {
  // A volume is checked as a base in its own right, under its own name, and not through the set.
  const CommandOutcome checked = run(run_check_command, {volume});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  const std::string& said = checked.out;
  const std::size_t at = said.find(": sound: ");
  if (at == std::string::npos) return -1;
  std::string digits;
  // The 9 is the length of ": sound: ", so reading starts at the first digit. Commas are stepped
  // over: "1,234 lines" gives the digits 1234 and stops at the blank.
  for (std::size_t i = at + 9; i < said.size() && (std::isdigit(static_cast<unsigned char>(said[i])) || said[i] == ',');
       ++i) {
    if (said[i] != ',') digits += said[i];
  }
  // Without digits std::stoi would throw; -1 instead throws off the caller's running line number,
  // so its comparisons fail with a label to go by.
  return digits.empty() ? -1 : std::stoi(digits);
}

// Checks the set NAME against an independent scan of each text's file: the texts in order,
// each starting its own first volume, its volumes sound and following one another, the
// listing's lines, and for each word the rows of each text (their count by --json and by
// --count over the text's volumes, and their places in the text's own file).
void expect_set_of(const std::string& name, const std::vector<ExpectedText>& expected,
                   const std::vector<std::string>& words) {
  QueryTarget target;
  std::string error;
  // A fatal assertion leaves only this helper, not the test that called it: the test goes on with
  // its next statement.
  ASSERT_TRUE(resolve_query_target(name, target, error)) << error;
  ASSERT_TRUE(target.has_texts());
  // Each span is a half-open range, first up to but not including end, of indexes into
  // target.volumes.
  const std::vector<TextSpan> spans = texts_of(target);
  ASSERT_EQ(spans.size(), expected.size());
  std::vector<ScannedText> scans;
  std::vector<std::vector<std::string>> file_lines;  // each text's file, line by line
  // From a volume's label to its text's index in spans. A search row names only its volume, so
  // this is how a hit finds the text it belongs to.
  std::map<std::string, std::size_t> text_of_volume;
  std::string listing = "# volume, the line of its text's source and the line of its text it starts at, and its text\n";
  for (std::size_t t = 0; t < spans.size(); ++t) {
    SCOPED_TRACE(expected[t].name);
    EXPECT_EQ(spans[t].name, expected[t].name);
    scans.emplace_back(testing::read_file(expected[t].file));
    file_lines.push_back(lines_of(testing::read_file(expected[t].file)));
    // Line numbers start again at 1 for each text. A text in volumes of 100 and 50 lines has them
    // start at 1 and 101, and next_line ends at 151, one past the file's 150 lines.
    std::int64_t next_line = 1;
    for (std::size_t v = spans[t].first; v < spans[t].end; ++v) {
      const Volume& volume = target.volumes[v];
      // Volumes are numbered through the whole set, not within a text: index 2 of a set B is B3
      // whichever text it holds.
      EXPECT_EQ(volume.label, fs::path(name).filename().string() + std::to_string(v + 1));
      // No line of these texts wraps: a volume starts at the same line of its file and of its text.
      EXPECT_EQ(volume.text_line, next_line) << volume.label;
      EXPECT_EQ(volume.source_line, next_line) << volume.label;
      listing += volume.label + " " + std::to_string(next_line) + " " + std::to_string(next_line) + " " +
                 expected[t].name + "\n";
      // The next volume must start right after the lines check counted in this one, so a gap or an
      // overlap between volumes shows up at the following volume or in the total below.
      next_line += sound_volume_lines(volume.name);
      text_of_volume[volume.label] = t;
    }
    EXPECT_EQ(next_line - 1, scans.back().line_count());
  }
  // Compared byte for byte, so the heading, the order of the volumes and the final line break all
  // count.
  EXPECT_EQ(testing::read_file(name + ".volumes"), listing);

  for (const std::string& word : words) {
    SCOPED_TRACE(word);
    const CommandOutcome found = run(run_find_command, {name, word, "--json"});
    ASSERT_EQ(found.status, 0) << found.err;
    std::vector<std::vector<int>> lines(spans.size());
    const std::vector<std::string> rows = lines_of(found.out);
    // The plain rows of --source, "FILE:LINE:COLUMN: text", one a row.
    const std::vector<std::string> places = lines_of(run(run_find_command, {name, word, "--source"}).out);
    // The --json output ends with one row that is not a hit: three hits give four rows there and
    // three places here. The loop below relies on this to use one index for both lists.
    ASSERT_EQ(places.size() + 1, rows.size());
    // Stops before the closing row. Written as i + 1 < size, not i < size - 1, which would wrap
    // round to a huge number on empty output.
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      const json row = json::parse(rows[i]);
      // at() throws on a label that was not recorded above, where operator[] would quietly add it
      // and count the hit for text 0.
      const std::size_t t = text_of_volume.at(row["volume"].get<std::string>());
      // Kept in the order the rows come, so the later comparison with the scan checks the order of
      // the hits and repeated hits on one line as well as their number.
      lines[t].push_back(row["source_line"].get<int>());
      // Compares which file the paths lead to, not how they are written.
      EXPECT_TRUE(fs::equivalent(row["source_file"].get<std::string>(), expected[t].file)) << rows[i];
      // The column of the hit's word in its file's line.
      const int column = row["source_column"].get<int>();
      ASSERT_GE(column, 1) << rows[i];
      // Lines and columns count from 1 and the vector and string from 0, hence both subtractions.
      // The word searched for must be given in capitals, since the piece cut from the file is
      // raised to capitals before it is compared.
      std::string spelt = file_lines[t]
                              .at(static_cast<std::size_t>(lines[t].back()) - 1)
                              .substr(static_cast<std::size_t>(column) - 1, word.size());
      for (char& c : spelt) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(spelt, word) << rows[i];
      // The first colon ends the path, so this works only for paths without a colon. In
      // "/t/a.txt:12:5: text" the colons stand at 8, 11 and 13, and the four characters from 9 on
      // are "12:5".
      const std::size_t line_at = places[i].find(':');
      const std::size_t column_at = places[i].find(':', line_at + 1);
      ASSERT_NE(column_at, std::string::npos) << places[i];
      EXPECT_TRUE(fs::equivalent(places[i].substr(0, line_at), expected[t].file)) << places[i];
      EXPECT_EQ(places[i].substr(line_at + 1, places[i].find(':', column_at + 1) - line_at - 1),
                std::to_string(lines[t].back()) + ":" + std::to_string(column))
          << places[i];
    }
    for (std::size_t t = 0; t < spans.size(); ++t) {
      const std::vector<int> scanned = scans[t].occurrences(word);
      // A text without the word must have no rows: its list stays empty and is compared with an
      // empty scan.
      EXPECT_EQ(lines[t], scanned) << expected[t].name;
      long counted = 0;
      for (std::size_t v = spans[t].first; v < spans[t].end; ++v) {
        // Searches the volume alone by its own name, so the sum shows that the single volumes hold
        // the same hits the set reports together. std::stol reads the leading number and throws if
        // the output does not start with one.
        counted += std::stol(run(run_find_command, {target.volumes[v].name, word, "--count"}).out);
      }
      EXPECT_EQ(counted, static_cast<long>(scanned.size())) << expected[t].name;
    }
  }
}

// Counts from the source files and not from the built set, so the totals in a build's report are
// checked against something the build did not produce.
long occurrences_of(const std::vector<ExpectedText>& texts) {
  long total = 0;
  for (const ExpectedText& t : texts) {
    for (const auto& [word, count] : ScannedText(testing::read_file(t.file)).word_counts()) total += count;
  }
  return total;
}

long lines_of_texts(const std::vector<ExpectedText>& texts) {
  long total = 0;
  for (const ExpectedText& t : texts) total += ScannedText(testing::read_file(t.file)).line_count();
  return total;
}

// Puts a comma before a digit when the number of digits left is a multiple of three: in 1234567
// that is before the 2, with six left, and before the 5, with three left. The test i > 0 keeps 123
// from becoming ",123". n must not be negative, as the minus sign would be counted as a digit.
std::string with_commas(long n) {
  const std::string digits = std::to_string(n);
  std::string written;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) written += ',';
    written += digits[i];
  }
  return written;
}

class TextSets : public testing::QuaridexTest {
 protected:
  // googletest makes a new fixture object for each test, so this folder is constructed afresh for
  // each one.
  ScopedTempDir dir_;
};

// Lays out each case's files and links in a folder of its own, builds a set B there, and checks
// the whole error output before the set itself.
TEST_F(TextSets, EachCorpusIsBuiltAsItsTextsEachInVolumesOfItsOwnAndReadFromItsOwnFile) {
  struct Case {
    std::string title;
    std::vector<std::pair<std::string, std::string>> files;  // below the case's folder
    std::vector<std::pair<std::string, std::string>> links;  // below it, and what each points to
    std::vector<std::string> sources;                        // below it
    std::vector<std::pair<std::string, std::string>> texts;  // each name and file below it
    std::vector<std::string> notes;                          // each path below it and the note
    std::vector<std::string> options;
  };
  // The length is given because the bytes include NULs, at which a plain C string would end. The
  // first of them is at offset 8, the offset the expected note names.
  const std::string binary = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  // Sources keep the order of the arguments, as b.txt before a.txt shows, while the files of a
  // folder come sorted by path. A text goes by its bare file name if that is unique, by its path
  // below the folder if not, as one/notes.txt, and by the whole path if even that clashes, as the
  // two x.txt do.
  const std::vector<Case> cases = {
      {"two files",
       {{"a.txt", small_text(1)}, {"b.txt", small_text(2)}},
       {},
       {"b.txt", "a.txt"},
       {{"b.txt", "b.txt"}, {"a.txt", "a.txt"}},
       {},
       {"--jobs", "2"}},
      {"a folder with a subfolder, hidden files, a binary file and links",
       {{"books/gen.txt", small_text(3)},
        {"books/sub/exo.txt", small_text(4)},
        {"books/.notes.txt", small_text(5)},
        {"books/.git/HEAD", small_text(6)},
        {"books/cover.png", binary},
        {"books/lev-1.txt", small_text(7)}},
       {{"books/up", ".."}, {"books/zz.txt", "gen.txt"}, {"books/gone", "missing.txt"}},
       {"books"},
       {{"gen.txt", "books/gen.txt"},
        {"lev-1.txt", "books/lev-1.txt"},
        {"exo.txt", "books/sub/exo.txt"},
        {"zz.txt", "books/zz.txt"}},
       {"books/.git: hidden: passed over", "books/.notes.txt: hidden: passed over",
        "books/cover.png: not text (a NUL byte at byte offset 8): passed over",
        "books/gone: a symbolic link, not to a regular file: passed over",
        "books/up: a symbolic link, not to a regular file: passed over"},
       {"--volumes", "--jobs", "3"}},
      {"names that clash",
       {{"c/one/notes.txt", small_text(8)},
        {"c/two/notes.txt", small_text(9)},
        {"c/list.txt", small_text(10)},
        {"p/x.txt", small_text(11)},
        {"q/x.txt", small_text(12)}},
       {},
       {"c", "p", "q"},
       {{"list.txt", "c/list.txt"},
        {"one/notes.txt", "c/one/notes.txt"},
        {"two/notes.txt", "c/two/notes.txt"},
        {"@p/x.txt", "p/x.txt"},
        {"@q/x.txt", "q/x.txt"}},
       {},
       {}},
      {"a text of several volumes between small ones",
       {{"small1.txt", small_text(13)}, {"large.txt", large_text()}, {"small2.txt", small_text(14)}},
       {},
       {"small1.txt", "large.txt", "small2.txt"},
       {{"small1.txt", "small1.txt"}, {"large.txt", "large.txt"}, {"small2.txt", "small2.txt"}},
       {},
       {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string folder = dir_.file("case" + std::to_string(++n));
    for (const auto& [below, bytes] : c.files) {
      fs::create_directories(fs::path(folder + "/" + below).parent_path());
      dir_.write("case" + std::to_string(n) + "/" + below, bytes);
    }
    // The links come after the files because the folder they stand in must exist. Their targets
    // need not exist, and a relative one is resolved from the link's own folder: books/up leads to
    // the case's folder.
    for (const auto& [below, to] : c.links) fs::create_symlink(to, folder + "/" + below);
    // The arguments are put together as options, then sources, then the set's name as the last.
    std::vector<std::string> arguments = c.options;
    for (const std::string& s : c.sources) arguments.push_back(folder + "/" + s);
    const std::string name = folder + "/B";
    arguments.push_back(name);
    std::vector<ExpectedText> texts;
    // A name with '@' is the path as met: the folder's path and the path below it.
    for (const auto& [text, below] : c.texts) {
      // "@p/x.txt" becomes the case's folder followed by "/p/x.txt", a path known only once the
      // temporary folder exists.
      texts.push_back({text[0] == '@' ? folder + "/" + text.substr(1) : text, folder + "/" + below});
    }
    const CommandOutcome built = run(run_build_command, arguments);
    ASSERT_EQ(built.status, 0) << built.err;
    QueryTarget target;
    std::string error;
    ASSERT_TRUE(resolve_query_target(name, target, error)) << error;
    std::string said;
    for (const std::string& note : c.notes) said += "quaridex-base: " + folder + "/" + note + "\n";
    // The number of volumes is taken from the built set, since it is not fixed beforehand for the
    // large text. "texts" can stand in the plural because every case here holds at least two.
    said += name + ".volumes: " + std::to_string(texts.size()) + " texts in " + std::to_string(target.volumes.size()) +
            (target.volumes.size() == 1 ? " volume, " : " volumes, ") + with_commas(lines_of_texts(texts)) +
            " lines, " + with_commas(occurrences_of(texts)) + " occurrences\n";
    // The whole output must match, so a file passed over without a note, or a note too many, fails
    // the case.
    EXPECT_EQ(built.err, said);
    expect_set_of(name, texts, {"LORD", "ZEBRA", "BREAD"});
  }
}

// Puts the large text between two small ones, so that its run of volumes has a neighbour on either
// side that must not be drawn into it.
TEST_F(TextSets, ATextOfSeveralVolumesIsOneRunOfItsName) {
  const std::string large = dir_.write("large.txt", large_text());
  const std::string name = dir_.file("L");
  ASSERT_EQ(
      run(run_build_command, {dir_.write("a.txt", small_text(1)), large, dir_.write("z.txt", small_text(2)), name})
          .status,
      0);
  QueryTarget target;
  std::string error;
  ASSERT_TRUE(resolve_query_target(name, target, error)) << error;
  const std::vector<TextSpan> spans = texts_of(target);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans[0].end - spans[0].first, 1u);
  EXPECT_GE(spans[1].end - spans[1].first, 3u);
  EXPECT_EQ(spans[2].end - spans[2].first, 1u);
  // Cut within the text at a blank line, as a set of one source is cut.
  const ScannedText scan(large_text());
  for (std::size_t v = spans[1].first + 1; v < spans[1].end; ++v) {
    EXPECT_TRUE(scan.lines[static_cast<std::size_t>(target.volumes[v].source_line) - 2].empty())
        << target.volumes[v].label;
  }
}

// Builds under one name four times, from three texts, two texts, one source and two texts again,
// looking each time for remains of the set before.
TEST_F(TextSets, ARebuildReplacesTheSetWholeWhicheverKindItWas) {
  const std::string a = dir_.write("a.txt", small_text(1));
  const std::string large = dir_.write("large.txt", large_text());
  const std::string b = dir_.write("b.txt", small_text(2));
  const std::string name = dir_.file("R");
  ASSERT_EQ(run(run_build_command, {a, large, b, name}).status, 0);
  QueryTarget before;
  std::string error;
  ASSERT_TRUE(resolve_query_target(name, before, error)) << error;
  // One volume for each small text and three or more for the large one; this also makes sure that
  // the loop over the old volumes below has something to look for.
  ASSERT_GE(before.volumes.size(), 5u);

  // One file fewer: two volumes, the old ones beyond them gone.
  CommandOutcome rebuilt = run(run_build_command, {a, b, name});
  ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
  expect_set_of(name, {{"a.txt", a}, {"b.txt", b}}, {"LORD", "ZEBRA"});
  // Volumes 1 and 2 belong to the new set and were checked above, so only the numbers from 3 to
  // the old last one must have no files left.
  for (std::size_t v = 3; v <= before.volumes.size(); ++v) {
    EXPECT_FALSE(fs::exists(name + std::to_string(v) + ".TXT")) << v;
    EXPECT_FALSE(fs::exists(name + std::to_string(v) + ".sources")) << v;
  }

  // From one source with --volumes: a set without texts, as such a set is built anew.
  rebuilt = run(run_build_command, {"--volumes", b, name});
  ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
  // A set without texts has a listing of another form: each volume has one line number and no text
  // name, under a different heading.
  EXPECT_EQ(testing::read_file(name + ".volumes"), "# volume and the line of the source it starts at\nR1 1\n");
  EXPECT_FALSE(fs::exists(name + "2.TXT"));
  const ScannedText scan(small_text(2));
  EXPECT_EQ(rebuilt.err, name + ".volumes: 1 volume, " + std::to_string(scan.line_count()) + " lines, " +
                             with_commas(occurrences_of({{"b.txt", b}})) + " occurrences\n");

  // And back to a set of texts.
  rebuilt = run(run_build_command, {b, a, name});
  // The two texts now stand in the opposite order from the earlier rebuild, so volumes left over
  // from it would show the wrong text.
  ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
  expect_set_of(name, {{"b.txt", b}, {"a.txt", a}}, {"LORD"});
}

TEST_F(TextSets, OneFileWithoutVolumesIsAPlainBaseAndAFolderOfOneFileASetOfOneText) {
  const std::string a = dir_.write("a.txt", small_text(1));
  CommandOutcome built = run(run_build_command, {a, dir_.file("P")});
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_TRUE(fs::exists(dir_.file("P.TXT")));
  EXPECT_FALSE(fs::exists(dir_.file("P.volumes")));
  // The report for a plain base must not speak of texts. The search covers the whole output, paths
  // included; the ending .txt does not match "text".
  EXPECT_EQ(built.err.find("text"), std::string::npos) << built.err;

  fs::create_directories(dir_.file("one"));
  const std::string b = dir_.write("one/b.txt", small_text(2));
  // No --volumes is given here: naming a folder is enough to make a set, even if it holds a single
  // file.
  built = run(run_build_command, {dir_.file("one"), dir_.file("O")});
  ASSERT_EQ(built.status, 0) << built.err;
  const std::vector<ExpectedText> texts = {{"b.txt", b}};
  EXPECT_EQ(built.err, dir_.file("O") + ".volumes: 1 text in 1 volume, " + with_commas(lines_of_texts(texts)) +
                           " lines, " + with_commas(occurrences_of(texts)) + " occurrences\n");
  expect_set_of(dir_.file("O"), texts, {"LORD"});
}

// Mixes two encodings in one set: the bytes C3 A9 are valid UTF-8 for one letter, while E9
// followed by a blank is not, so only the second file draws the warning.
TEST_F(TextSets, EachTextsEncodingIsDecidedForIt) {
  const std::string utf8 = dir_.write("u.txt", "caf\xc3\xa9 noir\n");
  const std::string latin = dir_.write("w.txt", "caf\xe9 au lait\n");
  const std::string name = dir_.file("E");
  const CommandOutcome built = run(run_build_command, {utf8, latin, name});
  ASSERT_EQ(built.status, 0) << built.err;
  // The 5 occurrences are the two words of the first file and the three of the second, and the 2
  // letters are the one accented letter in each.
  EXPECT_EQ(built.err, "quaridex-base: " + latin +
                           ": warning: not UTF-8, so read as Windows-1252; --encoding NAME reads it as another (cp437 "
                           "for a DOS text)\n" +
                           name +
                           ".volumes: 2 texts in 2 volumes, 2 lines, 5 occurrences; 2 letters outside A-Z "
                           "written as A-Z letters\n");
  const std::vector<std::string> rows = lines_of(run(run_find_command, {name, "CAFE", "--json"}).out);
  // One hit in each text and the closing row.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(json::parse(rows[0])["text"], "cafe noir");
  EXPECT_EQ(json::parse(rows[1])["text"], "cafe au lait");
}

// Tries one unusable corpus after another under the name S, which makes leftovers easy to
// recognise at the end.
TEST_F(TextSets, CorporaThatCannotBeBuiltAreNamedAndLeaveNothing) {
  const std::string a = dir_.write("a.txt", small_text(1));
  fs::create_directories(dir_.file("empty"));
  fs::create_directories(dir_.file("none/.hidden"));
  dir_.write("none/.hidden/a.txt", "text\n");
  // Eight bytes with the length given, as the last two are NULs; the first NUL stands at offset 6,
  // as the expected message says.
  dir_.write("none/picture", std::string("GIF89a\0\0", 8));
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // A folder with nothing usable fails the build even next to a good text, and the notes on what
  // was passed over come before the error. Standard input is refused both before and after a file.
  const std::vector<Case> cases = {
      {{dir_.file("empty"), dir_.file("S")},
       "quaridex-base: " + dir_.file("empty") + ": an empty folder: no text to build\n"},
      {{a, dir_.file("none"), dir_.file("S")},
       "quaridex-base: " + dir_.file("none/.hidden") +
           ": hidden: passed over\nquaridex-base: " + dir_.file("none/picture") +
           ": not text (a NUL byte at byte offset 6): passed over\nquaridex-base: " + dir_.file("none") +
           ": holds no text to build\n"},
      {{a, dir_.file("missing.txt"), dir_.file("S")},
       "quaridex-base: " + dir_.file("missing.txt") + ": cannot open: No such file or directory\n"},
      {{a, a, dir_.file("S")}, "quaridex-base: " + a + ": given twice: a set holds each text once\n"},
      {{a, "-", dir_.file("S")}, "quaridex-base: build: standard input is a source only on its own\n"},
      {{"-", a, dir_.file("S")}, "quaridex-base: build: standard input is a source only on its own\n"},
  };
  for (const Case& c : cases) {
    const CommandOutcome built = run(run_build_command, c.arguments);
    EXPECT_EQ(built.status, 2) << c.message;
    EXPECT_EQ(built.err, c.message);
  }
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    // rfind with position 0 looks only at the start of the name, so npos means that the name does
    // not begin with S. This covers a lock file or a listing as well as volumes.
    EXPECT_EQ(entry.path().filename().string().rfind('S', 0), std::string::npos) << entry.path();
  }
  // A base does not give its name to a set of texts.
  ASSERT_EQ(run(run_build_command, {a, dir_.file("P")}).status, 0);
  // P.TXT was made by the build just before, so the name is refused for a set while the base
  // exists.
  EXPECT_EQ(run(run_build_command, {a, dir_.write("b.txt", "b\n"), dir_.file("P")}).err,
            "quaridex-base: " + dir_.file("P") + ": is a base (P.TXT): a set of volumes cannot take its name\n");
}

// Builds twice into the source folder: the first time the set's files are not there yet, and the
// second time they lie among the texts and must be told apart from them.
TEST_F(TextSets, ASetBuiltInTheFolderItIsBuiltFromIsNotTakenForTexts) {
  fs::create_directories(dir_.file("f"));
  const std::string a = dir_.write("f/a.txt", small_text(1));
  const std::string b = dir_.write("f/b.txt", small_text(2));
  // Its name begins like the set's files but is not one of them, so it has to be taken as a text.
  const std::string other = dir_.write("f/S.notes.txt", small_text(3));
  const std::string name = dir_.file("f/S");
  ASSERT_EQ(run(run_build_command, {dir_.file("f"), name}).status, 0);
  const CommandOutcome rebuilt = run(run_build_command, {"-q", dir_.file("f"), name});
  ASSERT_EQ(rebuilt.status, 0) << rebuilt.err;
  std::string said;
  // Three texts of one volume each make volumes S1 to S3 with four files apiece, besides the
  // listing and the lock file, which stays after a build. The names are in byte order, with the
  // point before digits and capitals before small letters. Under -q these notes are still written,
  // but the closing report is not.
  for (const std::string file : {"S.lock", "S.volumes", "S1.IDX", "S1.LST", "S1.TXT", "S1.sources", "S2.IDX", "S2.LST",
                                 "S2.TXT", "S2.sources", "S3.IDX", "S3.LST", "S3.TXT", "S3.sources"}) {
    said += "quaridex-base: " + dir_.file("f/" + file) + ": a file of the set S itself: passed over\n";
  }
  EXPECT_EQ(rebuilt.err, said);
  // S.notes.txt comes first because a capital S sorts before small letters.
  expect_set_of(name, {{"S.notes.txt", other}, {"a.txt", a}, {"b.txt", b}}, {"LORD"});
}

TEST_F(TextSets, TheLicenceTextsOfTheSystemAreASetOfTexts) {
  const fs::path licences = "/usr/share/common-licenses";
  if (!fs::is_directory(licences)) GTEST_SKIP() << licences << " is not on this system";
  std::vector<ExpectedText> texts;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(licences)) {
    // is_regular_file follows symbolic links, so a link to a licence counts as a text of its own,
    // just as the build takes links to regular files.
    if (entry.path().filename().string()[0] != '.' && entry.is_regular_file()) {
      names.push_back(entry.path().filename().string());
    }
  }
  if (names.empty()) GTEST_SKIP() << licences << " holds no licence";
  // A directory iterator gives no particular order, while the build takes a folder's files sorted
  // by name.
  std::sort(names.begin(), names.end());
  const std::string name = dir_.file("LICENCES");
  const CommandOutcome built = run(run_build_command, {licences.string(), name});
  ASSERT_EQ(built.status, 0) << built.err;
  QueryTarget target;
  std::string error;
  ASSERT_TRUE(resolve_query_target(name, target, error)) << error;
  const std::vector<TextSpan> spans = texts_of(target);
  ASSERT_EQ(spans.size(), names.size());
  std::map<std::string, std::size_t> text_of_volume;
  for (std::size_t t = 0; t < spans.size(); ++t) {
    EXPECT_EQ(spans[t].name, names[t]);
    for (std::size_t v = spans[t].first; v < spans[t].end; ++v) text_of_volume[target.volumes[v].label] = t;
  }
  // Their lines run past 72 characters and wrap, but every occurrence is still at its own
  // file's line.
  for (const std::string word : {"LICENSE", "SOFTWARE", "COPYRIGHT"}) {
    std::vector<std::vector<int>> lines(names.size());
    const std::vector<std::string> rows = lines_of(run(run_find_command, {name, word, "--json"}).out);
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      const json row = json::parse(rows[i]);
      const std::size_t t = text_of_volume.at(row["volume"].get<std::string>());
      EXPECT_TRUE(fs::equivalent(row["source_file"].get<std::string>(), licences / names[t])) << rows[i];
      lines[t].push_back(row["source_line"].get<int>());
    }
    for (std::size_t t = 0; t < names.size(); ++t) {
      const std::vector<int> scanned =
          ScannedText(testing::read_file((licences / names[t]).string())).occurrences(word);
      // An occurrence must be given the line of its file even where that line was split over
      // several lines of the base, so the numbers here are those of the unwrapped file.
      EXPECT_EQ(lines[t], scanned) << names[t] << " " << word;
    }
  }
}

// The texts' metadata is kept with the set, replaced with it, and refused before anything is
// written when it names a text the set does not hold.
TEST_F(TextSets, TheTextsMetadataIsKeptAndReplacedWithTheSet) {
  ScopedTempDir dir;
  fs::create_directory(dir.path() / "books");
  dir.write("books/gen.txt", "in the beginning god\n");
  dir.write("books/exo.txt", "the lord spake\nlord god\n");
  // Fields are separated by tabs, the first line names them, and the file column holds the name of
  // a text in the set.
  const std::string table = "file\tpart\tyear\ngen.txt\tlaw\t-950\nexo.txt\tlaw\t-900\n";
  const std::string meta = dir.write("meta.tsv", table);
  const std::string books = dir.file("books"), name = dir.file("B");
  ASSERT_EQ(run(run_build_command, {"-q", books, name, "--metadata", meta}).status, 0);
  EXPECT_EQ(testing::read_file(name + ".metadata"), table);
  // Both occurrences of the word are in exo.txt, one on each of its lines, and that text's part is
  // law.
  const CommandOutcome counted = run(run_find_command, {name, "lord", "--count", "--by", "part"});
  EXPECT_EQ(counted.out, "  count  part\n      2  law\n") << counted.err;

  // Takes the name and content of each regular file directly in the folder, without going into
  // books, so two snapshots are equal only if nothing was added, removed or rewritten.
  const auto files = [&] {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.is_regular_file()) all[e.path().filename().string()] = testing::read_file(e.path().string());
    }
    return all;
  };
  struct Refused {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::string bad = dir.write("bad.tsv", "file\tpart\nlev.txt\tlaw\n");
  const std::string twice = dir.write("twice.tsv", "file\tpart\tpart\n");
  // Taken after the faulty tables are written, or they would themselves count as changes.
  const auto before = files();
  const std::vector<Refused> refused = {
      {{books, name, "--metadata", bad}, "quaridex-base: " + bad + ": 'lev.txt' names no text of the set\n"},
      {{books, name, "--metadata", twice}, "quaridex-base: " + twice + ": line 1: the field 'part' named twice\n"},
      {{books + "/gen.txt", dir.file("G"), "--metadata", meta},
       "quaridex-base: build: --metadata goes with a set of texts (several sources or a folder)\n"},
  };
  for (const Refused& r : refused) {
    const CommandOutcome o = run(run_build_command, r.arguments);
    EXPECT_EQ(o.status, 2);
    // Only the beginning is compared, so more output may follow the message.
    EXPECT_EQ(o.err.substr(0, r.message.size()), r.message);
    EXPECT_EQ(files(), before) << r.message;
  }
  // A rebuild without a table leaves the set without one.
  ASSERT_EQ(run(run_build_command, {"-q", books, name}).status, 0);
  // Metadata belongs to one build: a table kept from the build before could name texts the new set
  // no longer holds.
  EXPECT_FALSE(fs::exists(name + ".metadata"));
  const CommandOutcome none = run(run_find_command, {name, "lord", "--where", "part=law"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "quaridex-base: " + name +
                          ": --where: the set keeps no metadata of its texts (build it with --metadata FILE)\n");
}

// A table of the texts' metadata larger than a journal or a small file may be is kept and
// read back whole, as a set of many texts needs; one past the bound is refused before
// anything is written.
TEST_F(TextSets, AMetadataTableOfManyMegabytesIsKeptAndReadAndOnePastTheBoundRefused) {
  ScopedTempDir dir;
  fs::create_directory(dir.path() / "books");
  dir.write("books/gen.txt", "in the beginning god\n");
  dir.write("books/exo.txt", "the lord spake\nlord god\n");
  // 1,048,576 bytes. The table holds this note twice, so it is a little over two megabytes.
  const std::string long_note(1u << 20, 'n');
  const std::string table = "file\tnote\tpart\ngen.txt\t" + long_note + "\tlaw\nexo.txt\t" + long_note + "\tlaw\n";
  const std::string books = dir.file("books"), name = dir.file("B");
  const CommandOutcome built = run(run_build_command, {"-q", books, name, "--metadata", dir.write("meta.tsv", table)});
  ASSERT_EQ(built.status, 0) << built.err;
  EXPECT_EQ(testing::read_file(name + ".metadata"), table);
  const CommandOutcome counted = run(run_find_command, {name, "lord", "--count", "--by", "part"});
  EXPECT_EQ(counted.out, "  count  part\n      2  law\n") << counted.err;
  // Both texts carry this note, so the condition must let through every hit and give the same
  // count as the search without it. A value cut short on reading would no longer match.
  const CommandOutcome chosen = run(run_find_command, {name, "god", "--count", "--where", "note=" + long_note});
  EXPECT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_EQ(chosen.out, run(run_find_command, {name, "god", "--count"}).out);

  std::string over = "file\tnote\ngen.txt\t";
  // Fills the table up to exactly one byte past the bound. The size taken off is that of the 18
  // bytes already there, read before the filling is appended.
  over += std::string(kLargestMetadata + 1 - over.size(), 'n');
  const std::string too_large = dir.write("over.tsv", over);
  const CommandOutcome refused = run(run_build_command, {"-q", books, name, "--metadata", too_large});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "quaridex-base: " + too_large + ": too large: it goes on past 67,108,864 bytes\n");
  // The refused build leaves the set's earlier table as it was.
  EXPECT_EQ(testing::read_file(name + ".metadata"), table);
}

}  // namespace
}  // namespace quaridex::tools
