/*
 * Plays scripted keystrokes into the line editor and checks what it leaves on the fixture's
 * console and in the caller's buffer. A script without an ending key makes edit_line throw
 * ScriptExhausted while it waits, which freezes the half-edited field so that its text, brackets
 * and cursor can be examined; a script with an ending key lets it return, and then the key code,
 * the text and the erased brackets are checked. Tests that run several fields in a row share one
 * console, one key queue and a running bell count, so they repaint before the next field and
 * compare bells by difference.
 */
#include "input/line_editor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/pc_keys.hpp"
#include "platform/platform.hpp"
#include "screen/video.hpp"
#include "screen/windows.hpp"
#include "support/fixture.hpp"
#include "support/pictures.hpp"
#include "support/screen_picture.hpp"

namespace quaridex::input {
namespace {

using platform::Cell;
using platform::KeyStroke;
using platform::ScriptExhausted;
using testing::QuaridexTest;

// The field of the table's cases: "[" at column 10 of row 5, cells at 11 to 42, "]" at 43.
constexpr int kBracketColumn = 10;
constexpr int kFieldRow = 5;
// Cell n of the field stands at column kCell0 + n. Cursor position 32 is therefore column 43, the
// closing bracket, where the cursor may stand but no character is taken.
constexpr int kCell0 = kBracketColumn + 1;

// Keys for a case: text as typed, and the editing keys by name.
struct Keys {
  std::vector<KeyStroke> strokes;
  // Appends to the strokes already there and returns the same object, so calls chain in the order
  // the keys are pressed. On a temporary Keys{} the returned reference dies with the full
  // expression; the table is sound because each chain is copied into EditCase::keys.
  Keys& type(std::string_view text) {
    for (const KeyStroke& k : platform::typed(text)) strokes.push_back(k);
    return *this;
  }
  Keys& press(std::uint8_t scan, int times = 1) {
    for (int i = 0; i < times; ++i) strokes.push_back(platform::extended_key(scan));
    return *this;
  }
  Keys& left(int times = 1) { return press(platform::kScanLeft, times); }
  Keys& right(int times = 1) { return press(platform::kScanRight, times); }
  Keys& ins() { return press(platform::kScanIns); }
  Keys& del() { return press(platform::kScanDel); }
  // Adds one ordinary key by its numeric value, for bytes that are awkward to write in a string,
  // such as 0x84 or the control character 1.
  Keys& byte(std::uint8_t b) {
    strokes.push_back(platform::ordinary_key(b));
    return *this;
  }
};

const std::string k32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
// One character short of a full field, which leaves the last cell free. It is cut from k32 during
// static initialization, so k32 must stay defined above it.
const std::string k31 = k32.substr(0, 31);

const KeyStroke kEnter = platform::ordinary_key('\r');
const KeyStroke kEsc = platform::ordinary_key(27);
const KeyStroke kCtrlZ = platform::ordinary_key(26);  // the end of input at the console

struct EditCase {
  const char* name;
  Keys keys;
  std::string shown;  // the field's 32 cells on the screen while editing, trailing blanks cut
  int cursor_cell;    // where the cursor stands while editing
  // Bells for one pass over the keys. The ending key must add none, since the table test plays the
  // keys twice and expects exactly double.
  int bells;
  KeyStroke ending;
  // The code edit_line returns, which is not always the key's own value: Enter is sent as 13 and
  // comes back as 10, Ctrl-Z is sent as 26 and comes back as -1, Esc stays 27.
  KeyCode ended_by;
  std::string text;  // the buffer handed back
};

// The cursor cell follows from the keys: "AB" leaves it at 2, Right twice at 4, and "C" is stored
// there and moves it to 5, giving "AB  C". The two insert cases on a long text differ only in the
// last cell: k32 ends in a character, so inserting is refused, while k31 with Del ends in a blank,
// which is dropped to make room for X.
std::vector<EditCase> edit_cases() {
  return {
      {"a word", Keys{}.type("LIFE"), "LIFE", 4, 0, kEnter, 10, "LIFE"},
      {"small letters are taken in capitals", Keys{}.type("quit"), "QUIT", 4, 0, kEnter, 10, "QUIT"},
      {"Esc ends the line too", Keys{}.type("LIFE"), "LIFE", 4, 0, kEsc, 27, "LIFE"},
      {"the end of input ends the line like Enter", Keys{}.type("LIFE"), "LIFE", 4, 0, kCtrlZ, -1, "LIFE"},
      {"trailing blanks are cut on return", Keys{}.type("Q   "), "Q", 4, 0, kEnter, 10, "Q"},
      {"blanks only give the empty text", Keys{}.type("   "), "", 3, 0, kEnter, 10, ""},
      {"a leading blank stays", Keys{}.type(" Q"), " Q", 2, 0, kEnter, 10, " Q"},
      {"32 characters fill the field", Keys{}.type(k32), k32, 32, 0, kEnter, 10, k32},
      {"the 33rd character is refused with the bell", Keys{}.type(k32 + "X"), k32, 32, 1, kEnter, 10, k32},
      {"overwrite replaces the character under the cursor", Keys{}.type("ABC").left(2).type("X"), "AXC", 2, 0, kEnter,
       10, "AXC"},
      {"insert pushes the text right", Keys{}.type("ABC").left(3).ins().type("X"), "XABC", 1, 0, kEnter, 10, "XABC"},
      {"Ins twice is overwrite again", Keys{}.type("ABC").left(2).ins().ins().type("X"), "AXC", 2, 0, kEnter, 10,
       "AXC"},
      {"Del on the first character closes up and leaves a blank", Keys{}.type("ABC").left(3).del(), "BC", 0, 0, kEnter,
       10, "BC"},
      {"Del in the middle", Keys{}.type("ABCD").left(3).del(), "ACD", 1, 0, kEnter, 10, "ACD"},
      {"Del just after the text appends a blank", Keys{}.type("AB").del(), "AB", 2, 0, kEnter, 10, "AB"},
      {"Del on the closing bracket does nothing", Keys{}.type("AB").right(30).del(), "AB", 32, 0, kEnter, 10, "AB"},
      {"Backspace at the first cell sounds the bell", Keys{}.type("\b"), "", 0, 1, kEnter, 10, ""},
      {"Backspace at the end takes the last character", Keys{}.type("ABC\b"), "AB", 2, 0, kEnter, 10, "AB"},
      {"Backspace in the middle closes up", Keys{}.type("ABC").left().type("\b"), "AC", 1, 0, kEnter, 10, "AC"},
      {"Left at the first cell does nothing", Keys{}.type("A").left(3), "A", 0, 0, kEnter, 10, "A"},
      {"Right stops at the closing bracket", Keys{}.right(40), "", 32, 0, kEnter, 10, ""},
      {"a character on the closing bracket is refused", Keys{}.right(32).type("X"), "", 32, 1, kEnter, 10, ""},
      {"cells skipped by Right become blanks", Keys{}.type("AB").right(2).type("C"), "AB  C", 5, 0, kEnter, 10,
       "AB  C"},
      {"a character typed far past the text is kept", Keys{}.right(3).type("x"), "   X", 4, 0, kEnter, 10, "   X"},
      {"insert past the text keeps the gap as blanks", Keys{}.type("A").right(1).ins().type("B"), "A B", 3, 0, kEnter,
       10, "A B"},
      {"a full field refuses every character in insert mode", Keys{}.type(k32).left(5).ins().type("XY"), k32, 27, 2,
       kEnter, 10, k32},
      {"a blank in the last cell may be pushed out", Keys{}.type(k31).del().left(31).ins().type("X"), "X" + k31, 1, 0,
       kEnter, 10, "X" + k31},
      {"other control characters and extended keys are ignored",
       Keys{}.type("A\t").press(platform::kScanUp).press(platform::kScanF1).type("B").byte(1), "AB", 2, 0, kEnter, 10,
       "AB"},
      {"bytes above 127 are stored unchanged", Keys{}.byte(0x84).type("a"),
       "\x84"
       "A",
       2, 0, kEnter, 10,
       "\x84"
       "A"},
  };
}

class LineEditorTest : public QuaridexTest {
 protected:
  // Wipes whatever the previous field left and puts the cursor where the opening bracket is to
  // appear. The editor draws its field from the cursor position, so goto_xy comes last.
  void fresh_screen() {
    screen::set_attribute(1, 7);
    screen::clear_screen();
    screen::goto_xy(kBracketColumn, kFieldRow);
  }
  // Reads the 32 cells between the brackets. Typed blanks at the end look the same as untouched
  // cells and are cut with them, so only the cursor position tells "Q   " from "Q".
  std::string field_on_screen() const {
    std::string text;
    for (int column = kCell0; column < kCell0 + kFieldCells; ++column) {
      text += static_cast<char>(console_.cell(column, kFieldRow).character);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  // Takes a screen column, not a cell number, so that the brackets can be read too.
  char at(int column) const { return static_cast<char>(console_.cell(column, kFieldRow).character); }
};

TEST_F(LineEditorTest, EachKeyDoesWhatTheFieldNeeds) {
  for (const EditCase& c : edit_cases()) {
    SCOPED_TRACE(c.name);
    // While editing: the script runs out where the editor waits for the next key.
    fresh_screen();
    // Taken once before both passes: the first check expects c.bells more than this, the second 2
    // * c.bells.
    const int bells_before = console_.bells();
    keys_.add(c.keys.strokes);
    LineBuffer buffer{};
    EXPECT_THROW(edit_line(buffer), ScriptExhausted);
    EXPECT_EQ(field_on_screen(), c.shown);
    EXPECT_EQ(console_.cursor_column(), kCell0 + c.cursor_cell);
    EXPECT_EQ(console_.cursor_row(), kFieldRow);
    EXPECT_TRUE(console_.cursor_visible());
    EXPECT_EQ(at(kBracketColumn), '[');
    EXPECT_EQ(at(kBracketColumn + 33), ']');
    EXPECT_EQ(console_.bells() - bells_before, c.bells);

    // The same keys and the ending key.
    fresh_screen();
    // The first pass used up its keys before it threw, so they are queued again. The buffer is not
    // reset, so the expected text has to come from this pass alone.
    keys_.add(c.keys.strokes);
    keys_.add(c.ending);
    EXPECT_EQ(edit_line(buffer), c.ended_by);
    EXPECT_EQ(std::string(buffer.data()), c.text);
    // A full field puts its terminator at index 32, so the buffer needs one char more than the
    // field has cells.
    EXPECT_EQ(buffer[kFieldCells], '\0');
    EXPECT_EQ(console_.bells() - bells_before, 2 * c.bells);
    EXPECT_EQ(at(kBracketColumn), ' ') << "the brackets are erased";
    EXPECT_EQ(at(kBracketColumn + 33), ' ');
    EXPECT_EQ(console_.cursor_column(), kBracketColumn + 34) << "just right of the erased bracket";
    // Nothing may be left over, which shows that the ending key was read and was the last one
    // needed.
    EXPECT_EQ(keys_.keys_left(), 0u);
  }
}

TEST_F(LineEditorTest, TheFieldStandsInTheQueryWindowAndIsErasedAtTheEnd) {
  screen::set_attribute(5, 7);
  screen::clear_screen();
  screen::open_window(screen::kQueryWindow);
  keys_.add_text("life & famil");
  LineBuffer buffer{};
  EXPECT_THROW(edit_line(buffer), ScriptExhausted);
  EXPECT_TRUE(testing::query_window_picture("[LIFE & FAMIL                    ]").matches(console_));
  // The 12 characters typed end at column 17, so cell 0 is column 5 and the opening bracket column
  // 4. The finished field below leaves the cursor 34 columns past that bracket, at 38.
  EXPECT_EQ(console_.cursor_column(), 17);

  // Removes the unfinished field, so that the second picture shows only what the completed edit
  // leaves: the text stays, and blanks stand where the brackets were.
  screen::clear_window_body(screen::kQueryWindow);
  keys_.add_text("life & family\r");
  EXPECT_EQ(edit_line(buffer), 10);
  EXPECT_TRUE(testing::query_window_picture(" LIFE & FAMILY").matches(console_));
  EXPECT_EQ(std::string(buffer.data()), "LIFE & FAMILY");
  EXPECT_EQ(console_.cursor_column(), 38);
  EXPECT_EQ(console_.cursor_row(), 6);
}

TEST_F(LineEditorTest, TheStartScreenFieldRunsFromColumn21To54) {
  screen::set_attribute(5, 7);
  screen::clear_screen();
  screen::open_window(screen::kStartWindow);
  keys_.add_text("sample");
  LineBuffer buffer{};
  EXPECT_THROW(edit_line(buffer), ScriptExhausted);
  EXPECT_EQ(testing::screen_row(console_, 15),
            "║ ENTER FILENAME:   [SAMPLE                          ]                        ║");
  EXPECT_EQ(console_.cell(21, 15), (Cell{'[', 0x17}));
  EXPECT_EQ(console_.cell(54, 15), (Cell{']', 0x17}));
  // Cell 0 is column 22, and six characters of SAMPLE move the cursor on to 28.
  EXPECT_EQ(console_.cursor_column(), 28);
}

TEST_F(LineEditorTest, InsShowsTheInsertCursorAndTheEndRestoresTheNormalOne) {
  struct Row {
    bool colour;
    platform::CursorShape normal;
    platform::CursorShape insert;
  };
  // In both display modes the insert cursor differs from the normal one in its first number only:
  // 4 instead of 6 in colour, 8 instead of 11 in monochrome.
  const Row rows[] = {{true, {6, 7}, {4, 7}}, {false, {11, 12}, {8, 12}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.colour ? "colour" : "monochrome");
    console_.set_colour(row.colour);
    fresh_screen();
    keys_.add(Keys{}.type("A").strokes);
    LineBuffer buffer{};
    EXPECT_THROW(edit_line(buffer), ScriptExhausted);
    EXPECT_EQ(console_.cursor_shape(), row.normal) << "the field starts in overwrite mode";
    fresh_screen();
    keys_.add(Keys{}.type("A").ins().strokes);
    EXPECT_THROW(edit_line(buffer), ScriptExhausted);
    EXPECT_EQ(console_.cursor_shape(), row.insert);
    fresh_screen();
    // No keys are queued, so the editor throws at its first wait. The field before was abandoned
    // in insert mode, so the normal shape can only come from the start of this one.
    EXPECT_THROW(edit_line(buffer), ScriptExhausted);
    EXPECT_EQ(console_.cursor_shape(), row.normal) << "a new field starts in overwrite mode";
    fresh_screen();
    keys_.add(Keys{}.ins().ins().strokes);
    EXPECT_THROW(edit_line(buffer), ScriptExhausted);
    EXPECT_EQ(console_.cursor_shape(), row.normal) << "Ins twice";
    fresh_screen();
    keys_.add(Keys{}.ins().strokes);
    keys_.add(kEnter);
    edit_line(buffer);
    EXPECT_EQ(console_.cursor_shape(), row.normal) << "the end of the field sets the normal cursor";
  }
}

// Checks the mode by its effect on the text, not by the cursor. The first field ends while still
// in insert mode; if that carried over, X typed on the B would give "AXBC" instead of "AXC".
TEST_F(LineEditorTest, ANewFieldStartsInOverwriteMode) {
  fresh_screen();
  keys_.add(Keys{}.type("ABC").left(2).ins().strokes);
  keys_.add(kEnter);
  LineBuffer buffer{};
  edit_line(buffer);
  fresh_screen();
  keys_.add(Keys{}.type("ABC").left(2).type("X").strokes);
  keys_.add(kEnter);
  edit_line(buffer);
  EXPECT_EQ(std::string(buffer.data()), "AXC");
}

// read_command_line gives -1 for an empty line, Q, H or QUIT in either case, and 1 for other text.
// Trailing blanks are cut before the comparison but a leading one is kept, so "Q   " stops and "
// Q" does not. Esc does not stop by itself: after LIFE the result is 1, and alone it gives -1
// because the text is empty.
TEST_F(LineEditorTest, CommandWordsStopTheCaller) {
  struct Row {
    const char* typed;
    int expected;
  };
  constexpr Row kRows[] = {
      {"QUIT\r", -1},  {"quit\r", -1}, {"q\r", -1},    {"h\r", -1},    {"H\r", -1},
      {"\r", -1},      {"Q   \r", -1}, {"    \r", -1}, {" Q\r", 1},    {"LIFE\r", 1},
      {"LIFE\x1b", 1}, {"QUITS\r", 1}, {"HELP\r", 1},  {"QU IT\r", 1}, {"\x1b", -1},
  };
  for (const Row& row : kRows) {
    fresh_screen();
    keys_.add_text(row.typed);
    LineBuffer buffer{};
    EXPECT_EQ(read_command_line(buffer), row.expected) << "typed \"" << row.typed << "\"";
  }
}

TEST_F(LineEditorTest, RedirectedInputThatRunsOutEndsTheLines) {
  keys_.redirect_stdin("life\r\nq");
  LineBuffer buffer{};
  fresh_screen();
  EXPECT_EQ(read_command_line(buffer), 1);
  EXPECT_EQ(std::string(buffer.data()), "LIFE");
  fresh_screen();
  // Getting Q here, not an empty text, shows that the \n after the \r does not count as a line of
  // its own. Text typed before the input ran out is still handed back along with the -1.
  EXPECT_EQ(edit_line(buffer), -1) << "the input ends after the q";
  EXPECT_EQ(std::string(buffer.data()), "Q");
  fresh_screen();
  EXPECT_EQ(read_command_line(buffer), -1) << "nothing is left: an empty line ends the program";
  EXPECT_EQ(std::string(buffer.data()), "");
}

// No keys are scripted, so the pending 0 must end the line by itself; if it were skipped, the
// editor would ask the empty script for a key and throw.
TEST_F(LineEditorTest, APendingZeroEndsTheLine) {
  fresh_screen();
  set_pending_key(0);
  LineBuffer buffer{};
  EXPECT_EQ(edit_line(buffer), 0);
  EXPECT_EQ(std::string(buffer.data()), "");
}

}  // namespace
}  // namespace quaridex::input
