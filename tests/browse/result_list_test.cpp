/*
 * Runs browse_results with scripted keys over small text bases and compares the whole screen after
 * the last key, then checks show_page_footer by itself on a blank screen. The fixture opens the
 * result window beforehand, because the browser draws into it and leaves it open on return. A
 * script without a leaving key ends in an exception at the next wait, which freezes the screen for
 * the comparison. Loops over cases call start_over, which needs the book written first because it
 * reopens those files.
 */
#include "browse/result_list.hpp"

#include <gtest/gtest.h>

#include "browse/context.hpp"
#include "browse_fixture.hpp"
#include "screen/windows.hpp"
#include "textbase/result_page.hpp"

namespace quaridex::browse {
namespace {

using platform::extended_key;
using platform::KeyStroke;
using platform::ordinary_key;
using testing::alpha_row;
using testing::alpha_rows;
using testing::BaseBytes;
using testing::book_lines;
using testing::kBookLines;
using testing::Picture;
using testing::result_page_picture;
using textbase::kAnd;
using textbase::kOneWord;

constexpr std::string_view kMoreAt20 = ">  20 <M>ore to see";
constexpr std::string_view kMoreAt40 = ">  40 <M>ore to see";
// The number is the running number of the last row shown, here 20 + 20 + 5. The four blanks bring
// the text to 19 characters, the length of the <M>ore footers, so it covers one of them
// completely.
constexpr std::string_view kEndAt45 = "=  45 <R>estart    ";

class ResultListTest : public testing::BrowseTest {
 protected:
  void SetUp() override {
    BrowseTest::SetUp();
    screen::open_window(screen::kResultWindow);
  }
  // A fresh screen and state for the next case of a table, on the book written already.
  void start_over() {
    // The reset goes first: the lines after it build up again the window table, the attribute and
    // the open window that a case starts from.
    testing::reset_all_modules();
    screen::init_window_table();
    screen::set_attribute(5, 7);
    screen::clear_screen();
    screen::open_window(screen::kResultWindow);
    ASSERT_EQ(textbase::open_text_base_named(base_, dir_.file("BOOK")), 1);
  }
  // Browses ALPHA until the keys run out.
  void browse_alpha_until_keys_run_out(const std::string& why) {
    // Passes only if the browser was still waiting for a key; a browse that returned by itself
    // makes it fail.
    EXPECT_TRUE(runs_out_of_keys([this] { browse_results(base_, pager_, "ALPHA", "", kOneWord); })) << why;
  }
};

KeyStroke key(char c) { return ordinary_key(static_cast<std::uint8_t>(c)); }

const KeyStroke kUp = extended_key(platform::kScanUp);
const KeyStroke kDown = extended_key(platform::kScanDown);

TEST_F(ResultListTest, FirstPageShowsTwentyRowsTheFooterAndTheBarOnRowOne) {
  open_book();
  browse_alpha_until_keys_run_out("the bar waits for a key");
  Picture expected = result_page_picture(alpha_rows(1, 20), kMoreAt20, 1);
  EXPECT_TRUE(expected.matches(console_));
  expect_cursor(36, 5, "the cursor waits at the start of the bar");
  EXPECT_TRUE(console_.cursor_visible());
  // The expected rows come from the fixture's own format, so one row is spelled out here to pin
  // the layout: 5 columns for the running number, 6 for the line number and 28 for the excerpt.
  EXPECT_EQ(alpha_row(1), "1    1     ALPHA stands on line 1      ") << "the row layout";
}

// The bar wraps within the page and does not turn it: Up on row 1 of the first page goes to row 20
// of that page, and on the last page, which has five rows, to row 5.
TEST_F(ResultListTest, BarMovesWithTheArrowsAndWrapsAtBothEnds) {
  struct Case {
    const char* name;
    std::vector<KeyStroke> keys;
    int first_row, last_row;  // running numbers on the page shown
    std::string_view footer;
    int bar;
  } cases[] = {
      {"Up on row 1 goes to the last row", {kUp}, 1, 20, kMoreAt20, 20},
      {"Down on the last row goes to row 1", {kUp, kDown}, 1, 20, kMoreAt20, 1},
      {"Down twice, Up once", {kDown, kDown, kUp}, 1, 20, kMoreAt20, 2},
      {"Down nineteen times reaches the last row", std::vector<KeyStroke>(19, kDown), 1, 20, kMoreAt20, 20},
      {"on the last page Up on row 1 goes to row 5", {key('M'), key('M'), kUp}, 41, 45, kEndAt45, 5},
      {"on the last page Down on row 5 goes to row 1", {key('M'), key('M'), kUp, kDown}, 41, 45, kEndAt45, 1},
  };
  open_book();
  for (const Case& c : cases) {
    start_over();
    keys_.add(c.keys);
    browse_alpha_until_keys_run_out(c.name);
    Picture expected = result_page_picture(alpha_rows(c.first_row, c.last_row), c.footer, c.bar);
    EXPECT_TRUE(expected.matches(console_)) << c.name;
    // Row 1 of the page is on screen row 5, so bar row b puts the cursor on screen row 4 + b.
    expect_cursor(36, 4 + c.bar, c.name);
  }
}

TEST_F(ResultListTest, APageOfOneRowKeepsTheBarOnIt) {
  open_book();
  // With one row both wraps lead back to row 1, so any mix of arrows leaves the bar where it was.
  keys_.add({kUp, kDown, kDown, kUp, kUp});
  EXPECT_TRUE(runs_out_of_keys([this] { browse_results(base_, pager_, "GAMMA", "", kOneWord); }));
  Picture expected =
      result_page_picture({testing::result_row(1, 10, "GAMMA and beta on line 10")}, "=   1 <R>estart    ", 1);
  EXPECT_TRUE(expected.matches(console_));
  expect_cursor(36, 5, "the bar stays on the only row");
}

// Turning the page puts the bar back on row 1, even from row 3. On the last page M changes
// nothing: in the last case two Downs bring the bar to row 3, and the M and m after them leave it
// there.
TEST_F(ResultListTest, MoreShowsTheNextPageAndDoesNothingOnTheLastPage) {
  struct Case {
    const char* name;
    std::vector<KeyStroke> keys;
    int first_row, last_row;
    std::string_view footer;
    int bar;
  } cases[] = {
      {"M on a full page shows the next", {kDown, kDown, key('M')}, 21, 40, kMoreAt40, 1},
      {"m acts as M", {key('m')}, 21, 40, kMoreAt40, 1},
      {"three pages", {key('M'), key('m')}, 41, 45, kEndAt45, 1},
      {"M on the last page keeps the page and the bar",
       {key('M'), key('M'), kDown, kDown, key('M'), key('m')},
       41,
       45,
       kEndAt45,
       3},
  };
  open_book();
  for (const Case& c : cases) {
    start_over();
    keys_.add(c.keys);
    browse_alpha_until_keys_run_out(c.name);
    Picture expected = result_page_picture(alpha_rows(c.first_row, c.last_row), c.footer, c.bar);
    EXPECT_TRUE(expected.matches(console_)) << c.name;
    expect_cursor(36, 4 + c.bar, c.name);
  }
}

TEST_F(ResultListTest, RestartShowsTheFirstPageAgainNumberedFromOne) {
  open_book();
  for (char r : {'R', 'r'}) {
    SCOPED_TRACE(std::string("restart key ") + r);
    start_over();
    keys_.add({key('M'), kDown, kDown, key(r)});
    browse_alpha_until_keys_run_out("after the restart");
    Picture expected = result_page_picture(alpha_rows(1, 20), kMoreAt20, 1);
    EXPECT_TRUE(expected.matches(console_));
    expect_cursor(36, 5, "the bar is back on row 1");
  }
}

TEST_F(ResultListTest, RestartOnTheLastPageToo) {
  open_book();
  // The M after the restart tells whether the position in the list was reset too: counting starts
  // again from 0, so the next page is 21 to 40.
  keys_.add({key('M'), key('M'), kDown, key('R'), key('M')});
  browse_alpha_until_keys_run_out("second page after the restart");
  Picture expected = result_page_picture(alpha_rows(21, 40), kMoreAt40, 1);
  EXPECT_TRUE(expected.matches(console_));
}

TEST_F(ResultListTest, QuitLeavesTheListWithTheBarDrawn) {
  open_book();
  for (char q : {'Q', 'q'}) {
    SCOPED_TRACE(std::string("leave key ") + q);
    start_over();
    keys_.add({kDown, kDown, key(q)});
    // A browse that the user leaves returns 1; 0 is kept for a query with nothing to list.
    EXPECT_EQ(browse_results(base_, pager_, "ALPHA", "", kOneWord), 1);
    EXPECT_EQ(keys_.keys_left(), 0u);
    Picture expected = result_page_picture(alpha_rows(1, 20), kMoreAt20, 3);
    EXPECT_TRUE(expected.matches(console_));
    EXPECT_TRUE(screen::window_saved(screen::kResultWindow)) << "the query loop closes window 3";
    EXPECT_FALSE(screen::window_saved(screen::kContextWindow));
  }
}

TEST_F(ResultListTest, OtherKeysAreIgnored) {
  open_book();
  // On a PC keyboard the scan codes of Right and Page Down are 77 and 81, the character codes of M
  // and Q. Reading the second byte of an extended key as a letter would turn the page or leave the
  // list. E and S are answers at the context prompt only and mean nothing here.
  const std::vector<KeyStroke> ignored = {
      extended_key(platform::kScanLeft),
      extended_key(platform::kScanRight),
      extended_key(platform::kScanF1),
      extended_key(platform::kScanF10),
      extended_key(platform::kScanHome),
      extended_key(platform::kScanPageUp),
      extended_key(platform::kScanPageDown),
      extended_key(platform::kScanDel),
      key('\x1b'),
      key('5'),
      key('x'),
      key('E'),
      key('S'),
      key(' '),
      key('\t'),
      key('\b'),
  };
  keys_.add(ignored);
  browse_alpha_until_keys_run_out("every key was ignored");
  Picture expected = result_page_picture(alpha_rows(1, 20), kMoreAt20, 1);
  EXPECT_TRUE(expected.matches(console_));
  expect_cursor(36, 5, "the bar did not move");
  EXPECT_EQ(console_.bells(), 0);
}

TEST_F(ResultListTest, MonochromeBarIsWhiteOnBlue) {
  console_.set_colour(false);
  open_book();
  keys_.add({kDown});
  browse_alpha_until_keys_run_out("bar on row 2");
  Picture expected = result_page_picture(alpha_rows(1, 20), kMoreAt20, 2, 'w');
  EXPECT_TRUE(expected.matches(console_));
}

// Enter on row 7 of the second page: the row numbered 27, which holds line 53.
std::vector<KeyStroke> pick_row_27() {
  std::vector<KeyStroke> keys{key('M')};
  // The new page opens with its bar on row 1, so six Downs reach row 7.
  keys.insert(keys.end(), 6, kDown);
  keys.push_back(key('\r'));
  return keys;
}

TEST_F(ResultListTest, EnterShowsTheContextOfThePickedRowAndThePrompt) {
  open_book();
  keys_.add(pick_row_27());
  browse_alpha_until_keys_run_out("the prompt waits");
  EXPECT_EQ(result_line_number(pager_, 7), 53);
  Picture expected = result_page_picture(alpha_rows(21, 40), kMoreAt40, 7);
  const auto lines = book_lines(kBookLines);
  Picture context = testing::context_picture(lines, 48, 58, 17);
  // The context window covers screen rows 9 to 23, so page rows 1 to 4 stay in view above it and
  // row 20 below it. The prompt is laid on afterwards, because the overlay would cover its place
  // on row 21.
  expected.overlay(context, 1, 9, 80, 23);
  testing::with_prompt(expected);
  EXPECT_TRUE(expected.matches(console_));
  expect_cursor(50, 21, "between the brackets");
}

TEST_F(ResultListTest, SelectComesBackToTheSamePageAndBar) {
  open_book();
  keys_.add(pick_row_27());
  // S closes the prompt and the context. The page and the bar must come back as they were, without
  // a return to row 1.
  keys_.add_text("S");
  browse_alpha_until_keys_run_out("the bar waits again");
  Picture expected = result_page_picture(alpha_rows(21, 40), kMoreAt40, 7);
  EXPECT_TRUE(expected.matches(console_));
  expect_cursor(36, 11, "the bar is on row 7");
  EXPECT_FALSE(screen::window_saved(screen::kContextWindow));
  EXPECT_FALSE(screen::window_saved(screen::kPromptWindow));
}

TEST_F(ResultListTest, APageCanBePickedFromAnyNumberOfTimes) {
  open_book();
  keys_.add(pick_row_27());
  keys_.add_text("s");
  keys_.add({kUp, kUp, key('\r')});
  keys_.add_text("S");
  keys_.add({kDown});
  browse_alpha_until_keys_run_out("the bar waits again");
  EXPECT_EQ(result_line_number(pager_, 5), 49) << "row 5 of the second page, numbered 25";
  Picture expected = result_page_picture(alpha_rows(21, 40), kMoreAt40, 6);
  EXPECT_TRUE(expected.matches(console_));
}

TEST_F(ResultListTest, EnterAQueryLeavesTheList) {
  open_book();
  for (const char* answer : {"E", "e"}) {
    SCOPED_TRACE(answer);
    start_over();
    keys_.add(pick_row_27());
    keys_.add_text(answer);
    // E at the prompt ends the whole browse with the same result as Q in the list, 1.
    EXPECT_EQ(browse_results(base_, pager_, "ALPHA", "", kOneWord), 1);
    EXPECT_EQ(keys_.keys_left(), 0u);
    Picture expected = result_page_picture(alpha_rows(21, 40), kMoreAt40, 7);
    EXPECT_TRUE(expected.matches(console_)) << "window 4 is closed, the list stays for the query loop to close";
    EXPECT_FALSE(screen::window_saved(screen::kContextWindow));
    EXPECT_TRUE(screen::window_saved(screen::kResultWindow));
  }
}

// An absent word is reported without a footer. When both words are listed but never meet, the
// footer is written first with a total of 0. Each case runs twice: without a key, to see the box
// waiting, and with one key, to see it go and the browse return 0.
TEST_F(ResultListTest, NothingToListShowsAMessageAndReturnsZero) {
  struct Case {
    const char* name;
    const char* word1;
    const char* word2;
    textbase::QueryOperator op;
    const char* first_line;
    const char* second_line;
    std::string_view footer;  // what the title row holds, under the box and after it
  } cases[] = {
      {"an absent word", "ZULU", "", kOneWord, "SELECTED WORD(S) OR COMBINATION NOT",
       "FOUND, press any key to continue...", ""},
      {"an AND without a meeting", "GAMMA", "OMEGA", kAnd, "NO LOGICAL COMBINATION FOUND",
       "press any key to continue...", "=   0 <R>estart    "},
  };
  open_book();
  for (const Case& c : cases) {
    start_over();
    EXPECT_TRUE(runs_out_of_keys([&] { browse_results(base_, pager_, c.word1, c.word2, c.op); }))
        << c.name << ": a box waits";
    Picture waiting = result_page_picture({}, c.footer, 0);
    EXPECT_TRUE(testing::with_error_box(waiting, c.first_line, c.second_line).matches(console_))
        << c.name << ": the box over the empty list";
    start_over();
    // The bells are counted from here, so the box of the first run is left out.
    const int bells = console_.bells();
    keys_.add(key('x'));
    EXPECT_EQ(browse_results(base_, pager_, c.word1, c.word2, c.op), 0) << c.name;
    EXPECT_EQ(console_.bells() - bells, 1) << c.name << ": one box";
    EXPECT_EQ(keys_.keys_left(), 0u) << c.name;
    Picture expected = result_page_picture({}, c.footer, 0);
    EXPECT_TRUE(expected.matches(console_)) << c.name << ": the box is gone, no rows";
  }
}

TEST_F(ResultListTest, AMergedListOfExactlyTwentyEndsOnItsFullPage) {
  // KAPPA and PSI share lines 1, 11, ..., 191 and meet nowhere else: 20 results. The builder
  // looks one result ahead after a full page, so the page tells the end and M stays on it.
  std::vector<std::string> lines(200, "filler");
  for (int n = 1; n <= 191; n += 10) {
    lines[static_cast<std::size_t>(n - 1)] = "KAPPA and PSI on line " + std::to_string(n);
  }
  open_base(BaseBytes(lines));
  keys_.add({kDown, key('M'), key('m')});
  EXPECT_TRUE(runs_out_of_keys([this] { browse_results(base_, pager_, "KAPPA", "PSI", kAnd); }));
  std::vector<std::string> rows;
  for (int k = 1; k <= 20; ++k) {
    rows.push_back(testing::result_row(k, 10 * k - 9, "KAPPA and PSI on line " + std::to_string(10 * k - 9)));
  }
  EXPECT_TRUE(result_page_picture(rows, "=  20 <R>estart    ", 2).matches(console_));
  EXPECT_EQ(console_.bells(), 0) << "no empty page, no box";
}

TEST_F(ResultListTest, DamagedIndexShowsTextReadingErrorOnceAndKeepsTheRows) {
  BaseBytes base(book_lines(kBookLines));
  // The 25th occurrence now points past the last record, so the chain can be followed for 25 rows
  // and no further. Page 1 is whole; the damage shows on page 2, after rows 21 to 25.
  base.set_next_record("ALPHA", 25, base.records() + 50);
  open_base(base);
  keys_.add({key('M')});
  browse_alpha_until_keys_run_out("the box waits");
  EXPECT_EQ(console_.bells(), 1);
  // Bar 0 means no bar: the box appears before the bar is drawn.
  Picture with_box = result_page_picture(alpha_rows(21, 25), "=  25 <R>estart    ", 0);
  testing::with_error_box(with_box, "TEXT READING ERROR", "press any key to continue...");
  EXPECT_TRUE(with_box.matches(console_)) << "the box stands over the rows of the cut list";

  start_over();
  const int bells = console_.bells();
  // M brings up the box, x closes it and Down moves the bar. R then returns to page 1, and the
  // second M reaches the damaged page again without a box, so the two Downs go to the bar and put
  // it on row 3.
  keys_.add({key('M'), key('x'), kDown, key('R'), key('M'), kDown, kDown});
  browse_alpha_until_keys_run_out("the bar waits on page 2");
  EXPECT_EQ(console_.bells() - bells, 1) << "the box shows once for the query, not again after R";
  Picture expected = result_page_picture(alpha_rows(21, 25), "=  25 <R>estart    ", 3);
  EXPECT_TRUE(expected.matches(console_)) << "the rows before the damage are listed";
}

TEST_F(ResultListTest, DamagedIndexWithoutRowsShowsBothBoxes) {
  BaseBytes base(book_lines(kBookLines));
  // ALPHA is still in the word list, so the lookup succeeds and the failure comes at its first
  // record. No row is read, and the browse goes on from the reading error to the box for an empty
  // result.
  base.set_chain_head("ALPHA", base.records() + 50);
  open_base(base);
  // Each of the two boxes takes one key.
  keys_.add({key('x'), key('y')});
  EXPECT_EQ(browse_results(base_, pager_, "ALPHA", "", kOneWord), 0);
  EXPECT_EQ(console_.bells(), 2) << "TEXT READING ERROR, then NO LOGICAL COMBINATION FOUND";
  EXPECT_EQ(keys_.keys_left(), 0u);
}

TEST_F(ResultListTest, IndexCutInTheMiddleOfARecord) {
  // ZETA sorts last, so its chain ends the index; cutting 7 bytes leaves its third record
  // half there.
  BaseBytes base({"ZETA one", "beta", "ZETA two", "ZETA three", "beta"});
  base.truncate_index_by(7);
  open_base(base);
  // x answers the box for the cut record, and Down then moves the bar to the second of the two
  // rows that could be read.
  keys_.add({key('x'), kDown});
  EXPECT_TRUE(runs_out_of_keys([this] { browse_results(base_, pager_, "ZETA", "", kOneWord); }));
  EXPECT_EQ(console_.bells(), 1);
  Picture expected = result_page_picture({testing::result_row(1, 1, "ZETA one"), testing::result_row(2, 3, "ZETA two")},
                                         "=   2 <R>estart    ", 2);
  EXPECT_TRUE(expected.matches(console_));
}

// --- footer ---

class PageFooterTest : public quaridex::testing::QuaridexTest {
 protected:
  void SetUp() override {
    QuaridexTest::SetUp();
    screen::set_attribute(1, 7);
    screen::clear_screen();
  }
  std::string footer() const {
    const std::string row = quaridex::testing::screen_row(console_, kFooterRow);
    // Columns count from 1 and the string from 0. The length is tested first because substr throws
    // when its start lies past the end of the row.
    return row.size() < kFooterColumn ? "" : row.substr(kFooterColumn - 1);
  }
};

TEST_F(PageFooterTest, FooterScreens) {
  show_page_footer(textbase::kMoreRows, 0, 20);
  EXPECT_TRUE(quaridex::testing::screen_matches(
      console_, {.text = "\n\n\n"
                         "                                                    >  20 <M>ore to see",
                 .attributes = "",
                 .legend = {}}));
  struct Case {
    int kind, rows_before, rows;
    const char* text;
  } cases[] = {
      {textbase::kMoreRows, 0, 20, ">  20 <M>ore to see"},
      {textbase::kEndOfList, 20, 1, "=  21 <R>estart"},
      {textbase::kEndOfList, 0, 0, "=   0 <R>estart"},
      {textbase::kMoreRows, 1200, 20, "> 1220 <M>ore to see"},  // the whole total, not its first three digits
      {textbase::kEndOfList, 1234, 0, "= 1234 <R>estart"},
      {textbase::kMoreRows, 99980, 20, "> 100000 <M>ore to see"},
      {textbase::kMoreRows, 20, 20, ">  40 <M>ore to see"},  // a shorter total leaves nothing behind
  };
  // The rounds share one screen that is not cleared, so the order of the cases matters: ">  40"
  // comes straight after "> 100000" and must blank out what the longer footer wrote.
  for (const Case& c : cases) {
    show_page_footer(c.kind, c.rows_before, c.rows);
    EXPECT_EQ(footer(), c.text) << c.text;
    // The longest footer here, with the total 100000, has 22 characters and runs from column 53 to
    // 74. Column 76 holds the frame of the result window and must stay untouched.
    EXPECT_EQ(console_.cell(76, kFooterRow).character, ' ') << c.text << ": column 76 is not touched";
  }
  show_page_footer(0, 20, 20);
  // Compares with the footer left by the last case of the table, so the two have to be changed
  // together.
  EXPECT_EQ(footer(), ">  40 <M>ore to see") << "kind 0 writes nothing";
}

TEST_F(PageFooterTest, TheFooterFitsTheTitleRowOfTheResultWindow) {
  // The title row as the result window shows it, framed in column 35 and 76.
  screen::goto_xy(35, 3);
  // 0xBA is the double vertical line of the PC character set, which the picture below shows as ║.
  screen::put_char(0xBA);
  screen::goto_xy(36, 3);
  // These 17 characters fill columns 36 to 52, so the footer follows directly in column 53.
  screen::put_string("ID#  Line# Total ");
  screen::goto_xy(76, 3);
  screen::put_char(0xBA);
  screen::set_attribute(1, 7);
  show_page_footer(textbase::kEndOfList, 1234, 0);
  // The footer with the larger total is written first, so the picture also shows that the second
  // call leaves nothing of it before the frame.
  show_page_footer(textbase::kMoreRows, 0, 20);
  const quaridex::testing::ScreenPicture picture{
      .text =
          "\n\n\n"
          "                                  ║ID#  Line# Total >  20 <M>ore to see    ║",
      .attributes = "\n",
      .legend = quaridex::testing::kLegend,
      .fill = 'b',
  };
  EXPECT_TRUE(quaridex::testing::screen_matches(console_, picture));
}

}  // namespace
}  // namespace quaridex::browse
