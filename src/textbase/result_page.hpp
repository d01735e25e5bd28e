#pragma once
// Result pages: up to 20 rows of "%-5s%-6s%-28s" (running number, line number, a 28-
// character excerpt around the word), continued page by page, and the footer in the result
// window's title row.
#include <array>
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
inline constexpr int kFooterColumn = 53;
inline constexpr int kFooterRow = 3;

const ResultPage& result_page();
// The occurrence record of each row of the page, 0 for a slot that holds no row.
const std::array<int, kRowsPerPage>& result_page_records();

// rows_before 0 starts the query (looks the words up; may turn the query into a one-word
// query, rewriting word1 and op); later calls continue it. Returns kWordAbsent, kPageFull
// or kListEnded, and the rows filled in rows_on_page (unchanged for kWordAbsent).
int build_result_page(std::string& word1, std::string& word2, QueryOperator& op, int rows_before,
                      int& rows_on_page);

// True when, since the query's first page (rows_before 0), an occurrence record that could
// not be read in full (a damaged index) ended a chain or the list; its bytes were not shown.
// The caller tells the user once.
bool page_read_fault();

// Fills `excerpt` (29 characters) from text line `line` around its `word`-th word.
void make_excerpt(int line, int word, char* excerpt);

// The 1-based column at which the `word`-th word of `text` begins, its letters in `length`.
int find_word_column(const char* text, int& length, int word);

// Writes the footer at (53, 3) in the current attribute: kMoreRows or kEndOfList, with the
// whole total (rows_before + rows_on_page) right-aligned in at least three places, filled
// with blanks to column 75, the last cell of the result window's title row. Any other kind
// writes nothing.
void show_page_footer(int kind, int rows_before, int rows_on_page);

void reset_result_page_state();

}  // namespace quaridex::textbase
