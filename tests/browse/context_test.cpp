/*
 * Checks the context window and the prompt over it on small text bases, with scripted keys and
 * pictures of the whole screen. load_context fills the slots, show_context draws them, and
 * ask_next_action runs on top of a context already shown. A step that still wants a key when the
 * script is empty is left by an exception, so what it drew can be compared; a loop that goes on
 * afterwards has to close or redraw the windows itself.
 */
#include "browse/context.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "browse_fixture.hpp"
#include "screen/windows.hpp"
#include "textbase/result_page.hpp"

namespace quaridex::browse {
namespace {

using platform::extended_key;
using platform::KeyStroke;
using platform::ordinary_key;
using testing::BaseBytes;
using testing::book_lines;
using testing::context_picture;
using testing::kBookLines;
using testing::Picture;

KeyStroke key(char c) { return ordinary_key(static_cast<std::uint8_t>(c)); }

class ContextTest : public testing::BrowseTest {
 protected:
  // The slot's text up to its line feed.
  static std::string slot_text(int k) {
    // Slots are numbered from 1 and the array from 0. strcspn stops at the line feed or at the
    // closing zero, so an unused slot gives an empty string.
    const char* slot = context_lines()[static_cast<std::size_t>(k - 1)].data();
    return std::string(slot, std::strcspn(slot, "\n"));
  }
  // The book's line n as a slot holds it: 72 characters.
  static std::string padded(int n) {
    std::string text = testing::book_line(n);
    text.resize(72, ' ');
    return text;
  }
  const std::vector<std::string> lines_ = book_lines(kBookLines);
};

// Five lines stand on either side of the hit where the text has them: hit 40 shows 35 to 45 with
// the hit in slot 6. Hit 5 has only four lines before it, so it sits in slot 5. Near the end the
// window does not slide back: hit 93 shows 88 to 95, eight lines, and slots 9 to 11 stay empty.
TEST_F(ContextTest, ElevenLinesAroundTheHitLineWithItHighlighted) {
  struct Case {
    int hit;
    int first, last;  // the lines shown
    int slot;         // hit_slot
  } cases[] = {
      {1, 1, 11, 1}, {5, 1, 11, 5}, {6, 1, 11, 6}, {40, 35, 45, 6}, {93, 88, 95, 6}, {95, 90, 95, 6},
  };
  open_book();
  for (const Case& c : cases) {
    SCOPED_TRACE("hit line " + std::to_string(c.hit));
    screen::set_attribute(5, 7);
    screen::clear_screen();
    EXPECT_EQ(load_context(base_, c.hit), 1);
    EXPECT_EQ(hit_slot(), c.slot);
    for (int k = 1; k <= kContextSlots; ++k) {
      const int n = c.first + k - 1;
      EXPECT_EQ(slot_text(k), n <= c.last ? padded(n) : "") << "slot " << k;
      const char* slot = context_lines()[static_cast<std::size_t>(k - 1)].data();
      // slot_text cuts at the line feed and cannot tell whether it is there, so the full length is
      // checked as well.
      EXPECT_EQ(std::strlen(slot), n <= c.last ? 73u : 0u) << "slot " << k << ": 72 characters and the line feed";
    }
    show_context(c.hit);
    // Slot 1 is drawn on screen row 12, so slot s is on row 11 + s: the hit in slot 6 is
    // highlighted on row 17.
    Picture expected = context_picture(lines_, c.first, c.last, 11 + c.slot);
    EXPECT_TRUE(expected.matches(console_));
    screen::restore_window_area(screen::kContextWindow);
  }
}

TEST_F(ContextTest, HighlightIsWhiteOnAMonochromeAdapter) {
  console_.set_colour(false);
  open_book();
  load_context(base_, 40);
  show_context(40);
  EXPECT_TRUE(context_picture(lines_, 35, 45, 17, 'w').matches(console_));
}

TEST_F(ContextTest, LineNumbersBelowOneCountAsOne) {
  open_book();
  for (int line : {0, -1, -32767}) {
    SCOPED_TRACE("line " + std::to_string(line));
    screen::set_attribute(5, 7);
    screen::clear_screen();
    EXPECT_EQ(load_context(base_, line), 1);
    EXPECT_EQ(hit_slot(), 1);
    EXPECT_EQ(slot_text(1), padded(1));
    EXPECT_EQ(slot_text(11), padded(11));
    show_context(line);
    EXPECT_TRUE(context_picture(lines_, 1, 11, 12).matches(console_));
    screen::restore_window_area(screen::kContextWindow);
  }
}

TEST_F(ContextTest, AShortTextLeavesTheLaterSlotsEmpty) {
  open_base(BaseBytes({"one", "two", "three"}));
  load_context(base_, 2);
  EXPECT_EQ(hit_slot(), 2);
  // The slot is blank-padded to 72 characters, so only the word itself is compared.
  EXPECT_EQ(slot_text(3).substr(0, 5), "three");
  for (int k = 4; k <= kContextSlots; ++k) EXPECT_EQ(slot_text(k), "") << "slot " << k;
}

TEST_F(ContextTest, ResultLineNumberReadsTheRowsLineNumber) {
  open_book();
  std::string word1 = "ALPHA";
  std::string word2;
  textbase::QueryOperator op = textbase::kOneWord;
  int rows = 0;
  textbase::build_result_page(base_, pager_, word1, word2, op, 0, rows);
  ASSERT_EQ(rows, 20);
  struct Case {
    int row, line;
  } cases[] = {{1, 1}, {14, 27}, {20, 39}, {0, 0}, {21, 0}};
  for (const Case& c : cases) EXPECT_EQ(result_line_number(pager_, c.row), c.line) << "row " << c.row;
  textbase::build_result_page(base_, pager_, word1, word2, op, 20, rows);
  EXPECT_EQ(result_line_number(pager_, 7), 53) << "row 7 of page 2, numbered 27";
}

class PromptTest : public ContextTest {
 protected:
  void SetUp() override {
    ContextTest::SetUp();
    open_book();
    load_context(base_, 40);
    show_context(40);
  }
  // Highlight row 0 matches no row of the window, so every line is expected in the body colour, as
  // the viewer leaves it.
  Picture context_without_highlight() const { return context_picture(lines_, 35, 45, 0); }
};

TEST_F(PromptTest, PromptWaitsBetweenTheBrackets) {
  EXPECT_TRUE(runs_out_of_keys([this] {
    int choice = 5;
    ask_next_action(base_, choice, 40);
  }));
  Picture expected = context_picture(lines_, 35, 45, 17);
  EXPECT_TRUE(testing::with_prompt(expected).matches(console_));
  expect_cursor(50, 21, "between the brackets");
  EXPECT_TRUE(console_.cursor_visible());
}

TEST_F(PromptTest, AnswersEndThePromptAndOtherKeysAskAgain) {
  // On a PC keyboard the scan code of Del is 83, which is also the character code of S. A prompt
  // that read the second byte of an extended key as a letter would take Del for the answer S.
  const KeyStroke del = extended_key(platform::kScanDel);
  const KeyStroke up = extended_key(platform::kScanUp);  // scan code 72, the code of H
  const KeyStroke f7 = extended_key(65);                 // scan code 65, the code of A
  struct Case {
    const char* name;
    std::vector<KeyStroke> keys;
    int choice;
  } cases[] = {
      {"E", {key('E')}, kEnterNewQuery},
      {"e", {key('e')}, kEnterNewQuery},
      {"S", {key('S')}, kSelectAnotherRow},
      {"s", {key('s')}, kSelectAnotherRow},
      {"other keys first", {key('x'), key('1'), key('\r'), key('\x1b'), key(' '), key('S')}, kSelectAnotherRow},
      {"Del does not select", {del, key('e')}, kEnterNewQuery},
      {"arrows and function keys are discarded whole", {up, f7, del, key('s')}, kSelectAnotherRow},
  };
  for (const Case& c : cases) {
    keys_.add(c.keys);
    int choice = 7;
    ask_next_action(base_, choice, 40);
    EXPECT_EQ(choice, c.choice) << c.name;
    EXPECT_EQ(keys_.keys_left(), 0u) << c.name;
    EXPECT_FALSE(screen::window_saved(screen::kPromptWindow)) << c.name;
    EXPECT_EQ(screen::current_attribute(), 0x17) << c.name;
    EXPECT_TRUE(context_picture(lines_, 35, 45, 17).matches(console_)) << c.name << ": the prompt is gone";
  }
}

TEST_F(PromptTest, PromptIsDrawnAgainAfterAnotherKey) {
  for (KeyStroke k : {key('x'), extended_key(platform::kScanDel), key('7')}) {
    keys_.add(k);
    EXPECT_TRUE(runs_out_of_keys([this] {
      int choice = 0;
      ask_next_action(base_, choice, 40);
    })) << "key "
        << int(k.character) << "," << int(k.scan);
    EXPECT_EQ(keys_.keys_left(), 0u) << "both bytes of an extended key were taken";
    Picture expected = context_picture(lines_, 35, 45, 17);
    EXPECT_TRUE(testing::with_prompt(expected).matches(console_)) << "the echo is gone";
    expect_cursor(50, 21, "between the brackets again");
    // The exception left the prompt open, so it is closed here and the next key meets the bare
    // context again.
    screen::restore_window_area(screen::kPromptWindow);
  }
}

TEST_F(PromptTest, ViewThenAnswer) {
  struct Case {
    const char* name;
    std::vector<KeyStroke> keys;
    int choice;
  } cases[] = {
      {"V, Enter, E", {key('V'), key('\r'), key('E')}, kEnterNewQuery},
      {"v, r, s", {key('v'), key('r'), key('s')}, kSelectAnotherRow},
      {"V twice", {key('V'), key('R'), key('v'), key('\r'), key('S')}, kSelectAnotherRow},
  };
  // The context stays open from round to round. The first viewing takes the highlight off, and the
  // later rounds start without it.
  for (const Case& c : cases) {
    keys_.add(c.keys);
    int choice = 7;
    ask_next_action(base_, choice, 40);
    EXPECT_EQ(choice, c.choice) << c.name;
    EXPECT_EQ(keys_.keys_left(), 0u) << c.name;
    EXPECT_TRUE(context_without_highlight().matches(console_)) << c.name << ": the viewer took the highlight off";
  }
}

TEST_F(PromptTest, ThePromptComesBackOverWhatTheViewerLeft) {
  keys_.add({key('V'), extended_key(platform::kScanUp), key('\r')});
  EXPECT_TRUE(runs_out_of_keys([this] {
    int choice = 0;
    ask_next_action(base_, choice, 40);
  }));
  Picture expected = context_without_highlight();
  EXPECT_TRUE(testing::with_prompt(expected).matches(console_));
  expect_cursor(50, 21, "between the brackets");
}

TEST_F(PromptTest, AFurtherViewAfterScrollingShowsTheContextAfresh) {
  // Six Downs from row 17 scroll once: the body then shows lines 36 to 46.
  std::vector<KeyStroke> scrolled{key('V')};
  scrolled.insert(scrolled.end(), 6, extended_key(platform::kScanDown));
  scrolled.push_back(key('\r'));
  scrolled.push_back(key('v'));
  std::vector<KeyStroke> and_down_again = scrolled;
  and_down_again.insert(and_down_again.end(), 6, extended_key(platform::kScanDown));
  struct Case {
    const char* name;
    std::vector<KeyStroke> keys;
    int first, last, cursor_row;
  } cases[] = {
      {"the second V shows lines 35 to 45 again", scrolled, 35, 45, 17},
      {"the count agrees with the rows: six Downs show line 46 on row 22", and_down_again, 36, 46, 22},
  };
  for (const Case& c : cases) {
    // The round before ended inside the viewer, perhaps scrolled and without its highlight, so the
    // context is closed, loaded and drawn afresh.
    screen::restore_window_area(screen::kContextWindow);
    load_context(base_, 40);
    show_context(40);
    keys_.add(c.keys);
    EXPECT_TRUE(runs_out_of_keys([this] {
      int choice = 0;
      ask_next_action(base_, choice, 40);
    })) << c.name;
    EXPECT_TRUE(context_picture(lines_, c.first, c.last, 0).matches(console_)) << c.name;
    expect_cursor(2, c.cursor_row, c.name);
    EXPECT_FALSE(screen::window_saved(screen::kPromptWindow)) << c.name << ": the viewer runs without the prompt";
  }
}

TEST_F(PromptTest, AFurtherViewAfterAViewingThatDidNotScroll) {
  // Two Ups take the cursor from row 17 to 15 without scrolling. The second viewing starts on row
  // 17 again, so one Down gives 18; carrying on from row 15 would give 16.
  keys_.add({key('V'), extended_key(platform::kScanUp), extended_key(platform::kScanUp), key('\r'), key('V'),
             extended_key(platform::kScanDown)});
  EXPECT_TRUE(runs_out_of_keys([this] {
    int choice = 0;
    ask_next_action(base_, choice, 40);
  }));
  EXPECT_TRUE(context_without_highlight().matches(console_));
  expect_cursor(2, 18, "the second viewing starts again on row 17");
}

}  // namespace
}  // namespace quaridex::browse
