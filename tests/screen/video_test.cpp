/*
 * Checks the text output layer against the fixture's console: attributes, cursor movement, control
 * characters, rectangles and cursor shapes. The output calls share a current attribute and a
 * cursor position, so the tests set these first and often change the attribute between two writes
 * to see which call coloured a cell. Columns run from 1 to 80 and rows from 1 to 25. An attribute
 * byte holds the background in its high half and the foreground in its low half.
 */
#include "screen/video.hpp"

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "support/fixture.hpp"
#include "support/screen_picture.hpp"

namespace quaridex::screen {
namespace {

using platform::Cell;
using testing::QuaridexTest;

class VideoTest : public QuaridexTest {
 protected:
  Cell at(int column, int row) const { return console_.cell(column, row); }
  // Asks cursor_column() and cursor_row() for the position, not the console object.
  void expect_cursor(int column, int row, const char* why) {
    EXPECT_EQ(cursor_column(), column) << why;
    EXPECT_EQ(cursor_row(), row) << why;
  }
};

TEST_F(VideoTest, SetAttributeKeepsLowNibbles) {
  struct Row {
    // Only the low four bits of each argument count: foreground 0x27 is cut to 7 and gives 0x17 on
    // background 1, and background 0x15 is cut to 5 and gives 0x57.
    int background, foreground, expected;
  } rows[] = {
      {1, 7, 0x17}, {7, 1, 0x71}, {1, 12, 0x1C}, {1, 0x27, 0x17}, {5, 7, 0x57}, {0x15, 7, 0x57}, {0, 7, 0x07},
  };
  for (const Row& r : rows) {
    set_attribute(r.background, r.foreground);
    EXPECT_EQ(current_attribute(), r.expected) << r.background << "," << r.foreground;
  }
}

TEST_F(VideoTest, AWholeAttributeByteIsSetAsItIs) {
  // The counter is an int because a byte could never reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) {
    // The cast selects the one-argument overload, which stores the byte without taking it apart.
    set_attribute(static_cast<TextAttribute>(b));
    ASSERT_EQ(current_attribute(), b) << "attribute " << b;
  }
  // The named attributes are the pairs the screens are drawn in.
  struct Row {
    TextAttribute named;
    int background, foreground;
  } rows[] = {
      {kQueryBackground, 5, 7}, {kWindowNormal, 1, 7},     {kErrorTitle, 7, 1},
      {kExitScreen, 0, 7},      {kHighlightColour, 1, 12}, {kHighlightMono, 1, 15},
  };
  for (const Row& r : rows) {
    set_attribute(r.background, r.foreground);
    EXPECT_EQ(current_attribute(), r.named) << r.background << "," << r.foreground;
  }
}

TEST_F(VideoTest, GotoOffTheGridIsIgnored) {
  goto_xy(10, 5);
  // Each of the first four pairs breaks a single limit, by one step: column 0, column 81, row 26
  // and row 0. The last breaks both at once.
  for (auto [c, r] : {std::pair{0, 5}, {81, 1}, {1, 26}, {1, 0}, {-3, -3}}) {
    goto_xy(c, r);
    expect_cursor(10, 5, "off-grid goto must not move the cursor");
  }
  goto_xy(80, 25);
  expect_cursor(80, 25, "the last cell is on the grid");
}

TEST_F(VideoTest, PutCharWrapsAtColumn80AndScrollsOnlyAtTheLastCell) {
  set_attribute(1, 7);
  goto_xy(80, 24);
  put_char('A');
  EXPECT_EQ(at(80, 24), (Cell{'A', 0x17}));
  expect_cursor(1, 25, "column 80 wraps to the next row");

  // These two marks show the scroll: row 1 must be lost and the mark from row 2 must arrive in its
  // place.
  console_.set_cell(5, 1, Cell{'T', 0x40});
  console_.set_cell(5, 2, Cell{'U', 0x41});
  // Attribute 0x23 differs from the 0x17 used for the A, so the blank row below can be traced to
  // the attribute current when the scroll happened.
  set_attribute(2, 3);
  goto_xy(80, 25);
  // Writing at (80, 25) moves the cursor past the grid, so everything goes up one row: the B ends
  // on row 24 and the A on row 23.
  put_char('B');
  expect_cursor(1, 25, "the last cell scrolls and stays on row 25");
  EXPECT_EQ(at(80, 24), (Cell{'B', 0x23})) << "the B moved up with the scroll";
  EXPECT_EQ(at(80, 25), (Cell{' ', 0x23})) << "the new bottom row is blank in the current attribute";
  EXPECT_EQ(at(80, 23), (Cell{'A', 0x17})) << "the A moved up too";
  EXPECT_EQ(at(5, 1), (Cell{'U', 0x41})) << "row 1 scrolled off and row 2 took its place";
}

TEST_F(VideoTest, NewlineIsCarriageReturnAndLineFeedAndChangesNoCell) {
  set_attribute(1, 7);
  const auto before = console_.video_memory();
  std::array<std::uint8_t, platform::kVideoBytes> copy{};
  // The bytes are copied out so that the later comparison uses values taken before the newline.
  std::copy(before.begin(), before.end(), copy.begin());
  goto_xy(30, 10);
  put_char('\n');
  expect_cursor(1, 11, "newline");
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), console_.video_memory().begin()));
}

TEST_F(VideoTest, LineFeedOnTheLastRowScrollsInTheAttributeUnderTheCursor) {
  set_attribute(1, 7);
  // The cell under the cursor gets 0x4E while the current attribute is 0x17, so the colour of the
  // new bottom row tells which of the two was used.
  console_.set_cell(4, 25, Cell{'x', 0x4E});
  console_.set_cell(4, 2, Cell{'y', 0x11});
  goto_xy(4, 25);
  // A raw line feed keeps the column, here 4, whereas put_char('\n') also returns to column 1.
  put_raw_char('\n');
  expect_cursor(4, 25, "line feed on row 25 stays on row 25");
  EXPECT_EQ(at(4, 24), (Cell{'x', 0x4E}));
  EXPECT_EQ(at(4, 1), (Cell{'y', 0x11}));
  EXPECT_EQ(at(1, 25), (Cell{' ', 0x4E})) << "teletype scroll takes the attribute of the cell under the cursor";
}

TEST_F(VideoTest, TabsStopEveryEightColumns) {
  struct Row {
    // Stops lie at columns 1, 9, 17 and so on. From column 78 the tab fills 78, 79 and 80, three
    // blanks, and then wraps to column 1 of row 2.
    int from_column, blanks, to_column, to_row;
  } rows[] = {
      {9, 8, 17, 1}, {16, 1, 17, 1}, {1, 8, 9, 1}, {73, 8, 1, 2}, {78, 3, 1, 2},
  };
  for (const Row& r : rows) {
    set_attribute(0, 7);
    clear_screen();
    set_attribute(1, 7);
    goto_xy(r.from_column, 1);
    put_char('\t');
    expect_cursor(r.to_column, r.to_row, "tab");
    int written = 0;
    // The row was cleared in 0x07 and the tab writes in 0x17, so counting cells with 0x17 counts
    // the blanks written.
    for (int c = 1; c <= 80; ++c) written += at(c, 1).attribute == 0x17 ? 1 : 0;
    EXPECT_EQ(written, r.blanks) << "tab from column " << r.from_column;
  }
}

TEST_F(VideoTest, BackspaceBlanksTheCellItReaches) {
  set_attribute(1, 7);
  goto_xy(9, 5);
  put_string("AB");
  // The new attribute marks the cell that the backspace blanks, as distinct from the B, which must
  // keep 0x17.
  set_attribute(2, 7);
  goto_xy(10, 5);
  put_char('\b');
  expect_cursor(9, 5, "backspace moves one left");
  EXPECT_EQ(at(9, 5), (Cell{' ', 0x27}));
  EXPECT_EQ(at(10, 5), (Cell{'B', 0x17}));
  goto_xy(1, 5);
  console_.set_cell(1, 5, Cell{'Z', 0x17});
  put_char('\b');
  expect_cursor(1, 5, "backspace at column 1 stays");
  EXPECT_EQ(at(1, 5), (Cell{' ', 0x27})) << "and blanks the cell under the cursor";
}

TEST_F(VideoTest, BellSoundsWithoutMovingOrDrawing) {
  goto_xy(7, 7);
  put_char(7);
  beep();
  EXPECT_EQ(console_.bells(), 2);
  expect_cursor(7, 7, "bell");
}

TEST_F(VideoTest, PutStringStopsAtTheTerminator) {
  set_attribute(1, 7);
  goto_xy(1, 1);
  // The explicit length of 5 keeps the zero and the "CD" after it inside the view. Built from the
  // literal alone, the view would end at the zero by itself.
  put_string(std::string_view("AB\0CD", 5));
  expect_cursor(3, 1, "two characters written");
  EXPECT_EQ(testing::screen_row(console_, 1), "AB");
  put_string("");
  expect_cursor(3, 1, "an empty string writes nothing");
}

TEST_F(VideoTest, ClearAndScrollRectanglesLeaveTheRestAlone) {
  set_attribute(5, 7);
  clear_screen();
  expect_cursor(1, 1, "clear_screen homes the cursor");
  set_attribute(1, 7);
  for (int row = 2; row <= 4; ++row) {
    goto_xy(2, row);
    put_char('0' + row);
  }
  // The rectangle is columns 2 to 3 and rows 2 to 4. Its rows now hold '3', '4' and a blank; the
  // '2' is gone.
  scroll_rect_up(2, 2, 3, 4);
  EXPECT_EQ(at(2, 2).character, '3');
  EXPECT_EQ(at(2, 3).character, '4');
  EXPECT_EQ(at(2, 4), (Cell{' ', 0x17}));
  // Scrolling back down does not bring the '2' back: row 2 comes in blank and the '3' returns to
  // row 3.
  scroll_rect_down(2, 2, 3, 4);
  EXPECT_EQ(at(2, 2), (Cell{' ', 0x17}));
  EXPECT_EQ(at(2, 3).character, '3');
  EXPECT_EQ(at(1, 3), (Cell{' ', 0x57})) << "outside the rectangle";
  set_attribute(3, 0);
  clear_rect(10, 10, 12, 11);
  expect_cursor(10, 10, "clear_rect leaves the cursor at its corner");
  EXPECT_EQ(at(12, 11), (Cell{' ', 0x30}));
  EXPECT_EQ(at(13, 11), (Cell{' ', 0x57}));
}

TEST_F(VideoTest, CursorShapesOnAColourAdapter) {
  using platform::CursorShape;
  set_normal_cursor();
  EXPECT_EQ(console_.cursor_shape(), (CursorShape{6, 7}));
  // Hiding sets bit 0x20 in the start line, 6 becoming 0x26, and keeps the lower bits, so the
  // shape survives for show_cursor().
  hide_cursor();
  EXPECT_EQ(console_.cursor_shape(), (CursorShape{0x26, 7}));
  EXPECT_FALSE(console_.cursor_visible());
  hide_cursor();
  show_cursor();
  EXPECT_EQ(console_.cursor_shape(), (CursorShape{6, 7})) << "hide and show do not nest";
  set_insert_cursor();
  EXPECT_EQ(console_.cursor_shape(), (CursorShape{4, 7}));
  hide_cursor();
  set_insert_cursor();
  EXPECT_TRUE(console_.cursor_visible()) << "the insert cursor shows a hidden cursor";
  cursor_shape_table[0]();
  EXPECT_EQ(console_.cursor_shape(), (CursorShape{6, 7}));
}

TEST_F(VideoTest, MonochromeAdapter) {
  using platform::CursorShape;
  console_.set_colour(false);
  EXPECT_EQ(display_mode(), 7);
  EXPECT_EQ(video_segment(), 0xB000);
  EXPECT_EQ(highlight_foreground(), 15);
  EXPECT_EQ(highlight_attribute(), 0x1F);
  set_normal_cursor();
  EXPECT_EQ(console_.cursor_shape(), (CursorShape{11, 12}));
  set_insert_cursor();
  EXPECT_EQ(console_.cursor_shape(), (CursorShape{8, 12}));
  // The adapter is switched in the middle of the test to catch any value remembered from the
  // monochrome calls above.
  console_.set_colour(true);
  EXPECT_EQ(video_segment(), 0xB800) << "asked afresh on every call";
  EXPECT_EQ(highlight_foreground(), 12);
  EXPECT_EQ(highlight_attribute(), 0x1C);
}

TEST_F(VideoTest, ShowingBeforeAnyShapeGivesScanLineZero) {
  // No shape has been set in this test, so showing the cursor has only zeros to work with.
  show_cursor();
  EXPECT_EQ(console_.cursor_shape(), (platform::CursorShape{0, 0}));
  EXPECT_TRUE(console_.cursor_visible());
}

}  // namespace
}  // namespace quaridex::screen
