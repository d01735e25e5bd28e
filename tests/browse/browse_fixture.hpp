#pragma once
// What the browsing tests share: the books they search, the screen under the browser, and
// pictures of the expected screen made from a literal with rows laid over it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc_keys.hpp"
#include "platform/scripted_keyboard.hpp"
#include "screen/video.hpp"
#include "screen/windows.hpp"
#include "support/base_writer.hpp"
#include "support/fixture.hpp"
#include "support/pictures.hpp"
#include "support/screen_picture.hpp"
#include "support/temp_dir.hpp"
#include "textbase/text_base.hpp"

namespace quaridex::testing {

// The book: 95 lines. ALPHA stands first on the odd lines 1 to 89 (45 occurrences, so
// pages of 20, 20 and 5; occurrence k on line 2k - 1); GAMMA once, on line 10; OMEGA once,
// on line 95, too far from GAMMA for the two to meet.
inline std::string book_line(int n) {
  char buffer[64];
  if (n == 10) {
    std::snprintf(buffer, sizeof buffer, "GAMMA and beta on line %d", n);
  } else if (n == 95) {
    std::snprintf(buffer, sizeof buffer, "OMEGA ends the book on line %d", n);
  } else if (n % 2 == 1 && n <= 89) {
    std::snprintf(buffer, sizeof buffer, "ALPHA stands on line %d", n);
  } else if (n % 2 == 1) {
    std::snprintf(buffer, sizeof buffer, "delta closes line %d", n);
  } else {
    std::snprintf(buffer, sizeof buffer, "beta fills line %d", n);
  }
  return buffer;
}

inline std::vector<std::string> book_lines(int count) {
  std::vector<std::string> lines;
  for (int n = 1; n <= count; ++n) lines.push_back(book_line(n));
  return lines;
}

inline constexpr int kBookLines = 95;

// A result row: running number, line number, excerpt, as the list shows it.
inline std::string result_row(int id, int line, const std::string& excerpt) {
  char row[64];
  std::snprintf(row, sizeof row, "%-5d%-6d%-28s", id, line, excerpt.c_str());
  return row;
}

// The row of ALPHA's k-th occurrence.
inline std::string alpha_row(int k) { return result_row(k, 2 * k - 1, book_line(2 * k - 1)); }

// The result page as the browser shows it: rows `rows` (their texts), the footer and the
// bar on `bar` in `bar_letter`.
inline Picture result_page_picture(const std::vector<std::string>& rows, std::string_view footer, int bar,
                                   char bar_letter = 'h') {
  Picture p = result_window_picture();
  p.put(53, 3, footer, 'b');
  for (std::size_t k = 0; k < rows.size(); ++k) {
    p.put(36, 5 + static_cast<int>(k), rows[k], static_cast<int>(k) + 1 == bar ? bar_letter : 'b');
  }
  return p;
}

inline std::vector<std::string> alpha_rows(int first, int last) {
  std::vector<std::string> rows;
  for (int k = first; k <= last; ++k) rows.push_back(alpha_row(k));
  return rows;
}

// The context window showing text lines `first` to `last` of `lines`, the line on screen
// row `highlight_row` (0 for none) in `letter`.
inline Picture context_picture(const std::vector<std::string>& lines, int first, int last, int highlight_row,
                               char letter = 'h') {
  Picture p = context_window_picture();
  for (int n = first; n <= last; ++n) {
    const int row = 12 + n - first;
    std::string text = lines[static_cast<std::size_t>(n - 1)];
    text.resize(72, ' ');
    p.put(2, row, text, row == highlight_row ? letter : 'b');
  }
  return p;
}

class BrowseTest : public QuaridexTest {
 protected:
  void SetUp() override {
    QuaridexTest::SetUp();
    screen::init_window_table();
    screen::set_attribute(5, 7);
    screen::clear_screen();
  }

  // Writes the base and opens it as the base the screens read.
  void open_base(const BaseBytes& base) {
    const std::string name = base.write(dir_, "BOOK");
    ASSERT_EQ(textbase::open_text_base_named(base_, name), 1) << name;
  }
  void open_book() { open_base(BaseBytes(book_lines(kBookLines))); }

  void press(platform::KeyStroke key, int times = 1) {
    for (int i = 0; i < times; ++i) keys_.add(key);
  }
  void press_up(int times = 1) { press(platform::extended_key(platform::kScanUp), times); }
  void press_down(int times = 1) { press(platform::extended_key(platform::kScanDown), times); }
  void type(std::string_view text) { keys_.add_text(text); }

  // Runs `step`; true when it was still waiting for a key when the script ran out.
  static bool runs_out_of_keys(const std::function<void()>& step) {
    try {
      step();
    } catch (const platform::ScriptExhausted&) {
      return true;
    }
    return false;
  }

  void expect_cursor(int column, int row, const std::string& why) {
    EXPECT_EQ(console_.cursor_column(), column) << why;
    EXPECT_EQ(console_.cursor_row(), row) << why;
  }

  ScopedTempDir dir_;
  // The base and the pager the screens under test read, as control hands them down.
  textbase::TextBase base_;
  textbase::ResultPager pager_;
};

}  // namespace quaridex::testing
