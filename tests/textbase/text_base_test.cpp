#include "textbase/text_base.hpp"

#include <gtest/gtest.h>

#include "support/fixture.hpp"
#include "textbase/base_files.hpp"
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
  EXPECT_EQ(text_base_names(), (TextBaseNames{dir.file("B.TXT"), dir.file("B.LST"), dir.file("B.IDX")}));
  EXPECT_TRUE(base_text_file().is_open());
  EXPECT_TRUE(base_list_file().is_open());
  EXPECT_TRUE(base_index_file().is_open());
  EXPECT_TRUE(text_base_open());
  close_text_base();
  EXPECT_FALSE(text_base_open());
  EXPECT_EQ(text_base_names().text_name, dir.file("B.TXT")) << "the names stay after closing";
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
    EXPECT_FALSE(base_text_file().is_open()) << c.missing;
    EXPECT_FALSE(base_list_file().is_open()) << c.missing;
    EXPECT_FALSE(base_index_file().is_open()) << c.missing;
    EXPECT_FALSE(text_base_open()) << c.missing;
  }
}

TEST_F(TextBaseTest, OpenFilesTakesTheNamesAsTheyStand) {
  ScopedTempDir dir;
  TextBaseNames names{dir.write("story.text", "t"), dir.write("words", "l"), dir.file("nothing-here")};
  std::string failed;
  EXPECT_EQ(open_text_base_files(names, &failed), 0);
  EXPECT_EQ(failed, dir.file("nothing-here"));
  EXPECT_EQ(text_base_names(), names) << "the names of a failed open are kept";
  names.index_name = dir.write("index", "i");
  EXPECT_EQ(open_text_base_files(names), 1);
}

}  // namespace
}  // namespace quaridex::textbase
