#pragma once
// The screen the real program should show, put together from the fixed places of its windows
// and texts, and compared cell by cell, characters and colours, with a tmux capture.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/tmux.hpp"

namespace quaridex::testing {

// How each attribute of the program shows on a terminal of sixteen colours (the PC's blue 1
// is the terminal's 4, its light red 12 the terminal's bright red 9).
struct Look {
  int foreground;
  int background;
  bool operator==(const Look&) const = default;
};
inline const std::map<char, Look> kLooks{
    {'m', {7, 5}},  // 0x57 light grey on magenta: the background, the action prompt
    {'b', {7, 4}},  // 0x17 light grey on blue: windows
    {'e', {4, 7}},  // 0x71 blue on light grey: "ERROR"
    {'r', {9, 4}},  // 0x1C light red on blue: the highlight bar and the hit line
};

class ExpectedScreen {
 public:
  explicit ExpectedScreen(char look = 'm')
      : text_(25, std::vector<std::string>(80, " ")), looks_(25, std::string(80, look)) {}

  // ASCII text from (column, row); `look` 0 keeps the looks already there.
  ExpectedScreen& text(int column, int row, std::string_view ascii, char look = 0) {
    for (std::size_t i = 0; i < ascii.size(); ++i)
      set(column + static_cast<int>(i), row, std::string(1, ascii[i]), look);
    return *this;
  }
  ExpectedScreen& looks(int column, int row, int count, char look) {
    for (int c = column; c < column + count; ++c) looks_[row - 1][c - 1] = look;
    return *this;
  }
  // A blank window with its double frame and, when asked, the separator under its title row.
  ExpectedScreen& window(int left, int top, int right, int bottom, bool separator, char look = 'b') {
    for (int row = top; row <= bottom; ++row) {
      for (int column = left; column <= right; ++column) set(column, row, " ", look);
    }
    line(left, top, right, "╔", "╗");
    line(left, bottom, right, "╚", "╝");
    for (int row = top + 1; row < bottom; ++row) {
      set(left, row, "║", look);
      set(right, row, "║", look);
    }
    if (separator) line(left, top + 2, right, "╠", "╣");
    return *this;
  }

  ::testing::AssertionResult matches(const TerminalGrid& grid) const {
    if (grid.columns < 80 || grid.rows < 25) return ::testing::AssertionFailure() << "the capture is not 80x25";
    std::string differences;
    for (int row = 1; row <= 25; ++row) {
      std::string expected_text;
      for (const std::string& cell : text_[row - 1]) expected_text += cell;
      const std::string actual_text = grid.text_at(1, row, 80);
      if (actual_text != expected_text) {
        differences += "row " + std::to_string(row) + " text\n  expected [" + expected_text + "]\n  actual   [" +
                       actual_text + "]\n";
      }
      std::string actual_looks;
      for (int column = 1; column <= 80; ++column) {
        const TerminalCell& cell = grid.at(column, row);
        const Look look{cell.foreground, cell.background};
        char shown = '?';
        for (const auto& [letter, entry] : kLooks) {
          if (entry == look && !cell.bold && !cell.reverse) shown = letter;
        }
        actual_looks += shown;
      }
      if (actual_looks != looks_[row - 1]) {
        differences += "row " + std::to_string(row) + " colours\n  expected [" + looks_[row - 1] + "]\n  actual   [" +
                       actual_looks + "]\n";
      }
    }
    if (differences.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences;
  }

 private:
  void set(int column, int row, std::string cell, char look) {
    if (column < 1 || column > 80 || row < 1 || row > 25) return;
    text_[row - 1][column - 1] = std::move(cell);
    if (look != 0) looks_[row - 1][column - 1] = look;
  }
  void line(int left, int row, int right, const char* first, const char* last) {
    set(left, row, first, 0);
    for (int column = left + 1; column < right; ++column) set(column, row, "═", 0);
    set(right, row, last, 0);
  }

  std::vector<std::vector<std::string>> text_;
  std::vector<std::string> looks_;
};

// --- the program's screens ------------------------------------------------------------

// The start screen on the magenta background, with the empty field or the name typed.
inline ExpectedScreen start_screen(std::string_view typed = {}, bool field = true) {
  ExpectedScreen s;
  s.window(1, 7, 79, 18, false);
  s.text(3, 8, "QUARIDEX: Information Tracking System");
  s.text(3, 11, "IF YOU WISH TO CHOOSE YOUR TEXTFILE ENTER THE FILE AT PROMPT.");
  s.text(3, 13, "ENTER <QUIT> TO EXIT PROGRAM.");
  s.text(3, 15, "ENTER FILENAME:  ");
  if (field) s.text(21, 15, "[").text(54, 15, "]");
  s.text(22, 15, typed);
  return s;
}

// The query window on a fresh magenta screen, the field drawn or the line typed.
inline ExpectedScreen query_screen(std::string_view typed = {}, bool field = true) {
  ExpectedScreen s;
  s.window(3, 3, 44, 7, true);
  s.text(4, 4, "TYPE: <SEARCHED WORD(S)>,<H>ELP,<Q>UIT");
  if (field) s.text(4, 6, "[").text(37, 6, "]");
  s.text(5, 6, typed);
  return s;
}

// A result row as the list shows it.
inline std::string result_row(int id, int line, std::string_view excerpt) {
  char row[64];
  std::snprintf(row, sizeof row, "%-5d%-6d%-28.28s", id, line, std::string(excerpt).c_str());
  return row;
}

// The result window over `s`: its title and footer, the rows, the bar on row `bar`.
inline void result_window(ExpectedScreen& s, const std::vector<std::string>& rows, std::string_view footer, int bar) {
  s.window(35, 2, 76, 25, true);
  s.text(36, 3, "ID#  Line# Total ");
  s.text(53, 3, footer);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const int row = 5 + static_cast<int>(k);
    s.text(36, row, rows[k], static_cast<int>(k) + 1 == bar ? 'r' : 'b');
  }
}

// The message box over `s`.
inline void message_box(ExpectedScreen& s, std::string_view first, std::string_view second) {
  s.window(10, 10, 61, 15, true);
  s.text(32, 11, "ERROR", 'e');
  s.text(14, 13, first);
  s.text(14, 14, second);
}

// The context window over `s`: `lines` from row 12 on, the hit line's row highlighted.
inline void context_window(ExpectedScreen& s, const std::vector<std::string>& lines, int hit_row) {
  s.window(1, 9, 80, 23, true);
  s.text(27, 10, "CONTEXT OF THE SELECTED WORD");
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const int row = 12 + static_cast<int>(k);
    s.text(2, row, lines[k], row == hit_row ? 'r' : 'b');
  }
}

// The action prompt over `s`, the key typed between its brackets.
inline void action_prompt(ExpectedScreen& s, std::string_view answer = " ") {
  s.window(20, 20, 61, 22, false, 'm');
  s.text(21, 21, "<E>nter, <S>elect, <V>iew:  [ ]");
  s.text(50, 21, answer);
}

// The help screen, light grey on blue over the whole screen.
inline ExpectedScreen help_screen() {
  ExpectedScreen s('b');
  struct Line {
    int row;
    const char* text;
  };
  constexpr Line kLines[] = {
      {2, "                             HELP SCREEN"},
      {4, "        1. TYPE THE WORD YOU WISH TO FIND."},
      {6, "        2. TYPE TWO WORDS WITH ONE OF THE FOLLOWING BETWEEN"},
      {7, "            A) A space or '&', which stands for logical AND"},
      {8, "               For example:  <Life family>, or <Life & family>"},
      {10, "            B) '|', which stands for  logical OR"},
      {11, "               For example:   <Life | Health>"},
      {13, "            C) '!', which stands for logical NOT"},
      {14, "                For example:   <Insurance ! Life>"},
      {16, "        3. TYPE <Q> TO QUIT THE PROGRAM"},
      {18, "        4. PRESS <ENTER> AFTER EACH ENTRY. "},
      {20, "        FOR MORE DETAIL, PLEASE CHECK THE MANUAL. THANKS."},
      {22, "          PRESS ANY KEY TO CONTINUE..."},
  };
  for (const Line& line : kLines) s.text(1, line.row, line.text);
  return s;
}

}  // namespace quaridex::testing
