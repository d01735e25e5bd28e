#include "textbase/result_page.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/base_writer.hpp"
#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "textbase/records.hpp"
#include "textbase/text_file.hpp"

namespace quaridex::textbase {
namespace {

using quaridex::testing::QuaridexTest;
using quaridex::testing::ScopedTempDir;
using namespace quaridex::testing;

std::string row_text(const ResultPager& pager, int i) {
  return std::string(result_page(pager)[static_cast<std::size_t>(i)].data());
}

// The line number as the context window reads it back: columns 6 to 10 of the row.
int line_read_back(const std::string& row) { return read_decimal(row.substr(5, 5)); }

std::vector<std::string> repeat(const std::string& line, int times) {
  return std::vector<std::string>(static_cast<std::size_t>(times), line);
}

class ResultPageTest : public QuaridexTest {
 protected:
  void install(const BaseFiles& files) { ASSERT_TRUE(install_base(base_, dir_, files)); }
  void install_lines(const std::vector<std::string>& lines) { install(make_base(lines)); }

  struct Page {
    int result;
    int rows;
  };
  Page page(const std::string& query_word1, const std::string& query_word2, QueryOperator query_op, int rows_before) {
    word1_ = query_word1;
    word2_ = query_word2;
    op_ = query_op;
    return next_page(rows_before);
  }
  Page next_page(int rows_before) {
    int rows = -7;
    const int result = build_result_page(base_, pager_, word1_, word2_, op_, rows_before, rows);
    return {result, rows};
  }

  ScopedTempDir dir_;
  TextBase base_;
  ResultPager pager_;
  std::string word1_, word2_;
  QueryOperator op_ = kOneWord;
};

// --- excerpts and word columns ---

TEST(FindWordColumnTest, Examples) {
  // Columns count from 1 and words are runs of letters. In the text don't, the second word is the
  // single t at column 5. Past the last word the length is 0 and the column is that of the
  // terminator, which a newline moves one further.
  struct Case {
    const char* text;
    int word;
    int column, length;
  } cases[] = {
      {"  Hello, world", 1, 3, 5},
      {"  Hello, world", 2, 10, 5},
      {"  Hello, world", 0, 3, 5},  // k of 1 or less is the first word
      {"  Hello, world", -4, 3, 5},
      {"don't", 2, 5, 1},     // an apostrophe splits a word
      {"A4 paper", 2, 4, 5},  // a digit separates
      {"AB\xC4"
       "CD",
       2, 4, 2},           // so does a byte above 127
      {"ab cd", 3, 6, 0},  // beyond the words: the column of the terminator
      {"ab cd", 99, 6, 0},
      {"ab cd\n", 3, 7, 0},
      {"", 1, 1, 0},
      {"  ", 1, 3, 0},
  };
  for (const Case& c : cases) {
    int length = -1;
    EXPECT_EQ(find_word_column(c.text, length, c.word), c.column) << "'" << c.text << "' word " << c.word;
    EXPECT_EQ(length, c.length) << "'" << c.text << "' word " << c.word;
  }
}

TEST_F(ResultPageTest, ExcerptsCentreTheWordWithinTheLine) {
  // A line of 72 distinct characters, so that an excerpt shows where it was cut; the words
  // stand at chosen columns among blanks.
  const auto line_with = [](int column, int letters) {
    std::string line(kTextCharacters, '.');
    for (int i = 0; i < letters; ++i) line[static_cast<std::size_t>(column - 1 + i)] = static_cast<char>('a' + i);
    return line;
  };
  std::string short_line(19, 'w');  // its newline at column 20
  std::string text =
      text_file({line_with(1, 4), line_with(30, 6), line_with(58, 4), line_with(59, 4), line_with(5, 3)});
  text += std::string(kTextPrefixBytes, ' ') + short_line + "\r\n" + std::string(kTextCharacters - 19, 'X');
  install({text, "", ""});
  const std::string full6 = line_with(30, 6);
  struct Case {
    const char* name;
    int line, word;
    std::string excerpt;
  } cases[] = {
      {"first word at column 1", 1, 1, line_with(1, 4).substr(0, 28)},
      {"word at column 30, 6 letters: columns 19 to 46", 2, 1, full6.substr(18, 28)},
      {"column 58, 4 letters: start 46 by the formula", 3, 1, line_with(58, 4).substr(45, 28)},
      {"column 59, 4 letters: start 46 by the bound", 4, 1, line_with(59, 4).substr(45, 27)},
      {"beyond the words of a full line: start 46", 5, 7, line_with(5, 3).substr(45, 27)},
      {"the newline at column 20 ends the excerpt", 6, 1, short_line},
      {"a line past the end of the text", 9, 1, ""},
  };
  for (const Case& c : cases) {
    char excerpt[kExcerptCharacters + 1];
    std::memset(excerpt, '#', sizeof excerpt);
    make_excerpt(base_, c.line, c.word, excerpt);
    EXPECT_EQ(std::string(excerpt), c.excerpt) << c.name;
  }
  // The word of 6 letters at column 30 stands at places 12 to 17 of its excerpt.
  char excerpt[kExcerptCharacters + 1];
  make_excerpt(base_, 2, 1, excerpt);
  EXPECT_EQ(std::string(excerpt).substr(11, 6), "abcdef");
}

// --- starting a query ---

TEST_F(ResultPageTest, WhichWordsAreListed) {
  // LIFE on lines 1 and 5, HEALTH on line 2; FAMILY is absent.
  install_lines({"LIFE", "HEALTH", "", "", "LIFE"});
  struct Case {
    const char* name;
    const char* word1;
    const char* word2;
    QueryOperator op;
    int result;
    std::vector<int> lines;  // listed, in order
    QueryOperator op_after;
    const char* word1_after;
  } cases[] = {
      {"one word, absent", "FAMILY", "", kOneWord, kWordAbsent, {}, kOneWord, "FAMILY"},
      {"one word", "LIFE", "", kOneWord, kListEnded, {1, 5}, kOneWord, "LIFE"},
      {"AND, first absent", "FAMILY", "LIFE", kAnd, kWordAbsent, {}, kAnd, "FAMILY"},
      {"AND, second absent", "LIFE", "FAMILY", kAnd, kWordAbsent, {}, kAnd, "LIFE"},
      {"AND", "LIFE", "HEALTH", kAnd, kListEnded, {1}, kAnd, "LIFE"},
      {"OR, both absent", "FAMILY", "FAMILIES", kOr, kWordAbsent, {}, kOr, "FAMILY"},
      {"OR, first absent", "FAMILY", "HEALTH", kOr, kListEnded, {2}, kOneWord, "HEALTH"},
      {"OR, second absent", "LIFE", "FAMILY", kOr, kListEnded, {1, 5}, kOneWord, "LIFE"},
      {"OR", "LIFE", "HEALTH", kOr, kListEnded, {1, 2, 5}, kOr, "LIFE"},
      {"NOT, first absent", "FAMILY", "LIFE", kNot, kWordAbsent, {}, kNot, "FAMILY"},
      {"NOT, second absent", "LIFE", "FAMILY", kNot, kListEnded, {1, 5}, kOneWord, "LIFE"},
      {"NOT", "LIFE", "HEALTH", kNot, kListEnded, {5}, kNot, "LIFE"},
  };
  for (const Case& c : cases) {
    const Page p = page(c.word1, c.word2, c.op, 0);
    EXPECT_EQ(p.result, c.result) << c.name;
    EXPECT_EQ(op_, c.op_after) << c.name;
    EXPECT_EQ(word1_, c.word1_after) << c.name;
    if (c.result == kWordAbsent) {
      EXPECT_EQ(p.rows, -7) << c.name << ": rows_on_page unchanged";
      continue;
    }
    ASSERT_EQ(p.rows, static_cast<int>(c.lines.size())) << c.name;
    for (int i = 0; i < p.rows; ++i)
      EXPECT_EQ(line_read_back(row_text(pager_, i)), c.lines[static_cast<std::size_t>(i)]) << c.name << ", row " << i;
    // A restart, with the query as the first page left it, lists the same rows again.
    const std::vector<std::string> first = {row_text(pager_, 0), row_text(pager_, p.rows - 1)};
    const Page again = next_page(0);
    EXPECT_EQ(again.rows, p.rows) << c.name << ": restart";
    EXPECT_EQ(row_text(pager_, 0), first[0]) << c.name << ": restart";
    EXPECT_EQ(row_text(pager_, p.rows - 1), first[1]) << c.name << ": restart";
  }
}

TEST_F(ResultPageTest, AWordAbsentHasNoFooter) {
  install_lines({"LIFE"});
  page("LIFE", "", kOneWord, 0);
  ASSERT_EQ(page_footer(pager_).kind, kEndOfList);
  page("FAMILY", "", kOneWord, 0);
  EXPECT_EQ(page_footer(pager_).kind, 0) << "nothing is left of the query before";
  EXPECT_EQ(page_footer(pager_).total, 0);
}

// --- rows ---

TEST_F(ResultPageTest, RowsHoldRunningNumberLineNumberAndExcerpt) {
  std::string line(kTextCharacters, ' ');
  line.replace(29, 6, "FAMILY");
  std::vector<std::string> lines = repeat("", 16);
  lines.push_back(line);
  const std::string text = text_file(lines);
  install({text, word_entry("FAMILY", 1) + word_entry("ZERO", 2), "      17 1    2" + occurrence_record(9, 1, 0)});
  const Page p = page("FAMILY", "", kOneWord, 0);
  ASSERT_EQ(p.rows, 2);
  // Three blanks and 17 in the field: 17 and four blanks in columns 6 to 11.
  EXPECT_EQ(row_text(pager_, 0),
            "1    17   "
            " " +
                line.substr(18, 28));
  EXPECT_EQ(row_text(pager_, 1),
            "2    9    "
            " " +
                std::string(28, ' '))
      << "an empty line still gives a row";
  EXPECT_EQ(row_text(pager_, 2), "") << "slots after the last row are empty";
  for (int i = 0; i < 2; ++i) EXPECT_EQ(row_text(pager_, i).size(), 39u) << "row " << i;
  EXPECT_EQ(result_page_records(pager_)[0], 1) << "each row names its record";
  EXPECT_EQ(result_page_records(pager_)[1], 2);
  EXPECT_EQ(result_page_records(pager_)[2], 0) << "a slot without a row names none";
}

TEST_F(ResultPageTest, RunningNumbersPastFiveDigitsKeepTheRowShape) {
  install_lines(repeat("LIFE", 30));
  ASSERT_EQ(page("LIFE", "", kOneWord, 0).result, kPageFull);
  struct Case {
    int rows_before;
    const char* first_id;
  } cases[] = {{9980, "9981 "}, {99990, "99991"}, {99995, "99996"}};
  for (const Case& c : cases) {
    page("LIFE", "", kOneWord, 0);
    next_page(c.rows_before);
    EXPECT_EQ(row_text(pager_, 0).substr(0, 5), c.first_id) << c.rows_before;
  }
  // From 10000 on the number fills columns 1 to 5; from 100000 on the last five digits show.
  page("LIFE", "", kOneWord, 0);
  next_page(99995);
  for (int i = 0; i < 10; ++i) {
    const std::string row = row_text(pager_, i);
    EXPECT_EQ(row.size(), 39u) << "row " << i;
    EXPECT_EQ(line_read_back(row), 21 + i) << "row " << i << ": " << row;
  }
  EXPECT_EQ(row_text(pager_, 4).substr(0, 5), "00000");
  EXPECT_EQ(row_text(pager_, 5).substr(0, 5), "00001");
}

// --- page boundaries ---

TEST_F(ResultPageTest, PageBoundariesOfSingleWordAndMergedQueries) {
  struct Step {
    int result, rows;
    int first_id;  // of the page's first row, 0 for none
    int footer_kind;
    int total;
  };
  struct Case {
    const char* name;
    int lines;
    const char* word1;
    const char* word2;
    QueryOperator op;
    std::vector<Step> pages;
  } cases[] = {
      {"one word, 20", 20, "LIFE", "", kOneWord, {{kListEnded, 20, 1, kEndOfList, 20}}},
      {"one word, 21",
       21,
       "LIFE",
       "",
       kOneWord,
       {{kPageFull, 20, 1, kMoreRows, 20}, {kListEnded, 1, 21, kEndOfList, 21}}},
      {"one word, 40",
       40,
       "LIFE",
       "",
       kOneWord,
       {{kPageFull, 20, 1, kMoreRows, 20}, {kListEnded, 20, 21, kEndOfList, 40}}},
      {"AND, 20", 20, "LIFE", "FAMILY", kAnd, {{kListEnded, 20, 1, kEndOfList, 20}}},
      {"AND, 21", 21, "LIFE", "FAMILY", kAnd, {{kPageFull, 20, 1, kMoreRows, 20}, {kListEnded, 1, 21, kEndOfList, 21}}},
      {"AND, 40",
       40,
       "LIFE",
       "FAMILY",
       kAnd,
       {{kPageFull, 20, 1, kMoreRows, 20}, {kListEnded, 20, 21, kEndOfList, 40}}},
      {"OR, 10 lines give 20", 10, "LIFE", "FAMILY", kOr, {{kListEnded, 20, 1, kEndOfList, 20}}},
      {"NOT, 20", 20, "LIFE", "HEALTH", kNot, {{kListEnded, 20, 1, kEndOfList, 20}}},
      {"AND without a meeting", 20, "LIFE", "ALONE", kAnd, {{kListEnded, 0, 0, kEndOfList, 0}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = repeat("LIFE FAMILY", c.lines);
    lines.resize(lines.size() + 10);
    lines.push_back("HEALTH ALONE");
    install_lines(lines);
    int rows_before = 0;
    for (std::size_t n = 0; n < c.pages.size(); ++n) {
      const Step& s = c.pages[n];
      const Page p = n == 0 ? page(c.word1, c.word2, c.op, 0) : next_page(rows_before);
      EXPECT_EQ(p.result, s.result) << c.name << ", page " << n + 1;
      EXPECT_EQ(p.rows, s.rows) << c.name << ", page " << n + 1;
      if (s.first_id > 0) {
        EXPECT_EQ(read_decimal(row_text(pager_, 0).substr(0, 5)), s.first_id) << c.name << ", page " << n + 1;
      }
      EXPECT_EQ(row_text(pager_, s.rows == 20 ? 19 : s.rows).empty(), s.rows != 20) << c.name << ", page " << n + 1;
      EXPECT_EQ(page_footer(pager_).kind, s.footer_kind) << c.name << ", page " << n + 1;
      EXPECT_EQ(page_footer(pager_).total, s.total) << c.name << ", page " << n + 1;
      rows_before += p.rows;
    }
    EXPECT_FALSE(page_read_fault(pager_)) << c.name;
  }
}

TEST_F(ResultPageTest, AMergedRunOverSeveralPagesIsTheRunWithoutPauses) {
  // OR over chains that interleave; 47 rows over three pages, against the order by line.
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) lines.push_back(i % 3 == 0 ? "LIFE FAMILY" : (i % 3 == 1 ? "LIFE" : "FAMILY"));
  install_lines(lines);
  std::vector<int> listed;
  Page p = page("LIFE", "FAMILY", kOr, 0);
  int rows_before = 0;
  for (;;) {
    for (int i = 0; i < p.rows; ++i) listed.push_back(line_read_back(row_text(pager_, i)));
    rows_before += p.rows;
    if (p.result != kPageFull) break;
    p = next_page(rows_before);
  }
  std::vector<int> expected;
  for (int i = 0; i < 40; ++i) expected.insert(expected.end(), i % 3 == 0 ? 2u : 1u, i + 1);
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(page_footer(pager_).kind, kEndOfList);
  EXPECT_EQ(page_footer(pager_).total, 54);
}

TEST_F(ResultPageTest, APageCostsTheReadsOfItsRowsAndNoMore) {
  // With 45 rows the second page is full as well and a further row follows it, so its cost
  // includes a look-ahead that finds something.
  install_lines(repeat("LIFE FAMILY", 45));
  // The sums come to 40 reads for one word and 2 + 114 + 4 = 120 for AND.
  struct Case {
    QueryOperator op;
    std::int64_t reads;
  } cases[] = {
      // A row: its record and its text line.
      {kOneWord, 20 * 2},
      // The second page: its first row was held by the look-ahead (2 reads); every other
      // row is a merge step that reads the record it leaves, the one it comes to and the
      // other chain's current record, plus one step of FAMILY's chain, which lags a line
      // behind on this text, and then the row's 2 reads; the look-ahead is one such step.
      {kAnd, 2 + 19 * (3 + 1 + 2) + (3 + 1)},
  };
  for (const Case& c : cases) {
    page("LIFE", "FAMILY", c.op, 0);
    // Taken after the first page, so the cost of looking up the words and starting the chains
    // stays out of the figure.
    const std::int64_t before = text_mode_read_calls();
    ASSERT_EQ(next_page(20).result, kPageFull) << "operator " << c.op;
    EXPECT_EQ(text_mode_read_calls() - before, c.reads) << "operator " << c.op;
  }
}

// --- damaged indexes ---

TEST_F(ResultPageTest, ARecordThatCannotBeReadEndsTheListAndIsReported) {
  const std::string text = text_file({"LIFE", "LIFE", "LIFE"});
  struct Case {
    const char* name;
    std::string list;
    std::string index;
    QueryOperator op;
    int rows;
  } cases[] = {
      {"head past the end", word_entry("LIFE", 9), index_file({{1, 1, 0}}), kOneWord, 0},
      {"negative head", word_entry("LIFE", -3), index_file({{1, 1, 0}}), kOneWord, 0},
      {"next past the end", word_entry("LIFE", 1), index_file({{1, 1, 2}, {2, 1, 77}}), kOneWord, 2},
      {"record cut short", word_entry("LIFE", 1), truncate_by(index_file({{1, 1, 2}, {2, 1, 0}}), 1), kOneWord, 1},
      {"CR LF inside a record", word_entry("LIFE", 1), put_at(index_file({{1, 1, 2}, {2, 1, 0}}), 15 + 3, "\r\n"),
       kOneWord, 1},
      {"Ctrl-Z inside a record", word_entry("LIFE", 1), put_ctrl_z_at(index_file({{1, 1, 2}, {2, 1, 0}}), 16), kOneWord,
       1},
      {"a chain that loops", word_entry("LIFE", 1), index_file({{1, 1, 2}, {2, 1, 1}}), kOneWord, 2},
      {"a chain that loops on itself", word_entry("LIFE", 1), index_file({{1, 1, 1}}), kOneWord, 1},
      {"AND, next past the end", word_entry("LIFE", 1) + word_entry("LOVE", 3),
       index_file({{1, 1, 2}, {2, 1, 50}, {1, 2, 0}}), kAnd, 2},
      {"OR goes on with the sound chain", word_entry("LIFE", 1) + word_entry("LOVE", 3),
       index_file({{1, 1, 50}, {2, 1, 0}, {3, 2, 0}}), kOr, 2},
  };
  for (const Case& c : cases) {
    install({text, c.list, c.index});
    const Page p = page("LIFE", "LOVE", c.op, 0);
    EXPECT_EQ(p.result, kListEnded) << c.name;
    EXPECT_EQ(p.rows, c.rows) << c.name;
    EXPECT_TRUE(page_read_fault(pager_)) << c.name;
    EXPECT_EQ(row_text(pager_, c.rows), "") << c.name << ": no row from bytes that were not read";
    for (int i = 0; i < p.rows; ++i) EXPECT_EQ(row_text(pager_, i).size(), 39u) << c.name << ", row " << i;
  }
  // A sound query afterwards reports nothing.
  install({text, word_entry("LIFE", 1), index_file({{1, 1, 0}})});
  page("LIFE", "", kOneWord, 0);
  EXPECT_FALSE(page_read_fault(pager_));
}

TEST_F(ResultPageTest, ALoopingChainTakesNoMoreRowsThanTheIndexHasRecords) {
  // Five records; LIFE's chain runs 1 2 3 1 2 3 ... and would never end.
  install({text_file({"LIFE"}), word_entry("LIFE", 1),
           index_file({{1, 1, 2}, {1, 1, 3}, {1, 1, 1}, {9, 1, 0}, {9, 1, 0}})});
  const Page p = page("LIFE", "", kOneWord, 0);
  EXPECT_EQ(p.result, kListEnded);
  EXPECT_EQ(p.rows, 5);
  EXPECT_TRUE(page_read_fault(pager_));
}

TEST_F(ResultPageTest, AChainWalkTakesNoMoreStepsThanASoundIndexCanHold) {
  // Records 1 to 99,999 link each to the next and the last back to the first; padding makes
  // the index longer than any sound one. The walk stops at the format's bound, not at the
  // file's record count.
  std::vector<Occurrence> records;
  for (int r = 1; r <= kMostRecords; ++r) records.push_back({1, 1, r < kMostRecords ? r + 1 : 1});
  for (int pad = 0; pad < 50; ++pad) records.push_back({1, 1, 0});
  install({text_file({"LIFE"}), word_entry("LIFE", 1), index_file(records)});
  ASSERT_EQ(index_record_count(base_), kMostRecords + 50);
  int total = 0;
  Page p = page("LIFE", "", kOneWord, 0);
  for (int pages = 0; p.result == kPageFull && pages < 10000; ++pages) {
    total += p.rows;
    p = next_page(total);
  }
  total += p.rows;
  EXPECT_EQ(p.result, kListEnded);
  EXPECT_EQ(total, kMostRecords);
  EXPECT_TRUE(page_read_fault(pager_));
}

// --- several bases at once ---

// What one page of a query showed: enough to tell two walks apart by any row, record,
// footer or fault.
struct PageSeen {
  int result = 0;
  int rows = 0;
  std::vector<std::string> texts;  // every slot, the empty ones too
  std::vector<int> records;
  int footer_kind = 0;
  std::int64_t footer_total = 0;
  bool read_fault = false;
  bool operator==(const PageSeen&) const = default;
};

struct QuerySpec {
  const char* word1;
  const char* word2;
  QueryOperator op;
};

// A query under way over some base: its own pager, its words as the builder leaves them.
struct QueryWalk {
  explicit QueryWalk(const QuerySpec& q) : word1(q.word1), word2(q.word2), op(q.op) {}
  ResultPager pager;
  std::string word1, word2;
  QueryOperator op;
  int rows_before = 0;
  bool ended = false;
};

PageSeen next_page_of(TextBase& base, QueryWalk& walk) {
  PageSeen seen;
  seen.result = build_result_page(base, walk.pager, walk.word1, walk.word2, walk.op, walk.rows_before, seen.rows);
  for (std::size_t i = 0; i < kRowsPerPage; ++i) {
    seen.texts.emplace_back(result_page(walk.pager)[i].data());
    seen.records.push_back(result_page_records(walk.pager)[i]);
  }
  seen.footer_kind = page_footer(walk.pager).kind;
  seen.footer_total = page_footer(walk.pager).total;
  seen.read_fault = page_read_fault(walk.pager);
  walk.rows_before += seen.result == kWordAbsent ? 0 : seen.rows;
  // A bound besides the list's end, so that a walk that never ends shows as a difference.
  constexpr int kMostRowsWalked = 5000;
  walk.ended = seen.result != kPageFull || walk.rows_before > kMostRowsWalked;
  return seen;
}

std::vector<PageSeen> whole_walk(TextBase& base, const QuerySpec& query) {
  QueryWalk walk(query);
  std::vector<PageSeen> pages;
  while (!walk.ended) pages.push_back(next_page_of(base, walk));
  return pages;
}

// Lines whose words stand in another order, and now and then leave one out, for each
// `shift`: the bases of two shifts give different rows for every query.
std::vector<std::string> shifted_lines(int count, int shift) {
  constexpr const char* kWords[] = {"LIFE", "FAMILY", "HEALTH", "short", "and"};
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    std::string line = "line";
    for (int k = 0; k < 5; ++k) {
      const int w = (i * 3 + shift + k) % 5;
      if ((i + w + shift) % 4 == 0) continue;
      line += std::string(" ") + kWords[w];
    }
    lines.push_back(line);
  }
  return lines;
}

constexpr QuerySpec kSeveralBasesQueries[] = {
    {"LIFE", "", kOneWord},    {"FAMILY", "HEALTH", kAnd}, {"LIFE", "FAMILY", kOr},
    {"HEALTH", "SHORT", kNot}, {"ABSENT", "LIFE", kOr},    {"ABSENT", "", kOneWord},
};

class SeveralBasesTest : public QuaridexTest {
 protected:
  static constexpr int kBases = 3;
  void SetUp() override {
    QuaridexTest::SetUp();
    // Two sound bases of different lines, and the second again with the records of its
    // last line's last three words gone and the one before, LIFE's, cut short, so that a
    // read fault of one query is seen to stay its own.
    files_[0] = make_base(shifted_lines(67, 0));
    files_[1] = make_base(shifted_lines(53, 1));
    files_[2] = files_[1];
    files_[2].index = truncate_by(files_[2].index, 3 * kOccurrenceBytes + 6);
    for (int b = 0; b < kBases; ++b) {
      const std::string name = "BASE" + std::to_string(b);
      dir_.write(name + ".TXT", files_[b].text);
      dir_.write(name + ".LST", files_[b].list);
      dir_.write(name + ".IDX", files_[b].index);
      names_[b] = dir_.file(name);
    }
    // Each query alone, over each base opened alone.
    for (int b = 0; b < kBases; ++b) {
      TextBase alone;
      ASSERT_EQ(open_text_base_named(alone, names_[b]), 1);
      for (const QuerySpec& q : kSeveralBasesQueries) alone_[b].push_back(whole_walk(alone, q));
    }
  }

  BaseFiles files_[kBases];
  std::string names_[kBases];
  std::vector<std::vector<PageSeen>> alone_[kBases];  // by base, then query
  ScopedTempDir dir_;
};

TEST_F(SeveralBasesTest, TheWalksAloneTellTheBasesApart) {
  for (std::size_t q = 0; q < std::size(kSeveralBasesQueries); ++q) {
    const bool rows = !alone_[0][q].empty() && alone_[0][q].front().rows > 0;
    if (rows) {
      EXPECT_NE(alone_[0][q], alone_[1][q]) << "query " << q << ": the two bases give the same pages";
    }
  }
  EXPECT_GE(alone_[0][0].size(), 3u) << "the one-word query runs over several pages";
  EXPECT_GE(alone_[0][2].size(), 5u) << "the OR runs over several pages";
  EXPECT_TRUE(alone_[2][2].back().read_fault) << "the cut record ends the list of the damaged base";
  EXPECT_FALSE(alone_[1][2].back().read_fault);
}

TEST_F(SeveralBasesTest, QueriesOverOpenBasesInterleavedPageByPageGiveThePagesEachGivesAlone) {
  TextBase bases[kBases];
  for (int b = 0; b < kBases; ++b) ASSERT_EQ(open_text_base_named(bases[b], names_[b]), 1);
  const std::size_t queries = std::size(kSeveralBasesQueries);
  // Every query over every base at once, and over the first base a second walk of each
  // query that starts a page later, so that two pagers also share one base.
  struct Running {
    int base;
    std::size_t query;
    QueryWalk walk;
    std::vector<PageSeen> pages;
    int wait;  // pages of the others before this walk starts
  };
  std::vector<Running> running;
  for (int b = 0; b < kBases; ++b) {
    for (std::size_t q = 0; q < queries; ++q) running.push_back({b, q, QueryWalk(kSeveralBasesQueries[q]), {}, 0});
  }
  for (std::size_t q = 0; q < queries; ++q) running.push_back({0, q, QueryWalk(kSeveralBasesQueries[q]), {}, 1});
  for (bool any = true; any;) {
    any = false;
    for (Running& r : running) {
      if (r.walk.ended) continue;
      any = true;
      if (r.wait > 0) {
        --r.wait;
        continue;
      }
      r.pages.push_back(next_page_of(bases[r.base], r.walk));
    }
  }
  for (const Running& r : running) {
    EXPECT_EQ(r.pages, alone_[r.base][r.query]) << "base " << r.base << ", query " << r.query;
  }
}

TEST_F(SeveralBasesTest, EachThreadWithItsOwnBaseAndPagerGetsThePagesOfTheBaseAlone) {
  // Threads over the same base and over different ones, from its files or from images of
  // its bytes in memory, which all the threads over that base read at once.
  constexpr int kThreads = 6;
  constexpr int kRounds = 4;
  int mismatches[kThreads] = {};
  int opened[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &mismatches, &opened] {
      const int b = t % kBases;
      TextBase base;
      if (t % 2 == 0) {
        opened[t] = open_text_base_named(base, names_[b]);
      } else {
        opened[t] =
            open_text_base_images(base, names_of_base(names_[b]), files_[b].text, files_[b].list, files_[b].index);
      }
      if (opened[t] != 1) return;
      for (int round = 0; round < kRounds; ++round) {
        for (std::size_t q = 0; q < std::size(kSeveralBasesQueries); ++q) {
          if (whole_walk(base, kSeveralBasesQueries[q]) != alone_[b][q]) ++mismatches[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(opened[t], 1) << "thread " << t;
    EXPECT_EQ(mismatches[t], 0) << "thread " << t << ", over base " << t % kBases;
  }
}

}  // namespace
}  // namespace quaridex::textbase
