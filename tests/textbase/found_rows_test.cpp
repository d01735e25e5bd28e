// A query's rows over one base, each way found_rows reads it (its chains walked in place over
// images, the result pages over images, the result pages over files), against the result
// pages the program builds over the files, page after page: the same rows byte for byte, the
// same count and lines, over a base quaridex-base builds and over that base damaged.
#include "textbase/found_rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "textbase/query_parser.hpp"
#include "textbase/records.hpp"
#include "textbase/result_page.hpp"
#include "textbase/row_writer.hpp"
#include "textbase/text_base.hpp"
#include "textbase/textbase_format.hpp"
#include "tools/commands/build.hpp"

namespace quaridex::textbase {
namespace {

using namespace std::string_view_literals;

struct Files {
  std::string text;
  std::string list;
  std::string index;
};

// THE on more lines than a page holds, several times on a line and alone, AND with it near
// and far; QUICK once (a chain of one record); a 14-letter key cut from longer words.
std::string source_text() {
  const char* const kLines[] = {
      "The cat sat on the mat, and the dog sat by THE door.",
      "and and and THE the The",
      "Extraordinarily long words: extraordinarily EXTRAORDINARILY unbelievable",
      "don't 42 the 7and8 x",
      "                                                             theory end",
      "",
      "the quick brown fox jumps over the lazy dog and the cat and the end it",
      "nothing here but words",
  };
  std::string source;
  for (const char* line : kLines) source += std::string(line) + "\n";
  for (int i = 0; i < 30; ++i) source += i % 3 == 0 ? "the and the\n" : i % 3 == 1 ? "filler words\n" : "and then\n";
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

// Every row of a query as the result pages list it over `base`, page after page, each padded
// to the row's 39 characters, with its record.
struct PagesRows {
  bool absent = false;
  bool read_fault = false;
  std::vector<std::string> rows;
  std::vector<int> records;
};

PagesRows pages_rows(TextBase& base, std::string word1, std::string word2, QueryOperator op) {
  PagesRows pages;
  ResultPager pager;
  // A sound query ends long before this many pages; a builder that never ended would hang.
  for (int before = 0, page = 0; page < 10000; ++page) {
    int on_page = 0;
    const int result = build_result_page(base, pager, word1, word2, op, before, on_page);
    if (result == kWordAbsent) {
      pages.absent = true;
      break;
    }
    for (int i = 0; i < on_page; ++i) {
      const auto slot = static_cast<std::size_t>(i);
      std::string row(result_page(pager)[slot].data());
      row.resize(kRowCharacters, ' ');
      pages.rows.push_back(row);
      pages.records.push_back(result_page_records(pager)[slot]);
    }
    before += on_page;
    if (result != kPageFull) break;
  }
  pages.read_fault = page_read_fault(pager);
  return pages;
}

// A FoundRow kept past the next one, and the row put_row lays out from it.
struct KeptRow {
  std::string laid;
  int line = 0;
  int word = 0;
  int record = 0;
  std::string excerpt;
  std::string characters;
  bool printable = false;
};

KeptRow keep_row(const FoundRow& row, const RunningNumber& number) {
  char laid[kRowCharacters];
  put_row(laid, number.shown(), row.shown_line, row.excerpt);
  return {std::string(laid, kRowCharacters), row.line,     row.word, row.record, std::string(row.excerpt),
          std::string(row.characters),       row.printable};
}

struct Listing {
  std::vector<KeptRow> rows;
  std::int64_t cut_by_program = 0;
};

Listing list_all(TextBase& base, const FoundRows& found) {
  Listing listing;
  RunningNumber number;
  list_found_rows(
      base, found,
      [&](const FoundRow& row) {
        number.count_up();
        listing.rows.push_back(keep_row(row, number));
        return true;
      },
      &listing.cut_by_program);
  return listing;
}

bool blank_to_tilde(std::string_view characters) {
  return std::all_of(characters.begin(), characters.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

// The ways found_rows is asked to read a base.
struct Reading {
  const char* name;
  bool images;
  FoundReading how;
};
const Reading kReadings[] = {
    {"images, in place where it can", true, FoundReading::kInPlaceWhereItCan},
    {"images, as the program", true, FoundReading::kAsTheProgram},
    {"files, in place where it can", false, FoundReading::kInPlaceWhereItCan},
    {"files, as the program", false, FoundReading::kAsTheProgram},
};

struct Query {
  const char* name;
  std::string word1;
  std::string word2;
  QueryOperator op;
};

const Query kQueries[] = {
    {"one word over two pages", "THE", "", kOneWord},
    {"one word of one record", "QUICK", "", kOneWord},
    {"a 14-letter key", "EXTRAORDINARIL", "", kOneWord},
    {"an absent word", "ZEBRA", "", kOneWord},
    {"AND", "THE", "AND", kAnd},
    {"AND, its words the other way", "AND", "THE", kAnd},
    {"AND of a word with itself", "THE", "THE", kAnd},
    {"AND, first absent", "ZEBRA", "THE", kAnd},
    {"AND, second absent", "THE", "ZEBRA", kAnd},
    {"OR", "CAT", "DOG", kOr},
    {"OR over pages", "THE", "AND", kOr},
    {"OR, first absent", "ZEBRA", "THE", kOr},
    {"OR, second absent", "THE", "ZEBRA", kOr},
    {"OR, both absent", "ZEBRA", "ZEBU", kOr},
    {"NOT", "THE", "AND", kNot},
    {"NOT, its words the other way", "AND", "THE", kNot},
    {"NOT, first absent", "ZEBRA", "THE", kNot},
    {"NOT, second absent", "THE", "ZEBRA", kNot},
    {"NOT of one record", "QUICK", "CAT", kNot},
};

bool names_the(const Query& q) { return q.word1 == "THE" || (q.op != kOneWord && q.word2 == "THE"); }

// What a case's bytes leave to the walk in place: whether THE's entry and chain are plain,
// and the line (0: none) whose slot is not, whose rows' excerpts make_excerpt cuts.
struct Plainness {
  bool the_plain = true;
  int damaged_line = 0;
};

// What one query gave over the first reading, for the cases to look at.
struct Outcome {
  PagesRows pages;
  bool in_place = false;
  std::int64_t cut_by_program = 0;
};

class FoundRowsTest : public quaridex::testing::QuaridexTest {
 protected:
  // Writes `files` as base B of the case's folder, for the readings over files.
  std::string write_base(const Files& files) {
    dir_.write("B.TXT", files.text);
    dir_.write("B.LST", files.list);
    dir_.write("B.IDX", files.index);
    return dir_.file("B");
  }

  // Every reading of `q` over `files` against the result pages over the files; returns what
  // the first reading gave.
  Outcome check_query(const Files& files, const std::string& name, const Query& q, const Plainness& plainness,
                      const std::string& label) {
    Outcome outcome;
    TextBase program;
    EXPECT_EQ(open_text_base_named(program, name), 1) << label;
    const PagesRows expected = pages_rows(program, q.word1, q.word2, q.op);
    outcome.pages = expected;
    for (const Reading& reading : kReadings) {
      const std::string where = label + ", " + q.name + ", " + reading.name;
      SCOPED_TRACE(where);
      TextBase base;
      if (reading.images) {
        EXPECT_EQ(open_text_base_images(base, {}, files.text, files.list, files.index), 1);
      } else {
        EXPECT_EQ(open_text_base_named(base, name), 1);
      }
      FoundRows found;
      find_rows(base, q.word1, q.word2, q.op, reading.how, found);
      const bool walkable = reading.images && reading.how == FoundReading::kInPlaceWhereItCan;
      const bool want_in_place = walkable && !expected.absent && (plainness.the_plain || !names_the(q));
      EXPECT_EQ(found.listed, !expected.absent);
      EXPECT_EQ(found.in_place, want_in_place);
      EXPECT_EQ(found.read_fault, !found.in_place && expected.read_fault);
      EXPECT_EQ(count_found_rows(found), static_cast<std::int64_t>(expected.rows.size()));

      const Listing listing = list_all(base, found);
      std::vector<std::string> laid;
      std::vector<int> lines;
      for (const KeptRow& row : listing.rows) {
        laid.push_back(row.laid);
        lines.push_back(row.line);
      }
      EXPECT_EQ(laid, expected.rows);
      std::vector<int> found_lines;
      list_found_lines(base, found, found_lines);
      EXPECT_EQ(found_lines, lines);

      std::int64_t cut = 0;
      for (std::size_t i = 0; i < std::min(listing.rows.size(), expected.rows.size()); ++i) {
        const KeptRow& row = listing.rows[i];
        const int record = expected.records[i];
        char bytes[kOccurrenceBytes + 1];
        EXPECT_EQ(read_occurrence(program, record, bytes), kOccurrenceBytes) << "row " << i + 1;
        EXPECT_EQ(row.word, occurrence_word(bytes)) << "row " << i + 1;
        EXPECT_EQ(row.record, found.in_place ? 0 : record) << "row " << i + 1;
        EXPECT_EQ(row.line, read_decimal(std::string_view(expected.rows[i]).substr(kIdColumns, kLineColumns)))
            << "row " << i + 1;
        if (!found.in_place) {
          EXPECT_TRUE(row.characters.empty() && !row.printable) << "row " << i + 1;
          continue;
        }
        if (std::max(1, row.line) == plainness.damaged_line) {
          ++cut;
          EXPECT_TRUE(row.characters.empty() && !row.printable) << "row " << i + 1;
          char excerpt[kExcerptCharacters + 1];
          make_excerpt(program, row.line, row.word, excerpt);
          EXPECT_EQ(row.excerpt, std::string(excerpt)) << "row " << i + 1;
          continue;
        }
        char text[kTextFieldBytes + 1];
        const int delivered = read_text_line(program, row.line, text);
        EXPECT_EQ(row.characters + "\n", std::string(text, static_cast<std::size_t>(delivered))) << "row " << i + 1;
        EXPECT_EQ(row.printable, blank_to_tilde(row.characters)) << "row " << i + 1;
      }
      EXPECT_EQ(listing.cut_by_program, cut);
      if (walkable) {
        outcome.in_place = found.in_place;
        outcome.cut_by_program = listing.cut_by_program;
      }
      close_text_base(base);
    }
    close_text_base(program);
    return outcome;
  }

  quaridex::testing::ScopedTempDir dir_;
};

TEST_F(FoundRowsTest, EveryReadingOfABuiltBaseListsTheResultPagesRows) {
  const Files files = build_base(source_text());
  ASSERT_FALSE(files.index.empty());
  const std::string name = write_base(files);
  for (const Query& q : kQueries) {
    const Outcome outcome = check_query(files, name, q, {}, "built base");
    EXPECT_FALSE(outcome.pages.read_fault) << q.name;
    EXPECT_EQ(outcome.cut_by_program, 0) << q.name;
  }
  // The table reaches what it means to: a second page, a one-record chain, absent words.
  TextBase program;
  ASSERT_EQ(open_text_base_named(program, name), 1);
  EXPECT_GT(pages_rows(program, "THE", "", kOneWord).rows.size(), static_cast<std::size_t>(kRowsPerPage));
  EXPECT_GT(pages_rows(program, "THE", "AND", kOr).rows.size(), static_cast<std::size_t>(kRowsPerPage));
  EXPECT_EQ(pages_rows(program, "QUICK", "", kOneWord).rows.size(), 1U);
  EXPECT_TRUE(pages_rows(program, "ZEBRA", "", kOneWord).absent);
  close_text_base(program);
}

// Where a case damages the base.
enum class Place {
  kRecordOfThe,  // the second record of THE's chain, from its first byte
  kHeadOfThe,    // THE's first record, from its first byte
  kEntryOfThe,   // THE's word list entry, from its first byte
  kLineOfThe,    // the text slot of the line of THE's first record, from its first byte
};

struct DamageCase {
  const char* name;
  Place place;
  int offset;
  std::string_view bytes;  // empty: the record's next field names the record itself
  bool the_plain;          // THE's entry and chain are still walked in place
  bool the_listed;         // the result pages list THE
  bool the_fault;          // the result pages of THE report a record they could not read
  int pad_width = 0;       // instead of `bytes`: the blanks of the field from `offset` made zeros
};

const DamageCase kDamage[] = {
    {"CR in a record's word field", Place::kRecordOfThe, 8, "\r"sv, false, true, false},
    {"a letter in a record's line field", Place::kRecordOfThe, 7, "x"sv, false, true, false},
    {"a letter in a record's word field", Place::kRecordOfThe, 9, "w"sv, false, true, false},
    {"CR LF in a record's next field", Place::kRecordOfThe, 11, "\r\n"sv, false, true, true},
    {"a chain that loops back to its head", Place::kHeadOfThe, kNextRecordColumn - 1, ""sv, false, true, true},
    {"a chain head that reads 0", Place::kEntryOfThe, kWordFieldBytes + kWordGapBytes, "    0"sv, true, false, false},
    {"a negative chain head", Place::kEntryOfThe, kWordFieldBytes + kWordGapBytes, "   -1"sv, false, true, true},
    // Plain still: the row shows the zeros, and the row before it, of the same line, does not.
    {"a record's line zero-padded", Place::kRecordOfThe, kLineNumberColumn - 1, ""sv, true, true, false,
     kLineNumberWidth},
    {"NUL on a hit's line", Place::kLineOfThe, 10, "\0"sv, true, true, false},
    {"Ctrl-Z at the start of a hit's line", Place::kLineOfThe, kTextPrefixBytes, "\x1a"sv, true, true, false},
    {"Ctrl-Z at the end of a hit's line", Place::kLineOfThe, kTextPrefixBytes + kTextCharacters - 1, "\x1a"sv, true,
     true, false},
};

int field(const std::string& bytes, std::size_t at, int width) {
  return read_decimal(std::string_view(bytes).substr(at, static_cast<std::size_t>(width)));
}

TEST_F(FoundRowsTest, DamagedBasesStillListTheResultPagesRows) {
  const Files sound = build_base(source_text());
  std::size_t entry_at = std::string::npos;
  for (std::size_t at = 0; at + kWordEntryBytes <= sound.list.size(); at += kWordEntryBytes) {
    if (sound.list.compare(at, kWordFieldBytes, "THE           ") == 0) entry_at = at;
  }
  ASSERT_NE(entry_at, std::string::npos);
  const int head = field(sound.list, entry_at + kWordFieldBytes + kWordGapBytes, kChainHeadBytes);
  const std::size_t head_at = static_cast<std::size_t>(head - 1) * kOccurrenceBytes;
  const int second = field(sound.index, head_at + kNextRecordColumn - 1, kNextRecordWidth);
  ASSERT_GT(second, 0);
  const int line_of_the = field(sound.index, head_at + kLineNumberColumn - 1, kLineNumberWidth);

  for (const DamageCase& c : kDamage) {
    Files files = sound;
    std::string* file = nullptr;
    std::size_t at = 0;
    switch (c.place) {
      case Place::kRecordOfThe:
        file = &files.index;
        at = static_cast<std::size_t>(second - 1) * kOccurrenceBytes;
        break;
      case Place::kHeadOfThe:
        file = &files.index;
        at = head_at;
        break;
      case Place::kEntryOfThe:
        file = &files.list;
        at = entry_at;
        break;
      case Place::kLineOfThe:
        file = &files.text;
        at = static_cast<std::size_t>(line_of_the - 1) * kTextSlotBytes;
        break;
    }
    std::string bytes(c.bytes);
    if (c.pad_width > 0) {
      bytes = file->substr(at + static_cast<std::size_t>(c.offset), static_cast<std::size_t>(c.pad_width));
      std::replace(bytes.begin(), bytes.end(), ' ', '0');
    } else if (bytes.empty()) {
      char own[kNextRecordWidth + 1];
      std::snprintf(own, sizeof own, "%5d", head);
      bytes = own;
    }
    file->replace(at + static_cast<std::size_t>(c.offset), bytes.size(), bytes);
    const std::string name = write_base(files);
    Plainness plainness;
    plainness.the_plain = c.the_plain;
    plainness.damaged_line = c.place == Place::kLineOfThe ? line_of_the : 0;

    for (const Query& q : kQueries) {
      const Outcome outcome = check_query(files, name, q, plainness, c.name);
      if (q.word1 != "THE" || q.op != kOneWord) continue;
      // The case damages what it means to.
      EXPECT_EQ(!outcome.pages.absent, c.the_listed) << c.name;
      EXPECT_EQ(outcome.pages.read_fault, c.the_fault) << c.name;
      if (c.place == Place::kLineOfThe) {
        EXPECT_GT(outcome.cut_by_program, 0) << c.name;
      }
    }
  }
}

// A sink that declines a row is handed no other, over the chains walked in place and over
// the pages' rows, in one-word and merged queries.
TEST_F(FoundRowsTest, ASinkThatDeclinesARowEndsTheListing) {
  const Files files = build_base(source_text());
  const std::string name = write_base(files);
  const Query kStopped[] = {{"one word", "THE", "", kOneWord}, {"OR", "THE", "AND", kOr}, {"AND", "THE", "AND", kAnd}};
  for (const Reading& reading : kReadings) {
    for (const Query& q : kStopped) {
      for (const std::int64_t taken : {std::int64_t{1}, std::int64_t{3}, std::int64_t{kRowsPerPage + 1}}) {
        SCOPED_TRACE(std::string(reading.name) + ", " + q.name + ", " + std::to_string(taken));
        TextBase base;
        if (reading.images) {
          ASSERT_EQ(open_text_base_images(base, {}, files.text, files.list, files.index), 1);
        } else {
          ASSERT_EQ(open_text_base_named(base, name), 1);
        }
        FoundRows found;
        find_rows(base, q.word1, q.word2, q.op, reading.how, found);
        const Listing all = list_all(base, found);
        ASSERT_GT(static_cast<std::int64_t>(all.rows.size()), taken);
        std::vector<std::string> handed;
        RunningNumber number;
        list_found_rows(base, found, [&](const FoundRow& row) {
          number.count_up();
          handed.push_back(keep_row(row, number).laid);
          return static_cast<std::int64_t>(handed.size()) < taken;
        });
        ASSERT_EQ(static_cast<std::int64_t>(handed.size()), taken);
        for (std::size_t i = 0; i < handed.size(); ++i) EXPECT_EQ(handed[i], all.rows[i].laid) << "row " << i + 1;
        close_text_base(base);
      }
    }
  }
}

// A line's text up to its LF, its trailing blanks removed, over images and over files; a
// Ctrl-Z ends what the line says, and the next line reads whole.
TEST_F(FoundRowsTest, LineTextIsTheLineAsTheTextModeReadDeliversIt) {
  Files files = build_base(source_text());
  const int lines = static_cast<int>(files.text.size() / kTextSlotBytes);
  // Line 2, "and and and THE the The", ends at its THE.
  files.text[kTextSlotBytes + kTextPrefixBytes + 12] = kCtrlZ;
  const std::string name = write_base(files);
  struct Case {
    int line;
    const char* text;
  };
  const Case kCases[] = {
      {1, "The cat sat on the mat, and the dog sat by THE door."},
      {2, "and and and"},
      {3, "Extraordinarily long words: extraordinarily EXTRAORDINARILY unbelievable"},
      {5, "                                                             theory end"},
      {6, ""},
      {0, "The cat sat on the mat, and the dog sat by THE door."},
      {lines, "and then"},
      {lines + 1, ""},
      {kLargestFiveDigit, ""},
  };
  for (const bool images : {true, false}) {
    TextBase base;
    if (images) {
      ASSERT_EQ(open_text_base_images(base, {}, files.text, files.list, files.index), 1);
    } else {
      ASSERT_EQ(open_text_base_named(base, name), 1);
    }
    for (const Case& c : kCases) {
      EXPECT_EQ(line_text(base, c.line), c.text) << (images ? "images" : "files") << ", line " << c.line;
    }
    close_text_base(base);
  }
}

}  // namespace
}  // namespace quaridex::textbase
