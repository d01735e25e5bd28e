#pragma once
// Result pages: up to 20 rows of "%-5s%-6s%-28s" (running number, line number, a 28-
// character excerpt around the word), continued page by page, and what the page's footer
// says. Nothing here draws: browse shows the rows and the footer.
#include <array>
#include <cstdint>
#include <string>

#include "textbase/query_parser.hpp"

namespace quaridex::textbase {

inline constexpr int kRowsPerPage = 20;
inline constexpr int kRowSlotBytes = 40;
inline constexpr int kRowCharacters = 39;
inline constexpr int kExcerptCharacters = 28;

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

const ResultPage& result_page();
// The occurrence record of each row of the page, 0 for a slot that holds no row.
const std::array<int, kRowsPerPage>& result_page_records();

// rows_before 0 starts the query (looks the words up; may turn the query into a one-word
// query, rewriting word1 and op); later calls continue it. Returns kWordAbsent, kPageFull
// or kListEnded, and the rows filled in rows_on_page (unchanged for kWordAbsent).
int build_result_page(std::string& word1, std::string& word2, QueryOperator& op, int rows_before, int& rows_on_page);

// The footer of the page last built; kind 0 before the first page and after kWordAbsent,
// which has no footer.
PageFooter page_footer();

// True when, since the query's first page (rows_before 0), an occurrence record that could
// not be read in full (a damaged index) ended a chain or the list; its bytes were not shown.
// The caller tells the user once.
bool page_read_fault();

// Fills `excerpt` (29 characters) from text line `line` around its `word`-th word.
void make_excerpt(int line, int word, char* excerpt);

// The 1-based column at which the `word`-th word of `text` begins, its letters in `length`.
int find_word_column(const char* text, int& length, int word);

void reset_result_page_state();

}  // namespace quaridex::textbase
