// The worked example of docs/textbase-format.md, byte for byte, and the queries it answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/base_writer.hpp"
#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "textbase/records.hpp"
#include "textbase/result_page.hpp"

namespace quaridex::textbase {
namespace {

using quaridex::testing::QuaridexTest;
using quaridex::testing::ScopedTempDir;
using namespace quaridex::testing;

const std::vector<std::string> kLines = {"Life is short.", "A long life, a good life.", "Short words."};

TEST(FormatExampleTest, TheFilesHoldTheDocumentedBytes) {
  const BaseFiles files = make_base(kLines);
  EXPECT_EQ(files.text.size(), 234u);
  EXPECT_EQ(files.text.substr(0, 78), "    Life is short." + std::string(58, ' ') + "\r\n");
  EXPECT_EQ(files.list, std::string("A                     4") + "GOOD                  8" + "IS                    2" +
                            "LIFE                  1" + "LONG                  5" + "SHORT                 3" +
                            "WORDS                11");
  EXPECT_EQ(files.index, std::string("       1 1    6") + "       1 2    0" + "       1 3   10" + "       2 1    7" +
                             "       2 2    0" + "       2 3    9" + "       2 4    0" + "       2 5    0" +
                             "       2 6    0" + "       3 1    0" + "       3 2    0");
}

class FormatExampleQueryTest : public QuaridexTest {
 protected:
  TextBase base_;
  ResultPager pager_;
};

TEST_F(FormatExampleQueryTest, TheQueriesOfTheExample) {
  ScopedTempDir dir;
  ASSERT_TRUE(install_base(base_, dir, make_base(kLines)));
  struct Case {
    const char* word1;
    const char* word2;
    QueryOperator op;
    std::vector<int> lines;
  } cases[] = {
      {"LIFE", "", kOneWord, {1, 2, 2}},
      {"LIFE", "SHORT", kAnd, {1, 2, 2}},
      {"LIFE", "SHORT", kNot, {}},
      {"LIFE", "SHORT", kOr, {1, 1, 2, 2, 3}},
  };
  for (const Case& c : cases) {
    std::string word1 = c.word1, word2 = c.word2;
    QueryOperator op = c.op;
    int rows = 0;
    // kListEnded shows that the first page, with no rows before it, already holds the whole
    // result.
    ASSERT_EQ(build_result_page(base_, pager_, word1, word2, op, 0, rows), kListEnded) << c.word1 << " " << op;
    std::vector<int> lines;
    // The line number is read back from the five characters that follow a row's first five.
    for (int i = 0; i < rows; ++i)
      lines.push_back(read_decimal(std::string(result_page(pager_)[static_cast<std::size_t>(i)].data()).substr(5, 5)));
    EXPECT_EQ(lines, c.lines) << c.word1 << " " << c.op << " " << c.word2;
  }
}

}  // namespace
}  // namespace quaridex::textbase
