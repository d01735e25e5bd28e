// Texts of every script built and searched by their own words: each word written in Latin
// letters by the build, and the same word typed in its script, or in its Latin form, finds it.
#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/built_base.hpp"
#include "support/command_outcome.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/clusters.hpp"
#include "tools/commands/collocates.hpp"
#include "tools/commands/find.hpp"
#include "tools/commands/plot.hpp"
#include "tools/commands/words.hpp"

namespace quaridex::tools {
namespace {

using Outcome = testing::CommandOutcome;
using testing::lines_of;

Outcome find(const std::vector<std::string>& arguments) { return testing::run_command(run_find_command, arguments); }
Outcome words(const std::vector<std::string>& arguments) { return testing::run_command(run_words_command, arguments); }

// Real sentences: Russian proverbs, the Greek of John 1:1 with its breathings and accents and
// modern Greek, Chinese, Japanese and Thai.
const std::string kRussian =
    "Аппетит приходит во время еды. Хороший аппетит — лучшая приправа.\n"
    "У него был волчий аппетит, и он ел всё, что видел на столе.\n"
    "Москва не сразу строилась. Без труда не вытащишь и рыбку из пруда.\n"
    "Тише едешь — дальше будешь. Век живи — век учись.\n"
    "Друзья познаются в беде. Аппетит у меня пропал, когда я услышал эту новость.\n";
const std::string kGreek =
    "Ἐν ἀρχῇ ἦν ὁ λόγος, καὶ ὁ λόγος ἦν πρὸς τὸν θεόν, καὶ θεὸς ἦν ὁ λόγος.\n"
    "Ο λόγος του ήταν σαφής και σύντομος. Χωρίς λόγο δεν έφυγε κανείς.\n"
    "Η Ελλάδα είναι μια όμορφη χώρα και τα νησιά της είναι πολλά.\n"
    "Τα παιδιά παίζουν στην αυλή και η μητέρα τους μαγειρεύει.\n";
const std::string kChinese =
    "礼貌是一种美德。我们应该对别人有礼貌。\n"
    "他说话很有礼貌，大家都喜欢他。\n"
    "中国是一个历史悠久的国家。学习中文很有意思，我每天都学习。\n";
const std::string kJapanese =
    "私は毎日日本語を勉強します。日本語はとても難しいですが、面白いです。\n"
    "ありがとうございます。東京は日本の首都です。\n";
const std::string kThai =
    "ภาษาไทยง่ายนิดเดียว ฉันชอบเรียนภาษาไทยทุกวัน\n"
    "สวัสดีครับ ยินดีที่ได้รู้จัก\n";

// A word as a reader compares words: its case and its accents, breathings and other marks set
// aside.
icu::UnicodeString bare(const icu::UnicodeString& word) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString folded(word);
  folded.foldCase();
  const icu::UnicodeString decomposed = nfd->normalize(folded, status);
  icu::UnicodeString kept;
  for (int32_t i = 0; i < decomposed.length(); i = decomposed.moveIndex32(i, 1)) {
    const UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
  }
  return kept;
}

// How often `word` stands in `text` as a whole word, by ICU's word boundaries, apart from its
// case and marks: the scan that the counts of a base are judged by.
int whole_word_count(const std::string& text, const std::string& word) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  const icu::UnicodeString wanted = bare(icu::UnicodeString::fromUTF8(word));
  std::unique_ptr<icu::BreakIterator> cut(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  cut->setText(u);
  int count = 0;
  for (int32_t from = cut->first(), to = cut->next(); to != icu::BreakIterator::DONE; from = to, to = cut->next()) {
    if (bare(icu::UnicodeString(u, from, to - from)) == wanted) ++count;
  }
  return count;
}

int times_in(const std::string& text, const std::string& piece) {
  int count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
  return count;
}

// The count that `words` lists for a word, 0 when it lists none.
int listed_count(const Outcome& listed) {
  std::istringstream fields(listed.out);
  std::string word;
  int count = 0;
  fields >> word >> count;
  return count;
}

// The letters of a script in `text`, as ICU tells them.
long letters_of(const std::string& text, UScriptCode script) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  long letters = 0;
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    UErrorCode status = U_ZERO_ERROR;
    const UChar32 c = u.char32At(i);
    if (u_isalpha(c) && uscript_getScript(c, &status) == script) ++letters;
  }
  return letters;
}

using OtherScripts = BuiltBaseTest;

TEST_F(OtherScripts, TenScriptsAreWrittenInLatinLettersAndFoundByTheirOwnWords) {
  struct Case {
    const char* script;
    std::string word;
    std::string latin;  // as the base lists it
  };
  const std::vector<Case> cases = {
      {"Latin with accents", "Łódź", "LODZ"}, {"Cyrillic", "аппетит", "APPETIT"},     {"Greek", "λόγος", "LOGOS"},
      {"Armenian", "Բարեւ", "BAREW"},         {"Georgian", "გამარჯობა", "GAMARJOBA"}, {"Hebrew", "שלום", "SLWM"},
      {"Arabic", "مرحبا", "MRHBA"},           {"Devanagari", "नमस्ते", "NAMASTE"},      {"Chinese", "礼貌", "LIMAO"},
      {"Japanese", "ありがとう", "ARIGATOU"},
  };
  std::string source;
  for (const Case& c : cases) source += std::string("word ") + c.word + " here\n";
  build(source);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Outcome own = find({name_, c.word});
    const Outcome latin = find({name_, c.latin});
    ASSERT_EQ(own.status, 0) << c.script << ": " << own.err;
    // Its own line, and only it.
    const std::vector<std::string> rows = lines_of(own.out);
    ASSERT_EQ(rows.size(), 1u) << c.script << ": " << own.out;
    EXPECT_EQ(rows[0].rfind("1    " + std::to_string(i + 1) + ' ', 0), 0u) << c.script << ": " << rows[0];
    EXPECT_EQ(latin.out, own.out) << c.script;
    EXPECT_EQ(words({name_, c.word}).out, words({name_, c.latin}).out) << c.script;
    EXPECT_EQ(listed_count(words({name_, c.latin})), 1) << c.script;
  }
}

TEST_F(OtherScripts, RussianAndGreekWordsAreCountedAsAScanOfTheirWholeWords) {
  build(kRussian + kGreek);
  struct Sample {
    std::string typed;
    std::string as_written;  // the form the scan looks for
  };
  // Greek typed with its accent, without it, and with the grave of the older spelling.
  const std::vector<Sample> samples = {
      {"аппетит", "аппетит"}, {"Москва", "москва"}, {"век", "век"},   {"не", "не"},       {"λόγος", "λόγος"},
      {"λογος", "λόγος"},     {"καὶ", "και"},       {"θεόν", "θεον"}, {"είναι", "είναι"}, {"ἦν", "ην"},
  };
  for (const Sample& s : samples) {
    const int scanned = whole_word_count(kRussian + kGreek, s.as_written);
    ASSERT_GT(scanned, 0) << s.typed;
    const int listed = listed_count(words({name_, s.typed}));
    // At least what the scan finds, and close: other words written alike may join it.
    EXPECT_GE(listed, scanned) << s.typed;
    EXPECT_LE(listed, scanned + 1) << s.typed;
    EXPECT_EQ(static_cast<int>(lines_of(find({name_, s.typed}).out).size()), listed) << s.typed;
  }
}

// A JSON row of a Russian word carries its line as the source writes it, in Cyrillic, beside
// the base's Latin letters.
TEST_F(OtherScripts, JsonRowsOfARussianWordCarryTheCyrillicLine) {
  build(kRussian);
  const Outcome rows = find({name_, "аппетит", "--json"});
  ASSERT_EQ(rows.status, 0) << rows.err;
  const std::vector<std::string> source_lines = lines_of(kRussian);
  int seen = 0;
  for (const std::string& line : lines_of(rows.out)) {
    const nlohmann::json row = nlohmann::json::parse(line);
    if (!row.contains("line")) continue;
    ++seen;
    const int n = row["source_line"];
    ASSERT_GE(n, 1);
    ASSERT_LE(n, static_cast<int>(source_lines.size()));
    EXPECT_EQ(row["source_text"], source_lines[static_cast<std::size_t>(n) - 1]) << line;
    EXPECT_NE(std::string(row["text"]).find("ppetit"), std::string::npos) << line;
  }
  EXPECT_EQ(seen, whole_word_count(kRussian, "аппетит"));
}

TEST_F(OtherScripts, WordsOfScriptsWithoutBlanksAreFoundNeverMoreOftenThanTheyStand) {
  build(kChinese + kJapanese + kThai);
  for (const std::string word : {"礼貌", "学习", "中国", "美德", "喜欢", "日本語", "東京", "ありがとう", "ภาษาไทย"}) {
    const Outcome found = find({name_, word});
    EXPECT_EQ(found.status, 0) << word << ": " << found.err;
    const auto rows = static_cast<int>(lines_of(found.out).size());
    EXPECT_GE(rows, 1) << word;
    EXPECT_LE(rows, times_in(kChinese + kJapanese + kThai, word)) << word;
  }
  // 礼貌 stands three times, and nothing else is written LIMAO.
  EXPECT_EQ(lines_of(find({name_, "礼貌"}).out).size(), 3u);
  EXPECT_EQ(find({name_, "LIMAO"}).out, find({name_, "礼貌"}).out);
  // A Chinese word of two syllables is one word of the base.
  EXPECT_EQ(listed_count(words({name_, "LIMAO"})), 3);
  EXPECT_EQ(find({name_, "MAO"}).out, "");
}

TEST_F(OtherScripts, TheConcordanceCommandsTakeAWordInItsOwnScript) {
  build(kRussian + kGreek + kChinese);
  struct Case {
    std::string own;
    std::string latin;
  };
  for (const Case& c : std::vector<Case>{{"аппетит", "APPETIT"}, {"λόγος", "LOGOS"}, {"礼貌", "LIMAO"}}) {
    const Outcome collocates_own = testing::run_command(run_collocates_command, {name_, c.own});
    EXPECT_EQ(collocates_own.out, testing::run_command(run_collocates_command, {name_, c.latin}).out) << c.own;
    EXPECT_EQ(collocates_own.status, 0) << c.own << ": " << collocates_own.err;
    const Outcome plot_own = testing::run_command(run_plot_command, {name_, c.own});
    EXPECT_EQ(plot_own.out, testing::run_command(run_plot_command, {name_, c.latin}).out) << c.own;
    EXPECT_NE(plot_own.out.find(c.latin), std::string::npos) << plot_own.out;
    const Outcome clusters_own = testing::run_command(run_clusters_command, {name_, "2", c.own, "--min", "1"});
    EXPECT_EQ(clusters_own.out, testing::run_command(run_clusters_command, {name_, "2", c.latin, "--min", "1"}).out)
        << c.own;
    EXPECT_EQ(clusters_own.status, 0) << c.own << ": " << clusters_own.err;
  }
  // A phrase in its own script.
  EXPECT_EQ(lines_of(find({name_, "\"ὁ λόγος\""}).out).size(), 3u);
}

TEST(OtherScriptsBuild, TheClosingLineCountsTheLettersOfEachScript) {
  testing::ScopedTempDir dir;
  const std::string text = kRussian + kGreek + kChinese;
  const std::string source = dir.write("s.txt", text);
  std::ostringstream out, err;
  ASSERT_EQ(run_build_command({source, dir.file("B")}, out, err), 0) << err.str();
  const auto count = [](long n) {
    std::string digits = std::to_string(n);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
      digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
  };
  const std::string said = "; " + count(letters_of(text, USCRIPT_CYRILLIC)) + " letters of Cyrillic, " +
                           count(letters_of(text, USCRIPT_GREEK)) + " of Greek and " +
                           count(letters_of(text, USCRIPT_HAN)) + " of Han written in Latin letters\n";
  EXPECT_NE(err.str().find(said), std::string::npos) << err.str() << "\n" << said;
  // The dashes and the Chinese marks of punctuation have ASCII forms: nothing became '?'.
  EXPECT_EQ(err.str().find('?'), std::string::npos) << err.str();
}

TEST(OtherScriptsBuild, AnAlmostUnsearchableTextIsWarnedOf) {
  struct Case {
    const char* name;
    std::string text;
    std::string warning;  // after "quaridex-base: FILE: warning: "
  };
  const std::vector<Case> cases = {
      {"symbols alone", "★☆ ♥♦\n☺☻ ★\n",
       "almost unsearchable: it holds no word; 7 of its 7 characters other than blanks became '?' (★ ☆ ♥)"},
      {"most of it symbols", "★★★★★★ ok ☺☺☺☺ ♥\n",
       "almost unsearchable: 11 of its 13 characters other than blanks became '?' (★ ☺ ♥)"},
      {"no word, only signs with ASCII forms", "1234 -- 5678 ...\n", "almost unsearchable: it holds no word"},
      {"half of it symbols", "★★★★ word\n", ""},
      {"Russian", kRussian, ""},
  };
  for (const Case& c : cases) {
    testing::ScopedTempDir dir;
    const std::string source = dir.write("s.txt", c.text);
    std::ostringstream out, err;
    ASSERT_EQ(run_build_command({source, dir.file("B"), "-q"}, out, err), 0) << c.name << ": " << err.str();
    EXPECT_EQ(err.str(), c.warning.empty() ? "" : "quaridex-base: " + source + ": warning: " + c.warning + "\n")
        << c.name;
    // The same for a set of volumes.
    std::ostringstream set_out, set_err;
    ASSERT_EQ(run_build_command({source, dir.file("V"), "--volumes", "-q"}, set_out, set_err), 0) << c.name;
    EXPECT_EQ(set_err.str(), err.str()) << c.name;
  }
}

}  // namespace
}  // namespace quaridex::tools
