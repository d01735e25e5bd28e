#include "textbase/text_base.hpp"

#include <gtest/gtest.h>

#include "support/fixture.hpp"
#include "support/temp_dir.hpp"

namespace quaridex::textbase {
namespace {

using quaridex::testing::QuaridexTest;
using quaridex::testing::ScopedTempDir;

class TextBaseTest : public QuaridexTest {};

TEST_F(TextBaseTest, OpensAllThreeNamedFiles) {
  ScopedTempDir dir;
  for (const char* ext : {".TXT", ".LST", ".IDX"}) dir.write(std::string("B") + ext, "x");
  ASSERT_EQ(open_text_base_named(dir.file("B")), 1);
  EXPECT_EQ(text_base().text_name, dir.file("B.TXT"));
  EXPECT_EQ(text_base().list_name, dir.file("B.LST"));
  EXPECT_EQ(text_base().index_name, dir.file("B.IDX"));
  EXPECT_TRUE(text_base().text.is_open());
  EXPECT_TRUE(text_base().list.is_open());
  EXPECT_TRUE(text_base().index.is_open());
  close_text_base();
  EXPECT_FALSE(text_base().text.is_open());
  EXPECT_FALSE(text_base().list.is_open());
  EXPECT_FALSE(text_base().index.is_open());
}

TEST_F(TextBaseTest, AFailedOpenClosesWhatItOpenedAndNamesTheFile) {
  struct Case {
    const char* missing;
  } cases[] = {{".TXT"}, {".LST"}, {".IDX"}};
  for (const Case& c : cases) {
    ScopedTempDir dir;
    for (const char* ext : {".TXT", ".LST", ".IDX"}) {
      if (std::string(ext) != c.missing) dir.write(std::string("B") + ext, "x");
    }
    std::string failed;
    EXPECT_EQ(open_text_base_named(dir.file("B"), &failed), 0) << c.missing;
    EXPECT_EQ(failed, dir.file(std::string("B") + c.missing)) << c.missing;
    EXPECT_FALSE(text_base().text.is_open()) << c.missing;
    EXPECT_FALSE(text_base().list.is_open()) << c.missing;
    EXPECT_FALSE(text_base().index.is_open()) << c.missing;
  }
}

TEST_F(TextBaseTest, OpenFilesTakesTheNamesAsTheyStand) {
  ScopedTempDir dir;
  text_base().text_name = dir.write("story.text", "t");
  text_base().list_name = dir.write("words", "l");
  text_base().index_name = dir.file("nothing-here");
  std::string failed;
  EXPECT_EQ(open_text_base_files(&failed), 0);
  EXPECT_EQ(failed, dir.file("nothing-here"));
  text_base().index_name = dir.write("index", "i");
  EXPECT_EQ(open_text_base_files(), 1);
}

}  // namespace
}  // namespace quaridex::textbase
