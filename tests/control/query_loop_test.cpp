/*
 * Runs the whole program on a small book with keys queued beforehand, then looks back at the
 * screens it showed on the way. A case keeps the place that type returns; after the run, screen_at
 * with that place gives the copy taken when the program waited for that key, while screen_ holds
 * what was left at the end. The order of the type calls is therefore the script: a query line, a
 * key for the box or list, the next query. Where a case runs the program repeatedly, places and
 * bell counts keep growing from run to run.
 */
#include "control/query_loop.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/start_up.hpp"
#include "control_fixture.hpp"
#include "screen/video.hpp"
#include "textbase/text_base.hpp"

namespace quaridex::control {
namespace {

using testing::ControlTest;
using testing::kEmptyQueryField;
using testing::Picture;
using testing::picture;
using testing::query_window_picture;
using testing::screen_matches;
using testing::ScreenPicture;
using testing::with_error_box;

// The line break right behind the opening bracket is not a screen row: the blank line after it is
// row 1, which puts the last line on row 22. That line is 10 blanks and 28 characters long, so the
// cursor ends in column 39, as the help case expects.
constexpr std::string_view kHelpScreenText = R"(

                             HELP SCREEN

        1. TYPE THE WORD YOU WISH TO FIND.

        2. TYPE TWO WORDS WITH ONE OF THE FOLLOWING BETWEEN
            A) A space or '&', which stands for logical AND
               For example:  <Life family>, or <Life & family>

            B) '|', which stands for  logical OR
               For example:   <Life | Health>

            C) '!', which stands for logical NOT
                For example:   <Insurance ! Life>

        3. TYPE <Q> TO QUIT THE PROGRAM

        4. PRESS <ENTER> AFTER EACH ENTRY.

        FOR MORE DETAIL, PLEASE CHECK THE MANUAL. THANKS.

          PRESS ANY KEY TO CONTINUE...)";
constexpr std::string_view kHelpScreenAttributes = R"(
b
)";

const std::string kQueryTitleRow = "  ║TYPE: <SEARCHED WORD(S)>,<H>ELP,<Q>UIT  ║";

// The characters of `count` cells from (column, row), as stored.
std::string cells_text(const platform::Console& console, int column, int row, int count) {
  std::string text;
  for (int c = column; c < column + count; ++c) text.push_back(static_cast<char>(console.cell(c, row).character));
  return text;
}

void expect_cursor(const platform::Console& screen, int column, int row, const char* why) {
  EXPECT_EQ(screen.cursor_column(), column) << why;
  EXPECT_EQ(screen.cursor_row(), row) << why;
}

class QueryLoopTest : public ControlTest {
 protected:
  // The base class must come first, as it installs the recording console. The book lands in the
  // case's folder, which is also the working folder, so the plain name BOOK.TXT finds it.
  void SetUp() override {
    ControlTest::SetUp();
    write_book("BOOK");
  }
  // The program on the book: everything typed must be used up by the time it ends.
  int run_on_book() {
    // The two ways of going wrong show up differently: a program that ends too early leaves keys
    // over, and one that wants more keys than were typed gives kRanOutOfKeys as its status.
    const int status = run({"BOOK.TXT"});
    EXPECT_EQ(keys_.keys_left(), 0u) << "keys left over";
    return status;
  }
  static bool all_cells_are(const platform::Console& screen, platform::Cell cell) {
    for (int row = 1; row <= platform::kRows; ++row) {
      for (int column = 1; column <= platform::kColumns; ++column) {
        // Character and attribute are compared together, so a blank in a wrong colour counts as a
        // difference.
        if (screen.cell(column, row) != cell) return false;
      }
    }
    return true;
  }
};

TEST_F(QueryLoopTest, TheQueryWindowWaitsOnAFreshScreen) {
  const int query = type("Q\r");
  EXPECT_EQ(run_on_book(), kExitSuccess);
  const platform::Console& screen = screen_at(query);
  EXPECT_TRUE(query_window_picture(kEmptyQueryField).matches(screen));
  expect_cursor(screen, 5, 6, "the cursor on the field's first cell");
  EXPECT_TRUE(screen.cursor_visible());
}

TEST_F(QueryLoopTest, QuitWordsEndWithTheNormalCursorOnABlackScreenAndTheFilesClosed) {
  struct Case {
    const char* name;
    const char* line;
  } cases[] = {
      {"Q", "Q\r"},
      {"QUIT", "QUIT\r"},
      {"q", "q\r"},
      {"quit", "quit\r"},
      {"an empty line", "\r"},
      {"blanks only", "    \r"},
      {"Q ended by Esc", "Q\x1b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::reset_all_modules();
    const int query = type(c.line);
    EXPECT_EQ(run_on_book(), kExitSuccess);
    EXPECT_TRUE(all_cells_are(screen_, platform::Cell{' ', 0x07})) << "light grey on black";
    expect_cursor(screen_, 1, 1, "the cursor at the top left");
    EXPECT_TRUE(screen_.cursor_visible());
    // The final screen is compared with the copy taken while the query was being typed, so the
    // case does not depend on the numbers of the shape.
    EXPECT_EQ(screen_.cursor_shape(), screen_at(query).cursor_shape()) << "the normal shape, as while typing";
    EXPECT_FALSE(textbase::text_base_open(program_base()));
  }
}

TEST_F(QueryLoopTest, HelpCoversTheScreenAndAKeyBringsBackAnEmptyQueryWindow) {
  type("h\r");
  // This one key only ends the help screen. If it were passed on to the editor, it would show in
  // the field that is expected to be empty below.
  const int help = type("x");
  const int query = type("Q\r");
  EXPECT_EQ(run_on_book(), kExitSuccess);
  const platform::Console& help_screen = screen_at(help);
  EXPECT_TRUE(screen_matches(help_screen, picture(kHelpScreenText, kHelpScreenAttributes, 'b')));
  expect_cursor(help_screen, 39, 22, "just after the last line");
  const platform::Console& back = screen_at(query);
  EXPECT_TRUE(query_window_picture(kEmptyQueryField).matches(back));
  expect_cursor(back, 5, 6, "the field's first cell");
}

TEST_F(QueryLoopTest, AnArrowEndsHelpWithNothingOfItLeftForTheEditor) {
  type("H\r");
  // An arrow carries a scan code instead of a character, so help has to take the whole keystroke;
  // a remainder would turn up in the next query field.
  press_extended(platform::kScanUp);
  const int query = type("Q\r");
  EXPECT_EQ(run_on_book(), kExitSuccess);
  EXPECT_TRUE(query_window_picture(kEmptyQueryField).matches(screen_at(query)));
}

TEST_F(QueryLoopTest, ALineThatDoesNotParseShowsTheSyntaxBoxThenAnEmptyWindow) {
  // An operator without a second word, a digit in a word, an operator without a first word, a
  // hyphen, and two operators in a row.
  const char* lines[] = {"LIFE &\r", "LIFE2\r", "& LIFE\r", "LIFE-FAMILY\r", "LIFE & & FAMILY\r"};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    testing::reset_all_modules();
    type(line);
    const int box = type(" ");
    const int query = type("Q\r");
    // The console's count runs on through the loop, so the expected single bell is measured
    // against the count before this run.
    const int bells = screen_.bells();
    EXPECT_EQ(run_on_book(), kExitSuccess);
    EXPECT_EQ(screen_.bells(), bells + 1);
    const platform::Console& box_screen = screen_at(box);
    EXPECT_EQ(cells_text(box_screen, 14, 13, 37), "INPUT SYNTAX: WORD1 [([&],|,!) WORD2]");
    EXPECT_EQ(cells_text(box_screen, 14, 14, 25), "press any key to repeat. ");
    // The second line starts in column 14 and is 25 characters long with its closing blank: 14 +
    // 25 = 39.
    expect_cursor(box_screen, 39, 14, "behind the second line");
    EXPECT_TRUE(query_window_picture(kEmptyQueryField).matches(screen_at(query)));
  }
  testing::reset_all_modules();
  type("LIFE &\r");
  const int box = type(" ");
  type("Q\r");
  EXPECT_EQ(run_on_book(), kExitSuccess);
  // The typed line is still in the field while the box is up; it is cleared only for the next
  // query.
  Picture syntax_box = query_window_picture(" LIFE &");
  EXPECT_TRUE(with_error_box(syntax_box, "INPUT SYNTAX: WORD1 [([&],|,!) WORD2]", "press any key to repeat. ")
                  .matches(screen_at(box)))
      << "the whole screen under the box";
}

TEST_F(QueryLoopTest, AQueryIsBrowsedAndLeavesTheQueryWindowAsItWasWithAnEmptyBody) {
  type("life\r");
  // No Enter here: the result list acts on the single key, and the Q with Enter after it belongs
  // to the query window.
  const int list = type("Q");
  const int query = type("Q\r");
  EXPECT_EQ(run_on_book(), kExitSuccess);
  const platform::Console& list_screen = screen_at(list);
  EXPECT_EQ(cells_text(list_screen, 36, 3, 17), "ID#  Line# Total ");
  EXPECT_EQ(cells_text(list_screen, 36, 5, 11), "1    1     ");
  EXPECT_EQ(cells_text(list_screen, 36, 7, 11), "3    6     ") << "LIFE three times";
  EXPECT_EQ(cells_text(list_screen, 36, 8, 11), std::string(11, ' '));
  EXPECT_EQ(cells_text(list_screen, 5, 6, 4), "LIFE") << "the typed line in capitals under the list";
  const platform::Console& back = screen_at(query);
  EXPECT_TRUE(query_window_picture(kEmptyQueryField).matches(back));
  expect_cursor(back, 5, 6, "the field's first cell");
}

TEST_F(QueryLoopTest, QueriesFollowEachOtherAndWordsBeginningWithHAreSearched) {
  struct Case {
    const char* line;
    std::string first_row;  // the first 11 characters: running number and line number
  } cases[] = {
      {"HEALTH\r", "1    5     "},
      {"LIFE FAMILY\r", "1    1     "},
      {"LIFE | HEALTH\r", "1    1     "},
      {"SPRING ! FAMILY\r", "1    5     "},
  };
  // All four queries run in one program, so the places of their lists are collected here in the
  // order of the cases and looked up after the end.
  std::vector<int> lists;
  for (const auto& c : cases) {
    type(c.line);
    lists.push_back(type("q"));
  }
  const int query = type("\r");
  EXPECT_EQ(run_on_book(), kExitSuccess);
  for (std::size_t i = 0; i < lists.size(); ++i) {
    EXPECT_EQ(cells_text(screen_at(lists[i]), 36, 5, 11), cases[i].first_row) << cases[i].line;
  }
  EXPECT_TRUE(query_window_picture(kEmptyQueryField).matches(screen_at(query)));
}

TEST_F(QueryLoopTest, NothingFoundIsReportedAndTheNextQueryIsAskedFor) {
  struct Case {
    const char* line;
    std::string first, second;
  } cases[] = {
      {"NOWHERE\r", "SELECTED WORD(S) OR COMBINATION NOT", "FOUND, press any key to continue..."},
      {"HELP\r", "SELECTED WORD(S) OR COMBINATION NOT", "FOUND, press any key to continue..."},
      {"HEALTH FAMILY\r", "NO LOGICAL COMBINATION FOUND", "press any key to continue..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    testing::reset_all_modules();
    type(c.line);
    const int box = type(" ");
    const int query = type("Q\r");
    EXPECT_EQ(run_on_book(), kExitSuccess);
    EXPECT_EQ(cells_text(screen_at(box), 14, 13, static_cast<int>(c.first.size())), c.first);
    EXPECT_EQ(cells_text(screen_at(box), 14, 14, static_cast<int>(c.second.size())), c.second);
    EXPECT_TRUE(query_window_picture(kEmptyQueryField).matches(screen_at(query)));
  }
  testing::reset_all_modules();
  type("nowhere\r");
  const int box = type(" ");
  type("Q\r");
  EXPECT_EQ(run_on_book(), kExitSuccess);
  // The result window over the query window with the line, the box over both.
  Picture absent_box = query_window_picture(" NOWHERE");
  // The result window has to be laid on before the box, because the box covers part of both
  // windows.
  absent_box.overlay(testing::result_window_picture(), 35, 2, 76, 25);
  EXPECT_TRUE(with_error_box(absent_box, "SELECTED WORD(S) OR COMBINATION NOT", "FOUND, press any key to continue...")
                  .matches(screen_at(box)));
}

TEST_F(QueryLoopTest, RedirectedStandardInputGivesTheLinesAndItsEndQuits) {
  struct Case {
    const char* name;
    const char* input;
    // A line ends at its CR, and the LF behind it is skipped by the next read. Of the 16 bytes in
    // the second case, LIFE and CR take 5, then LF and CR make the empty line that quits, leaving
    // 16 - 7 = 9.
    std::size_t left;  // bytes of input not read when the program ends
  } cases[] = {
      {"ended by Q", "LIFE\nQ\n", 0},
      {"ended by an empty line of CR LF", "LIFE\r\n\r\nFAMILY\r\n", 9},
      {"ended by the end of the input", "LIFE\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::reset_all_modules();
    redirect(c.input);
    const int list = type("Q");  // the result list reads the keyboard
    EXPECT_EQ(run_on_book(), kExitSuccess);
    EXPECT_EQ(keys_.stdin_left(), c.left);
    // The list waits once "LIFE" and its line end, five bytes, have been read.
    EXPECT_EQ(cells_text(screen_when(list, 5), 36, 5, 11), "1    1     ");
    EXPECT_TRUE(all_cells_are(screen_, platform::Cell{' ', 0x07}));
  }
}

TEST_F(QueryLoopTest, TheBaseNameCanComeFromRedirectedInputToo) {
  // With no arguments and no namecont the first line answers the prompt for the base. The list
  // waits after 5 + 7 = 12 bytes, and the end of the input quits once the list is closed.
  redirect("book\nFAMILY\n");
  const int list = type("Q");
  EXPECT_EQ(run(), kExitSuccess);
  EXPECT_EQ(program_base().names.text_name, "BOOK.TXT");
  EXPECT_EQ(cells_text(screen_when(list, 12), 36, 5, 11), "1    2     ");
}

}  // namespace
}  // namespace quaridex::control
