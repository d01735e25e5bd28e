#include "browse/text_output.hpp"

#include <gtest/gtest.h>

#include "browse/context.hpp"
#include "browse/result_list.hpp"
#include "browse/text_viewer.hpp"
#include "browse_fixture.hpp"
#include "screen/windows.hpp"
#include "textbase/result_page.hpp"

namespace quaridex::browse {
namespace {

using testing::BaseBytes;
using testing::context_picture;
using testing::Picture;

// Lines of a text from elsewhere, with bytes that would move the cursor, and the same lines
// as they must show.
const std::vector<std::string> kForeignLines = {
    "first line",
    "TAB\there CR\rback BS\bBEL\aend",
    "LF\ninside the slot",
    "last line",
};
const std::vector<std::string> kShownLines = {
    "first line",
    "TAB here CR back BS BEL end",
    "LF inside the slot",
    "last line",
};

class TextOutputTest : public testing::BrowseTest {};

TEST_F(TextOutputTest, ControlBytesOfTheTextShowAsBlanksInTheContextWindow) {
  open_base(BaseBytes(kForeignLines));
  load_context(base_, 2);
  show_context(2);
  Picture expected = context_picture(kShownLines, 1, 4, 13);
  EXPECT_TRUE(expected.matches(console_));
  EXPECT_EQ(console_.bells(), 0) << "a bell byte in the text does not ring";
}

TEST_F(TextOutputTest, ControlBytesShowAsBlanksInTheViewer) {
  open_base(BaseBytes(kForeignLines));
  load_context(base_, 2);
  show_context(2);
  keys_.add_text("\r");
  view_text(base_, 2, hit_slot(), context_lines()[static_cast<std::size_t>(hit_slot() - 1)].data());
  // The viewer wrote line 2 again, without its highlight and without breaking out of its row.
  Picture expected = context_picture(kShownLines, 1, 4, 0);
  EXPECT_TRUE(expected.matches(console_));
}

TEST_F(TextOutputTest, ControlBytesShowAsBlanksInAResultRow) {
  open_base(BaseBytes(kForeignLines));
  std::string word1 = "BEL";
  std::string word2;
  textbase::QueryOperator op = textbase::kOneWord;
  int rows = 0;
  ASSERT_EQ(textbase::build_result_page(base_, pager_, word1, word2, op, 0, rows), textbase::kListEnded);
  ASSERT_EQ(rows, 1);
  screen::open_window(screen::kResultWindow);
  show_result_rows(pager_, rows);
  // BEL is the sixth word, at column 21: the excerpt starts at column 8 of the line.
  EXPECT_EQ(testing::screen_row(console_, 5).substr(34), "║1    2     e CR back BS BEL end         ║");
  for (int row = 2; row <= 25; ++row) {
    EXPECT_EQ(console_.cell(76, row).character, row == 2    ? 0xBB
                                                : row == 4  ? 0xB9
                                                : row == 25 ? 0xBC
                                                            : 0xBA)
        << "the right frame of the result window on row " << row;
  }
}

TEST_F(TextOutputTest, AFinalLineFeedStillEndsTheLine) {
  screen::goto_xy(5, 3);
  put_text_line("ab\n");
  EXPECT_EQ(console_.cursor_column(), 1);
  EXPECT_EQ(console_.cursor_row(), 4);
  EXPECT_EQ(testing::screen_row(console_, 3), "    ab");
}

}  // namespace
}  // namespace quaridex::browse
