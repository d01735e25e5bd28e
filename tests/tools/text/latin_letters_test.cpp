#include "tools/text/latin_letters.hpp"

#include <gtest/gtest.h>
#include <unicode/translit.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/text/source_text.hpp"

namespace quaridex::tools {
namespace {

// Every Latin letter that ICU's Latin-ASCII writes as ASCII letters folds as it writes it,
// kra as the q of Greenlandic's modern spelling among them; asked again, from the kept
// answers, the same.
TEST(LatinLetters, TheFoldingOfLatinLettersIsIcusLatinAscii) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> latin_ascii(
      icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
  ASSERT_TRUE(U_SUCCESS(status));
  int folded = 0;
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    const std::string_view table = fold_to_ascii(cp);
    if (table.empty()) continue;
    ++folded;
    icu::UnicodeString u;
    u.append(static_cast<UChar32>(cp));
    latin_ascii->transliterate(u);
    std::string icu;
    u.toUTF8String(icu);
    EXPECT_EQ(table, icu) << static_cast<long>(cp);
    EXPECT_EQ(fold_to_ascii(cp), table) << static_cast<long>(cp);
  }
  EXPECT_GT(folded, 500);
}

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
