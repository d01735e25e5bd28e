/*
 * Checks the find command from the typed argument to the printed row, and the helpers it uses for
 * folding queries, suggesting words and printing rows. The fixture builds a small base from a
 * known text, and its tests run find in process and compare exit status, output and messages with
 * literal text. Some tests first overwrite bytes of the base's .IDX, .LST or .TXT file, so they
 * rest on fixed sizes: 15 bytes for an index record, 78 for a line of text, 23 for a list entry.
 * One test sets two ways of reading a mapped base against reading its files, sound and damaged.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "plain_rows.hpp"
#include "support/base_writer.hpp"
#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "textbase/textbase_format.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/find.hpp"
#include "tools/commands/words.hpp"
#include "tools/make/base_builder.hpp"
#include "tools/output/rows.hpp"
#include "tools/query/query_rows.hpp"

namespace quaridex::tools {
namespace {

using testing::ScopedTempDir;

// Letters are folded and put in capitals, trailing blanks go, and leading and inner blanks stay. A
// tab or control byte vanishes without leaving a blank, so "life\t|\x01health" comes out as
// LIFE|HEALTH.
TEST(FindQuery, TakenAsTheLineEditorHandsItOver) {
  struct Case {
    std::string argument;
    std::string query;
  };
  // Some literals are split after a byte such as \x9F because a hex escape takes in every hex
  // digit that follows, and a letter like e or f would become part of it. In the argument with
  // "abcde fg" the blank is the 32nd character, so a cut at 32 followed by trimming would show as
  // well.
  const std::vector<Case> cases = {
      {"life", "LIFE"},
      {"  Life &  family   ", "  LIFE &  FAMILY"},
      {"life\t|\x01health", "LIFE|HEALTH"},
      // The shell holds a query of any length: nothing is cut at the query window's 32.
      {std::string(40, 'a'), std::string(40, 'A')},
      {"abcdefghijklmnopqrstuvwxyzabcde fg", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE FG"},
      {"caf\xC3\xA9", "CAFE"},  // folded, as a folded base lists it
      {"Stra\xC3\x9F"
       "e & \xC3\x86sop",
       "STRASSE & AESOP"},
      // Other scripts in Latin letters, as the base holds their words: an accent or none.
      {"\u0430\u043F\u043F\u0435\u0442\u0438\u0442", "APPETIT"},
      {"\u03BB\u03CC\u03B3\u03BF\u03C2 | \u03BB\u03BF\u03B3\u03BF\u03C2", "LOGOS | LOGOS"},
      {"\u1F10\u03BD & \u1F00\u03C1\u03C7\u1FC7", "EN & ARCHEI"},
      // A Chinese word of two syllables is one word; what the word breaking cuts into
      // several is a phrase of them, unless it stands in one already.
      {"\u793C\u8C8C", "LIMAO"},
      {"\u793C\u8C8C\u5F85\u4EBA", "\"LIMAO DAIREN\""},
      {"\u793C\u8C8C\u5F85\u4EBA | life", "\"LIMAO DAIREN\" | LIFE"},
      {"\"\u793C\u8C8C\u5F85\u4EBA \u662F\"", "\"LIMAO DAIREN SHI\""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(query_as_typed(c.argument), c.query) << c.argument;
}

TEST(FindRows, PrintedWithoutTrailingBlanksAsUtf8OrRaw) {
  // The 15 blanks at the end must go in both forms. The flag decides only whether the bytes are
  // converted: 0x82 becomes é and 0xB0 the light shade in UTF-8, or both stay single bytes.
  const std::string row = "1    12    caf\x82 \xB0" + std::string(15, ' ');
  EXPECT_EQ(printed_row(row, false), "1    12    caf\xC3\xA9 \xE2\x96\x91");
  EXPECT_EQ(printed_row(row, true), "1    12    caf\x82 \xB0");
}

// Builds a new base for each test, since GoogleTest makes a new fixture object every time. That
// lets a test damage or remove the base's files without touching another test.
class FindCommand : public testing::QuaridexTest {
 protected:
  void SetUp() override {
    QuaridexTest::SetUp();
    // The base's path without an extension; the tests add .IDX, .LST or .TXT to it. Tests that
    // write "B.IDX" through dir_ mean the same file, so the B here and the names there must change
    // together.
    name_ = dir_.file("B");
    std::ostringstream out, err;
    // Letters outside A-Z kept, so that the rows show them as the base stores them.
    ASSERT_EQ(run_build_command({dir_.write("s.txt", source()), name_, "--keep-letters"}, out, err), 0) << err.str();
  }

  // Line 1..3 as below, then 21 lines of "many" so that a listing runs over two pages.
  static std::string source() {
    std::string s = "Life and family\nhealth of life, caf\xC3\xA9\n\n\n\nfamily only\n";
    for (int i = 0; i < 21; ++i) s += "many\n";
    return s;
  }

  struct Outcome {
    int status;
    std::string out;
    std::string err;
  };
  // Runs the command in process with fresh streams, so that output and messages can be compared
  // apart from each other and nothing is left over from an earlier call.
  Outcome find(const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    const int status = run_find_command(arguments, out, err);
    return {status, out.str(), err.str()};
  }

  ScopedTempDir dir_;
  std::string name_;
};

// The status is 0 when rows are listed, 1 when a well-formed query finds nothing, and 2 when the
// query cannot be read. Rows go to the first stream and messages to the second.
TEST_F(FindCommand, RowsExitStatusAndMessages) {
  const std::string list = name_ + ".LST";
  const std::string grammar =
      "a query is WORD, or WORD1 &, |, ! or blank, WORD2; a word may be a PATTERN* or a \"phrase of words\"\n";
  struct Case {
    std::vector<std::string> query;  // the arguments after the name
    int status;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"life"}, 0, "1    1     Life and family\n2    2     health of life, caf\xC3\xA9\n", ""},
      {{"LIFE & family"}, 0, "1    1     Life and family\n2    2     health of life, caf\xC3\xA9\n", ""},
      {{"life family"}, 0, "1    1     Life and family\n2    2     health of life, caf\xC3\xA9\n", ""},
      // The words after the name are one query, joined by blanks.
      {{"life", "family"}, 0, "1    1     Life and family\n2    2     health of life, caf\xC3\xA9\n", ""},
      {{"family", "|", "health"},
       0,
       "1    1     Life and family\n2    2     health of life, caf\xC3\xA9\n3    6     family only\n",
       ""},
      {{"family | health"},
       0,
       "1    1     Life and family\n2    2     health of life, caf\xC3\xA9\n3    6     family only\n",
       ""},
      {{"family ! health"}, 0, "1    6     family only\n", ""},
      // CAF stands at column 17, so its excerpt starts at 17 + 3/2 - 14 = 4.
      {{"nothing | caf"}, 0, "1    2     lth of life, caf\xC3\xA9\n", ""},
      {{"life ! nothing"}, 0, "1    1     Life and family\n2    2     health of life, caf\xC3\xA9\n", ""},
      {{"nothing"}, 1, "", "quaridex-base: NOTHING: no such word in " + list + "\n"},
      {{"lif"}, 1, "", "quaridex-base: LIF: no such word in " + list + "; did you mean LIFE?\n"},
      {{"famly & health"}, 1, "", "quaridex-base: FAMLY: no such word in " + list + "; did you mean FAMILY?\n"},
      {{"life & helth"}, 1, "", "quaridex-base: HELTH: no such word in " + list + "; did you mean HEALTH?\n"},
      {{"mony | lifes"},
       1,
       "",
       "quaridex-base: MONY: no such word in " + list +
           "; did you mean MANY?\n"
           "quaridex-base: LIFES: no such word in " +
           list + "; did you mean LIFE?\n"},
      {{"health & only"}, 1, "", "quaridex-base: HEALTH & ONLY: no HEALTH within 2 lines of ONLY\n"},
      {{"life ! health"}, 1, "", "quaridex-base: LIFE ! HEALTH: every LIFE has HEALTH within 2 lines\n"},
      {{"life &"}, 2, "", "quaridex-base: 'life &': " + grammar},
      {{"life2"}, 2, "", "quaridex-base: 'life2': " + grammar},
      {{""}, 2, "", "quaridex-base: '': " + grammar},
      {{"life\x1b]0;x\x07"}, 2, "", "quaridex-base: 'life\\x1B]0;x\\x07': " + grammar},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {name_};
    arguments.insert(arguments.end(), c.query.begin(), c.query.end());
    const Outcome o = find(arguments);
    // The label reads the first argument, so every case needs at least one, even if it is the
    // empty string.
    EXPECT_EQ(o.status, c.status) << c.query[0];
    EXPECT_EQ(o.out, c.out) << c.query[0];
    EXPECT_EQ(o.err, c.err) << c.query[0];
  }
}

TEST(FindSuggestions, NearestWordsOfTheListByEditDistance) {
  std::string list;
  // The order matters, because words at equal distance are expected in the order of this list.
  // LIFELONG stands after ZEBRA, so the list is not alphabetical throughout.
  for (const char* word : {"LIFE", "LIFT", "LIKE", "LIVE", "LIVES", "LOAF", "WIFE", "ZEBRA", "LIFELONG"}) {
    list += testing::word_entry(word, 1);
  }
  struct Case {
    std::string word;
    int most;
    std::vector<std::string> nearest;
  };
  // Nearer words come first, and the result is cut to the number asked for. The distance allowed
  // grows with the word: LIFX takes one edit, so LIKE at two is left out, while LIVEZ with five
  // letters takes two and reaches LIFE and LIKE.
  const std::vector<Case> cases = {
      {"LIFX", 5, {"LIFE", "LIFT"}},                    // one edit for a word of four letters
      {"LIFX", 1, {"LIFE"}},                            // ties in list order
      {"LIVEZ", 5, {"LIVE", "LIVES", "LIFE", "LIKE"}},  // one edit first, then two
      {"LIFELON", 5, {"LIFELONG"}},                     // LIFE is three edits away
      {"QQQQ", 5, {}},
      {"LIFE", 5, {"LIFT", "LIKE", "LIVE", "WIFE"}},  // the word itself is no suggestion
  };
  for (const Case& c : cases) EXPECT_EQ(nearest_words(list, c.word, c.most), c.nearest) << c.word;
}

TEST_F(FindCommand, RawPrintsTheStoredBytes) {
  // The option may follow the query here; the table of queries further down also puts it in front.
  // Either way it is not taken as a word of the query.
  const Outcome o = find({name_, "caf", "--raw"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "1    2     lth of life, caf\x82\n");
}

TEST_F(FindCommand, EveryPageIsPrinted) {
  const Outcome o = find({name_, "many"});
  EXPECT_EQ(o.status, 0);
  std::string expected;
  for (int i = 1; i <= 21; ++i) {
    char row[40];
    std::snprintf(row, sizeof row, "%-5d%-6d%s\n", i, i + 6, "many");
    expected += row;
  }
  EXPECT_EQ(o.out, expected);
}

TEST_F(FindCommand, ABaseThatCannotBeOpenedIsNamed) {
  // The list and the text stay in place, so the message has to name the one file that is gone.
  std::filesystem::remove(name_ + ".IDX");
  const Outcome o = find({name_, "life"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "quaridex-base: " + name_ + ".IDX: cannot open: No such file or directory\n");
  // The index is still missing here, yet only the usage text is expected: the arguments are
  // counted before the base is opened.
  const Outcome usage = find({name_});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(
      usage.err,
      "quaridex-base: find: needs NAME and QUERY\nusage: quaridex-base find NAME QUERY... [--json | --tsv | --csv] "
      "[--count "
      "[--by-text | --by FIELD] | --kwic [--width N] [--sort KEYS]] [--source] [--raw] [--within N] [--case-sensitive] "
      "[--color[=WHEN]] [--texts LIST] "
      "[--where COND] "
      "[--jobs N]\n");
}

TEST_F(FindCommand, ADamagedIndexIsReported) {
  // "many" has records 10 to 30; record 12's next record is made to point far past the end.
  std::string index = testing::read_file(name_ + ".IDX");
  // Record 12 starts at byte 11 * 15 = 165 and its next-record field is the five bytes from 175.
  // The new number has five digits too, so the file keeps its length and no other record moves.
  index.replace((12 - 1) * 15 + 10, 5, "90000");
  dir_.write("B.IDX", index);
  const Outcome o = find({name_, "many"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "1    7     many\n2    8     many\n3    9     many\n");
  EXPECT_EQ(o.err, "quaridex-base: " + name_ + ".IDX: damaged: a chain ends at a record that cannot be read in full\n");
}

// Accented query words are folded as a folded base holds them, so that every word of a
// French or German text is found as it is written.
TEST(FindFolded, AccentedWordsFindTheirFoldedForms) {
  // Two bases are built from one source, one folded and one with its letters kept, so that a
  // difference in the answers comes from the folding alone.
  ScopedTempDir dir;
  const std::string folded = dir.file("F");
  const std::string plain = dir.file("P");
  const std::string source = dir.write("s.txt",
                                       "Le caf\xC3\xA9 na\xC3\xAF"
                                       "f\nDie Stra\xC3\x9F"
                                       "e, \xC3\xBC"
                                       "ber alles\n");
  std::ostringstream out, err;
  ASSERT_EQ(run_build_command({source, folded, "--fold", "-q"}, out, err), 0) << err.str();
  ASSERT_EQ(run_build_command({source, plain, "--keep-letters", "-q"}, out, err), 0) << err.str();
  struct Case {
    std::string query;
    std::string row;
  };
  // The expected rows show the text itself folded, not just the words of the list: ß is stored as
  // ss and ü as u. The spelling with a capital Ï finds the same row as the small one.
  const Case cases[] = {
      {"caf\xC3\xA9", "1    1     Le cafe naif"},
      {"na\xC3\xAF"
       "f",
       "1    1     Le cafe naif"},
      {"NA\xC3\x8F"
       "F",
       "1    1     Le cafe naif"},
      {"stra\xC3\x9F"
       "e",
       "1    2     Die Strasse, uber alles"},
      // UBER stands at column 15: its excerpt starts at 15 + 4/2 - 14 = 3.
      {"\xC3\xBC"
       "ber & Stra\xC3\x9F"
       "e",
       "1    2     ie Strasse, uber alles"},
  };
  for (const Case& c : cases) {
    std::ostringstream o, e;
    EXPECT_EQ(run_find_command({folded, c.query}, o, e), 0) << c.query << ": " << e.str();
    EXPECT_EQ(o.str(), c.row + "\n") << c.query;
  }
  // In a base built without folding the text holds CAF and the query asks for CAFE.
  std::ostringstream o, e;
  // CAFE is one edit from CAF, near enough to be suggested, so the reader is still led to the word
  // this base holds.
  EXPECT_EQ(run_find_command({plain, "caf\xC3\xA9"}, o, e), 1);
  EXPECT_EQ(e.str(), "quaridex-base: CAFE: no such word in " + plain + ".LST; did you mean CAF?\n");
  std::ostringstream words_out, words_err;
  EXPECT_EQ(run_words_command({folded, "\xC3\xBC"}, words_out, words_err), 0) << words_err.str();
  EXPECT_EQ(words_out.str(), "UBER                1\n") << "a prefix is folded too";
}

// --- every way of reading the base answers as reading its files -----------------------------

struct Damage {
  // Goes into the label of each comparison, so it should tell one damage from another.
  const char* name;
  std::function<void(const ScopedTempDir&, const std::string&)> apply;  // on the base NAME
};

// Reads the whole file, lets the edit change it in memory, and writes it back over the old one.
// The edit may change the length, as the cuts and the padding of the list below do.
void edit_file(const std::string& path, const std::function<void(std::string&)>& edit) {
  std::string bytes = testing::read_file(path);
  edit(bytes);
  // Binary mode keeps CR, LF and Ctrl-Z bytes as they are. The stream is a temporary that closes
  // at the end of this statement, so the bytes are written before a find opens the file.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Record r's bytes replaced from byte `at` (0-based within the record).
std::function<void(const ScopedTempDir&, const std::string&)> put_in_record(int r, std::size_t at, std::string piece) {
  // Captures by copy, because the function returned runs long after the parameters are gone.
  return [=](const ScopedTempDir&, const std::string& name) {
    // As many bytes are replaced as the piece has, so later records stay where they are. Within a
    // record, the line number is bytes 3 to 7, the word number 8 and 9, and the next record 10 to
    // 14. Record 6 with byte 8 gives 5 * 15 + 8 = 83.
    edit_file(name + ".IDX",
              [&](std::string& b) { b.replace(static_cast<std::size_t>(r - 1) * 15 + at, piece.size(), piece); });
  };
}

// Line n's slot's bytes replaced from byte `at` of the slot (0-based; its text starts at 4).
std::function<void(const ScopedTempDir&, const std::string&)> put_in_line(int n, std::size_t at, std::string piece) {
  return [=](const ScopedTempDir&, const std::string& name) {
    edit_file(name + ".TXT",
              [&](std::string& b) { b.replace(static_cast<std::size_t>(n - 1) * 78 + at, piece.size(), piece); });
  };
}

// The command's own reading (rows cut from the mapped bytes where they are plain), the page
// builder over the mapped bytes and the page builder over the files read record by record.
TEST_F(FindCommand, EveryWayOfReadingGivesTheSameOutputByteForByte) {
  // The base: lines 1-6 as in source(), then "many" on lines 7 to 27 (records 10 to 30).
  // Records 1-3 are LIFE, AND, FAMILY of line 1; 4-7 HEALTH, OF, LIFE, CAF of line 2.
  const std::vector<Damage> damages = {
      {"sound", [](const ScopedTempDir&, const std::string&) {}},
      {"a line number with its zeros", put_in_record(1, 3, "00001")},
      {"a line number of 0", put_in_record(6, 3, "    0")},
      {"a line number of blanks", put_in_record(6, 3, "     ")},
      {"a line number with a blank inside", put_in_record(6, 3, "  1 2")},
      {"a line number with a tab", put_in_record(1, 3, "\t   1")},
      {"a line number with a sign", put_in_record(3, 3, "   +1")},
      {"a line number after a letter", put_in_record(10, 3, "  x 7")},
      {"a word number of blanks", put_in_record(6, 8, "  ")},
      {"a word number past the words of the line", put_in_record(6, 8, "40")},
      {"a word number with its zero", put_in_record(3, 8, "03")},
      {"a NUL in an unused column", put_in_record(3, 1, std::string(1, '\0'))},
      {"a NUL in a line's text", put_in_line(2, 4 + 3, std::string(1, '\0'))},
      {"a CR LF in a line's text", put_in_line(1, 4 + 4, "\r\n")},
      {"an LF in a line's text", put_in_line(2, 4 + 1, "\n")},
      {"a line without its CR LF", put_in_line(2, 76, "  ")},
      {"bytes above 127 and control bytes in a line", put_in_line(1, 4 + 20, "\x82\x01\x7f\xb0")},
      {"next record past the end", put_in_record(12, 10, "90000")},
      {"next record of a negative number", put_in_record(12, 10, "   -5")},
      {"a chain that loops", put_in_record(20, 10, "   10")},
      {"a chain that runs backwards", put_in_record(1, 10, "    1")},
      {"a CR LF inside a record", put_in_record(14, 5, "\r\n")},
      {"a Ctrl-Z inside a record", put_in_record(15, 2, "\x1a")},
      {"a line number past the text", put_in_record(11, 3, "88888")},
      {"a word number past the line", put_in_record(1, 8, "77")},
      {"the index cut inside a record",
       [](const ScopedTempDir&, const std::string& n) {
         // 22 bytes are one record of 15 and 7 more, so the cut falls within a record and not
         // between two.
         edit_file(n + ".IDX", [](std::string& b) { b.resize(b.size() - 22); });
       }},
      {"the index empty",
       [](const ScopedTempDir&, const std::string& n) { edit_file(n + ".IDX", [](std::string& b) { b.clear(); }); }},
      {"a Ctrl-Z and a lone CR in the text",
       [](const ScopedTempDir&, const std::string& n) {
         edit_file(n + ".TXT", [](std::string& b) {
           b[4 + 3] = '\x1a';
           b[78 + 4 + 2] = '\r';
           b[78 + 4 + 20] = '\x1b';
         });
       }},
      {"the text cut in its second line",
       [](const ScopedTempDir&, const std::string& n) {
         edit_file(n + ".TXT", [](std::string& b) { b.resize(78 + 30); });
       }},
      {"the text without its final CR LF",
       [](const ScopedTempDir&, const std::string& n) {
         edit_file(n + ".TXT", [](std::string& b) { b.resize(b.size() - 2); });
       }},
      {"the list with a piece of an entry at its end",
       [](const ScopedTempDir&, const std::string& n) { edit_file(n + ".LST", [](std::string& b) { b += "ZZZZZ"; }); }},
      {"the list out of order",
       [](const ScopedTempDir&, const std::string& n) {
         // The first and last entries of 23 bytes change places, which breaks the order of the
         // words but leaves each entry whole.
         edit_file(n + ".LST", [](std::string& b) { std::swap_ranges(b.begin(), b.begin() + 23, b.end() - 23); });
       }},
      {"a chain head of 0",
       [](const ScopedTempDir&, const std::string& n) {
         // The blank in the search text keeps it from matching a longer word that begins with
         // LIFE. The chain head is the last five bytes of the entry, 18 to 22.
         edit_file(n + ".LST", [](std::string& b) { b.replace(b.find("LIFE ") + 18, 5, "    0"); });
       }},
      {"an index padded past the most a base holds",
       [](const ScopedTempDir&, const std::string& n) {
         // Here truncate lengthens the file, and the bytes added read as zeros. A failed assertion
         // leaves only this function, so the queries would still run, on an index without the
         // padding.
         ASSERT_EQ(::truncate((n + ".IDX").c_str(), textbase::kMostIndexFileBytes + 4000), 0);
       }},
  };
  // The queries cover each operator, missing words on either side, a malformed query and raw
  // output, so that the messages and the statuses 1 and 2 are compared as well as the rows.
  const std::vector<std::vector<std::string>> queries = {
      {"life"},
      {"many"},
      {"family"},
      {"caf"},
      {"life & family"},
      {"many | life"},
      {"many", "!", "only"},
      {"only & many"},
      {"health ! life"},
      {"absent"},
      {"lif | famly"},
      {"life &"},
      {"--raw", "many | life"},
      {"caf | life"},
      {"--raw", "caf ! health"},
      {"life | life"},
      {"and | nothing"},
      {"nothing | family"},
      {"many ! nothing"},
  };
  // The sound bytes must be read before the first damage is applied, since each round starts from
  // these copies.
  const std::string sound_index = testing::read_file(name_ + ".IDX");
  const std::string sound_list = testing::read_file(name_ + ".LST");
  const std::string sound_text = testing::read_file(name_ + ".TXT");
  int compared = 0;
  for (const Damage& damage : damages) {
    // All three files are put back each time, so that one damage is never added to another.
    dir_.write("B.IDX", sound_index);
    dir_.write("B.LST", sound_list);
    dir_.write("B.TXT", sound_text);
    damage.apply(dir_, name_);
    for (const std::vector<std::string>& query : queries) {
      std::vector<std::string> arguments = {name_};
      arguments.insert(arguments.end(), query.begin(), query.end());
      std::ostringstream files_out, files_err;
      // Reading from the files sets the standard. No output is written down here: the other
      // readings only have to agree with it, in status, rows and messages.
      const int files = find_by(BaseReading::kFromFiles, arguments, files_out, files_err);
      for (const BaseReading reading : {BaseReading::kMapped, BaseReading::kMappedAsTheProgram}) {
        std::ostringstream out, err;
        const int status = find_by(reading, arguments, out, err);
        const std::string label = std::string(damage.name) + ": " + query.back() +
                                  (reading == BaseReading::kMapped ? " (direct)" : " (page builder)");
        EXPECT_EQ(status, files) << label;
        EXPECT_EQ(out.str(), files_out.str()) << label;
        EXPECT_EQ(err.str(), files_err.str()) << label;
        ++compared;
      }
    }
  }
  // Two comparisons for each pair of damage and query, one for each of the mapped readings.
  EXPECT_EQ(compared, static_cast<int>(2 * damages.size() * queries.size()));
}

TEST_F(FindCommand, ControlBytesOfTheBaseLeaveAsTheirGlyphs) {
  // Line 1 "Life and family" gets ESC ] 0 ; BEL behind "Life " in its text field.
  edit_file(name_ + ".TXT", [](std::string& b) { b.replace(4 + 5, 5, "\x1b]0;\x07"); });
  const Outcome shown = find({name_, "life"});
  // The first 25 bytes are 16 up to the blank behind "Life", 3 for the arrow that stands for ESC,
  // 3 for "]0;" and 3 for the bullet that stands for BEL.
  EXPECT_EQ(shown.out.substr(0, 25), "1    1     Life \xE2\x86\x90]0;\xE2\x80\xA2") << shown.out;
  for (const char c : shown.out) {
    // A plain char may be signed, and the UTF-8 bytes of the glyphs would then be negative and
    // fail the test against 32.
    const auto b = static_cast<unsigned char>(c);
    EXPECT_TRUE(b >= 32 || b == '\n') << "byte " << int(b) << " left as itself";
    // DEL is a control byte too, but lies above 32 and would pass the check before this one.
    EXPECT_NE(b, 127);
  }
  const Outcome raw = find({name_, "life", "--raw"});
  // Raw output is 21 bytes up to the same point, as ESC and BEL are one byte each.
  EXPECT_EQ(raw.out.substr(0, 21), "1    1     Life \x1b]0;\x07") << "--raw writes the stored bytes";
}

}  // namespace
}  // namespace quaridex::tools
