/*
 * Tests the window layer: what each kind of window draws, which area it saves when opened and what
 * restoring puts back. open_window saves the cells beneath and then draws, and restore_window_area
 * puts the copy back and uses it up, so nested windows have to be closed in reverse order. The
 * start screen is the exception, as it is drawn without a saved copy. Tests of saving fill the
 * screen with a pattern, while tests of drawing start from a plain background and compare with a
 * picture.
 */
#include "screen/windows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.hpp"
#include "screen/video.hpp"
#include "support/fixture.hpp"
#include "support/pictures.hpp"
#include "support/screen_picture.hpp"

namespace quaridex::screen {
namespace {

using platform::Cell;
using testing::Picture;
using testing::QuaridexTest;
using testing::screen_matches;
using testing::ScreenPicture;

using VideoBytes = std::array<std::uint8_t, platform::kVideoBytes>;

class WindowsTest : public QuaridexTest {
 protected:
  // Leaves the whole screen in attribute 0x57 and the cursor at the top-left cell.
  void clear_to_query_background() {
    set_attribute(5, 7);
    clear_screen();
  }
  VideoBytes snapshot() const {
    VideoBytes copy{};
    std::ranges::copy(console_.video_memory(), copy.begin());
    return copy;
  }
  // Every cell a different character and attribute, so that a misplaced byte shows.
  void fill_with_pattern() {
    for (int row = 1; row <= platform::kRows; ++row) {
      for (int column = 1; column <= platform::kColumns; ++column) {
        // Characters stay between 33 and 122, so no cell is blank and a window's blanks always
        // show against the pattern. Cell (1, 1) gets character 33 + 8 = 41 and attribute 1 + 13 =
        // 14.
        console_.set_cell(column, row,
                          Cell{static_cast<std::uint8_t>(33 + (column * 7 + row) % 90),
                               static_cast<std::uint8_t>((column + row * 13) & 0xFF)});
      }
    }
  }
  void expect_cursor(int column, int row, const std::string& why) {
    EXPECT_EQ(console_.cursor_column(), column) << why;
    EXPECT_EQ(console_.cursor_row(), row) << why;
  }
};

struct KindCase {
  WindowKind kind;
  Picture picture;
  int cursor_column;
  int cursor_row;
  // The attribute that open_window leaves current, in which text written next will appear. It is
  // 0x57 for the prompt and 0x17 for the other kinds.
  TextAttribute attribute_after;
};

std::vector<KindCase> kind_cases() {
  Picture prompt("", 'm');
  Picture box("", 'm');
  return {
      {kQueryWindow, testing::query_window_picture(), 4, 6, 0x17},
      {kResultWindow, testing::result_window_picture(), 36, 5, 0x17},
      {kContextWindow, testing::context_window_picture(), 2, 12, 0x17},
      {kPromptWindow, testing::with_prompt(prompt), 52, 21, 0x57},
      {kMessageWindow, testing::with_error_box(box), 11, 13, 0x17},
      {kStartWindow, testing::start_window_picture(), 21, 15, 0x17},
  };
}

TEST_F(WindowsTest, EachKindDrawsItsFrameTitleAndCursor) {
  for (KindCase& c : kind_cases()) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    // The window of the previous round was never closed, so its state is dropped before the next
    // kind is opened.
    reset_window_state();
    clear_to_query_background();
    open_window(c.kind);
    EXPECT_TRUE(c.picture.matches(console_));
    expect_cursor(c.cursor_column, c.cursor_row, "where the typing starts");
    EXPECT_TRUE(console_.cursor_visible());
    EXPECT_EQ(current_attribute(), c.attribute_after);
    EXPECT_EQ(window_saved(c.kind), c.kind != kStartWindow) << "only the start screen is never saved";
  }
}

TEST_F(WindowsTest, TheContextWindowCornerAtColumn80DoesNotScroll) {
  clear_to_query_background();
  // A witness for scrolling: any scroll of the full screen would push this cell off the top.
  console_.set_cell(1, 1, Cell{'T', 0x4E});
  open_window(kContextWindow);
  // This window is 80 columns wide, so its right-hand corners lie in the last column, where an
  // ordinary character write wraps the cursor to the next row. 0xBB and 0xBC are the double-line
  // right corners.
  EXPECT_EQ(console_.cell(80, 9), (Cell{0xBB, 0x17}));
  EXPECT_EQ(console_.cell(80, 23), (Cell{0xBC, 0x17}));
  EXPECT_EQ(console_.cell(1, 1), (Cell{'T', 0x4E})) << "a scroll would have moved row 1 away";
  EXPECT_EQ(console_.cell(1, 8), (Cell{' ', 0x57})) << "the row above the window stays as it was";
}

TEST_F(WindowsTest, TheActionPromptLeavesLightGreyOnMagenta) {
  // The screen is filled with 0x17 so that the prompt's 0x57 can be told from its surroundings.
  set_attribute(1, 7);
  clear_screen();
  open_window(kPromptWindow);
  // Nothing sets a position or colour here: the letter relies on the cursor and attribute that
  // open_window left.
  put_string("E");
  EXPECT_EQ(console_.cell(52, 21), (Cell{'E', 0x57})) << "the answer comes out like the prompt";
  EXPECT_EQ(console_.cell(20, 20), (Cell{0xC9, 0x57}));
  EXPECT_EQ(console_.cell(19, 20), (Cell{' ', 0x17})) << "outside the prompt the screen is untouched";
}

TEST_F(WindowsTest, TheMessageBoxTitleAloneIsInTheErrorColours) {
  clear_to_query_background();
  open_window(kMessageWindow);
  for (int column = 11; column <= 60; ++column) {
    // Only these five cells of row 11 get 0x71; the cells on both sides must stay in the window's
    // 0x17.
    const bool title = column >= 32 && column <= 36;
    EXPECT_EQ(console_.cell(column, 11).attribute, title ? 0x71 : 0x17) << "column " << column;
  }
  EXPECT_EQ(current_attribute(), 0x17) << "text written next is in the window's colours";
}

TEST_F(WindowsTest, OpenThenRestoreGivesBackEveryByte) {
  // The kinds are consecutive numbers from 2 to 7, so incrementing visits all six.
  for (WindowKind kind = kQueryWindow; kind <= kStartWindow; ++kind) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    // The pattern is laid down again in every round, so each kind is tested on a full screen.
    fill_with_pattern();
    const VideoBytes before = snapshot();
    open_window(kind);
    if (kind != kStartWindow) {
      // Without this check, a window that drew nothing would pass the restore check too.
      EXPECT_NE(snapshot(), before) << "the window was drawn";
    }
    restore_window_area(kind);
    if (kind == kStartWindow) {
      EXPECT_NE(snapshot(), before) << "the start screen is drawn over, never put back";
    } else {
      EXPECT_EQ(snapshot(), before);
    }
    EXPECT_FALSE(window_saved(kind));
  }
}

TEST_F(WindowsTest, NestedWindowsClosedInReverseOrderGiveBackEachScreen) {
  fill_with_pattern();
  // These windows overlap, for example the result and context windows on rows 9 to 23, so each
  // saved copy contains parts of the windows opened before it. The start screen is left out
  // because it has no copy to restore.
  constexpr std::array<WindowKind, 5> kOrder{kQueryWindow, kResultWindow, kContextWindow, kPromptWindow,
                                             kMessageWindow};
  std::array<VideoBytes, kOrder.size()> under{};
  for (std::size_t i = 0; i < kOrder.size(); ++i) {
    under[i] = snapshot();
    open_window(kOrder[i]);
  }
  // The test comes before the decrement, so the unsigned index runs from 4 down to 0 and stops
  // without wrapping.
  for (std::size_t i = kOrder.size(); i-- > 0;) {
    restore_window_area(kOrder[i]);
    EXPECT_EQ(snapshot(), under[i]) << "after closing kind " << kOrder[i];
  }
}

TEST_F(WindowsTest, TheSavedAreaIsExactlyTheRectangle) {
  // Kind 3 covers columns 35 to 76 of rows 2 to 25: 24 rows of 84 bytes.
  fill_with_pattern();
  const VideoBytes before = snapshot();
  // Saves without drawing, so the marks placed below are the only changes and the restore alone
  // decides which of them survive.
  save_window_area(kResultWindow);
  const Cell mark{'#', 0x4F};
  constexpr std::pair<int, int> kInside[] = {{35, 2}, {76, 2}, {35, 25}, {76, 25}, {50, 14}};
  // Cells one step beyond the left, right and top edges. There are none below, because the
  // rectangle reaches the last row.
  constexpr std::pair<int, int> kOutside[] = {{34, 2}, {77, 2}, {35, 1}, {76, 1}, {34, 25}, {77, 25}};
  for (auto [c, r] : kInside) console_.set_cell(c, r, mark);
  for (auto [c, r] : kOutside) console_.set_cell(c, r, mark);
  restore_window_area(kResultWindow);
  for (auto [c, r] : kInside) {
    // Each cell takes two bytes, character first, in rows of 80. Cell (35, 2) is therefore at (80
    // + 34) * 2 = 228.
    EXPECT_EQ(console_.cell(c, r).character, before[((r - 1) * 80 + c - 1) * 2]) << c << "," << r;
  }
  for (auto [c, r] : kOutside) EXPECT_EQ(console_.cell(c, r), mark) << c << "," << r << " is not the window's";
}

TEST_F(WindowsTest, RestoreWithoutASavedCopyChangesNothing) {
  fill_with_pattern();
  const VideoBytes before = snapshot();
  for (WindowKind kind = kQueryWindow; kind <= kStartWindow; ++kind) {
    restore_window_area(kind);
    EXPECT_EQ(snapshot(), before) << "kind " << kind << " never saved";
  }
  open_window(kQueryWindow);
  restore_window_area(kQueryWindow);
  // The mark lies inside the query window's rectangle, so a second restore from a leftover copy
  // would overwrite it.
  console_.set_cell(5, 5, Cell{'#', 0x4F});
  const VideoBytes after_first = snapshot();
  restore_window_area(kQueryWindow);
  EXPECT_EQ(snapshot(), after_first) << "a second restore has no copy left to put back";
}

TEST_F(WindowsTest, TheStartScreenIsNeverSaved) {
  fill_with_pattern();
  const VideoBytes before = snapshot();
  // An explicit save request for this kind is ignored, so the restore that follows has nothing to
  // copy.
  save_window_area(kStartWindow);
  EXPECT_FALSE(window_saved(kStartWindow));
  restore_window_area(kStartWindow);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(WindowsTest, ClearWindowBodyKeepsFrameAndTitle) {
  clear_to_query_background();
  open_window(kResultWindow);
  // Attribute 0x4E makes the leftovers visible and also shows that clear_window_body uses the
  // window's own 0x17, not the current attribute.
  set_attribute(4, 14);
  for (int row = 5; row <= 24; ++row) {
    goto_xy(36, row);
    put_string("junk junk junk junk junk junk junk junk");  // 40 characters, the body's width
  }
  clear_window_body(kResultWindow);
  EXPECT_TRUE(testing::result_window_picture().matches(console_));
  expect_cursor(36, 5, "first body cell");
  EXPECT_EQ(current_attribute(), 0x17);
}

TEST_F(WindowsTest, ClearWindowBlanksTheWholeRectangleInTheCurrentAttribute) {
  clear_to_query_background();
  open_window(kQueryWindow);
  set_attribute(3, 0);
  // Unlike clear_window_body, this takes the frame and title away as well and fills with the
  // current attribute, here 0x30.
  clear_window(kQueryWindow);
  for (int row = 3; row <= 7; ++row) {
    for (int column = 3; column <= 44; ++column) {
      ASSERT_EQ(console_.cell(column, row), (Cell{' ', 0x30})) << column << "," << row;
    }
  }
  EXPECT_EQ(console_.cell(2, 3), (Cell{' ', 0x57}));
  EXPECT_EQ(console_.cell(45, 7), (Cell{' ', 0x57}));
  expect_cursor(3, 3, "top-left corner");
}

TEST_F(WindowsTest, FramesKeepTheBackgroundAndTakeTheForeground) {
  set_attribute(4, 2);
  clear_screen();
  // The frame spans columns 2 to 6 and rows 2 to 6, with the separator on row 4 and the lines in
  // foreground 14.
  draw_frame_with_separator(2, 2, 4, 6, 6, 14);
  constexpr std::string_view kText = R"(

 ╔═══╗
 ║   ║
 ╠═══╣
 ║   ║
 ╚═══╝)";
  // Only the frame cells turn to 0x4E, which is foreground 14 on the existing background 4. The
  // interior keeps the 0x42 of the cleared screen.
  constexpr std::string_view kAttributes = R"(

.yyyyy
.y...y
.yyyyy
.y...y
.yyyyy)";
  EXPECT_TRUE(screen_matches(console_, ScreenPicture{kText, kAttributes, {{'y', 0x4E}, {'.', 0x42}}, '.'}));
  EXPECT_EQ(current_attribute(), 0x47) << "the frame ends in foreground 7 on the same background";
}

TEST_F(WindowsTest, TheWindowTableHoldsTheSixRectangles) {
  // Fills the table directly, so the rectangles can be read without opening a window first.
  init_window_table();
  struct Row {
    WindowKind kind;
    // The order is left, top, right, bottom, with both ends included: kind 3 covers columns 35 to
    // 76 and rows 2 to 25.
    WindowRect rect;
  } rows[] = {
      {2, {3, 3, 44, 7}},    {3, {35, 2, 76, 25}},  {4, {1, 9, 80, 23}},
      {5, {20, 20, 61, 22}}, {6, {10, 10, 61, 15}}, {7, {1, 7, 79, 18}},
  };
  for (const Row& r : rows) EXPECT_EQ(window_rect(r.kind), r.rect) << "kind " << r.kind;
}

}  // namespace
}  // namespace quaridex::screen
