// The terminal backends for real: terminal_demo runs in a tmux session of 80x25, keys are
// sent to it and its screen is captured with its colours. The demo draws a known screen
// (see terminal_demo.cpp) and echoes every key on row 20.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/terminal_writes.hpp"
#include "support/tmux.hpp"

namespace quaridex::testing {
namespace {

// Runs terminal_demo inside tmux and compares what the terminal ends up showing with a screen
// built here by hand. A test starts the demo, waits for its first key line, then sends keys,
// signals or new window sizes and polls until the expected row, cursor or mode appears. The
// expected screen has two layers: the text of 25 rows, and a grid of letters for the attributes
// that a Legend turns into the looks of one kind of terminal. Tests about the end of the program
// wrap it in a shell that records the terminal modes before and after, since a restored terminal
// is as much a result as the exit status.
const std::string kDemo = std::string(QUARIDEX_BINARY_DIR) + "/terminal_demo";
const std::string kForegroundJob = std::string(QUARIDEX_BINARY_DIR) + "/foreground_job";
constexpr int kKeyRow = 20;
// The notice is 62 characters long, so it fits on one row at 79 or 80 columns but is broken at 60.
// For that reason the tests compare it after joining the rows, or look for its start and its end
// separately.
constexpr char kSizeNotice[] = "QUARIDEX needs at least 80 columns and 25 rows (Ctrl-C quits).";

// The rows of the screen with text on them, joined by blanks, are the size notice.
bool notice_shown(TmuxSession& tmux) {
  // Rows are joined by exactly one blank, so the place where the notice was broken does not
  // matter. Blanks at the start of a row are kept, so an indented notice would not match, and
  // neither would one with other text left on the screen.
  std::istringstream rows(tmux.capture_text());
  std::string joined;
  for (std::string row; std::getline(rows, row);) {
    while (!row.empty() && row.back() == ' ') row.pop_back();
    if (row.empty()) continue;
    joined += (joined.empty() ? "" : " ") + row;
  }
  return joined == kSizeNotice;
}

std::size_t code_points(const std::string& text) {
  std::size_t count = 0;
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted: "═" is the three
  // bytes E2 95 90 and counts once. The result serves as a number of columns, which holds for
  // characters one column wide, as those of the demo's screen are.
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

std::string padded(std::string text) {
  // The length is taken once, before the blanks are added, and counts characters, not bytes: "
  // KEY #0 none" has 13, so 67 blanks follow. Text of 80 characters or more comes back unchanged.
  for (std::size_t n = code_points(text); n < 80; ++n) text += ' ';
  return text;
}

std::string repeated(const char* piece, int count) {
  // The piece is a string and not a char because a frame character takes several bytes in UTF-8.
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// The characters of the frame, in the order ╔ ═ ╗ ║ ╠ ╣ ╚ ╝.
struct FrameSet {
  // The order of the members matters: both sets below are filled by position.
  const char* upper_left;
  const char* horizontal;
  const char* upper_right;
  const char* vertical;
  const char* left_tee;
  const char* right_tee;
  const char* lower_left;
  const char* lower_right;
};
constexpr FrameSet kDoubleFrame{"╔", "═", "╗", "║", "╠", "╣", "╚", "╝"};
constexpr FrameSet kLineDrawingFrame{"┌", "─", "┐", "│", "├", "┤", "└", "┘"};

// The demo's first screen, row by row, 80 characters each.
std::vector<std::string> demo_screen(const FrameSet& frame, const std::string& samples, const std::string& stdin_row) {
  // Builds a row of the box: the left edge in column 3, the text from column 5, blanks up to
  // column 41 and the right edge in column 42. These are the columns the demo draws to with its
  // box limits of 3 and 42.
  auto body = [&](const std::string& text) {
    std::string row = std::string("  ") + frame.vertical + " " + text;
    for (std::size_t n = code_points(row); n < 41; ++n) row += ' ';
    return row + frame.vertical;
  };
  // Index 0 is screen row 1, so the box on rows 2 to 7 fills indexes 1 to 6 and the key row 20 is
  // index 19.
  std::vector<std::string> rows(25, "");
  // Two blanks, a corner, 38 horizontals and a corner make 42 columns, the right edge of the box.
  rows[1] = std::string("  ") + frame.upper_left + repeated(frame.horizontal, 38) + frame.upper_right;
  rows[2] = body("TERMINAL DEMO");
  rows[3] = std::string("  ") + frame.left_tee + repeated(frame.horizontal, 38) + frame.right_tee;
  rows[4] = body(samples);
  rows[5] = body("");
  rows[6] = std::string("  ") + frame.lower_left + repeated(frame.horizontal, 38) + frame.lower_right;
  // The demo prints labels of four characters, the hex value between two blanks, every six columns
  // from column 3. The first digits therefore stand in columns 4 and 5, the next in 10 and 11.
  rows[9] = "   57    17    71    1C    1F    07";
  rows[11] = "  " + stdin_row;
  rows[19] = "  KEY #0 none";
  rows[21] = "  h hide  s show  i insert  n normal  b bell  r stdin  q/F10 quit";
  // Padding comes last so that the rows left empty become 80 blanks too. A test that replaces a
  // row afterwards has to pad it itself, or the comparison with the 80 captured columns fails.
  for (std::string& row : rows) row = padded(row);
  return rows;
}

// The demo's code page 437 sample bytes as Unicode, in the same groups: 0x80 0x81 0x82 are Ç ü é,
// and the control codes 0x01 and 0x03 are drawn as ☺ and ♥.
const std::string kUtf8Samples = "Çüé ░▒▓█ αßπ ☺♥ °½";

// The attribute of every cell of the first screen as a letter: m 0x57, b 0x17, e 0x71,
// r 0x1C, w 0x1F, k 0x07.
std::vector<std::string> demo_attributes() {
  // The layers go on in the order the demo paints them: the background everywhere, then the box,
  // then the six samples on row 10.
  std::vector<std::string> rows(25, std::string(80, 'm'));
  for (int row = 2; row <= 7; ++row) {
    for (int column = 3; column <= 42; ++column) rows[row - 1][column - 1] = 'b';
  }
  // The letters follow the order of the demo's sample table, which row 10 also spells out in hex:
  // 57, 17, 71, 1C, 1F, 07. A change of that table needs a change here and in the text of row 10.
  const char kSampleLetters[] = "mberwk";
  for (int i = 0; i < 6; ++i) {
    // Four cells are coloured for each label and the two after it stay background: for i = 2 these
    // are columns 15 to 18, while 19 and 20 keep 'm'.
    for (int column = 3 + 6 * i; column < 7 + 6 * i; ++column) rows[9][column - 1] = kSampleLetters[i];
  }
  return rows;
}

// What a terminal shows for one cell. Colours are numbered as the terminal numbers them, and -1
// means the terminal's own colour, with none set.
struct Look {
  int foreground;
  int background;
  bool bold;
  bool reverse;
  bool operator==(const Look&) const = default;
};
using Legend = std::map<char, Look>;

// A PC attribute has the background in its high digit and the foreground in its low one, and PC
// colours swap red and blue against the terminal's numbering. So 0x17, light grey on blue, becomes
// foreground 7 on background 4, and 0x1C, bright red on blue, becomes 9 on 4. Magenta is 5 in
// both, so 0x57 gives 7 on 5.
const Legend kSixteenColours{{'m', {7, 5, false, false}}, {'b', {7, 4, false, false}},  {'e', {4, 7, false, false}},
                             {'r', {9, 4, false, false}}, {'w', {15, 4, false, false}}, {'k', {7, 0, false, false}}};
// Eight colours: bright foregrounds in bold; light grey on black is pair 0, the terminal's
// own colours.
const Legend kEightColours{{'m', {7, 5, false, false}}, {'b', {7, 4, false, false}}, {'e', {4, 7, false, false}},
                           {'r', {1, 4, true, false}},  {'w', {7, 4, true, false}},  {'k', {-1, -1, false, false}}};
// A monochrome adapter: bright in bold, a light background reversed, the rest plain.
const Legend kMonochrome{{'m', {-1, -1, false, false}}, {'b', {-1, -1, false, false}}, {'e', {-1, -1, false, true}},
                         {'r', {-1, -1, true, false}},  {'w', {-1, -1, true, false}},  {'k', {-1, -1, false, false}}};

::testing::AssertionResult screen_is(const TerminalGrid& grid, const std::vector<std::string>& text,
                                     const Legend& legend) {
  // The attributes are the same for each caller, because the tests vary the text and the legend
  // and not the colours asked for. Rows that differ are collected, not reported one at a time, so
  // a failure shows the whole extent of the damage.
  const std::vector<std::string> letters = demo_attributes();
  std::string differences;
  for (int row = 1; row <= 25; ++row) {
    // Exactly 80 columns are read, so trailing blanks count and the expected rows must be padded
    // to that width.
    const std::string actual = grid.text_at(1, row, 80);
    if (actual != text[row - 1]) {
      differences +=
          "row " + std::to_string(row) + " text\n  expected [" + text[row - 1] + "]\n  actual   [" + actual + "]\n";
    }
    std::string expected_looks;
    std::string actual_looks;
    for (int column = 1; column <= 80; ++column) {
      const TerminalCell& cell = grid.at(column, row);
      const Look look{cell.foreground, cell.background, cell.bold, cell.reverse};
      char shown = '?';
      // Looks the cell up backwards, to name in the report what was shown instead. Where several
      // letters share a look the last in the map's order wins, and a look outside the legend stays
      // '?'.
      for (const auto& [letter, entry] : legend) {
        if (entry == look) shown = letter;
      }
      const char wanted = letters[row - 1][column - 1];
      expected_looks += wanted;
      // The wanted letter is tried first because looks can be shared. In kMonochrome 'b', 'k' and
      // 'm' are all plain, and the search above ends at 'm' for each of them, so a correct 'b'
      // cell would otherwise be reported as a difference. A legend must hold all six letters,
      // since at() throws for one that is absent.
      actual_looks += legend.at(wanted) == look ? wanted : shown;
    }
    if (expected_looks != actual_looks) {
      differences += "row " + std::to_string(row) + " attributes\n  expected [" + expected_looks + "]\n  actual   [" +
                     actual_looks + "]\n";
    }
  }
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences;
}

// Mirrors the demo's echo_key, with two blanks in front because the demo writes from column 3. Key
// 1 with character 0 and scan code 72 gives "  KEY #1 char 000 scan 072".
std::string key_line(int count, int character, int scan) {
  char line[64];
  std::snprintf(line, sizeof line, "  KEY #%d char %03d scan %03d", count, character, scan);
  return line;
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests below can take tmux for
    // granted.
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  }

  // Starts `command` (the demo unless told otherwise) and waits for its first screen.
  std::unique_ptr<TmuxSession> start(TmuxOptions options) {
    if (options.command.empty()) options.command = kDemo;
    auto tmux = std::make_unique<TmuxSession>(std::move(options));
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
    // return. After a failed start the caller still gets the session and goes on with it.
    EXPECT_TRUE(tmux->started()) << tmux->error();
    // Once this row shows, the shell lines that come before the demo have run as well. That is why
    // the tests below may read the recorded modes and the process id straight after start().
    EXPECT_TRUE(tmux->wait_for_row(kKeyRow, "  KEY #0 none")) << tmux->capture_text();
    return tmux;
  }

  std::unique_ptr<TmuxSession> start() { return start(TmuxOptions{}); }
};

TEST_F(TerminalTest, DrawsFramesCodePage437AndTheAttributesInSixteenColours) {
  auto tmux = start();
  EXPECT_TRUE(
      screen_is(tmux->capture_grid(), demo_screen(kDoubleFrame, kUtf8Samples, "stdin: console"), kSixteenColours));
  // The demo parks its cursor at column 20, row 18 before it reads a key, so this is where it
  // rests between keys.
  const CursorState cursor = tmux->cursor();
  EXPECT_EQ(cursor.column, 20);
  EXPECT_EQ(cursor.row, 18);
  EXPECT_TRUE(cursor.visible);
  EXPECT_TRUE(tmux->alternate_screen_on());
}

TEST_F(TerminalTest, EightColourTerminalShowsBrightForegroundsInBold) {
  auto tmux = start({.term = "screen"});
  EXPECT_TRUE(
      screen_is(tmux->capture_grid(), demo_screen(kDoubleFrame, kUtf8Samples, "stdin: console"), kEightColours));
}

TEST_F(TerminalTest, MonochromeSendsNoColourAtAll) {
  struct Row {
    const char* what;
    TmuxOptions options;
  };
  const Row kRows[] = {
      {"NO_COLOR=1", {.environment = {{"NO_COLOR", "1"}}}},
      {"a terminal without colours", {.term = "vt100"}},
  };
  // The expected text is the one of the colour terminals: doing without colour must not cost the
  // UTF-8 frames.
  for (const Row& row : kRows) {
    auto tmux = start(row.options);
    const TerminalGrid grid = tmux->capture_grid();
    EXPECT_FALSE(grid.any_colour()) << row.what << "\n" << tmux->capture_escapes();
    EXPECT_TRUE(screen_is(grid, demo_screen(kDoubleFrame, kUtf8Samples, "stdin: console"), kMonochrome)) << row.what;
  }
}

// NO_COLOR asks for monochrome when it has a value; set but empty, it counts as not set.
TEST_F(TerminalTest, AnEmptyNoColorKeepsTheColours) {
  auto tmux = start({.environment = {{"NO_COLOR", ""}}});
  EXPECT_TRUE(
      screen_is(tmux->capture_grid(), demo_screen(kDoubleFrame, kUtf8Samples, "stdin: console"), kSixteenColours));
}

TEST_F(TerminalTest, WithoutUtf8FramesUseLineDrawingAndOtherBytesShowAsQuestionMarks) {
  // Each sample byte turns into a single question mark, so the groups keep their widths of 3, 4,
  // 3, 2 and 2 and the right edge of the box stays in column 42.
  auto tmux = start({.lang = "C"});
  EXPECT_TRUE(screen_is(tmux->capture_grid(), demo_screen(kLineDrawingFrame, "??? ???? ??? ?? ??", "stdin: console"),
                        kSixteenColours));
}

TEST_F(TerminalTest, KeysBecomePcKeystrokes) {
  struct Row {
    const char* what;
    std::vector<std::string> keys;  // tmux key names; empty: send `text`
    std::string text;
    int character;
    int scan;
  };
  // Keys without a character give character 0 and their scan code. A typed character gives its
  // code page 437 byte with the scan code of its key, or scan code 0 where the table expects no
  // key for it: é is 0x82 and is echoed as "char 130 scan 000".
  const Row kRows[] = {
      {"Up", {"Up"}, "", 0, 72},
      {"Down", {"Down"}, "", 0, 80},
      {"Left", {"Left"}, "", 0, 75},
      {"Right", {"Right"}, "", 0, 77},
      {"Ins", {"IC"}, "", 0, 82},
      {"Del", {"DC"}, "", 0, 83},
      {"Home", {"Home"}, "", 0, 71},
      {"End", {"End"}, "", 0, 79},
      {"PgUp", {"PPage"}, "", 0, 73},
      {"PgDn", {"NPage"}, "", 0, 81},
      {"F1", {"F1"}, "", 0, 59},
      {"F2", {"F2"}, "", 0, 60},
      {"F9", {"F9"}, "", 0, 67},
      {"Esc", {"Escape"}, "", 27, 1},
      {"Backspace as DEL", {"BSpace"}, "", 8, 14},
      {"Backspace as BS", {"C-h"}, "", 8, 14},
      {"Enter", {"Enter"}, "", 13, 28},
      {"Tab", {"Tab"}, "", 9, 15},
      {"Ctrl-Z is a byte, not a suspend", {"C-z"}, "", 26, 44},
      {"Ctrl-S is a byte, not a stop", {"C-s"}, "", 19, 31},
      {"letter a", {}, "a", 'a', 30},
      {"capital Z", {}, "Z", 'Z', 44},
      {"digit 5", {}, "5", '5', 6},
      {"slash", {}, "/", '/', 53},
      {"ampersand", {}, "&", '&', 8},
      {"e acute in code page 437", {}, "é", 0x82, 0},
  };
  // One session serves the whole table, so the number in the echo has to keep pace with the keys
  // sent. A key that cannot be sent ends the test, as the numbers after it would all be off by
  // one.
  auto tmux = start();
  int count = 0;
  for (const Row& row : kRows) {
    if (row.keys.empty()) {
      ASSERT_TRUE(tmux->send_text(row.text)) << row.what << ": " << tmux->error();
    } else {
      ASSERT_TRUE(tmux->send_keys(row.keys)) << row.what << ": " << tmux->error();
    }
    // The count tells a new echo from the one still on the screen: both Backspace rows give
    // character 8 and scan code 14 and differ in nothing but their number.
    const std::string expected = key_line(++count, row.character, row.scan);
    EXPECT_TRUE(tmux->wait_for_row(kKeyRow, expected))
        << row.what << ": expected " << expected << ", shown " << tmux->row_text(kKeyRow);
  }
}

TEST_F(TerminalTest, BackspaceFromATerminalWhoseBackspaceIsBs) {
  // screen's description says Backspace sends BS, so DEL arrives as a plain byte.
  auto tmux = start({.term = "screen"});
  ASSERT_TRUE(tmux->send_keys({"BSpace"}));
  EXPECT_TRUE(tmux->wait_for_row(kKeyRow, key_line(1, 8, 14))) << tmux->row_text(kKeyRow);
}

TEST_F(TerminalTest, AnUnknownEscapeSequenceIsOneWholeKey) {
  auto tmux = start();
  // A well-formed sequence that belongs to no known key. It is expected as one keystroke with
  // character 0 and scan code 0, not dropped and not split into its bytes.
  ASSERT_TRUE(tmux->send_bytes("\x1b[99;7~"));
  ASSERT_TRUE(tmux->wait_for_row(kKeyRow, key_line(1, 0, 0))) << tmux->row_text(kKeyRow);
  ASSERT_TRUE(tmux->send_text("a"));
  // Had any byte of the sequence come through as a key, this would be #2 of it.
  EXPECT_TRUE(tmux->wait_for_row(kKeyRow, key_line(2, 'a', 30))) << tmux->row_text(kKeyRow);
}

TEST_F(TerminalTest, EscAloneIsOneKeyOfItsOwn) {
  auto tmux = start();
  ASSERT_TRUE(tmux->send_keys({"Escape"}));
  // With nothing after it, ESC is not held back as the start of a sequence for ever.
  EXPECT_TRUE(tmux->wait_for_row(kKeyRow, key_line(1, 27, 1))) << tmux->row_text(kKeyRow);
  // The letter has to arrive as a key of its own, number 2, and not be joined to the ESC before
  // it.
  ASSERT_TRUE(tmux->send_text("a"));
  EXPECT_TRUE(tmux->wait_for_row(kKeyRow, key_line(2, 'a', 30))) << tmux->row_text(kKeyRow);
}

TEST_F(TerminalTest, CursorIsPlacedHiddenShownAndGetsTheInsertShape) {
  struct Row {
    const char* key;
    bool visible;
  };
  // The order matters: 'i' follows a hidden cursor, so it also shows that setting a shape makes
  // the cursor visible again.
  constexpr Row kRows[] = {{"h", false}, {"s", true}, {"h", false}, {"i", true}, {"n", true}};
  auto tmux = start();
  int count = 0;
  for (const Row& row : kRows) {
    ASSERT_TRUE(tmux->send_text(row.key));
    ASSERT_TRUE(tmux->wait_for_row(kKeyRow, "  KEY #" + std::to_string(++count) + " ")) << row.key;
    // The demo echoes a key before it carries out the command, so the row awaited above may be
    // there before the cursor has changed. The cursor is therefore polled.
    EXPECT_TRUE(tmux->wait_until([&] {
      const CursorState cursor = tmux->cursor();
      return cursor.visible == row.visible && cursor.column == 20 && cursor.row == 18;
    })) << "after "
        << row.key << ": " << tmux->format("#{cursor_x},#{cursor_y} flag #{cursor_flag}");
  }
}

TEST_F(TerminalTest, ConsoleBytesGiveAnExtendedKeyAsZeroThenItsScanCode) {
  struct Row {
    std::vector<std::string> keys;
    const char* shown;
  };
  // No two rows in succession show the same bytes, so a line left on row 21 by the round before
  // cannot pass for the new one.
  const Row kRows[] = {{{"Up"}, "  BYTES 000 072"},
                       {{"DC"}, "  BYTES 000 083"},
                       {{"a"}, "  BYTES 097"},
                       {{"C-z"}, "  BYTES 026"},
                       {{"Escape"}, "  BYTES 027"}};
  auto tmux = start();
  int count = 0;
  for (const Row& row : kRows) {
    // Each round sends two keys but raises the count by one: the second is taken by the demo's
    // read of console bytes, which neither counts nor echoes it.
    ASSERT_TRUE(tmux->send_text("c"));
    ASSERT_TRUE(tmux->wait_for_row(kKeyRow, key_line(++count, 'c', 46))) << tmux->row_text(kKeyRow);
    ASSERT_TRUE(tmux->send_keys(row.keys));
    EXPECT_TRUE(tmux->wait_for_row(21, row.shown)) << row.shown << ": " << tmux->row_text(21);
  }
}

TEST_F(TerminalTest, KeyWaitingLeavesTheKeyForTheNextRead) {
  auto tmux = start();
  ASSERT_TRUE(tmux->send_text("w"));
  // Up is sent once the demo says it is polling, so that the key arrives during the poll and is
  // not already waiting when it begins.
  ASSERT_TRUE(tmux->wait_for_row(21, "  POLLING")) << tmux->capture_text();
  ASSERT_TRUE(tmux->send_keys({"Up"}));
  EXPECT_TRUE(tmux->wait_for_row(21, "  WAITING")) << tmux->capture_text();
  // 'w' was key 1. Up comes out as key 2, whole, with its scan code 72, so the poll neither
  // consumed it nor took a part of it.
  EXPECT_TRUE(tmux->wait_for_row(kKeyRow, key_line(2, 0, 72))) << tmux->row_text(kKeyRow);
}

TEST_F(TerminalTest, TheBellRingsTheTerminalsBellAndLeavesTheScreen) {
  auto tmux = start();
  // The flag must be clear at the start, or the wait below would succeed without any bell from the
  // demo.
  ASSERT_EQ(tmux->format("#{window_bell_flag}"), "0");
  ASSERT_TRUE(tmux->send_text("b"));
  EXPECT_TRUE(tmux->wait_until([&] { return tmux->format("#{window_bell_flag}") == "1"; }));
  ASSERT_TRUE(tmux->wait_for_row(kKeyRow, key_line(1, 'b', 48)));
  // Apart from the echo on the key row the screen must be the first one, so a bell sent as a
  // visible character would show up here.
  std::vector<std::string> expected = demo_screen(kDoubleFrame, kUtf8Samples, "stdin: console");
  expected[kKeyRow - 1] = padded(key_line(1, 'b', 48));
  EXPECT_TRUE(screen_is(tmux->capture_grid(), expected, kSixteenColours));
}

TEST_F(TerminalTest, ASmallWindowShowsANoticeAndTheScreenComesBackWhole) {
  auto tmux = start();
  // A key is typed first so that the screen to come back differs from the first one: a program
  // that merely drew its start screen again would fail.
  ASSERT_TRUE(tmux->send_text("a"));
  ASSERT_TRUE(tmux->wait_for_row(kKeyRow, key_line(1, 'a', 30)));
  struct Size {
    int columns;
    int rows;
  };
  // The first size is too small both ways; the others miss by one column and by one row, which
  // tests each limit by itself.
  constexpr Size kSmall[] = {{60, 20}, {79, 25}, {80, 24}};
  for (const Size& size : kSmall) {
    const std::string what = std::to_string(size.columns) + "x" + std::to_string(size.rows);
    ASSERT_TRUE(tmux->resize(size.columns, size.rows)) << tmux->error();
    // The notice is broken at blanks where the window is narrower than it.
    EXPECT_TRUE(tmux->wait_until([&] { return notice_shown(*tmux); })) << what << "\n" << tmux->capture_text();
    EXPECT_FALSE(tmux->cursor().visible) << what;
    // A key typed blind is dropped.
    ASSERT_TRUE(tmux->send_text("x"));
    ASSERT_TRUE(tmux->resize(80, 25)) << tmux->error();
    std::vector<std::string> expected = demo_screen(kDoubleFrame, kUtf8Samples, "stdin: console");
    // Still key 1: the 'x' typed under the notice is neither echoed nor counted, in this round or
    // a later one.
    expected[kKeyRow - 1] = padded(key_line(1, 'a', 30));
    // The corner of the box is a sign that the notice has given way to the screen, which is then
    // compared in a single capture.
    EXPECT_TRUE(tmux->wait_until([&] { return tmux->row_text(2).find("╔") != std::string::npos; })) << what;
    EXPECT_TRUE(screen_is(tmux->capture_grid(), expected, kSixteenColours)) << what;
    EXPECT_TRUE(tmux->cursor().visible) << what;
  }
}

// Under strace on each kind of terminal: a key that changes the screen, a change of the
// cursor, a window too small and one large enough again each reach the terminal in one
// write, and so does the end with the terminal given back.
TEST_F(TerminalTest, EachChangeOfTheScreenReachesTheTerminalInOneWrite) {
  if (!strace_works()) GTEST_SKIP() << "strace cannot trace a program here";
  struct Row {
    const char* what;
    TmuxOptions options;
  };
  const Row kRows[] = {
      {"sixteen colours", {}},
      {"eight colours", {.term = "screen"}},
      {"NO_COLOR=1", {.environment = {{"NO_COLOR", "1"}}}},
      {"a terminal without colours or an alternate screen", {.term = "vt100"}},
      {"without UTF-8", {.lang = "C"}},
  };
  struct Key {
    const char* text;
    int scan;
  };
  // Each changes the key row and the cursor (hidden, shown, insert shape, normal shape).
  constexpr Key kKeys[] = {{"h", 35}, {"s", 31}, {"i", 23}, {"n", 49}};
  for (const Row& row : kRows) {
    ScopedTempDir dir;
    const std::string log = dir.file("writes.log");
    TmuxOptions options = row.options;
    // strace starts the demo and writes its log to a file, so that the log stays out of the pane
    // being tested.
    options.command = strace_prefix(log) + kDemo;
    auto tmux = start(options);
    int count = 0;
    for (const Key& key : kKeys) {
      ASSERT_TRUE(tmux->send_text(key.text)) << row.what;
      ASSERT_TRUE(tmux->wait_for_row(kKeyRow, key_line(++count, key.text[0], key.scan))) << row.what;
    }
    ASSERT_TRUE(tmux->resize(60, 20)) << tmux->error();
    EXPECT_TRUE(tmux->wait_until([&] { return notice_shown(*tmux); })) << row.what;
    ASSERT_TRUE(tmux->resize(80, 25)) << tmux->error();
    // The count does not move, because no key was sent while the window was small: the echo of
    // 'n', key 4, has to return.
    EXPECT_TRUE(tmux->wait_for_row(kKeyRow, key_line(count, 'n', 49))) << row.what;
    // Waiting for the cursor lets the redraw finish before 'q' is sent, so that the two do not run
    // together in the count of writes.
    EXPECT_TRUE(tmux->wait_until([&] { return tmux->cursor().visible; })) << row.what;
    ASSERT_TRUE(tmux->send_text("q"));
    // The log is read after the exit, when the last write, the one that gives the terminal back,
    // is in it.
    EXPECT_EQ(tmux->wait_for_exit(), 0) << row.what;

    const std::vector<TerminalWrite> writes = screen_writes(read_file(log));
    // tmux may signal a resize more than once, and each time the notice is drawn afresh:
    // every write of it holds all of it.
    std::size_t notices = 0;
    for (const TerminalWrite& write : writes) {
      // A write the terminal took only in part would need another for the rest, so the bytes
      // written must equal the bytes asked for.
      EXPECT_EQ(write.written, write.asked) << row.what;
      // A write that holds either end of the notice counts as one. Had the notice been split over
      // two writes, both would be caught here and each would fail one of the checks for the whole
      // text.
      if (write.bytes.find("QUARIDEX needs") == std::string::npos && write.bytes.find("quits).") == std::string::npos) {
        continue;
      }
      ++notices;
      EXPECT_NE(write.bytes.find("QUARIDEX needs at least 80 columns"), std::string::npos) << row.what;
      EXPECT_NE(write.bytes.find("quits)."), std::string::npos) << row.what;
    }
    // Without a notice the checks in the loop would have tested nothing. The number of notices may
    // vary, but what is left after taking them away is fixed: with four keys, 1 + 4 + 1 + 1 = 7.
    EXPECT_GE(notices, 1U) << row.what;
    // Besides the notice: the first screen, the keys', the screen again and the end.
    EXPECT_EQ(writes.size() - notices, 1 + std::size(kKeys) + 1 + 1) << row.what << "\n" << listing(writes);
  }
}

TEST_F(TerminalTest, ALargerWindowShowsTheScreenAtItsTopLeft) {
  auto tmux = start();
  ASSERT_TRUE(tmux->resize(100, 30)) << tmux->error();
  ASSERT_TRUE(tmux->wait_until([&] { return tmux->format("#{pane_width}x#{pane_height}") == "100x30"; }));
  TerminalGrid grid;
  // The grid is captured inside the wait, so the checks below look at the very capture in which
  // the corner was found and not at a later one.
  ASSERT_TRUE(tmux->wait_until([&] {
    grid = tmux->capture_grid();
    return grid.text_at(3, 2, 1) == "╔";
  }));
  ASSERT_EQ(grid.columns, 100);
  EXPECT_EQ(grid.text_at(1, 2, 42), "  ╔" + repeated("═", 38) + "╗");
  // Two opposite corners of the 80x25 screen carry its background. The cells just past its right
  // and bottom edges must have no colour at all.
  EXPECT_EQ(grid.at(1, 1).background, kTerminalMagenta);
  EXPECT_EQ(grid.at(80, 25).background, kTerminalMagenta);
  EXPECT_FALSE(grid.at(81, 1).coloured()) << "right of the screen";
  EXPECT_FALSE(grid.at(1, 26).coloured()) << "below the screen";
  EXPECT_EQ(grid.row_text(26), std::string(100, ' '));
}

TEST_F(TerminalTest, RedirectedStandardInputIsReadWhileKeysComeFromTheTerminal) {
  ScopedTempDir dir;
  // Twelve bytes with the two line ends. The demo shows a line end as '/', hence "read 12:
  // HELLO/WORLD/" below.
  const std::string input = dir.write("input.txt", "HELLO\nWORLD\n");
  auto tmux = start({.command = kDemo + " < " + input});
  EXPECT_TRUE(
      screen_is(tmux->capture_grid(), demo_screen(kDoubleFrame, kUtf8Samples, "stdin: redirected"), kSixteenColours));
  // The key goes in before standard input is read, so it shows that keys come from the terminal
  // and not from the file.
  ASSERT_TRUE(tmux->send_keys({"Up"}));
  EXPECT_TRUE(tmux->wait_for_row(kKeyRow, key_line(1, 0, 72))) << tmux->row_text(kKeyRow);
  ASSERT_TRUE(tmux->send_text("r"));
  EXPECT_TRUE(tmux->wait_for_row(13, "  read 12: HELLO/WORLD/")) << tmux->capture_text();
  ASSERT_TRUE(tmux->send_text("q"));
  EXPECT_EQ(tmux->wait_for_exit(), 0);
}

// The command records the terminal modes before and after the demo.
std::string with_modes_recorded(const ScopedTempDir& dir, const std::string& command) {
  // Ctrl-C reaches this shell too, as it shares the terminal's foreground with the demo. A trap
  // with a command that does nothing keeps the shell alive to record the modes, and the demo still
  // gets the signal's default action, since caught signals are reset when a program is executed,
  // unlike ignored ones. The status is saved before the second stty replaces it.
  return "trap : INT; stty -g > " + dir.file("before") + "; " + command + "; status=$?; stty -g > " +
         dir.file("after") + "; exit $status";
}

TEST_F(TerminalTest, QuittingEndsWithStatusZeroAndTheTerminalRestored) {
  struct Row {
    const char* what;
    std::vector<std::string> keys;
  };
  const Row kRows[] = {{"q", {"q"}}, {"F10", {"F10"}}};
  for (const Row& row : kRows) {
    ScopedTempDir dir;
    auto tmux = start({.command = with_modes_recorded(dir, kDemo)});
    ASSERT_TRUE(tmux->send_keys(row.keys));
    EXPECT_EQ(tmux->wait_for_exit(), 0) << row.what;
    EXPECT_FALSE(tmux->alternate_screen_on()) << row.what;
    EXPECT_TRUE(tmux->cursor().visible) << row.what;
    EXPECT_EQ(read_file(dir.file("after")), read_file(dir.file("before"))) << row.what << ": terminal modes";
    // Two empty files would also be equal, so the comparison above means something only if modes
    // were recorded.
    EXPECT_FALSE(read_file(dir.file("before")).empty()) << row.what;
  }
}

TEST_F(TerminalTest, CtrlCIsTheBreakKeyAndRestoresTheTerminal) {
  ScopedTempDir dir;
  auto tmux = start({.command = with_modes_recorded(dir, kDemo)});
  ASSERT_TRUE(tmux->send_keys({"C-c"}));
  // SIGINT is 2, so the shell reports 130.
  EXPECT_EQ(tmux->wait_for_exit(), 128 + SIGINT);
  EXPECT_FALSE(tmux->alternate_screen_on());
  EXPECT_TRUE(tmux->cursor().visible);
  EXPECT_EQ(read_file(dir.file("after")), read_file(dir.file("before"))) << "terminal modes";
}

// The demo started through a shell that writes its process id first, so that a test can
// signal it; `before` runs in that shell ahead of it (a trap, a ulimit). `job`: run as a
// foreground job that stop signals can stop.
std::string signalled_demo(const ScopedTempDir& dir, const std::string& before = "", bool job = false) {
  // The exec keeps the process id, so the number the shell wrote is the demo's own. `before`
  // stands inside single quotes and must not contain one itself, and it has to end with a
  // separator because the echo follows directly.
  return with_modes_recorded(dir, (job ? kForegroundJob + " " : std::string()) + "sh -c '" + before + "echo $$ > " +
                                      dir.file("pid") + "; exec " + kDemo + "'");
}

// An empty file gives 0, and kill() with 0 would signal the test's own process group. Callers must
// check for a positive number first.
pid_t demo_pid(const ScopedTempDir& dir) { return static_cast<pid_t>(std::atoi(read_file(dir.file("pid")).c_str())); }

// The state letter of a process in /proc: R, S, T (stopped), ...; '?' when it is gone.
char process_state(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The state follows the program's name, which is in brackets and may itself contain blanks or
  // brackets, so the last closing bracket is sought. In "4242 (terminal_demo) T 1" the letter is
  // two characters after it.
  const std::size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// The terminal modes of the pane, read from outside while the program runs or is stopped.
std::string pane_modes(TmuxSession& tmux) {
  // stty reports on its standard input, so the pane's terminal is given to it there. Its error
  // output is kept in the result, which makes a failure visible in the comparison.
  const std::string command = "stty -g < " + tmux.format("#{pane_tty}") + " 2>&1";
  std::string modes;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) modes += buffer;
    pclose(pipe);
  }
  return modes;
}

TEST_F(TerminalTest, EveryEndingAndCrashSignalRestoresTheTerminalFirst) {
  struct Row {
    int signal_number;
    bool exact_status;  // a sanitizer reports a crash with a status of its own
  };
  const Row kRows[] = {
      {SIGTERM, true}, {SIGHUP, true},    {SIGINT, true},   {SIGQUIT, true},  {SIGUSR1, true},  {SIGUSR2, true},
      {SIGALRM, true}, {SIGVTALRM, true}, {SIGPROF, true},  {SIGXCPU, true},  {SIGXFSZ, true},  {SIGPWR, true},
      {SIGPIPE, true}, {SIGIO, true},     {SIGRTMIN, true}, {SIGRTMAX, true}, {SIGSEGV, false}, {SIGABRT, false},
  };
  for (const Row& row : kRows) {
    const std::string what = "signal " + std::to_string(row.signal_number) + " (" + strsignal(row.signal_number) + ")";
    ScopedTempDir dir;
    // No core file is left behind by the signals whose default action dumps one.
    auto tmux = start({.command = signalled_demo(dir, "ulimit -c 0; ")});
    const pid_t pid = demo_pid(dir);
    ASSERT_GT(pid, 0) << what;
    // The signal goes to the demo alone and not to its group, so the shell around it survives to
    // record the modes and the status.
    ASSERT_EQ(kill(pid, row.signal_number), 0) << what;
    const std::optional<int> status = tmux->wait_for_exit();
    ASSERT_TRUE(status.has_value()) << what;
    if (row.exact_status) {
      // For SIGTERM, 15, this is 143. The shell adds 128 when a signal ended its child.
      EXPECT_EQ(*status, 128 + row.signal_number) << what << ": ended by the signal itself";
    } else {
      EXPECT_NE(*status, 0) << what;
    }
    EXPECT_FALSE(tmux->alternate_screen_on()) << what;
    EXPECT_TRUE(tmux->cursor().visible) << what;
    // The shell does not put the modes right itself, so equal files mean that the demo did so
    // before it died.
    EXPECT_EQ(read_file(dir.file("after")), read_file(dir.file("before"))) << what << ": terminal modes";
  }
}

TEST_F(TerminalTest, ASignalIgnoredFromTheStartStaysIgnored) {
  ScopedTempDir dir;
  // An empty trap ignores the signal, and an ignored signal stays ignored across exec, so the demo
  // begins with both in that state. The double quotes are needed because the text lands inside
  // single quotes.
  auto tmux = start({.command = signalled_demo(dir, "trap \"\" USR1 HUP; ")});
  const pid_t pid = demo_pid(dir);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGUSR1), 0);
  ASSERT_EQ(kill(pid, SIGHUP), 0);
  ASSERT_TRUE(tmux->send_text("a"));
  EXPECT_TRUE(tmux->wait_for_row(kKeyRow, key_line(1, 'a', 30))) << "the demo lives on";
  ASSERT_TRUE(tmux->send_text("q"));
  EXPECT_EQ(tmux->wait_for_exit(), 0);
}

TEST_F(TerminalTest, SuspendedByAnotherProcessTheTerminalIsRestoredAndComesBackWhole) {
  ScopedTempDir dir;
  // The demo runs as a job here, because the kernel drops SIGTSTP for an orphaned process group
  // and the demo would never stop.
  auto tmux = start({.command = signalled_demo(dir, "", true)});
  const pid_t pid = demo_pid(dir);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(tmux->send_text("a"));
  ASSERT_TRUE(tmux->wait_for_row(kKeyRow, key_line(1, 'a', 30)));
  const std::string program_modes = pane_modes(*tmux);
  // If the modes were the same before and during the run, the comparisons in the loop could not
  // tell a restored terminal from an untouched one.
  ASSERT_NE(program_modes, read_file(dir.file("before"))) << "the demo runs in modes of its own";

  // Several rounds show that stopping still works after a first stop and continue, and not just
  // once.
  for (int round = 1; round <= 3; ++round) {
    const std::string what = "round " + std::to_string(round);
    ASSERT_EQ(kill(pid, SIGTSTP), 0) << what;
    ASSERT_TRUE(tmux->wait_until([&] { return process_state(pid) == 'T'; })) << what << ": stopped";
    EXPECT_FALSE(tmux->alternate_screen_on()) << what;
    EXPECT_TRUE(tmux->cursor().visible) << what;
    EXPECT_EQ(pane_modes(*tmux), read_file(dir.file("before"))) << what << ": the shell's modes while stopped";

    ASSERT_EQ(kill(pid, SIGCONT), 0) << what;
    std::vector<std::string> expected = demo_screen(kDoubleFrame, kUtf8Samples, "stdin: console");
    // The last key before each stop has to come back: 'a' as key 1 in the first round, then the
    // 'b' sent at the end of the round before, key 2 in the second and key 3 in the third.
    expected[kKeyRow - 1] = padded(key_line(round, round == 1 ? 'a' : 'b', round == 1 ? 30 : 48));
    EXPECT_TRUE(tmux->wait_until([&] {
      return static_cast<bool>(screen_is(tmux->capture_grid(), expected, kSixteenColours));
    })) << what
        << "\n"
        << screen_is(tmux->capture_grid(), expected, kSixteenColours).message();
    EXPECT_TRUE(tmux->alternate_screen_on()) << what;
    EXPECT_EQ(pane_modes(*tmux), program_modes) << what << ": the program's modes again";
    const CursorState cursor = tmux->cursor();
    EXPECT_TRUE(cursor.visible && cursor.column == 20 && cursor.row == 18) << what;
    ASSERT_TRUE(tmux->send_text("b"));
    // 'b' in round 1 is key 2, since 'a' was key 1. No number is skipped, so stopping and
    // continuing adds no key of its own.
    EXPECT_TRUE(tmux->wait_for_row(kKeyRow, key_line(round + 1, 'b', 48))) << what << ": keys are read again";
  }
  ASSERT_TRUE(tmux->send_text("q"));
  EXPECT_EQ(tmux->wait_for_exit(), 0);
  EXPECT_EQ(read_file(dir.file("after")), read_file(dir.file("before"))) << "terminal modes";
}

TEST_F(TerminalTest, ContinuedAfterAStopItCouldNotCatchTheProgramTakesTheTerminalAgain) {
  // SIGSTOP cannot be caught; meanwhile the shell puts its own modes back, as a job-control
  // shell does when a job stops.
  ScopedTempDir dir;
  auto tmux = start({.command = signalled_demo(dir, "", true)});
  const pid_t pid = demo_pid(dir);
  ASSERT_GT(pid, 0);
  // Taken before the stop, these are the modes the demo has to set again once it continues.
  const std::string program_modes = pane_modes(*tmux);
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  ASSERT_TRUE(tmux->wait_until([&] { return process_state(pid) == 'T'; }));
  const std::string restore = "stty " + read_file(dir.file("before")) + " < " + tmux->format("#{pane_tty}");
  ASSERT_EQ(std::system(restore.c_str()), 0);
  ASSERT_TRUE(tmux->tmux({"send-keys", "-t", tmux->target(), "-R"}));  // the screen reset, as the shell's use leaves it
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  // Modes and screen are both polled, because the demo can act on SIGCONT only after it is running
  // again. No key has been typed, so the first screen is the one expected.
  EXPECT_TRUE(tmux->wait_until([&] { return pane_modes(*tmux) == program_modes; })) << "the program's modes again";
  EXPECT_TRUE(tmux->wait_until([&] {
    return static_cast<bool>(
        screen_is(tmux->capture_grid(), demo_screen(kDoubleFrame, kUtf8Samples, "stdin: console"), kSixteenColours));
  })) << tmux->capture_text();
  ASSERT_TRUE(tmux->send_text("q"));
  EXPECT_EQ(tmux->wait_for_exit(), 0);
  EXPECT_EQ(read_file(dir.file("after")), read_file(dir.file("before"))) << "terminal modes";
}

TEST_F(TerminalTest, WithoutAUsableTerminalTheDemoSaysWhyInOneLineAndExitsWithOne) {
  struct Row {
    const char* what;
    std::string command;
    std::string reason;
  };
  ScopedTempDir dir;
  const std::string errors = dir.file("errors");
  // setsid starts the demo in a new session, which has no controlling terminal, so /dev/tty cannot
  // be opened even when the tests run in one. With -w it waits and passes on the demo's exit
  // status.
  const Row kRows[] = {
      {"no terminal", "setsid -w " + kDemo + " < /dev/null > /dev/null 2> " + errors,
       "terminal_demo: no terminal to show the screen on (/dev/tty cannot be opened)\n"},
  };
  for (const Row& row : kRows) {
    const int status = std::system(row.command.c_str());
    // The command runs through a shell, so its exit status has to be unpacked before it can be
    // compared.
    ASSERT_TRUE(WIFEXITED(status)) << row.what;
    EXPECT_EQ(WEXITSTATUS(status), 1) << row.what;
    EXPECT_EQ(read_file(errors), row.reason) << row.what;
  }
}

TEST_F(TerminalTest, AnUnknownOrMissingTerminalTypeIsReportedInOneLine) {
  struct Row {
    const char* what;
    TmuxOptions options;
    std::string reason;
  };
  ScopedTempDir dir;
  const std::string errors = dir.file("errors");
  // The message goes to a file so that it can be compared whole; in the pane it would be mixed
  // with the terminal's own output.
  const std::string command = kDemo + " 2> " + errors;
  const Row kRows[] = {
      {"unknown type",
       {.command = command, .term = "no-such-terminal"},
       "terminal_demo: the terminal type no-such-terminal cannot be used\n"},
      {"no TERM",
       {.command = command, .unset = {"TERM"}, .term = ""},
       "terminal_demo: no terminal type (TERM is not set)\n"},
  };
  for (const Row& row : kRows) {
    // The session is made directly and not through start(), which would wait for a first screen
    // that the demo never draws here.
    TmuxSession tmux(row.options);
    ASSERT_TRUE(tmux.started()) << tmux.error();
    EXPECT_EQ(tmux.wait_for_exit(), 1) << row.what;
    EXPECT_EQ(read_file(errors), row.reason) << row.what;
  }
}

}  // namespace
}  // namespace quaridex::testing
