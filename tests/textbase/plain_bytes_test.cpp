// The reader of plain bytes against the text-mode read it stands in for: the same bytes
// opened both ways (the record operations over images of the files, and plain_bytes over
// the bytes in place), every lookup, record, line, excerpt, query and row compared byte for
// byte, over a base quaridex-base builds and over that base damaged one byte at a time.
#include "textbase/plain_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "textbase/letter_bits.hpp"
#include "textbase/query_parser.hpp"
#include "textbase/records.hpp"
#include "textbase/result_page.hpp"
#include "textbase/row_writer.hpp"
#include "textbase/text_base.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_lookup.hpp"
#include "textbase/word_rule.hpp"
#include "tools/commands/build.hpp"

namespace quaridex::textbase {
namespace {

struct Files {
  std::string text;
  std::string list;
  std::string index;
};

// The source of the built base: words at every place of a line (first, last, across
// character 64, the 36th of a line), keys of 14 letters cut from longer words, THE and AND
// near and far for the merge, digits and an apostrophe between words.
std::string source_text() {
  std::string source;
  const char* const kLines[] = {
      "The cat sat on the mat, and the dog sat by THE door.",
      "and and and THE the The",
      "Extraordinarily long words: extraordinarily EXTRAORDINARILY unbelievable",
      "don't 42 the 7and8 x",
      "a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j",
      "                                                             theory end",
      "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA bc",
      "",
      "the quick brown fox jumps over the lazy dog and the cat and the end it",
      "nothing here but words",
      "more words and more",
      "still more words",
      "and yet more words",
      "the last line of the text ends with the",
  };
  for (const char* line : kLines) source += std::string(line) + "\n";
  // THE and AND further apart than the window, and within it.
  for (int i = 0; i < 12; ++i) source += (i % 4 == 0 ? "the\n" : i % 4 == 2 ? "and\n" : "filler\n");
  return source;
}

Files build_base(const std::string& source) {
  const quaridex::testing::ScopedTempDir dir;
  const std::string name = dir.file("B");
  std::ostringstream out, err;
  EXPECT_EQ(tools::run_build_command({dir.write("source.txt", source), name}, out, err), 0) << err.str();
  return {quaridex::testing::read_file(name + ".TXT"), quaridex::testing::read_file(name + ".LST"),
          quaridex::testing::read_file(name + ".IDX")};
}

// The word of each whole entry of a list, blanks after it removed.
std::vector<std::string> listed_words(std::string_view list) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at + kWordEntryBytes <= list.size(); at += kWordEntryBytes) {
    std::string word(list.substr(at, kWordFieldBytes));
    while (!word.empty() && word.back() == ' ') word.pop_back();
    words.push_back(word);
  }
  return words;
}

// The words a lookup is tried for (a word is 1 to 14 capitals, whatever a damaged list
// holds): each listed word, and words that are not listed (before the first entry, after the
// last, between two entries, a 14-letter key not there).
std::vector<std::string> lookup_words(std::string_view list) {
  std::vector<std::string> words;
  for (const std::string& w : listed_words(list)) {
    if (!w.empty() && std::all_of(w.begin(), w.end(), is_capital)) words.push_back(w);
  }
  const std::vector<std::string> listed = words;
  for (const std::string& w : listed) {
    if (w.size() < static_cast<std::size_t>(kKeyLetters)) words.push_back(w + "A");
  }
  // And the words of the queries, whatever the list holds.
  for (const char* w : {"A", "AA", "ZZZZZZZZZZZZZZ", "ZEBRA", "EXTRAORDINARIZ", "THF", "THE", "AND"}) {
    words.emplace_back(w);
  }
  return words;
}

// The row as the result page's format_row lays it out for record `record` (its 15 bytes).
std::string page_row(TextBase& base, std::int64_t running_number, const char* record) {
  ResultRow row{};
  format_row(base, row, running_number, record);
  return std::string(row.data(), kRowCharacters);
}

// The row of `entry` laid out by the plain path, with the excerpt cut from the plain line,
// or by make_excerpt where the line is not plain (as quaridex-base's listings fall back).
std::string plain_row(TextBase& base, const RunningNumber& number, ChainEntry entry, std::string_view text,
                      bool& line_plain) {
  LineBits bits;
  const std::string_view characters = plain_line(text, std::max(1, entry_line(entry)), bits);
  line_plain = !characters.empty();
  char cut[kExcerptCharacters + 1];
  std::string_view excerpt;
  if (line_plain) {
    excerpt = cut_plain_excerpt(characters, bits, entry_word(entry));
  } else {
    make_excerpt(base, entry_line(entry), entry_word(entry), cut);
    excerpt = cut;
  }
  const std::uint64_t shown = shown_line_digits(entry);
  char shown_line[kShownBytes];
  std::memcpy(shown_line, &shown, kShownBytes);
  char row[kRowCharacters];
  const std::size_t length = put_row(row, number.shown(), shown_line, excerpt);
  std::string laid(row, kRowCharacters);
  std::string trimmed = laid;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  EXPECT_EQ(length, trimmed.size()) << laid;
  return laid;
}

// Every row of a query as the result page lists it, page after page.
std::vector<std::string> page_rows(TextBase& base, std::string word1, std::string word2, QueryOperator op,
                                   bool& absent) {
  std::vector<std::string> rows;
  absent = false;
  ResultPager pager;
  for (int before = 0;;) {
    int on_page = 0;
    const int result = build_result_page(base, pager, word1, word2, op, before, on_page);
    if (result == kWordAbsent) {
      absent = true;
      return rows;
    }
    for (int i = 0; i < on_page; ++i) rows.emplace_back(result_page(pager)[static_cast<std::size_t>(i)].data());
    before += on_page;
    if (result == kListEnded || on_page == 0) return rows;
  }
}

// Keeps the entries a walked query lists.
struct Entries {
  std::vector<ChainEntry> rows;
  bool flushed = false;
  bool list(ChainEntry e) {
    rows.push_back(e);
    return true;
  }
  void flush() { flushed = true; }
};

// What the plain path declined, over one base.
struct Declined {
  std::set<std::string> lookups;
  std::set<int> records;
  std::set<int> lines;
  std::set<std::string> queries;
};

const std::vector<std::pair<std::string, std::string>> kWordPairs = {
    {"THE", "AND"},   {"AND", "THE"},   {"THE", "THE"},    {"CAT", "DOG"},
    {"ZEBRA", "THE"}, {"THE", "ZEBRA"}, {"WORDS", "MORE"}, {"EXTRAORDINARIL", "THE"}};
constexpr QueryOperator kOperators[] = {kOneWord, kAnd, kOr, kNot};

std::string query_name(const std::string& w1, const std::string& w2, QueryOperator op) {
  static const char* const kSigns[] = {"", " & ", " | ", " ! "};
  return op == kOneWord ? w1 : w1 + kSigns[op] + w2;
}

class PlainBytesTest : public quaridex::testing::QuaridexTest {
 protected:
  // Opens `files` both ways and compares everything; `label` names the case in every
  // failure. Returns what the plain path declined.
  Declined compare(const Files& files, const std::string& label) {
    SCOPED_TRACE(label);
    Declined declined;
    TextBase base;
    EXPECT_EQ(open_text_base_images(base, {}, files.text, files.list, files.index), 1);
    const BaseBytes bytes{files.text, files.list, files.index};

    for (const std::string& word : lookup_words(files.list)) {
      int head = -1;
      if (!plain_lookup(bytes.list, word, head)) {
        declined.lookups.insert(word);
        continue;
      }
      EXPECT_EQ(head, lookup_word(base, word)) << label << ": lookup of " << word;
    }

    EXPECT_EQ(plain_record_limit(bytes.index), chain_step_limit(base)) << label;
    const int records = static_cast<int>(files.index.size() / kOccurrenceBytes) + 1;
    for (int r = 1; r <= records; ++r) {
      char record[kOccurrenceBytes + 1];
      const int delivered = read_occurrence(base, r, record);
      PlainRecord read;
      if (!read_plain_record(bytes.index, r, read)) {
        declined.records.insert(r);
        continue;
      }
      EXPECT_EQ(delivered, kOccurrenceBytes) << label << ": record " << r;
      EXPECT_EQ(read.line, occurrence_line(record)) << label << ": record " << r;
      EXPECT_EQ(read.word, occurrence_word(record)) << label << ": record " << r;
      EXPECT_EQ(read.next, occurrence_next(record)) << label << ": record " << r;
      char field[kLineNumberWidth + 1];
      copy_field(field, record, kLineNumberColumn, kLineNumberWidth);
      strip_blanks(field, field);
      EXPECT_EQ(read.line_digits, static_cast<int>(std::strlen(field))) << label << ": record " << r;
    }

    const int lines = static_cast<int>(files.text.size() / kTextSlotBytes) + 2;
    for (int n = 1; n <= lines; ++n) {
      LineBits bits;
      const std::string_view characters = plain_line(bytes.text, n, bits);
      if (characters.empty()) {
        declined.lines.insert(n);
        continue;
      }
      char field[kTextFieldBytes + 1];
      const int delivered = read_text_line(base, n, field);
      EXPECT_EQ(std::string(field, static_cast<std::size_t>(delivered)), std::string(characters) + "\n")
          << label << ": line " << n;
      // Word 0, each word of the line, and word numbers past its words.
      for (int word = 0; word <= 38; ++word) {
        char cut[kExcerptCharacters + 1];
        make_excerpt(base, n, word, cut);
        EXPECT_EQ(std::string(cut_plain_excerpt(characters, bits, word)), std::string(cut))
            << label << ": line " << n << " word " << word;
      }
    }

    for (const auto& [w1, w2] : kWordPairs) {
      for (const QueryOperator op : kOperators) {
        const std::string name = query_name(w1, w2, op);
        WalkedQuery walked;
        const PlainWalk walk = walk_plain_query(bytes, w1, w2, op, walked);
        if (walk == PlainWalk::kNotPlain) {
          declined.queries.insert(name);
          continue;
        }
        bool absent = false;
        const std::vector<std::string> expected = page_rows(base, w1, w2, op, absent);
        EXPECT_EQ(walk == PlainWalk::kAbsent, absent) << label << ": " << name;
        if (walk == PlainWalk::kAbsent) continue;
        Entries listed;
        list_walked_rows(walked, listed);
        EXPECT_TRUE(listed.flushed) << label << ": " << name;
        EXPECT_EQ(listed.rows.size(), expected.size()) << label << ": " << name;
        RunningNumber number;
        for (std::size_t i = 0; i < std::min(listed.rows.size(), expected.size()); ++i) {
          number.count_up();
          bool line_plain = false;
          std::string row = plain_row(base, number, listed.rows[i], bytes.text, line_plain);
          std::string want = expected[i];
          want.resize(kRowCharacters, ' ');
          EXPECT_EQ(row, want) << label << ": " << name << " row " << i + 1;
        }
      }
    }
    close_text_base(base);
    return declined;
  }
};

TEST_F(PlainBytesTest, ABuiltBaseIsPlainThroughoutAndReadsAsTheTextModeReadsIt) {
  const Files files = build_base(source_text());
  ASSERT_FALSE(files.index.empty());
  const Declined declined = compare(files, "built base");
  EXPECT_TRUE(declined.lookups.empty()) << *declined.lookups.begin();
  EXPECT_TRUE(declined.records.size() == 1 &&
              *declined.records.begin() == static_cast<int>(files.index.size() / kOccurrenceBytes) + 1)
      << "only the record past the index";
  EXPECT_EQ(declined.lines.size(), 2U) << "only the two lines past the text";
  EXPECT_TRUE(declined.queries.empty()) << *declined.queries.begin();
}

// Where a case damages the base, and what the plain path must do there.
enum class File { kText, kList, kIndex };
enum class Place {
  kRecordOfThe,  // the second record of THE's chain, from its first byte
  kLastRecord,   // the last record of the index
  kEntryOfThe,   // THE's word list entry, from its first byte
  kLineOfThe,    // the text slot of the line of THE's first record, from its first byte
  kLastLine,     // the last slot of the text
};
enum class Expect { kDeclines, kAgrees };

struct DamageCase {
  const char* name;
  Place place;
  int offset;  // from the place's first byte; negative: the place is cut short by -offset bytes
  std::string_view bytes;
  Expect expect;
  int pad_width = 0;  // instead of `bytes`: the blanks of the field from `offset` made zeros
};

using namespace std::string_view_literals;

const DamageCase kDamage[] = {
    // Records: their bytes as they stand read otherwise in text mode, or their fields are not
    // blanks around digits.
    {"NUL in a record's unused field", Place::kRecordOfThe, 1, "\0"sv, Expect::kDeclines},
    {"LF in a record's line field", Place::kRecordOfThe, 4, "\n"sv, Expect::kDeclines},
    {"CR in a record's word field", Place::kRecordOfThe, 8, "\r"sv, Expect::kDeclines},
    {"Ctrl-Z in a record's next field", Place::kRecordOfThe, 12, "\x1a"sv, Expect::kDeclines},
    {"a record's line signed", Place::kRecordOfThe, 3, "+"sv, Expect::kDeclines},
    {"a record's next signed", Place::kRecordOfThe, 10, "-"sv, Expect::kDeclines},
    {"a tab before a record's line", Place::kRecordOfThe, 3, "\t"sv, Expect::kDeclines},
    {"a blank among a record's digits", Place::kRecordOfThe, 12, "1 "sv, Expect::kDeclines},
    {"a record's line zero-padded", Place::kRecordOfThe, 3, ""sv, Expect::kAgrees, kLineNumberWidth},
    {"a record's word zero-padded", Place::kRecordOfThe, 8, ""sv, Expect::kAgrees, kWordNumberWidth},
    {"a byte above 127 in a record's unused field", Place::kRecordOfThe, 0, "\xe9"sv, Expect::kAgrees},
    {"a short last record", Place::kLastRecord, -7, ""sv, Expect::kDeclines},
    // Word list entries.
    {"NUL in a word field", Place::kEntryOfThe, 1, "\0"sv, Expect::kDeclines},
    {"LF in a word field", Place::kEntryOfThe, 5, "\n"sv, Expect::kDeclines},
    {"CR in a word field", Place::kEntryOfThe, 13, "\r"sv, Expect::kDeclines},
    {"Ctrl-Z in a word field", Place::kEntryOfThe, 0, "\x1a"sv, Expect::kDeclines},
    {"NUL in a chain head", Place::kEntryOfThe, 20, "\0"sv, Expect::kDeclines},
    {"a chain head signed", Place::kEntryOfThe, 18, "+"sv, Expect::kDeclines},
    {"a tab in a chain head", Place::kEntryOfThe, 18, "\t"sv, Expect::kDeclines},
    {"a chain head zero-padded", Place::kEntryOfThe, 18, ""sv, Expect::kAgrees, kChainHeadBytes},
    {"NUL in the gap, which nothing reads", Place::kEntryOfThe, 15, "\0"sv, Expect::kAgrees},
    {"a byte above 127 in a word field", Place::kEntryOfThe, 2, "\xc9"sv, Expect::kAgrees},
    // Text slots.
    {"NUL in a line", Place::kLineOfThe, 10, "\0"sv, Expect::kDeclines},
    {"LF in a line", Place::kLineOfThe, 4, "\n"sv, Expect::kDeclines},
    {"CR in a line", Place::kLineOfThe, 40, "\r"sv, Expect::kDeclines},
    {"Ctrl-Z in a line", Place::kLineOfThe, 75, "\x1a"sv, Expect::kDeclines},
    {"a slot missing its CR LF", Place::kLineOfThe, 76, "xy"sv, Expect::kDeclines},
    {"a slot's LF alone", Place::kLineOfThe, 76, " "sv, Expect::kDeclines},
    {"the last slot missing its CR LF", Place::kLastLine, -2, ""sv, Expect::kDeclines},
    {"a short last slot", Place::kLastLine, -30, ""sv, Expect::kDeclines},
    {"a tab in a line", Place::kLineOfThe, 5, "\t"sv, Expect::kAgrees},
    {"bytes above 127 in a line", Place::kLineOfThe, 6, "\x82\xe9\xff"sv, Expect::kAgrees},
    {"a line's prefix, which nothing reads", Place::kLineOfThe, 0, "\0\r\n\x1a"sv, Expect::kAgrees},
};

// The numbers of a sound record, read as the page builder reads them.
int field(const std::string& bytes, std::size_t at, int width) {
  return read_decimal(std::string_view(bytes).substr(at, static_cast<std::size_t>(width)));
}

TEST_F(PlainBytesTest, DamagedBytesAreDeclinedOrReadAsTheTextModeReadsThem) {
  const Files sound = build_base(source_text());
  // THE's entry, its chain's second record and the line of its first.
  const std::vector<std::string> words = listed_words(sound.list);
  const auto the = std::find(words.begin(), words.end(), "THE");
  ASSERT_NE(the, words.end());
  const std::size_t entry_at = static_cast<std::size_t>(the - words.begin()) * kWordEntryBytes;
  const int head = field(sound.list, entry_at + kWordFieldBytes + kWordGapBytes, kChainHeadBytes);
  const std::size_t head_at = static_cast<std::size_t>(head - 1) * kOccurrenceBytes;
  const int second = field(sound.index, head_at + kNextRecordColumn - 1, kNextRecordWidth);
  ASSERT_GT(second, 0);
  const int line_of_the = field(sound.index, head_at + kLineNumberColumn - 1, kLineNumberWidth);
  const int records = static_cast<int>(sound.index.size() / kOccurrenceBytes);
  const int last_line = static_cast<int>(sound.text.size() / kTextSlotBytes);

  for (const DamageCase& c : kDamage) {
    Files files = sound;
    std::string* file = nullptr;
    std::size_t at = 0;
    switch (c.place) {
      case Place::kRecordOfThe:
        file = &files.index;
        at = static_cast<std::size_t>(second - 1) * kOccurrenceBytes;
        break;
      case Place::kLastRecord:
        file = &files.index;
        at = static_cast<std::size_t>(records - 1) * kOccurrenceBytes;
        break;
      case Place::kEntryOfThe:
        file = &files.list;
        at = entry_at;
        break;
      case Place::kLineOfThe:
        file = &files.text;
        at = static_cast<std::size_t>(line_of_the - 1) * kTextSlotBytes;
        break;
      case Place::kLastLine:
        file = &files.text;
        at = static_cast<std::size_t>(last_line - 1) * kTextSlotBytes;
        break;
    }
    if (c.offset < 0) {
      file->resize(file->size() - static_cast<std::size_t>(-c.offset));
    } else if (c.pad_width > 0) {
      for (int i = 0; i < c.pad_width; ++i) {
        char& b = (*file)[at + static_cast<std::size_t>(c.offset + i)];
        if (b == ' ') b = '0';
      }
    } else {
      file->replace(at + static_cast<std::size_t>(c.offset), c.bytes.size(), c.bytes);
    }
    const Declined declined = compare(files, c.name);

    // What the damage touches, and whether the plain path declined it.
    bool touched_declined = false;
    switch (c.place) {
      case Place::kRecordOfThe:
        touched_declined = declined.records.count(second) == 1 && declined.queries.count("THE") == 1;
        break;
      case Place::kLastRecord: touched_declined = declined.records.count(records) == 1; break;
      case Place::kEntryOfThe:
        touched_declined = declined.lookups.count("THE") == 1 && declined.queries.count("THE") == 1;
        break;
      case Place::kLineOfThe: touched_declined = declined.lines.count(line_of_the) == 1; break;
      case Place::kLastLine: touched_declined = declined.lines.count(last_line) == 1; break;
    }
    EXPECT_EQ(touched_declined, c.expect == Expect::kDeclines) << c.name;
    if (c.expect == Expect::kAgrees) {
      EXPECT_TRUE(declined.lookups.empty() && declined.queries.empty()) << c.name << ": declined elsewhere";
    }
  }
}

// A chain that loops, or names a record past the index, is the text-mode walk's to end.
TEST_F(PlainBytesTest, ChainsThatLoopOrLeaveTheIndexAreDeclined) {
  struct Case {
    const char* name;
    std::string_view next;  // THE's first record's next field
  };
  const Case kCases[] = {{"a chain back to its head", ""}, {"a chain past the index", "99998"}};
  const Files sound = build_base(source_text());
  const std::vector<std::string> words = listed_words(sound.list);
  const std::size_t entry_at =
      static_cast<std::size_t>(std::find(words.begin(), words.end(), "THE") - words.begin()) * kWordEntryBytes;
  const int head = field(sound.list, entry_at + kWordFieldBytes + kWordGapBytes, kChainHeadBytes);
  for (const Case& c : kCases) {
    Files files = sound;
    char own[kNextRecordWidth + 1];
    std::snprintf(own, sizeof own, "%5d", head);
    const std::string next = c.next.empty() ? std::string(own) : std::string(c.next);
    files.index.replace(static_cast<std::size_t>(head - 1) * kOccurrenceBytes + kNextRecordColumn - 1, kNextRecordWidth,
                        next);
    const Declined declined = compare(files, c.name);
    EXPECT_EQ(declined.queries.count("THE"), 1U) << c.name;
    ChainEntries chain;
    EXPECT_FALSE(walk_plain_chain(files.index, head, chain)) << c.name;
  }
}

// The two row writers over the same record, at running numbers on both sides of each
// wrap of the five columns: format_row's number from its value, the plain path's counted up.
TEST_F(PlainBytesTest, RowsOfBothWritersAgreeAtEveryRunningNumber) {
  const Files files = build_base(source_text());
  TextBase base;
  ASSERT_EQ(open_text_base_images(base, {}, files.text, files.list, files.index), 1);
  const BaseBytes bytes{files.text, files.list, files.index};
  const int records = plain_record_limit(bytes.index);
  RunningNumber number;
  char shown[kShownBytes];
  for (std::int64_t n = 1; n <= 250000; ++n) {
    number.count_up();
    shown_running_number(n, shown);
    ASSERT_EQ(std::string_view(number.shown(), kShownBytes), std::string_view(shown, kShownBytes)) << "row " << n;
    const bool near_a_wrap = n < 12 || n % kIdModulus < 3 || n % kIdModulus > kIdModulus - 3 || n % 1000 == 0;
    if (!near_a_wrap) continue;
    const int r = static_cast<int>(n % records) + 1;
    char record[kOccurrenceBytes + 1];
    ASSERT_EQ(read_occurrence(base, r, record), kOccurrenceBytes);
    PlainRecord read;
    ASSERT_TRUE(read_plain_record(bytes.index, r, read)) << "record " << r;
    bool line_plain = false;
    const std::string row =
        plain_row(base, number, chain_entry(read.line, read.word, read.line_digits), bytes.text, line_plain);
    EXPECT_TRUE(line_plain) << "record " << r;
    EXPECT_EQ(row, page_row(base, n, record)) << "row " << n << ", record " << r;
  }
  close_text_base(base);
}

// The vector form of the word rule, each byte value at each place of a line, against
// is_letter; and whether the line is blank to tilde throughout.
TEST(LetterBits, EachByteAtEachPlaceIsALetterExactlyAsTheWordRuleSays) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    for (std::size_t place = 0; place < static_cast<std::size_t>(kTextCharacters); ++place) {
      std::array<char, kTextCharacters> line;
      line.fill('a');
      line[place] = c;
      const LineBits bits = line_bits(line.data());
      const bool letter = place < 64 ? (bits.letters >> place & 1) != 0 : (bits.more_letters >> (place - 64) & 1) != 0;
      ASSERT_EQ(letter, is_letter(c)) << "byte " << b << " at " << place;
      ASSERT_EQ(bits.printable, b >= ' ' && b <= '~') << "byte " << b << " at " << place;
      line.fill(' ');
      line[place] = c;
      const LineBits alone = line_bits(line.data());
      const std::uint64_t others = alone.letters & ~(place < 64 ? std::uint64_t{1} << place : 0);
      const unsigned more_others = alone.more_letters & ~(place >= 64 ? 1U << (place - 64) : 0U);
      ASSERT_EQ(others | more_others, 0U) << "byte " << b << " at " << place;
    }
  }
}

// find_word against find_word_column over lines whose words stand at every kind of place.
TEST(LetterBits, WordsAreFoundWhereFindWordColumnFindsThem) {
  const std::string kLines[] = {
      "",
      "a",
      "The cat, the dog: don't 42 7and8",
      std::string(63, ' ') + "word",
      std::string(60, ' ') + "wordsacross64",
      std::string(72, 'Q'),
      "a b c d e f g h i j k l m n o p q r s t u v w x y z a b c d e f g h i j",
      std::string(71, ' ') + "z",
      "\xe9t\xe9 caf\xe9 na\xefve",
  };
  for (std::string line : kLines) {
    line.resize(static_cast<std::size_t>(kTextCharacters), ' ');
    const LineBits bits = line_bits(line.data());
    for (int word = -1; word <= 40; ++word) {
      std::size_t at = 0;
      std::size_t length = 0;
      find_word(bits, word, at, length);
      int expected_length = 0;
      const int column = find_word_column(line.c_str(), expected_length, word);
      EXPECT_EQ(static_cast<int>(at) + 1, column) << "'" << line << "' word " << word;
      EXPECT_EQ(static_cast<int>(length), expected_length) << "'" << line << "' word " << word;
    }
  }
}

}  // namespace
}  // namespace quaridex::textbase
