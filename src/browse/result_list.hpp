#pragma once
// The result list: rows in window 3, the highlight bar, paging with M, restart with R,
// leaving with Q and picking with Enter.
#include <string>

#include "textbase/query_parser.hpp"
#include "textbase/result_page.hpp"
#include "textbase/set_result_page.hpp"
#include "textbase/text_base.hpp"
#include "textbase/text_set.hpp"

namespace quaridex::browse {

// Choices of choose_result_row besides a picked row 1 to 20.
inline constexpr int kRestartList = -2;
inline constexpr int kNextPage = -1;
inline constexpr int kLeaveList = 0;

// The footer stands in the result window's title row from column 53.
inline constexpr int kFooterColumn = 53;
inline constexpr int kFooterRow = 3;

// Writes the footer at (53, 3) in the current attribute: textbase::kMoreRows or
// textbase::kEndOfList, with the whole total (rows_before + rows_on_page) right-aligned in
// at least three places, filled with blanks to column 75, the last cell of the result
// window's title row. Any other kind writes nothing.
void show_page_footer(int kind, int rows_before, int rows_on_page);

// Lists the query over `base`, its pages built in `pager`; the context and the viewer read
// the same base. 1 when the user left the list (Q, or E at the prompt), 0 when there was
// nothing to list.
int browse_results(textbase::TextBase& base, textbase::ResultPager& pager, std::string word1, std::string word2,
                   textbase::QueryOperator op);
// The same over a set of volumes, its rows running on through the volumes in order, the
// context and the viewer reading across their edges.
int browse_results(textbase::TextSet& set, textbase::SetPager& pager, std::string word1, std::string word2,
                   textbase::QueryOperator op);
// Clears the result window's body and writes the first `rows` rows of `pager`'s page, row k on the
// body's row k (from column 36, row 5).
void show_result_rows(const textbase::ResultPager& pager, int rows);
void choose_result_row(const textbase::ResultPager& pager, int& bar_row, int rows, int& choice, int column,
                       int row_above);

}  // namespace quaridex::browse
