/*
 * Runs the message box and the help screen against the fixture's console and scripted keys, then
 * compares cells, cursor, bell count and the keys left over. Two kinds of run are used. With no
 * key scripted, the wait throws ScriptExhausted and the screen can be examined while it is still
 * showing. With keys scripted, the call returns and the tests look at what it put back and what it
 * left in the key queue.
 */
#include "screen/messages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "input/keys.hpp"
#include "platform/pc_keys.hpp"
#include "platform/platform.hpp"
#include "screen/video.hpp"
#include "screen/windows.hpp"
#include "support/fixture.hpp"
#include "support/pictures.hpp"
#include "support/screen_picture.hpp"

namespace quaridex::screen {
namespace {

using platform::Cell;
using platform::ScriptExhausted;
using testing::Picture;
using testing::QuaridexTest;
using testing::screen_matches;
using testing::ScreenPicture;
using testing::with_error_box;

using VideoBytes = std::array<std::uint8_t, platform::kVideoBytes>;

// Adds to the shared fixture a copy of the screen for before-and-after comparison and a cursor
// check that reads the console directly.
class MessagesTest : public QuaridexTest {
 protected:
  // The bytes go into an array returned by value, so later drawing cannot change a snapshot
  // already taken.
  VideoBytes snapshot() const {
    VideoBytes copy{};
    std::ranges::copy(console_.video_memory(), copy.begin());
    return copy;
  }
  // A failed check is reported at the lines in this helper, so `why` is what tells one call from
  // another.
  void expect_cursor(int column, int row, const std::string& why) {
    EXPECT_EQ(console_.cursor_column(), column) << why;
    EXPECT_EQ(console_.cursor_row(), row) << why;
  }
};

TEST_F(MessagesTest, TheBoxWaitsWithBothLinesShown) {
  // Background 5 and foreground 7 make attribute 0x57, which differs from the box's own colours,
  // so the edges of the box show in the comparison.
  set_attribute(5, 7);
  clear_screen();
  // The exception leaves show_message at its key wait, before the box is taken down, so the
  // finished box is still on the console for the checks below.
  EXPECT_THROW(show_message(kNothingFound), ScriptExhausted) << "with no key the box waits";
  Picture box("", 'm');
  EXPECT_TRUE(with_error_box(box, "SELECTED WORD(S) OR COMBINATION NOT", "FOUND, press any key to continue...")
                  .matches(console_));
  // The second line starts at column 14 and has 35 characters, so the cursor comes to rest at
  // column 14 + 35 = 49.
  expect_cursor(49, 14, "just after the second line");
  EXPECT_TRUE(console_.cursor_visible());
  EXPECT_EQ(console_.bells(), 1);
}

TEST_F(MessagesTest, EachCodeShowsItsTwoLines) {
  struct Row {
    MessageCode code;
    std::string_view first;
    std::string_view second;
    // This is 14, the column where the second line starts, plus the length of that line. For code
    // 6 the trailing blank counts too: 14 + 25 = 39.
    int cursor_column;
  };
  // Codes 5, 0, -1 and 99 share the fallback text, so a negative or large code must not be used as
  // an index without a range check.
  constexpr Row kRows[] = {
      {1, "FILE(S) NOT FOUND", "press any key to continue...", 42},
      {2, "SELECTED WORD(S) OR COMBINATION NOT", "FOUND, press any key to continue...", 49},
      {3, "TEXT READING ERROR", "press any key to continue...", 42},
      {6, "INPUT SYNTAX: WORD1 [([&],|,!) WORD2]", "press any key to repeat. ", 39},
      {7, "NO LOGICAL COMBINATION FOUND", "press any key to continue...", 42},
      {5, "UNKNOWN ERROR CODE", "press any key to continue...", 42},
      {0, "UNKNOWN ERROR CODE", "press any key to continue...", 42},
      {-1, "UNKNOWN ERROR CODE", "press any key to continue...", 42},
      {99, "UNKNOWN ERROR CODE", "press any key to continue...", 42},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE("code " + std::to_string(row.code));
    // Each round ends in an exception with the box still open, so the window state has to be reset
    // before the next box is opened.
    reset_window_state();
    set_attribute(5, 7);
    clear_screen();
    EXPECT_EQ(message_lines(row.code).first, row.first);
    EXPECT_EQ(message_lines(row.code).second, row.second);
    EXPECT_THROW(show_message(row.code), ScriptExhausted);
    Picture box("", 'm');
    EXPECT_TRUE(with_error_box(box, row.first, row.second).matches(console_));
    expect_cursor(row.cursor_column, 14, "the end of the second line");
  }
}

// A console that notes what stood at the box's top-left corner when the bell sounded.
class BellWatchingConsole final : public platform::Console {
 public:
  bool colour() const override { return true; }
  // Cell (10, 10) is the top-left corner of the message window's rectangle, so a box already drawn
  // would leave a frame character here.
  void bell() override { corner_at_bell.push_back(static_cast<char>(cell(10, 10).character)); }
  // Gains one character per bell, so its length is also the bell count.
  std::string corner_at_bell;
};

TEST_F(MessagesTest, TheBellSoundsBeforeTheBoxIsDrawn) {
  BellWatchingConsole console;
  platform::install_console(&console);
  // With a key waiting, show_message returns normally and the lines that follow, including the one
  // that puts the fixture's console back, are reached.
  keys_.add_text("x");
  show_message(kInputSyntax);
  EXPECT_EQ(console.corner_at_bell, " ") << "one bell, with no box on the screen yet";
  // The local console is destroyed at the end of this test, so the installed pointer must be moved
  // off it first.
  platform::install_console(&console_);
}

TEST_F(MessagesTest, AnyKeyClosesTheBoxAndTheScreenComesBack) {
  // Another window under the box, so that the box covers parts of it.
  set_attribute(5, 7);
  clear_screen();
  open_window(kResultWindow);
  // The text takes 31 cells, columns 36 to 66, while the box ends at column 61. One part of it is
  // therefore covered and the rest stays in view beside the box.
  goto_xy(36, 12);
  set_attribute(1, 12);
  put_string("a highlighted row under the box");
  const VideoBytes before = snapshot();
  // The list mixes ordinary and extended keys, because an extended key is the case where a reader
  // could take only part of a key.
  const std::vector<platform::KeyStroke> keys[] = {platform::typed("\r"),
                                                   platform::typed("\x1b"),
                                                   platform::typed("q"),
                                                   {platform::extended_key(platform::kScanUp)},
                                                   {platform::extended_key(platform::kScanF10)}};
  for (const auto& key : keys) {
    keys_.add(key);
    // The 'z' is a sentinel: it must still be queued after the box closes, and reading it below
    // empties the script for the next round.
    keys_.add_text("z");
    show_message(kNoCombination);
    EXPECT_EQ(snapshot(), before) << "every cell of the box's area comes back";
    EXPECT_FALSE(window_saved(kMessageWindow));
    EXPECT_EQ(current_attribute(), 0x17);
    expect_cursor(42, 14, "where the second line ended");
    EXPECT_EQ(keys_.keys_left(), 1u) << "the box takes one whole key";
    EXPECT_EQ(input::get_key(), 'z');
  }
  // One bell for each of the five boxes opened in the loop.
  EXPECT_EQ(console_.bells(), 5);
  EXPECT_TRUE(window_saved(kResultWindow)) << "the window under the box stays open";
}

// The help screen drawn over a screen of dots: each line covers exactly its own cells,
// leading and trailing blanks included.
constexpr std::string_view kHelpOverDots = R"(
................................................................................
                             HELP SCREEN........................................
................................................................................
        1. TYPE THE WORD YOU WISH TO FIND.......................................
................................................................................
        2. TYPE TWO WORDS WITH ONE OF THE FOLLOWING BETWEEN.....................
            A) A space or '&', which stands for logical AND.....................
               For example:  <Life family>, or <Life & family>..................
................................................................................
            B) '|', which stands for  logical OR................................
               For example:   <Life | Health>...................................
................................................................................
            C) '!', which stands for logical NOT................................
                For example:   <Insurance ! Life>...............................
................................................................................
        3. TYPE <Q> TO QUIT THE PROGRAM.........................................
................................................................................
        4. PRESS <ENTER> AFTER EACH ENTRY. .....................................
................................................................................
        FOR MORE DETAIL, PLEASE CHECK THE MANUAL. THANKS........................
................................................................................
          PRESS ANY KEY TO CONTINUE.............................................
................................................................................
................................................................................
................................................................................)";

TEST_F(MessagesTest, TheHelpScreenShowsItsThirteenLinesAndWaits) {
  set_attribute(1, 7);
  clear_screen();
  // Dots make the blanks that the help text writes distinguishable from cells it never touches. On
  // a cleared screen the two would look alike.
  for (int row = 1; row <= platform::kRows; ++row) {
    for (int column = 1; column <= platform::kColumns; ++column) console_.set_cell(column, row, Cell{'.', 0x17});
  }
  EXPECT_THROW(show_help(), ScriptExhausted) << "with no key the help screen waits";
  // The picture is given no attributes here; the loop below checks them cell by cell.
  EXPECT_TRUE(screen_matches(console_, ScreenPicture{kHelpOverDots, "", {}, '.'}));
  for (int row = 1; row <= platform::kRows; ++row) {
    for (int column = 1; column <= platform::kColumns; ++column) {
      ASSERT_EQ(console_.cell(column, row).attribute, 0x17) << column << "," << row;
    }
  }
  // In the picture the last line seems to end at column 35. The cursor at 39 shows that its text
  // runs on for three more characters, dots that look the same as the background.
  expect_cursor(39, 22, "just after the last line");
  EXPECT_EQ(console_.bells(), 0);
}

TEST_F(MessagesTest, OneWholeKeyEndsTheHelpScreenAndNothingOfItIsLeft) {
  struct Row {
    const char* name;
    platform::KeyStroke key;
  };
  const Row rows[] = {
      {"Enter", platform::ordinary_key('\r')},
      {"Esc", platform::ordinary_key(27)},
      {"a letter", platform::ordinary_key('h')},
      {"Up, whose scan code is the letter H", platform::extended_key(platform::kScanUp)},
      {"Left", platform::extended_key(platform::kScanLeft)},
      {"F1", platform::extended_key(platform::kScanF1)},
  };
  for (const Row& row : rows) {
    set_attribute(1, 7);
    clear_screen();
    keys_.add(row.key);
    keys_.add_text("Q");
    show_help();
    EXPECT_EQ(input::get_line_key(), 'Q') << row.name << ": the editor sees the next key, not a part of this one";
  }
}

}  // namespace
}  // namespace quaridex::screen
