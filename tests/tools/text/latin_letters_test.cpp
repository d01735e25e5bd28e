#include "tools/text/latin_letters.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quaridex::tools {
namespace {

TEST(LatinLetters, ScriptsWithoutBlanksAreCutIntoWordsWithoutBlanksInside) {
  struct Case {
    std::u32string text;
    std::string latin;
  };
  const std::vector<Case> cases = {
      {U"礼貌待人", "limao dairen"}, {U"礼貌。", "limao."}, {U"ありがとう", "arigatou"},
      {U"аппетит", "appetit"},       {U"λόγος", "logos"},   {U"★", "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(latin_letters(c.text), c.latin) << c.latin;
  DecodeCounts counts;
  std::string out = "word";
  // Apart from the letters before it, and the caller told to set one before those after it.
  EXPECT_TRUE(append_latin_letters(out, U"礼貌", counts));
  EXPECT_EQ(out, "word limao");
  ASSERT_EQ(counts.scripts.size(), 1u);
  EXPECT_EQ(counts.scripts[0].script, "Han");
  EXPECT_EQ(counts.scripts[0].letters, 2u);
  // A symbol is '?', and counted with its example.
  EXPECT_FALSE(append_latin_letters(out, U" ★", counts));
  EXPECT_EQ(out, "word limao ?");
  EXPECT_EQ(counts.unknown, 1u);
  EXPECT_EQ(counts.unknown_examples, std::vector<std::string>{"★"});
}

}  // namespace
}  // namespace quaridex::tools
