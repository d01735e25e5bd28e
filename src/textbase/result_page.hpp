#pragma once
// Result pages: up to 20 rows of "%-5s%-6s%-28s" (running number, line number, a 28-
// character excerpt around the word), continued page by page, and what the page's footer
// says. Nothing here draws: browse shows the rows and the footer. A query's progress from
// page to page is a ResultPager, held beside the TextBase it reads.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "textbase/merge.hpp"
#include "textbase/query_parser.hpp"
#include "textbase/row_writer.hpp"
#include "textbase/text_base.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::textbase {

inline constexpr int kRowsPerPage = 20;
inline constexpr int kRowSlotBytes = 40;

using ResultRow = std::array<char, kRowSlotBytes>;  // NUL-terminated; empty when unused
using ResultPage = std::array<ResultRow, kRowsPerPage>;

// Results of build_result_page.
inline constexpr int kWordAbsent = 0;
inline constexpr int kPageFull = 1;
inline constexpr int kListEnded = -1;

// Footer kinds.
inline constexpr int kMoreRows = 1;
inline constexpr int kEndOfList = -1;

// What the footer of a page says: kMoreRows or kEndOfList, and the running total, the rows
// of this page and of every page before it (rows_before + rows_on_page).
struct PageFooter {
  int kind = 0;
  std::int64_t total = 0;
};

// One query's walk through its result pages, held by the caller beside the base it reads:
// the page last built with each row's occurrence record, where the walk stands on its
// chains, the occurrence held over from a full page, what the footer says and whether a
// record could not be read. A ResultPager{} has built no page; the first page of a query
// (rows_before 0) starts it afresh.
struct ResultPager {
  ResultPage page{};
  std::array<int, kRowsPerPage> page_records{};
  QueryOperator merge_operator = kOneWord;  // 1 to 3 in merge mode, 0 in single-word mode
  int word1_cursor = 0;
  int word2_cursor = 0;
  int current_record = 0;
  bool ended = false;
  // Merge mode: the occurrence that the look-ahead after a full page took from the merge,
  // listed first on the next page; 0 when none is held.
  int held_record = 0;
  // Single-word mode: records taken from the chain so far, and chain_step_limit(), which no
  // sound chain exceeds.
  int records_taken = 0;
  int record_limit = 0;
  bool read_fault = false;
  PageFooter footer;
  ChainMerge merge;
};

const ResultPage& result_page(const ResultPager& pager);
// The occurrence record of each row of the page, 0 for a slot that holds no row.
const std::array<int, kRowsPerPage>& result_page_records(const ResultPager& pager);

// How a query is walked once its words are looked up: one chain (kOneWord) or two merged
// by `mode`. An absent second word of OR or NOT leaves the first alone, an absent first
// word of OR the second; `second_alone` says that the second word stands for the query.
struct QueryChains {
  int head1 = 0;
  int head2 = 0;
  QueryOperator mode = kOneWord;
  bool second_alone = false;
};

// The chains of the query `op` whose words head the chains `head1` and `head2` (0 for an
// absent word; head2 unused for kOneWord, and in a one-word walk). False when a word of
// the query is absent.
bool query_chains(int head1, int head2, QueryOperator op, QueryChains& chains);

// The words whose absence leaves nothing to list, to be named: an OR needs both absent, so
// names both; AND either, so names each absent one; NOT and one word their first. Each
// word once, word1 first.
std::vector<std::string> words_to_name_absent(const std::string& word1, const std::string& word2, QueryOperator op,
                                              int head1, int head2);

// Excerpts: 28 characters around the word, never starting after column 46 of the line.
inline constexpr int kWordPlaceInExcerpt = 14;  // the word's middle letter stands at place 15
inline constexpr int kLastExcerptStart = kTextFieldBytes - kExcerptCharacters;
inline constexpr int kLateWordColumn = kTextFieldBytes - kWordPlaceInExcerpt;  // 60
static_assert(kLastExcerptStart == 46 && kLateWordColumn == 60);

// The 1-based column of the line at which an excerpt of the word found at `column`, of
// `length` letters, starts.
constexpr int excerpt_start(int column, int length) {
  int start = column + length / 2 - kWordPlaceInExcerpt;
  if (column > kLateWordColumn - length / 2) start = kLastExcerptStart;
  return start < 1 ? 1 : start;
}

// Builds the next page of `pager`'s query over `base`. rows_before 0 starts the query
// (looks the words up; may turn the query into a one-word query, rewriting word1 and op);
// later calls continue it, over the same base. Returns kWordAbsent, kPageFull or
// kListEnded, and the rows filled in rows_on_page (unchanged for kWordAbsent).
int build_result_page(TextBase& base, ResultPager& pager, std::string& word1, std::string& word2, QueryOperator& op,
                      int rows_before, int& rows_on_page);

// The footer of the page last built; kind 0 before the first page and after kWordAbsent,
// which has no footer.
PageFooter page_footer(const ResultPager& pager);

// True when, since the query's first page (rows_before 0), an occurrence record that could
// not be read in full (a damaged index) ended a chain or the list; its bytes were not shown.
// The caller tells the user once.
bool page_read_fault(const ResultPager& pager);

// Makes `row` for the occurrence `record` (its 15 bytes, NUL-terminated) as the page's
// `running_number`-th row: running number, the record's line field, the excerpt of the
// line of `base` around the record's word.
void format_row(TextBase& base, ResultRow& row, std::int64_t running_number, const char* record);

// Fills `excerpt` (29 characters) from text line `line` of `base` around its `word`-th word.
void make_excerpt(TextBase& base, int line, int word, char* excerpt);

// The 1-based column at which the `word`-th word of `text` begins, its letters in `length`.
int find_word_column(const char* text, int& length, int word);

}  // namespace quaridex::textbase
