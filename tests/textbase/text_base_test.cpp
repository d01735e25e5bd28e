/*
 * Exercises how a three-file text base opens, closes and recognises its text layout, on small
 * files written to a temporary folder. An open returns 1 or 0, fills the names in the shared
 * base_, and on failure can report the file at fault. Several tests open base_ repeatedly without
 * closing it in between, so they also cover opening over an earlier state. The last test opens the
 * same bytes from a file and from an image and expects one answer from both.
 */
#include "textbase/text_base.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/fixture.hpp"
#include "support/temp_dir.hpp"

namespace quaridex::textbase {
namespace {

using quaridex::testing::QuaridexTest;
using quaridex::testing::ScopedTempDir;

class TextBaseTest : public QuaridexTest {
 protected:
  TextBase base_;
};

TEST_F(TextBaseTest, OpensAllThreeNamedFiles) {
  ScopedTempDir dir;
  for (const char* ext : {".TXT", ".LST", ".IDX"}) dir.write(std::string("B") + ext, "x");
  ASSERT_EQ(open_text_base_named(base_, dir.file("B")), 1);
  EXPECT_EQ(base_.names, (TextBaseNames{dir.file("B.TXT"), dir.file("B.LST"), dir.file("B.IDX")}));
  EXPECT_TRUE(base_.text.is_open());
  EXPECT_TRUE(base_.list.is_open());
  EXPECT_TRUE(base_.index.is_open());
  EXPECT_TRUE(text_base_open(base_));
  close_text_base(base_);
  EXPECT_FALSE(text_base_open(base_));
  EXPECT_EQ(base_.names.text_name, dir.file("B.TXT")) << "the names stay after closing";
}

TEST_F(TextBaseTest, AFailedOpenClosesWhatItOpenedAndNamesTheFile) {
  struct Case {
    const char* missing;
  } cases[] = {{".TXT"}, {".LST"}, {".IDX"}};
  for (const Case& c : cases) {
    ScopedTempDir dir;
    for (const char* ext : {".TXT", ".LST", ".IDX"}) {
      // The std::string makes this compare characters; two plain const char pointers would compare
      // addresses. For a missing .LST, B.TXT and B.IDX are written and the open must name B.LST.
      if (std::string(ext) != c.missing) dir.write(std::string("B") + ext, "x");
    }
    std::string failed;
    EXPECT_EQ(open_text_base_named(base_, dir.file("B"), &failed), 0) << c.missing;
    EXPECT_EQ(failed, dir.file(std::string("B") + c.missing)) << c.missing;
    EXPECT_FALSE(base_.text.is_open()) << c.missing;
    EXPECT_FALSE(base_.list.is_open()) << c.missing;
    EXPECT_FALSE(base_.index.is_open()) << c.missing;
    EXPECT_FALSE(text_base_open(base_)) << c.missing;
  }
}

TEST_F(TextBaseTest, AFailedOpenLeavesErrnoAsTheFailedFileLeftIt) {
  ScopedTempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  struct Row {
    const char* what;
    std::string index;
    int error;
  };
  const Row kRows[] = {{"a folder", dir.file("folder"), EISDIR}, {"missing", dir.file("missing"), ENOENT}};
  for (const Row& row : kRows) {
    // Cleared for each row, so an ENOENT or EISDIR left by earlier work cannot pass for the result
    // of this open.
    errno = 0;
    EXPECT_EQ(open_text_base_files(base_, {dir.write("t", "t"), dir.write("l", "l"), row.index}), 0) << row.what;
    EXPECT_EQ(errno, row.error) << row.what << ": closing the two that opened keeps it";
  }
}

TEST_F(TextBaseTest, OpenFilesTakesTheNamesAsTheyStand) {
  ScopedTempDir dir;
  TextBaseNames names{dir.write("story.text", "t"), dir.write("words", "l"), dir.file("nothing-here")};
  std::string failed;
  EXPECT_EQ(open_text_base_files(base_, names, &failed), 0);
  EXPECT_EQ(failed, dir.file("nothing-here"));
  EXPECT_EQ(base_.names, names) << "the names of a failed open are kept";
  // Only the index name changes. The same base_ that just failed must then open, so a failure
  // leaves nothing behind that blocks a retry.
  names.index_name = dir.write("index", "i");
  EXPECT_EQ(open_text_base_files(base_, names), 1);
}

TEST_F(TextBaseTest, TheTextIsInSlotFormWhenItsFirstSlotEndsInCrLf) {
  // One slot is 4 + 72 + 2 = 78 bytes. In the rows below, substr(0, 76) drops both CR and LF,
  // substr(0, 77) keeps the CR, and substr(0, 75) also loses the last character of the field.
  const std::string slot = std::string(4, ' ') + std::string(72, 'A') + "\r\n";
  struct Row {
    const char* what;
    std::string text;
    bool slots;
  };
  const Row kRows[] = {
      {"one slot", slot, true},
      {"three slots", slot + slot + slot, true},
      {"an empty text: a base of no lines", "", true},
      {"the only line without its CR LF", slot.substr(0, 76), true},
      {"the only line without its LF", slot.substr(0, 77), true},
      {"a first slot ending in LF CR", slot.substr(0, 76) + "\n\r" + slot, false},
      {"a first slot ending in a lone LF", slot.substr(0, 76) + "\nX" + slot, false},
      {"a first slot cut short", slot.substr(0, 75), false},
      {"the byte after a cut slot is not CR", slot.substr(0, 76) + "A", false},
      {"a plain text",
       "GNU GENERAL PUBLIC LICENSE\nVersion 3, 29 June 2007\n\nCopyright (C) 2007 Free Software\n"
       "Foundation, Inc. Everyone is permitted to copy and distribute verbatim copies\n",
       false},
      {"a plain text with CR LF lines", "Short line\r\nAnother short line\r\n" + slot, false},
  };
  ScopedTempDir dir;
  for (const Row& row : kRows) {
    // An ASSERT, because the layout checks below mean nothing unless the base is open.
    ASSERT_EQ(
        open_text_base_files(base_, {dir.write("B.TXT", row.text), dir.write("B.LST", ""), dir.write("B.IDX", "")}), 1);
    EXPECT_EQ(text_in_slot_form(base_), row.slots) << row.what << ", from the file";
    open_text_base_images(base_, {}, row.text, "", "");
    EXPECT_EQ(text_in_slot_form(base_), row.slots) << row.what << ", from an image";
  }
  // The last row leaves an image open, so it must be closed before the check with no text open.
  close_text_base(base_);
  EXPECT_FALSE(text_in_slot_form(base_)) << "no text open";
}

}  // namespace
}  // namespace quaridex::textbase
