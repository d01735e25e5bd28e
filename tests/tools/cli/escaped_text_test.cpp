/*
 * Pins the exact text that awkward bytes become before they are shown. escape_bytes leaves only
 * printable ASCII, with the backslash doubled, while escape_name also lets printable UTF-8
 * through. The last test checks that tool_message shows its file name escaped in the same way.
 */
#include "tools/cli/escaped_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/cli/messages.hpp"

namespace quaridex::tools {
namespace {

TEST(EscapedText, BytesOfABaseAreShownAsPrintableAscii) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string shown;
  };
  // The NUL case gives its length, 6, because a string made from the literal alone would end at
  // the NUL and hold just "a".
  const std::vector<Case> cases = {
      {"printable ASCII stays", "LIFE & family 12", "LIFE & family 12"},
      {"a title and a clear screen", "\x1b]0;PWN\x07\x1b[2J", "\\x1B]0;PWN\\x07\\x1B[2J"},
      {"NUL, CR, LF, DEL", std::string("a\0b\r\n\x7f", 6), "a\\x00b\\x0D\\x0A\\x7F"},
      {"cp437 letters and C1 bytes", "caf\x82 \x9b", "caf\\x82 \\x9B"},
      {"a backslash is doubled, so \\x1B typed in a base stays apart", "\\x1B", "\\\\x1B"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_bytes(c.bytes), c.shown) << c.name;
}

TEST(EscapedText, NamesKeepPrintableUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string shown;
  };
  // Two literals are split before the b: a hex escape takes in every hex digit that follows, so it
  // would swallow the letter.
  const std::vector<Case> cases = {
      {"a plain name", "dir/BOOK.TXT", "dir/BOOK.TXT"},
      {"accented letters as typed", "caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
      {"an escape sequence in a name", "a\x1b[31mb", "a\\x1B[31mb"},
      {"a C1 control in UTF-8",
       "a\xC2\x9B"
       "b",
       "a\\xC2\\x9Bb"},
      {"a right-to-left override",
       "a\xE2\x80\xAE"
       "b",
       "a\\xE2\\x80\\xAEb"},
      {"bytes that are not UTF-8", "caf\x82", "caf\\x82"},
      {"a sequence cut at the end", "ab\xE2\x96", "ab\\xE2\\x96"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_name(c.bytes), c.shown) << c.name;
}

TEST(EscapedText, MessagesEscapeTheFileName) {
  EXPECT_EQ(tool_message("B\x1b[2J.TXT", "line 3", "fault"), "quaridex-base: B\\x1B[2J.TXT: line 3: fault");
}

}  // namespace
}  // namespace quaridex::tools
