/*
 * Puts the viewer of a hit's context through scripted keys and compares the screen, the cursor and
 * the returned flag with what a case expects. The context is loaded and shown first, since the
 * viewer works on the window those two calls put up; keys are queued next and view_text is called
 * last. Cases about movement let the keys run out, which stops the viewer while it waits and
 * leaves its screen to be looked at. Cases about the result finish with a real end key.
 */
#include "browse/text_viewer.hpp"

#include <gtest/gtest.h>

#include "browse/context.hpp"
#include "browse_fixture.hpp"
#include "screen/windows.hpp"

namespace quaridex::browse {
namespace {

using platform::extended_key;
using platform::KeyStroke;
using platform::ordinary_key;
using testing::BaseBytes;
using testing::book_lines;
using testing::context_picture;
using testing::kBookLines;

// Views the context that load_context and show_context of `hit` put up.
bool view_shown_context(textbase::TextBase& base, int hit) {
  // hit_slot() counts from 1 while context_lines() is indexed from 0, hence the minus one.
  return view_text(base, hit, hit_slot(), context_lines()[static_cast<std::size_t>(hit_slot() - 1)].data());
}

KeyStroke key(char c) { return ordinary_key(static_cast<std::uint8_t>(c)); }
const KeyStroke kUp = extended_key(platform::kScanUp);
const KeyStroke kDown = extended_key(platform::kScanDown);

std::vector<KeyStroke> repeated(KeyStroke k, int times) {
  return std::vector<KeyStroke>(static_cast<std::size_t>(times), k);
}
std::vector<KeyStroke> operator+(std::vector<KeyStroke> a, const std::vector<KeyStroke>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct ViewCase {
  const char* name;
  int hit;
  std::vector<KeyStroke> keys;
  int first, last;  // lines the body shows
  int cursor_row;
};

class TextViewerTest : public testing::BrowseTest {
 protected:
  // Shows the context of `hit` and views it with `keys` until they run out.
  void view_until_keys_run_out(int hit, const std::vector<KeyStroke>& keys, const std::string& why) {
    load_context(base_, hit);
    show_context(hit);
    keys_.add(keys);
    // A viewer that returned by itself would fail here, so none of the keys given may be one that
    // ends the viewing.
    EXPECT_TRUE(runs_out_of_keys([this, hit] { view_shown_context(base_, hit); })) << why;
  }
  void fresh_screen() {
    // A viewing leaves its window up, so it has to come down before the next context is shown; the
    // check covers the first case, when no area is saved yet.
    if (screen::window_saved(screen::kContextWindow)) screen::restore_window_area(screen::kContextWindow);
  }
  // Views each case afresh and compares the whole screen and the cursor.
  void check_cases(const std::vector<std::string>& lines, const std::vector<ViewCase>& cases) {
    for (const ViewCase& c : cases) {
      fresh_screen();
      view_until_keys_run_out(c.hit, c.keys, c.name);
      EXPECT_TRUE(context_picture(lines, c.first, c.last, 0).matches(console_)) << c.name;
      expect_cursor(2, c.cursor_row, c.name);
      EXPECT_TRUE(console_.cursor_visible()) << c.name << ": the cursor shows while a key is awaited";
    }
  }
};

TEST_F(TextViewerTest, MovesLineByLineAndScrollsAtBothEdges) {
  open_book();
  const std::vector<ViewCase> cases = {
      {"viewing starts on the hit line's row, its highlight gone", 40, {}, 35, 45, 17},
      {"hit line 3 starts on row 14", 3, {}, 1, 11, 14},
      {"hit line 3: two Ups reach line 1 on row 12", 3, repeated(kUp, 2), 1, 11, 12},
      {"hit line 3: a third Up does nothing", 3, repeated(kUp, 3), 1, 11, 12},
      {"hit line 40: five Ups reach row 12", 40, repeated(kUp, 5), 35, 45, 12},
      {"hit line 40: the sixth Up scrolls line 34 in", 40, repeated(kUp, 6), 34, 44, 12},
      {"hit line 40: eight Ups", 40, repeated(kUp, 8), 32, 42, 12},
      {"hit line 40: five Downs reach row 22", 40, repeated(kDown, 5), 35, 45, 22},
      {"Down on row 22 scrolls line 46 in", 40, repeated(kDown, 6), 36, 46, 22},
      {"scroll down, then up to the top and over it", 40, repeated(kDown, 6) + repeated(kUp, 11), 35, 45, 12},
      {"Down stops at the last line of the text", 90, repeated(kDown, 10), 85, 95, 22},
      {"Up scrolls down to line 1 and no further", 7, repeated(kUp, 9), 1, 11, 12},
      {"hit line 1", 1, repeated(kUp, 1) + repeated(kDown, 3), 1, 11, 15},
  };
  check_cases(book_lines(kBookLines), cases);
}

TEST_F(TextViewerTest, DownStopsAtTheEndOfAShortText) {
  // Eight lines do not fill the eleven rows: the last one stands on row 12 + 7 = 19, and Down has
  // to stop there instead of on row 22.
  const std::vector<std::string> lines = book_lines(8);
  open_base(BaseBytes(lines));
  const std::vector<ViewCase> cases = {
      {"five Downs reach line 8 on row 19", 3, repeated(kDown, 5), 1, 8, 19},
      {"further Downs do nothing", 3, repeated(kDown, 9), 1, 8, 19},
      {"and Up still works", 3, repeated(kDown, 9) + repeated(kUp, 2), 1, 8, 17},
  };
  check_cases(lines, cases);
}

TEST_F(TextViewerTest, EnterAndREndTheViewing) {
  open_book();
  for (const KeyStroke end : {key('\r'), key('R'), key('r')}) {
    SCOPED_TRACE("end key " + std::to_string(end.character));
    fresh_screen();
    load_context(base_, 40);
    show_context(40);
    // From row 17 two Downs and an Up lead to row 18 without touching an edge; the end key comes
    // last, so no key may be left over.
    keys_.add({kDown, kDown, kUp, end});
    EXPECT_FALSE(view_shown_context(base_, 40)) << "the body did not scroll";
    EXPECT_EQ(keys_.keys_left(), 0u);
    EXPECT_TRUE(context_picture(book_lines(kBookLines), 35, 45, 0).matches(console_));
    EXPECT_FALSE(console_.cursor_visible()) << "the viewing ends with the cursor hidden";
    expect_cursor(2, 18, "where the viewing left it");
  }
}

TEST_F(TextViewerTest, OtherKeysDoNothing) {
  open_book();
  const std::vector<KeyStroke> others = {
      key('\x1b'),
      extended_key(platform::kScanPageUp),
      extended_key(platform::kScanPageDown),
      extended_key(platform::kScanLeft),
      extended_key(platform::kScanRight),
      extended_key(platform::kScanHome),
      extended_key(platform::kScanEnd),
      extended_key(platform::kScanF1),
      key('q'),
      key('E'),
      key('S'),
      key('V'),
      key('M'),
      key('8'),
      key(' '),
      key('\b'),
  };
  view_until_keys_run_out(40, others, "still viewing");
  EXPECT_TRUE(context_picture(book_lines(kBookLines), 35, 45, 0).matches(console_));
  expect_cursor(2, 17, "the cursor did not move");
}

TEST_F(TextViewerTest, HitLinesBelowOneStartAtLineOne) {
  open_book();
  view_until_keys_run_out(0, {kUp, kDown, kDown}, "still viewing");
  EXPECT_TRUE(context_picture(book_lines(kBookLines), 1, 11, 0).matches(console_));
  expect_cursor(2, 14, "Up on line 1 did nothing; two Downs");
}

TEST_F(TextViewerTest, ItTellsWhetherItScrolledTheBody) {
  open_book();
  struct Case {
    const char* name;
    int hit;
    std::vector<KeyStroke> keys;
    // The flag stays set once a scroll has happened: six Downs scroll once, and a single Up after
    // them only moves the cursor to row 21.
    bool scrolled;
  } cases[] = {
      {"within the rows", 40, repeated(kDown, 5) + repeated(kUp, 10), false},
      {"Down past row 22", 40, repeated(kDown, 6), true},
      {"Up past row 12", 40, repeated(kUp, 6), true},
      {"scrolled and back", 40, repeated(kDown, 6) + repeated(kUp, 1), true},
      {"Down at the end of the text does not scroll", 90, repeated(kDown, 10), false},
      {"Up at line 1 does not scroll", 3, repeated(kUp, 5), false},
  };
  for (const Case& c : cases) {
    if (screen::window_saved(screen::kContextWindow)) screen::restore_window_area(screen::kContextWindow);
    load_context(base_, c.hit);
    show_context(c.hit);
    keys_.add(c.keys);
    // R makes the viewer return; a run cut short by missing keys would give no value to compare.
    keys_.add({key('R')});
    EXPECT_EQ(view_shown_context(base_, c.hit), c.scrolled) << c.name;
    EXPECT_EQ(keys_.keys_left(), 0u) << c.name;
  }
}

TEST_F(TextViewerTest, MonochromeHighlightGoesToo) {
  console_.set_colour(false);
  open_book();
  load_context(base_, 5);
  show_context(5);
  EXPECT_TRUE(context_picture(book_lines(kBookLines), 1, 11, 16, 'w').matches(console_));
  keys_.add(key('r'));
  view_shown_context(base_, 5);
  EXPECT_TRUE(context_picture(book_lines(kBookLines), 1, 11, 0).matches(console_));
}

}  // namespace
}  // namespace quaridex::browse
