/*
 * Checks the three files of a text base against strings put together by hand: slots of text, a
 * sorted list of words, and an index of occurrence records. The helpers spell out the fixed-width
 * layout, so an expected file reads as a row of slots, entries or records. A list entry gives the
 * number of a word's first record, counted from 1, and each record gives the next one of the same
 * word, with 0 at the end. Some tests go through source_to_cp437, split_into_lines and
 * make_base_files in turn, others hand lines straight to make_base_files or run build_base_files
 * with its options and report.
 */
#include "tools/make/layout.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tools/text/source_text.hpp"

namespace quaridex::tools {
namespace {

// One text slot as the builder writes it: four blank prefix bytes, the text blank-padded to
// 72 characters, CR LF.
std::string slot(const std::string& text) { return "    " + text + std::string(72 - text.size(), ' ') + "\r\n"; }

// One word entry: the word blank-padded to 14, four blanks, the chain head in 5 places.
std::string entry(const std::string& word, const std::string& head5) {
  // An entry is 14 + 4 + 5 = 23 bytes with no line end. `word` must not be longer than 14, as the
  // unsigned subtraction would wrap to a huge count, and `head5` must come already padded to its 5
  // places.
  return word + std::string(14 - word.size(), ' ') + "    " + head5;
}

// One occurrence record: three blanks, line in 5, word in 2, next in 5.
std::string record(const std::string& line5, const std::string& word2, const std::string& next5) {
  // 3 + 5 + 2 + 5 = 15 bytes, the size that TakesTheLargestBase multiplies by. The fields are
  // passed in with their blanks, so a wrong padding in the builder shows up as a difference.
  return "   " + line5 + word2 + next5;
}

// Runs the steps from source to files without options or report. The check is EXPECT because
// ASSERT cannot be used in a function that returns a value; after a failure the test goes on with
// whatever `files` holds.
BaseFiles build(const std::string& source, const std::set<std::string>& stopwords = {}) {
  BaseFiles files;
  std::string error;
  EXPECT_TRUE(make_base_files(split_into_lines(source_to_cp437(source)), stopwords, "source", files, error)) << error;
  return files;
}

TEST(Layout, ThreeFilesByteForByte) {
  const BaseFiles files = build("Life is good.\nLIFE & family\n");
  EXPECT_EQ(files.text, slot("Life is good.") + slot("LIFE & family"));
  // Sorted bytewise; LIFE's chain starts at record 1 and goes on to record 4.
  EXPECT_EQ(files.list,
            entry("FAMILY", "    5") + entry("GOOD", "    3") + entry("IS", "    2") + entry("LIFE", "    1"));
  EXPECT_EQ(files.index, record("    1", " 1", "    4") + record("    1", " 2", "    0") +
                             record("    1", " 3", "    0") + record("    2", " 1", "    0") +
                             record("    2", " 2", "    0"));
}

TEST(Layout, BlankSortsBeforeAnyLetterAndLongWordsShareTheirKey) {
  // COUNTERREVOLUTIONARY and COUNTERREVOLUTIONS both key as COUNTERREVOLUT: one entry, one
  // chain of both; LIFE sorts before LIFELONG because its padding blank sorts before L.
  const BaseFiles files = build("counterrevolutionary lifelong\nLife Counterrevolutions\n");
  EXPECT_EQ(files.list, entry("COUNTERREVOLUT", "    1") + entry("LIFE", "    3") + entry("LIFELONG", "    2"));
  EXPECT_EQ(files.index, record("    1", " 1", "    4") + record("    1", " 2", "    0") +
                             record("    2", " 1", "    0") + record("    2", " 2", "    0"));
}

TEST(Layout, AWordsKeyIsItsFirstFourteenLettersInCapitalsWhereverItStands) {
  // Words of every length up to past the key, in mixed case, with more of the line after
  // them (letters, an apostrophe, digits, a byte above 127) and at the line's very end.
  const std::string letters = "aBcDeFgHiJkLmNoPqR";
  // Runs from 1 to 18 letters. From 15 on the key stays at ABCDEFGHIJKLMN, so the tail of the word
  // must neither reach the list nor start a word of its own.
  for (std::size_t length = 1; length <= letters.size(); ++length) {
    const std::string word = letters.substr(0, length);
    std::string key;
    // Comparing with 'a' is enough here, since the input is letters only and in ASCII the small
    // ones come after all the capitals.
    for (const char c : word.substr(0, 14)) key += static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    // The word begins with A and so sorts ahead of S and the Z words, which lets the expected
    // lists be written in a fixed order. The run of 16 z's also shows the neighbouring word being
    // cut to 14.
    struct Case {
      const char* where;
      std::string source;
      std::string list;
    } cases[] = {
        {"followed by a word", word + " zzzzzzzzzzzzzzzz\n", entry(key, "    1") + entry("ZZZZZZZZZZZZZZ", "    2")},
        {"followed by other bytes", word + "'s 1999\xC3\xA9zz\n",
         entry(key, "    1") + entry("S", "    2") + entry("ZZ", "    3")},
        {"at the line's end", "zz " + word + "\n", entry(key, "    2") + entry("ZZ", "    1")},
        {"the whole line", word + "\n", entry(key, "    1")},
    };
    for (const Case& c : cases) EXPECT_EQ(build(c.source).list, c.list) << word << ", " << c.where;
  }
}

TEST(Layout, StopwordsLeaveTheListButKeepWordNumbers) {
  const BaseFiles files = build("the cat and THE dog\n", read_stopword_keys("The\nand, of\n"));
  // THE and AND leave no entry and no record, so CAT and DOG have records 1 and 2. Their word
  // numbers are still 2 and 5, counted with the stopwords. The stopword text mixes cases and has a
  // comma, which must not matter.
  EXPECT_EQ(files.list, entry("CAT", "    1") + entry("DOG", "    2"));
  EXPECT_EQ(files.index, record("    1", " 2", "    0") + record("    1", " 5", "    0"));
}

TEST(Layout, EmptySourceGivesAnEmptyBase) {
  // No text means no slot at all, not one blank slot.
  const BaseFiles files = build("");
  EXPECT_EQ(files.text, "");
  EXPECT_EQ(files.list, "");
  EXPECT_EQ(files.index, "");
}

TEST(LayoutLines, SourceBecomesSlotLines) {
  const std::string long_word(100, 'x');
  // 76 characters: "mu" ends at place 70 and "nu" would take 72 and 73, so the line breaks at the
  // blank in 71 and "nu xi" moves down.
  const std::string words76 = "and alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi";
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> lines;
  };
  // A tab is widened before the width is measured: a tab and 62 letters fill 70 places, and "dd"
  // at 72 and 73 no longer fits. In the control-byte case the length 10 keeps the NUL in the
  // string, the literal is split so that the hex escapes do not swallow the letters after them,
  // and the final form feed turns into a blank that is then trimmed.
  const std::vector<Case> cases = {
      {"LF, CR LF and CR all end a line", "one\ntwo\r\nthree\rfour", {"one", "two", "three", "four"}},
      {"empty lines are kept", "a\r\n\r\n\nb\n", {"a", "", "", "b"}},
      {"a final line end adds no line", "a\n", {"a"}},
      {"CR CR LF is two line ends", "a\r\r\nb", {"a", "", "b"}},
      {"tabs move to the next multiple of 8", "a\tb\t\tc\n\td", {"a       b               c", "        d"}},
      {"control bytes, NUL and Ctrl-Z become blanks",
       std::string("a\x01"
                   "b\x1a"
                   "c\x7f"
                   "d\x00"
                   "e\x0c",
                   10),
       {"a b c d e"}},
      {"a Ctrl-Z that ends the text is dropped", "one\r\ntwo\r\n\x1a", {"one", "two"}},
      {"trailing blanks are removed", "word   \t\n", {"word"}},
      {"a line of 72 stays whole", std::string(72, 'y'), {std::string(72, 'y')}},
      {"a long line wraps after its last blank within 72",
       words76,
       {"and alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu", "nu xi"}},
      {"a blank at place 73 breaks exactly at 72", std::string(72, 'a') + " bb", {std::string(72, 'a'), "bb"}},
      {"blanks at the break are dropped, indentation kept",
       "   " + std::string(60, 'a') + "      " + std::string(20, 'b'),
       {"   " + std::string(60, 'a'), std::string(20, 'b')}},
      {"a word longer than 72 is cut", long_word, {std::string(72, 'x'), std::string(28, 'x')}},
      {"a long word after a short one moves to its own line, then is cut",
       "go " + long_word,
       {"go", std::string(72, 'x'), std::string(28, 'x')}},
      {"wrapping counts the expanded tab",
       "\t" + std::string(62, 'c') + " dd",
       {"        " + std::string(62, 'c'), "dd"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_into_lines(source_to_cp437(c.source)), c.lines) << c.name;
  }
}

TEST(LayoutLines, BytesAbove127SeparateWords) {
  // "café" in UTF-8 is CAF followed by the cp437 e-acute, which is no letter.
  const BaseFiles files = build("caf\xC3\xA9s\n");
  EXPECT_EQ(files.text, slot("caf\x82s"));
  EXPECT_EQ(files.list, entry("CAF", "    1") + entry("S", "    2"));
}

TEST(LayoutLimits, RefusesTextsBeyondTheFiveDigitFields) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string message;
  };
  // One line more than five digits can number. The lines are empty, so this case passes the line
  // limit with no words at all.
  std::vector<std::string> many_lines(100000, "");
  // 100,000 occurrences of one word: 4,000 lines of 25.
  std::string line25;
  // The 75 characters are wider than a slot, which does not matter here: the lines go to
  // make_base_files directly and are not wrapped. 4,000 of them with 25 words each make exactly
  // 100,000.
  for (int i = 0; i < 25; ++i) line25 += "ab ";
  std::vector<std::string> many_words(4000, line25);
  const std::vector<Case> cases = {
      {"100000 lines", many_lines,
       "quaridex-base: big.txt: too large for a text base: 100,000 lines, 0 occurrences, 0 words; a base holds at "
       "most 99,999 of each"},
      {"100000 occurrences", many_words,
       "quaridex-base: big.txt: too large for a text base: 4,000 lines, 100,000 occurrences, 1 word; a base holds "
       "at most 99,999 of each"},
  };
  for (const Case& c : cases) {
    BaseFiles files;
    std::string error;
    EXPECT_FALSE(make_base_files(c.lines, {}, "big.txt", files, error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
}

TEST(LayoutLimits, TakesTheLargestBase) {
  // The largest count that fits five digits, for lines and occurrences together. All the records
  // form one chain, so the next field also runs up to 99999.
  std::vector<std::string> lines(99999, "w");
  BaseFiles files;
  std::string error;
  ASSERT_TRUE(make_base_files(lines, {}, "max.txt", files, error)) << error;
  EXPECT_EQ(files.text.size(), 99999u * 78u);
  EXPECT_EQ(files.index.size(), 99999u * 15u);
  // The last record starts after 99,998 others of 15 bytes. It fills its line field completely and
  // ends the chain with 0.
  EXPECT_EQ(files.index.substr(99998u * 15u), record("99999", " 1", "    0"));
  EXPECT_EQ(files.list, entry("W", "    1"));
}

TEST(LayoutLimits, RefusesAWordNumberBeyondTwoDigits) {
  // A slot holds at most 36 words, so only lines handed in directly can reach 100.
  std::string line;
  for (int i = 0; i < 100; ++i) line += "a ";
  BaseFiles files;
  std::string error;
  EXPECT_FALSE(make_base_files({"b", line}, {}, "wide", files, error));
  EXPECT_EQ(error, "quaridex-base: wide: line 2: 100 words; a line holds at most 99");
}

TEST(Layout, ControlBytesAndNulSeparateWords) {
  // The length is given because the NUL would otherwise end the string, and "d" is a literal of
  // its own because \x01d would be read as one escape.
  const BaseFiles files =
      build(std::string("abc\0def c\x01"
                        "d\n",
                        11));
  EXPECT_EQ(files.text, slot("abc def c d"));
  EXPECT_EQ(files.list, entry("ABC", "    1") + entry("C", "    3") + entry("D", "    4") + entry("DEF", "    2"));
}

// Goes through build_base_files, which also fills the report, where build above calls the separate
// steps itself.
BaseFiles built(const std::string& source, const BuildOptions& options, BuildReport& report) {
  BaseFiles files;
  std::string error;
  EXPECT_TRUE(build_base_files(source, options, "source", files, report, error)) << error;
  return files;
}

TEST(LayoutLines, ABaseRebuiltFromItsTextFileIsTheSameBase) {
  const std::string long_line = "a line that is longer than a slot holds, so that the builder wraps it after a blank";
  struct Case {
    const char* name;
    std::string source;
  };
  const std::vector<Case> cases = {
      {"a wrapped line", long_line + "\n"},
      {"indentation, blank lines and a full slot", "   indented\n\n\n" + std::string(72, 'w') + "\nend\n"},
      {"cp437 letters and symbols", "caf\x82 na\x8bve \xE1 \xB0\xB1\n"},
      {"a line of 76 characters", std::string(76, 'q') + "\n"},
  };
  for (const Case& c : cases) {
    BuildReport report;
    const BaseFiles first = built(c.source, {}, report);
    // The text file is used as a source. Its slots must be recognised as such, or the four prefix
    // blanks would be taken for indentation and the padded lines would be wrapped anew.
    const BaseFiles again = built(first.text, {}, report);
    EXPECT_EQ(again.text, first.text) << c.name;
    EXPECT_EQ(again.list, first.list) << c.name;
    EXPECT_EQ(again.index, first.index) << c.name;
    // The last slot may lack its CR LF (a lone slot without one is a plain line).
    if (first.text.size() == 78) continue;
    // The last slot is now 76 bytes, 4 + 72, and must still be read as a slot and written back
    // with its CR LF.
    const BaseFiles cut = built(first.text.substr(0, first.text.size() - 2), {}, report);
    EXPECT_EQ(cut.text, first.text) << c.name;
  }
}

TEST(LayoutReport, WordsSplitByLettersOutsideAToZAreCountedWithExamples) {
  const std::string source = "Caf\u00E9 au lait, Stra\u00DFe, \u00E0 la caf\u00E9, \u4E2D\u6587 and \u03B1\n";
  BuildOptions keep;
  keep.fold = false;
  BuildReport plain;
  const BaseFiles files = built(source, keep, plain);
  // Café, Straße, à, café and the alpha. The two Chinese characters do not count, as they are
  // written out as ZHONGWEN, a word in plain letters.
  EXPECT_EQ(plain.split_words, 5);
  // Five split words give three examples: the second café would repeat the first, and the alpha is
  // not shown. Words are in capitals, and one that leaves no letters is marked as "no word".
  EXPECT_EQ(plain.split_examples,
            (std::vector<std::string>{"CAF\u00C9 \u2192 CAF", "STRA\u00DFE \u2192 STRA E", "\u00C0 \u2192 no word"}));
  EXPECT_EQ(plain.unknown_characters, 0u);
  EXPECT_EQ(plain.lines, 1);
  EXPECT_EQ(plain.words, 8);  // CAF AU LAIT STRA E LA ZHONGWEN AND: no word of the alpha
  EXPECT_EQ(split_words_warning("book.txt", plain, false),
            "quaridex-base: book.txt: warning: 5 words were split by letters outside A-Z (CAF\u00C9 \u2192 CAF, "
            "STRA\u00DFE \u2192 STRA E, \u00C0 \u2192 no word); without --keep-letters they are written as A-Z "
            "letters");

  BuildOptions fold;
  fold.fold = true;
  BuildReport folded;
  const BaseFiles folded_files = built(source, fold, folded);
  // The Greek alpha, which cp437 holds, is written in Latin letters with the rest of Greek.
  EXPECT_EQ(folded_files.text, slot("Cafe au lait, Strasse, a la cafe, zhongwen and a"));
  EXPECT_EQ(folded.split_words, 0);
  EXPECT_EQ(folded.split_examples, std::vector<std::string>{});
  EXPECT_EQ(split_words_warning("book.txt", folded, true), "");
  EXPECT_NE(folded_files.list.find("STRASSE"), std::string::npos);
  // An empty report gives no warning with the flag false either, so the count of split words
  // decides it.
  EXPECT_EQ(split_words_warning("book.txt", BuildReport{}, false), "");
}

TEST(LayoutLimits, StopsAsSoonAsTheBasePassesTheLimits) {
  // 300,000 lines: the layout stops at the 100,000th and says so with its counts then.
  std::string source;
  for (int i = 0; i < 300000; ++i) source += "w\n";
  BaseFiles files;
  BuildReport report;
  std::string error;
  EXPECT_FALSE(build_base_files(source, BuildOptions{}, "big.txt", files, report, error));
  EXPECT_EQ(
      error,
      "quaridex-base: big.txt: too large for a text base: 100,000 lines, 100,000 occurrences, 1 word; a base holds "
      "at most 99,999 of each");
  // The count stands at the line that broke the limit and not at 300,000, which shows that the
  // rest was not laid out.
  EXPECT_EQ(report.lines, 100000);
  // A refused source leaves the text empty, so no part of a base is handed back.
  EXPECT_EQ(files.text, "");
}

TEST(LayoutReport, TheClosingLine) {
  struct Case {
    long lines, words, occurrences;
    std::size_t unknown;
    std::string line;
  };
  // The percentage follows the fullest of the three counts: 5,641 of 99,999 is 5.64 percent and
  // shows as 6. It is rounded, but 100 is kept for a base that is really full, so 99,990 lines, at
  // 99.99 percent, show as 99. A count of 1 takes the singular, and the note on '?' is left out
  // when there are none.
  const std::vector<Case> cases = {
      {700, 999, 5641, 0, "B: 700 lines, 999 words, 5,641 occurrences (6% of the format's capacity)"},
      {0, 0, 0, 0, "B: 0 lines, 0 words, 0 occurrences (0% of the format's capacity)"},
      {99990, 10, 20, 0, "B: 99,990 lines, 10 words, 20 occurrences (99% of the format's capacity)"},
      {99999, 1, 99999, 0, "B: 99,999 lines, 1 word, 99,999 occurrences (100% of the format's capacity)"},
      {3, 2, 1, 1,
       "B: 3 lines, 2 words, 1 occurrence (0% of the format's capacity); 1 character without an ASCII "
       "form became '?'"},
      {1, 1, 2, 1200,
       "B: 1 line, 1 word, 2 occurrences (0% of the format's capacity); 1,200 characters without "
       "an ASCII form became '?'"},
  };
  for (const Case& c : cases) {
    BuildReport report;
    // The report is filled by hand, so the numbers need not fit together: 2 words in 1 occurrence
    // could not come from a text but tests the wording.
    report.lines = c.lines, report.words = c.words, report.occurrences = c.occurrences;
    report.unknown_characters = c.unknown;
    EXPECT_EQ(build_summary("B", report), c.line);
  }
}

}  // namespace
}  // namespace quaridex::tools
