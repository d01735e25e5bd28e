// The capture parser of the tmux helper, on captures written by hand: the end-to-end tests
// trust it for every colour they check.
#include <gtest/gtest.h>

#include "support/tmux.hpp"

namespace quaridex::testing {
namespace {

TEST(ParseCapture, ReadsCharactersAndColoursCellByCell) {
  // 34 and 45 are blue on magenta, 91 is red made bright, and 38;5;200 picks number 200 of the 256
  // colours. The capture has two lines for a grid of three rows.
  const TerminalGrid grid = parse_capture("\x1b[1m\x1b[34m\x1b[45mHi\x1b[0m \x1b[91mX\n\x1b[38;5;200mY\x1b[7m╔", 5, 3);
  struct Row {
    int column;
    int row;
    const char* text;
    int foreground;
    int background;
    bool bold;
    bool reverse;
  };
  constexpr Row kRows[] = {
      {1, 1, "H", kTerminalBlue, kTerminalMagenta, true, false},
      {2, 1, "i", kTerminalBlue, kTerminalMagenta, true, false},
      {3, 1, " ", kTerminalDefault, kTerminalDefault, false, false},
      {4, 1, "X", kTerminalRed + kTerminalBright, kTerminalDefault, false, false},
      {5, 1, " ", kTerminalDefault, kTerminalDefault, false, false},
      // The state carries into the next line, as tmux writes only the changes.
      {1, 2, "Y", 200, kTerminalDefault, false, false},
      {2, 2, "╔", 200, kTerminalDefault, false, true},
      {1, 3, " ", kTerminalDefault, kTerminalDefault, false, false},
  };
  for (const Row& row : kRows) {
    const TerminalCell& cell = grid.at(row.column, row.row);
    const std::string where = "cell " + std::to_string(row.column) + "," + std::to_string(row.row);
    EXPECT_EQ(cell.text, row.text) << where;
    EXPECT_EQ(cell.foreground, row.foreground) << where;
    EXPECT_EQ(cell.background, row.background) << where;
    EXPECT_EQ(cell.bold, row.bold) << where;
    EXPECT_EQ(cell.reverse, row.reverse) << where;
  }
  EXPECT_TRUE(grid.any_colour());
  EXPECT_EQ(grid.row_text(1), "Hi X ");
}

TEST(ParseCapture, EndsAttributesOneByOneAndKeepsBackgroundsOf100To107) {
  // A takes on four attributes at once. 22 and 25 then end bold and blink, 27 and 24 end reverse
  // and underline. 102 is bright green as a background; 39 resets just the foreground, so D keeps
  // it until 49.
  const TerminalGrid grid = parse_capture("\x1b[1;5;7;4mA\x1b[22;25mB\x1b[27;24mC\x1b[102;39mD\x1b[49mE", 5, 1);
  EXPECT_TRUE(grid.at(1, 1).bold && grid.at(1, 1).blink && grid.at(1, 1).reverse && grid.at(1, 1).underline);
  EXPECT_FALSE(grid.at(2, 1).bold || grid.at(2, 1).blink) << "22 and 25";
  EXPECT_TRUE(grid.at(2, 1).reverse && grid.at(2, 1).underline) << "still on";
  EXPECT_FALSE(grid.at(3, 1).reverse || grid.at(3, 1).underline) << "27 and 24";
  EXPECT_EQ(grid.at(4, 1).background, kTerminalGreen + kTerminalBright);
  EXPECT_EQ(grid.at(5, 1).background, kTerminalDefault);
}

TEST(ParseCapture, TurnsTheLineDrawingSetIntoBoxCharacters) {
  // There are two ways into the line-drawing set: the shift characters 0E and 0F, and ESC ( 0 with
  // ESC ( B to leave it. The same letter read outside the set stays a letter, as the last q and x
  // show.
  const TerminalGrid grid = parse_capture("\x0elqk\x0fq\n\x1b(0x\x1b(Bx", 4, 2);
  EXPECT_EQ(grid.row_text(1), "┌─┐q");
  EXPECT_EQ(grid.row_text(2), "│x  ");
}

TEST(ParseCapture, ANoColourCaptureHasNoColour) {
  // Reverse and bold are not colours, and 39 and 49 merely name the defaults. The monochrome tests
  // rely on this distinction.
  const TerminalGrid grid = parse_capture("ab\x1b[7mc\x1b[0m\x1b[39m\x1b[49md\x1b[1me", 5, 1);
  EXPECT_FALSE(grid.any_colour());
  EXPECT_TRUE(grid.at(3, 1).reverse);
  EXPECT_TRUE(grid.at(5, 1).bold);
}

}  // namespace
}  // namespace quaridex::testing
