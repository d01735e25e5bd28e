/*
 * Runs a query's result list as two nested loops. The outer loop builds a page, writes the footer
 * and the rows, and reports a read fault or an empty result; the inner loop moves the bar over
 * that page until a key asks for another page, a restart, the context of a row or the end. Paging
 * state lives in the caller's pager and in two row counts that go back into each build. The public
 * functions are thin entries to templates shared by a single base and a set of volumes.
 */
#include "browse/result_list.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include "browse/context.hpp"
#include "browse/key_bindings.hpp"
#include "browse/text_output.hpp"
#include "input/keys.hpp"
#include "platform/pc_keys.hpp"
#include "screen/messages.hpp"
#include "screen/video.hpp"
#include "screen/windows.hpp"
#include "textbase/result_page.hpp"
#include "textbase/set_result_page.hpp"
#include "textbase/text_set.hpp"

namespace quaridex::browse {

namespace {

enum class BarKey { kNextPage, kLeave, kRestart, kUp, kDown, kPick, kNone };

// Letters stand here as capitals because the typed key is folded to a capital before the
// comparison; a small letter in this table would never match.
constexpr KeyBinding<BarKey> kBarKeys[] = {
    {'M', 0, BarKey::kNextPage},
    {'Q', 0, BarKey::kLeave},
    {'R', 0, BarKey::kRestart},
    {0, platform::kScanUp, BarKey::kUp},
    {0, platform::kScanDown, BarKey::kDown},
    {input::kKeyEnter, 0, BarKey::kPick},
};

BarKey bar_key(int character, int scan) { return bound_action<BarKey>(kBarKeys, character, scan, BarKey::kNone); }

// The footer may use the title row from column 53 to the last cell inside the frame. It is
// written out to that cell, so that a shorter total after a restart leaves no digit or
// letter of a longer one behind.
constexpr int kFooterLastColumn = 75;
constexpr int kFooterCells = kFooterLastColumn - kFooterColumn + 1;

// Rows count from 1 on the screen and from 0 in the page, so row 1 reads element 0. Row 0 must not
// be passed: the index would wrap to a huge value.
template <typename Pager>
const char* row_text(const Pager& pager, int row) {
  return textbase::result_page(pager)[static_cast<std::size_t>(row - 1)].data();
}

// Writes a row at its place in `attribute`; the cursor is left at the row's start, where it
// waits while the bar stands there.
template <typename Pager>
void write_row(const Pager& pager, int column, int screen_row, int row, screen::TextAttribute attribute) {
  screen::goto_xy(column, screen_row);
  screen::set_attribute(attribute);
  put_text_line(row_text(pager, row));
  // Back to the normal colours, so that whatever is written next does not inherit the highlight.
  screen::set_attribute(screen::kWindowNormal);
  screen::goto_xy(column, screen_row);
}

// The pages of one base or of a set of volumes.
int build_page(textbase::TextBase& base, textbase::ResultPager& pager, std::string& word1, std::string& word2,
               textbase::QueryOperator& op, int rows_before, int& rows_on_page) {
  return textbase::build_result_page(base, pager, word1, word2, op, rows_before, rows_on_page);
}
// The argument types choose between the two overloads, which lets browse_pages stay one template
// for both kinds of text.
int build_page(textbase::TextSet& set, textbase::SetPager& pager, std::string& word1, std::string& word2,
               textbase::QueryOperator& op, int rows_before, int& rows_on_page) {
  return textbase::build_set_page(set, pager, word1, word2, op, rows_before, rows_on_page);
}

// Declared ahead because the public functions below call these templates before their bodies
// appear.
template <typename Pager>
void show_rows(const Pager& pager, int rows);
template <typename Pager>
void choose_row(const Pager& pager, int& bar_row, int rows, int& choice, int column, int row_above);
template <typename Text, typename Pager>
int browse_pages(Text& base, Pager& pager, std::string word1, std::string word2, textbase::QueryOperator op);

}  // namespace

void show_page_footer(int kind, int rows_before, int rows_on_page) {
  char total[24];
  // Widened before the addition, so that two large int counts cannot overflow.
  std::snprintf(total, sizeof total, "%lld", static_cast<long long>(rows_before) + rows_on_page);
  char text[64];
  if (kind == textbase::kMoreRows) {
    std::snprintf(text, sizeof text, "%c %3s %s", '>', total, "<M>ore to see");
  } else if (kind == textbase::kEndOfList) {
    std::snprintf(text, sizeof text, "= %3s %s", total, "<R>estart    ");
  } else {
    return;
  }
  // The text is copied first because snprintf must not read from the buffer it writes to. The
  // field is exactly 23 cells: the marker, blanks and label take 16, so a total of up to 7 digits
  // fits whole and a longer one cuts the label's end.
  std::snprintf(text, sizeof text, "%-*.*s", kFooterCells, kFooterCells, std::string(text).c_str());
  screen::goto_xy(kFooterColumn, kFooterRow);
  screen::put_string(text);
}

void show_result_rows(const textbase::ResultPager& pager, int rows) { show_rows(pager, rows); }

void choose_result_row(const textbase::ResultPager& pager, int& bar_row, int rows, int& choice, int column,
                       int row_above) {
  choose_row(pager, bar_row, rows, choice, column, row_above);
}

int browse_results(textbase::TextBase& base, textbase::ResultPager& pager, std::string word1, std::string word2,
                   textbase::QueryOperator op) {
  return browse_pages(base, pager, std::move(word1), std::move(word2), op);
}

int browse_results(textbase::TextSet& set, textbase::SetPager& pager, std::string word1, std::string word2,
                   textbase::QueryOperator op) {
  return browse_pages(set, pager, std::move(word1), std::move(word2), op);
}

namespace {

template <typename Pager>
void show_rows(const Pager& pager, int rows) {
  const screen::WindowRect body = screen::window_body(screen::kResultWindow);
  screen::clear_window_body(screen::kResultWindow);
  for (int k = 1; k <= rows; ++k) {
    screen::goto_xy(body.left, body.top - 1 + k);
    put_text_line(row_text(pager, k));
  }
}

template <typename Pager>
void choose_row(const Pager& pager, int& bar_row, int rows, int& choice, int column, int row_above) {
  // At least one row is assumed, and a bar position outside the page starts again at row 1.
  if (rows < 1) rows = 1;
  if (bar_row < 1 || bar_row > rows) bar_row = 1;
  screen::hide_cursor();
  const screen::TextAttribute highlight = screen::highlight_attribute();
  write_row(pager, column, row_above + bar_row, bar_row, highlight);
  for (;;) {
    int character = 0;
    int scan = 0;
    read_key_with_cursor(character, scan);
    const BarKey key = bar_key(character, scan);
    switch (key) {
      case BarKey::kNextPage: choice = kNextPage; break;
      case BarKey::kLeave: choice = kLeaveList; break;
      case BarKey::kRestart: choice = kRestartList; break;
      // A picked row is 1 or more, so it cannot be mistaken for the other choices, which are 0 or
      // negative.
      case BarKey::kPick: choice = bar_row; break;
      case BarKey::kUp:
      case BarKey::kDown:
        // The old row loses its highlight before bar_row changes, since afterwards its position
        // would be lost.
        write_row(pager, column, row_above + bar_row, bar_row, screen::kWindowNormal);
        if (key == BarKey::kUp) {
          // The bar wraps round: with 7 rows, Up on row 1 goes to row 7 and Down on row 7 goes to
          // row 1.
          bar_row = bar_row == 1 ? rows : bar_row - 1;
        } else {
          bar_row = bar_row == rows ? 1 : bar_row + 1;
        }
        write_row(pager, column, row_above + bar_row, bar_row, highlight);
        // Goes on to the next key; the cases that break instead fall through to the return below.
        continue;
      case BarKey::kNone: continue;
    }
    screen::show_cursor();
    return;
  }
}

template <typename Text, typename Pager>
int browse_pages(Text& base, Pager& pager, std::string word1, std::string word2, textbase::QueryOperator op) {
  // The bar moves over the rows where show_result_rows wrote them.
  const screen::WindowRect body = screen::window_body(screen::kResultWindow);
  int rows_before = 0;
  int rows_on_page = 0;
  bool fault_shown = false;
  for (;;) {
    const int page = build_page(base, pager, word1, word2, op, rows_before, rows_on_page);
    if (page == textbase::kWordAbsent) {
      screen::show_message(screen::kNothingFound);
      return 0;
    }
    show_page_footer(textbase::page_footer(pager).kind, rows_before, rows_on_page);
    // A damaged index cut the list short: say so once for the query, over the rows it has.
    const bool fault = textbase::page_read_fault(pager) && !fault_shown;
    // Rows are drawn before the fault message, so it appears over the current page.
    if (rows_on_page > 0) show_rows(pager, rows_on_page);
    if (fault) {
      fault_shown = true;
      screen::show_message(screen::kTextReadingError);
    }
    if (rows_on_page == 0) {
      screen::show_message(screen::kNoCombination);
      return 0;
    }
    // Set once per page, outside the inner loop, so the bar is still on the picked row after the
    // context closes.
    int bar_row = 1;
    int choice = kLeaveList;
    bool rebuild = false;
    while (!rebuild) {
      choose_row(pager, bar_row, rows_on_page, choice, body.left, body.top - 1);
      switch (choice) {
        case kNextPage:
          // Leaves only the switch: on the last page M builds nothing and the bar waits again on
          // the same row.
          if (page == textbase::kListEnded) break;
          screen::clear_window_body(screen::kResultWindow);
          // Added before the rebuild, so the footer counts through the list: after full pages of
          // 20, the third page starts with 40 rows before it.
          rows_before += rows_on_page;
          rebuild = true;
          break;
        case kRestartList:
          screen::clear_window_body(screen::kResultWindow);
          // Both counts return to their first-pass values, while fault_shown stays set so that a
          // restart does not repeat the message.
          rows_before = 0;
          rows_on_page = 0;
          rebuild = true;
          break;
        case kLeaveList: return 1;
        default: {
          const int line = result_line_number(pager, choice);
          // The slots must be filled before the window shows them.
          load_context(base, line);
          show_context(line);
          int action = kEnterNewQuery;
          ask_next_action(base, action, line);
          // The context window is still open when the prompt returns, so it is taken down here for
          // either answer, uncovering the list.
          screen::restore_window_area(screen::kContextWindow);
          if (action == kEnterNewQuery) return 1;
          break;
        }
      }
    }
  }
}

}  // namespace

}  // namespace quaridex::browse
