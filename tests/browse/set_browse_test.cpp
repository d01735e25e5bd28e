// A set of three small volumes browsed as one text: its rows, totals, context window and
// viewer against pictures laid out from the set's lines, and every screen of a session
// against the same session over one base that holds the three volumes' lines in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browse/context.hpp"
#include "browse/result_list.hpp"
#include "browse/text_viewer.hpp"
#include "browse_fixture.hpp"
#include "screen/windows.hpp"
#include "textbase/set_result_page.hpp"
#include "textbase/text_set.hpp"

namespace quaridex::browse {
namespace {

using platform::extended_key;
using platform::KeyStroke;
using platform::ordinary_key;
using testing::BaseBytes;
using testing::context_picture;
using testing::Picture;
using testing::result_page_picture;
using testing::result_row;
using textbase::kAnd;
using textbase::kNot;
using textbase::kOneWord;
using textbase::kOr;
using textbase::QueryOperator;

KeyStroke key(char c) { return ordinary_key(static_cast<std::uint8_t>(c)); }
const KeyStroke kUp = extended_key(platform::kScanUp);
const KeyStroke kDown = extended_key(platform::kScanDown);

// `times` must not be negative: the cast to an unsigned size would turn -1 into an enormous count.
std::vector<KeyStroke> repeated(KeyStroke k, int times) {
  return std::vector<KeyStroke>(static_cast<std::size_t>(times), k);
}
// Takes the left sequence by value, so the operands stay as they were and a chain of additions
// plays its keys from left to right.
std::vector<KeyStroke> operator+(std::vector<KeyStroke> a, const std::vector<KeyStroke>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Volumes of 30, 25 and 20 lines: set lines 1-30, 31-55 and 56-75. ALPHA begins the odd
// lines of each volume that no other word begins (15 + 12 + 7 = 34 rows, so the first page
// ends in the second volume); EDGE the second volume's first line; KAPPA the first volume's last line only;
// OMEGA lines 3 and 15 of the last volume only (set lines 58 and 70), PSI its line 5 (set
// line 60, near the first OMEGA); BETA the other even lines.
constexpr int kVolumeLines[] = {30, 25, 20};
constexpr int kSetLines = 75;

std::string set_line(int volume, int n, int through) {
  const std::string where = " is line " + std::to_string(n) + " of volume " + std::to_string(volume) + ", " +
                            std::to_string(through) + " through";
  if (volume == 2 && n == 1) return "EDGE" + where;
  if (volume == 1 && n == 30) return "KAPPA" + where;
  if (volume == 3 && (n == 3 || n == 15)) return "OMEGA" + where;
  if (volume == 3 && n == 5) return "PSI" + where;
  if (n % 2 == 1) return "ALPHA" + where;
  return "BETA" + where;
}

// Each volume's lines, and all of them in order.
std::vector<std::vector<std::string>> volume_lines() {
  std::vector<std::vector<std::string>> volumes;
  int through = 0;
  for (int v = 1; v <= 3; ++v) {
    volumes.emplace_back();
    for (int n = 1; n <= kVolumeLines[v - 1]; ++n) volumes.back().push_back(set_line(v, n, ++through));
  }
  return volumes;
}

std::vector<std::string> all_lines() {
  std::vector<std::string> lines;
  for (const auto& volume : volume_lines()) lines.insert(lines.end(), volume.begin(), volume.end());
  return lines;
}

// The rows a query for `word` lists over the lines, by a scan of them: every line that
// `word` begins, numbered on, its excerpt the line's first 28 characters (a word at column
// 1 starts its excerpt).
std::vector<std::string> rows_of(const std::vector<std::string>& lines, const std::string& word) {
  std::vector<std::string> rows;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    // Searching backwards from position 0 can match at the start of the line and nowhere else. The
    // blank after the word keeps a longer word that merely begins with it from counting. A word
    // that begins no line gives an empty list.
    if (lines[n].rfind(word + " ", 0) == 0) {
      rows.push_back(result_row(static_cast<int>(rows.size()) + 1, static_cast<int>(n) + 1, lines[n].substr(0, 28)));
    }
  }
  return rows;
}

// `end` is cut back to the number of rows, but `first` is not, so it must not lie beyond them.
std::vector<std::string> slice(const std::vector<std::string>& rows, std::size_t first, std::size_t end) {
  return {rows.begin() + static_cast<std::ptrdiff_t>(first),
          rows.begin() + static_cast<std::ptrdiff_t>(std::min(end, rows.size()))};
}

// Both forms are 19 characters long for totals up to 9999, the blanks after <R>estart making up
// the difference. `total` counts the rows listed up to and including this page: 20 on the first
// ALPHA page, 34 on the second.
std::string footer(bool more, std::size_t total) {
  char text[32];
  std::snprintf(text, sizeof text, more ? ">%4zu <M>ore to see" : "=%4zu <R>estart    ", total);
  return text;
}

// What a session left: every cell and the cursor.
struct Screen {
  std::vector<platform::Cell> cells;
  int column = 0;
  int row = 0;
  bool operator==(const Screen&) const = default;
};

class SetBrowseTest : public testing::BrowseTest {
 protected:
  // The volumes and their listing must be on disk before open_set reads them. ONE holds the same
  // 75 lines as a single base and stays unopened until the session test compares the two. A failed
  // assertion in open_set is fatal, and googletest then skips the test body.
  void SetUp() override {
    BrowseTest::SetUp();
    const auto volumes = volume_lines();
    for (std::size_t v = 0; v < volumes.size(); ++v) BaseBytes(volumes[v]).write(dir_, "SET" + std::to_string(v + 1));
    dir_.write("SET.volumes", "# volume and the line of the source it starts at\nSET1 1\nSET2 31\nSET3 56\n");
    BaseBytes(all_lines()).write(dir_, "ONE");
    open_set();
  }
  void TearDown() override {
    textbase::close_text_set(set_);
    BrowseTest::TearDown();
  }
  void open_set() { ASSERT_EQ(textbase::open_listed_set(set_, dir_.file("SET.volumes"), 0), 1); }
  // Tests that loop over cases call this before each one, so that no window, bar or text left by
  // the case before shows up in the next picture. The modules are reset first because the window
  // table, the attribute and the cleared screen are then set up on top of that state.
  void fresh_screen() {
    testing::reset_all_modules();
    screen::init_window_table();
    screen::set_attribute(5, 7);
    screen::clear_screen();
  }
  // Copies the console, so the result outlasts a later fresh_screen. Coordinates count from 1 and
  // cells are stored row by row: column c of row r lands at index (r - 1) * 80 + (c - 1), 2000
  // cells in all.
  Screen screen_now() const {
    Screen s;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) s.cells.push_back(console_.cell(column, row));
    }
    s.column = console_.cursor_column();
    s.row = console_.cursor_row();
    return s;
  }
  // Views the context of `hit` through the set with `keys` until they run out.
  void view_until_keys_run_out(int hit, const std::vector<KeyStroke>& keys, const std::string& why) {
    // The order matters: load_context fills the slots that show_context draws and that hit_slot
    // and context_lines then hand to the viewer. Slots count from 1, hence the - 1. The keys
    // contain nothing that leaves the viewer, so it stops for want of a key and the screen stays
    // as the last key left it.
    fresh_screen();
    load_context(set_, hit);
    show_context(hit);
    keys_.add(keys);
    EXPECT_TRUE(runs_out_of_keys([this, hit] {
      view_text(set_, hit, hit_slot(), context_lines()[static_cast<std::size_t>(hit_slot() - 1)].data());
    })) << why;
  }

  // Indexed from 0, while set lines count from 1: set line n is lines_[n - 1].
  const std::vector<std::string> lines_ = all_lines();
  textbase::TextSet set_;
  textbase::SetPager set_pager_;
};

TEST_F(SetBrowseTest, TheSetIsOpenWholeWithItsLinesNumberedOn) {
  EXPECT_EQ(set_.volumes.size(), 3u);
  EXPECT_EQ(textbase::set_line_count(set_), kSetLines);
  char buffer[textbase::kTextFieldBytes + 1];
  // The two ends of the set and both sides of each volume edge, 30|31 and 55|56, where a wrong
  // offset would show first.
  for (const int line : {1, 30, 31, 55, 56, 75}) {
    ASSERT_GT(textbase::read_set_line(set_, line, buffer), 0) << line;
    EXPECT_EQ(std::string(buffer).substr(0, lines_[line - 1].size()), lines_[line - 1]) << line;
  }
  EXPECT_EQ(textbase::read_set_line(set_, kSetLines + 1, buffer), 0) << "past the set's last line";
}

TEST_F(SetBrowseTest, AWordOnlyTheLastVolumeHoldsListsItsLinesThroughTheSet) {
  const std::vector<std::string> rows = rows_of(lines_, "OMEGA");
  ASSERT_EQ(rows.size(), 2u);
  // Checks the expected rows themselves: the number fills five columns and the line six, and the
  // line is 58 (30 + 25 + 3), counted through the set and not the 3 it has within its volume.
  EXPECT_EQ(rows[0].substr(0, 11), "1    58    ");
  screen::open_window(screen::kResultWindow);
  EXPECT_TRUE(runs_out_of_keys([this] { browse_results(set_, set_pager_, "OMEGA", "", kOneWord); }));
  EXPECT_TRUE(result_page_picture(rows, footer(false, 2), 1).matches(console_));
}

TEST_F(SetBrowseTest, RowsRunOnAcrossVolumesPageByPage) {
  const std::vector<std::string> alpha = rows_of(lines_, "ALPHA");
  ASSERT_EQ(alpha.size(), 34u) << "15, 12 and 7 in the three volumes";
  const std::vector<std::string> either{result_row(1, 30, lines_[29].substr(0, 28)),
                                        result_row(2, 58, lines_[57].substr(0, 28)),
                                        result_row(3, 70, lines_[69].substr(0, 28))};
  const std::vector<std::string> omega_far_from_psi{result_row(1, 70, lines_[69].substr(0, 28))};
  struct Case {
    const char* name;
    std::string word1, word2;
    QueryOperator op;
    std::vector<KeyStroke> keys;
    std::vector<std::string> rows;
    std::string footer;
    // The page row the bar ends on, counted from 1. Up from row 1 wraps to the last row, which is
    // 14 on the second ALPHA page (34 - 20).
    int bar;
  } cases[] = {
      {"the first page ends in the second volume", "ALPHA", "", kOneWord, {}, slice(alpha, 0, 20), footer(true, 20), 1},
      {"the second page runs into the last volume and ends the list",
       "ALPHA",
       "",
       kOneWord,
       {key('M'), kUp},
       slice(alpha, 20, 34),
       footer(false, 34),
       14},
      {"M on the last page keeps it",
       "ALPHA",
       "",
       kOneWord,
       {key('M'), key('M')},
       slice(alpha, 20, 34),
       footer(false, 34),
       1},
      {"R starts over at the first volume",
       "ALPHA",
       "",
       kOneWord,
       {key('M'), key('R')},
       slice(alpha, 0, 20),
       footer(true, 20),
       1},
      {"OR of words of the first and the last volume", "KAPPA", "OMEGA", kOr, {}, either, footer(false, 3), 1},
      {"OR whose first word only the last volume lists",
       "OMEGA",
       "NOWHERE",
       kOr,
       {},
       rows_of(lines_, "OMEGA"),
       footer(false, 2),
       1},
      {"NOT whose second word only the last volume lists",
       "OMEGA",
       "PSI",
       kNot,
       {},
       omega_far_from_psi,
       footer(false, 1),
       1},
      {"NOT with its second word absent from the last volume",
       "OMEGA",
       "KAPPA",
       kNot,
       {},
       rows_of(lines_, "OMEGA"),
       footer(false, 2),
       1},
  };
  // set_pager_ passes from case to case without a reset here, so the cases also require
  // browse_results to begin at the query's first row, whatever page the previous one stopped on.
  for (const Case& c : cases) {
    fresh_screen();
    screen::open_window(screen::kResultWindow);
    keys_.add(c.keys);
    EXPECT_TRUE(runs_out_of_keys([&] { browse_results(set_, set_pager_, c.word1, c.word2, c.op); })) << c.name;
    EXPECT_TRUE(result_page_picture(c.rows, c.footer, c.bar).matches(console_)) << c.name;
  }
}

TEST_F(SetBrowseTest, AHitOnAVolumesFirstLineShowsThePreviousVolumesLastLinesAbove) {
  struct Case {
    const char* name;
    int hit;
    // The window has eleven slots on screen rows 12 to 22, with the hit in the sixth, row 17, and
    // five lines on either side: hit 31 shows 26 to 36. For hit 75 the lines end at row 17.
    int first, last, highlight_row;
  } cases[] = {
      {"the second volume's first line, under the first volume's last five", 31, 26, 36, 17},
      {"the last volume's first line", 56, 51, 61, 17},
      {"the first volume's last line, over the second volume's first five", 30, 25, 35, 17},
      {"the set's last line: the slots after it stay empty", 75, 70, 75, 17},
  };
  for (const Case& c : cases) {
    fresh_screen();
    EXPECT_EQ(load_context(set_, c.hit), 1) << c.name;
    show_context(c.hit);
    EXPECT_TRUE(context_picture(lines_, c.first, c.last, c.highlight_row).matches(console_)) << c.name;
  }
}

TEST_F(SetBrowseTest, TheRowPickedInTheListOpensItsContextAcrossTheEdge) {
  screen::open_window(screen::kResultWindow);
  keys_.add({key('\r')});
  EXPECT_TRUE(runs_out_of_keys([this] { browse_results(set_, set_pager_, "EDGE", "", kOneWord); }));
  EXPECT_EQ(result_line_number(set_pager_, 1), 31);
  Picture expected = result_page_picture(rows_of(lines_, "EDGE"), footer(false, 1), 1);
  // The context covers rows 9 to 23 at full width, and the list remains visible above and below
  // it. The prompt is laid on last, over both.
  expected.overlay(context_picture(lines_, 26, 36, 17), 1, 9, 80, 23);
  EXPECT_TRUE(testing::with_prompt(expected).matches(console_));
}

TEST_F(SetBrowseTest, TheViewerScrollsAcrossAVolumesEdgeBothWays) {
  struct Case {
    const char* name;
    int hit;
    std::vector<KeyStroke> keys;
    int first, last;  // the lines the body shows
    int cursor_row;
  } cases[] = {
      {"up from the second volume into the first", 40, repeated(kUp, 10), 30, 40, 12},
      {"up across both edges", 60, repeated(kUp, 40), 20, 30, 12},
      {"down from the second volume into the last", 50, repeated(kDown, 8), 48, 58, 22},
      {"down across both edges", 20, repeated(kDown, 45), 55, 65, 22},
      {"down stops at the set's last line", 72, repeated(kDown, 20), 67, 75, 20},
      {"down across and back up", 50, repeated(kDown, 8) + repeated(kUp, 13), 45, 55, 12},
  };
  for (const Case& c : cases) {
    view_until_keys_run_out(c.hit, c.keys, c.name);
    EXPECT_TRUE(context_picture(lines_, c.first, c.last, 0).matches(console_)) << c.name;
    expect_cursor(2, c.cursor_row, c.name);
  }
}

// A session over the set and the same over one base of its lines: every screen of the set
// is the base's, cell for cell.
TEST_F(SetBrowseTest, ASessionShowsWhatItShowsOverOneBaseOfTheSameLines) {
  const std::vector<KeyStroke> enter{key('\r')};
  struct Case {
    const char* name;
    std::string word1, word2;
    QueryOperator op;
    std::vector<KeyStroke> keys;
  } cases[] = {
      {"pages, restart and a view across an edge", "ALPHA", "", kOneWord,
       std::vector<KeyStroke>{key('M'), key('M'), key('R'), kDown, kDown, kUp, key('\r'), key('V')} +
           repeated(kDown, 7) + std::vector<KeyStroke>{key('\r'), key('S'), key('M'), kDown, key('\r'), key('v')} +
           repeated(kUp, 30)},
      {"a second view after scrolling", "EDGE", "", kOneWord,
       enter + std::vector<KeyStroke>{key('V')} + repeated(kUp, 9) + enter + std::vector<KeyStroke>{key('V')} +
           repeated(kDown, 9)},
      {"the last volume's word, viewed to the end", "OMEGA", "", kOneWord,
       std::vector<KeyStroke>{kDown} + enter + std::vector<KeyStroke>{key('V')} + repeated(kDown, 12)},
      {"a query with nothing found", "NOWHERE", "", kOneWord, {}},
      {"an AND of words no volume holds both of", "KAPPA", "PSI", kAnd, {}},
      {"an AND of words one volume holds", "OMEGA", "PSI", kAnd, {}},
      {"an OR over the first and the last volume", "KAPPA", "OMEGA", kOr, {kDown, kDown, key('\r')}},
  };
  for (const Case& c : cases) {
    fresh_screen();
    open_set();
    screen::open_window(screen::kResultWindow);
    keys_.add(c.keys);
    EXPECT_TRUE(runs_out_of_keys([&] { browse_results(set_, set_pager_, c.word1, c.word2, c.op); })) << c.name;
    // Must be taken before fresh_screen below wipes the console for the run over the single base.
    const Screen over_set = screen_now();

    fresh_screen();
    ASSERT_EQ(textbase::open_text_base_named(base_, dir_.file("ONE")), 1);
    screen::open_window(screen::kResultWindow);
    keys_.add(c.keys);
    EXPECT_TRUE(runs_out_of_keys([&] { browse_results(base_, pager_, c.word1, c.word2, c.op); })) << c.name;
    EXPECT_TRUE(over_set == screen_now()) << c.name;
  }
}

// A set whose first volume is nearly full: the second volume's lines pass 99,999 through
// the set, and the rows show the last five digits of their line from 100,000 on, while the
// context shows the lines themselves.
using LongSetTest = testing::BrowseTest;

TEST_F(LongSetTest, LinesPast99999ShowTheirLastFiveDigitsAndTheContextTheLinesThemselves) {
  constexpr int kFirstVolumeLines = 99995;
  std::vector<std::string> lines(kFirstVolumeLines, "");
  lines.back() = "the first volume's last line";
  BaseBytes(lines).write(dir_, "BIG1");
  std::vector<std::string> second;
  for (int n = 1; n <= 20; ++n) {
    second.push_back(n >= 3 && n <= 12 ? "OMEGA on line " + std::to_string(kFirstVolumeLines + n) : "filler");
  }
  BaseBytes(second).write(dir_, "BIG2");
  dir_.write("BIG.volumes", "BIG1 1\nBIG2 99996\n");
  // Until here `lines` was the first volume alone, as written to BIG1; from now on it is the whole
  // set, which the rows and the context picture index.
  lines.insert(lines.end(), second.begin(), second.end());
  textbase::TextSet set;
  ASSERT_EQ(textbase::open_listed_set(set, dir_.file("BIG.volumes"), 0), 1);
  EXPECT_EQ(textbase::set_line_count(set), kFirstVolumeLines + 20);

  textbase::SetPager pager;
  screen::open_window(screen::kResultWindow);
  keys_.add({kDown, kDown, kDown, kDown, key('\r')});
  EXPECT_TRUE(runs_out_of_keys([&] { browse_results(set, pager, "OMEGA", "", kOneWord); }));
  const char* shown[] = {"99998", "99999", "00000", "00001", "00002", "00003", "00004", "00005", "00006", "00007"};
  std::vector<std::string> rows;
  for (int k = 0; k < 10; ++k) {
    char row[64];
    std::snprintf(row, sizeof row, "%-5d%-6s%-28s", k + 1, shown[k],
                  lines[static_cast<std::size_t>(kFirstVolumeLines + 2 + k)].substr(0, 28).c_str());
    rows.emplace_back(row);
  }
  EXPECT_EQ(result_line_number(pager, 5), 100002) << "the row stands for its whole line";
  Picture expected = result_page_picture(rows, footer(false, 10), 5);
  expected.overlay(context_picture(lines, 99997, 100007, 17), 1, 9, 80, 23);
  EXPECT_TRUE(testing::with_prompt(expected).matches(console_));
  // This set is local to the test and the plain fixture knows nothing of it, so it is closed here.
  textbase::close_text_set(set);
}

}  // namespace
}  // namespace quaridex::browse
