/*
 * Tests the making of a text base from source to files on disk. A source is turned into code page
 * 437, split into lines of at most 72 characters, and made into three strings held in a BaseFiles:
 * the text in fixed slots, the sorted word list, and the index whose records chain the occurrences
 * of a word. The layout tests compare these byte for byte, and the limit tests hand lines straight
 * to make_base_files to reach sizes that its fixed-width number fields cannot hold. The remaining
 * tests write bases into temporary folders and check that a failure leaves behind what was there
 * before.
 */
#include "tools/base_builder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace quaridex::tools {
namespace {

using testing::ScopedTempDir;

// One text slot as the builder writes it: four blank prefix bytes, the text blank-padded to
// 72 characters, CR LF.
std::string slot(const std::string& text) { return "    " + text + std::string(72 - text.size(), ' ') + "\r\n"; }

// One word entry: the word blank-padded to 14, four blanks, the chain head in 5 places.
std::string entry(const std::string& word, const std::string& head5) {
  // The word must have at most 14 characters. The subtraction is unsigned, so a longer one would
  // ask for a huge string and throw. An entry is 14 + 4 + 5 = 23 bytes, with no line end after it.
  return word + std::string(14 - word.size(), ' ') + "    " + head5;
}

// One occurrence record: three blanks, line in 5, word in 2, next in 5.
std::string record(const std::string& line5, const std::string& word2, const std::string& next5) {
  // The arguments must come already padded to their widths, as in " 1" or "    4", since nothing
  // is checked here. A record is 3 + 5 + 2 + 5 = 15 bytes, the step by which the index is
  // addressed.
  return "   " + line5 + word2 + next5;
}

// Goes through the same steps as a real source: conversion, splitting, then layout. The stop words
// must already be keys, as read_stopword_keys returns them. A refusal is reported as a test
// failure, but the test goes on with whatever files holds.
BaseFiles build(const std::string& source, const std::set<std::string>& stopwords = {}) {
  BaseFiles files;
  std::string error;
  EXPECT_TRUE(make_base_files(split_into_lines(source_to_cp437(source)), stopwords, "source", files, error)) << error;
  return files;
}

std::vector<std::string> files_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // A directory is listed in no particular order, so the names are sorted to be comparable. The
  // order is bytewise, which puts BASE.TXT before big.txt.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BaseBuilderLayout, ThreeFilesByteForByte) {
  const BaseFiles files = build("Life is good.\nLIFE & family\n");
  EXPECT_EQ(files.text, slot("Life is good.") + slot("LIFE & family"));
  // Sorted bytewise; LIFE's chain starts at record 1 and goes on to record 4.
  EXPECT_EQ(files.list, entry("FAMILY", "    5") + entry("GOOD", "    3") + entry("IS", "    2") +
                            entry("LIFE", "    1"));
  EXPECT_EQ(files.index, record("    1", " 1", "    4") + record("    1", " 2", "    0") +
                             record("    1", " 3", "    0") + record("    2", " 1", "    0") +
                             record("    2", " 2", "    0"));
}

TEST(BaseBuilderLayout, BlankSortsBeforeAnyLetterAndLongWordsShareTheirKey) {
  // COUNTERREVOLUTIONARY and COUNTERREVOLUTIONS both key as COUNTERREVOLUT: one entry, one
  // chain of both; LIFE sorts before LIFELONG because its padding blank sorts before L.
  const BaseFiles files = build("counterrevolutionary lifelong\nLife Counterrevolutions\n");
  // The words are numbered as they come: COUNTERREVOLUTIONARY 1, LIFELONG 2, LIFE 3,
  // COUNTERREVOLUTIONS 4. The list is sorted by key but still holds these numbers, so LIFE points
  // to 3 and LIFELONG to 2.
  EXPECT_EQ(files.list, entry("COUNTERREVOLUT", "    1") + entry("LIFE", "    3") + entry("LIFELONG", "    2"));
  EXPECT_EQ(files.index, record("    1", " 1", "    4") + record("    1", " 2", "    0") +
                             record("    2", " 1", "    0") + record("    2", " 2", "    0"));
}

TEST(BaseBuilderLayout, StopwordsLeaveTheListButKeepWordNumbers) {
  // The stop words match in any case, and blanks, commas and line ends may separate them in their
  // list.
  const BaseFiles files = build("the cat and THE dog\n", read_stopword_keys("The\nand, of\n"));
  EXPECT_EQ(files.list, entry("CAT", "    1") + entry("DOG", "    2"));
  // CAT and DOG keep their places 2 and 5 in the line, while the records themselves are numbered
  // without gaps because a stop word gets none.
  EXPECT_EQ(files.index, record("    1", " 2", "    0") + record("    1", " 5", "    0"));
}

TEST(BaseBuilderLayout, EmptySourceGivesAnEmptyBase) {
  // An empty source is no error: build would report a refusal here.
  const BaseFiles files = build("");
  EXPECT_EQ(files.text, "");
  EXPECT_EQ(files.list, "");
  EXPECT_EQ(files.index, "");
}

TEST(BaseBuilderLines, SourceBecomesSlotLines) {
  const std::string long_word(100, 'x');
  // The text is 76 characters long. "mu" ends at place 70, the blank after it is at 71, and "nu"
  // takes 72 and 73, so it does not fit and starts the next line.
  const std::string words76 = "and alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi";
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> lines;
  };
  // Wrapping works on the line after its tabs are expanded: a tab and 62 letters fill 70 places,
  // so " dd" would end at 73 and "dd" moves down, though the source line has only 66 bytes. The
  // string with control bytes is given its length of 10 because it holds a zero byte, and its
  // literal is split so that a hex escape does not swallow the letter after it.
  const std::vector<Case> cases = {
      {"LF, CR LF and CR all end a line", "one\ntwo\r\nthree\rfour", {"one", "two", "three", "four"}},
      {"empty lines are kept", "a\r\n\r\n\nb\n", {"a", "", "", "b"}},
      {"a final line end adds no line", "a\n", {"a"}},
      {"CR CR LF is two line ends", "a\r\r\nb", {"a", "", "b"}},
      {"tabs move to the next multiple of 8", "a\tb\t\tc\n\td", {"a       b               c", "        d"}},
      {"control bytes and Ctrl-Z are dropped", std::string("a\x01" "b\x1a" "c\x7f" "d\x00" "e\x0c", 10), {"abcde"}},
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
      {"wrapping counts the expanded tab", "\t" + std::string(62, 'c') + " dd", {"        " + std::string(62, 'c'), "dd"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_into_lines(source_to_cp437(c.source)), c.lines) << c.name;
  }
}

TEST(BaseBuilderLines, CharactersBecomeCodePage437) {
  struct Case {
    const char* name;
    std::string source;
    std::string cp437;
  };
  // The choice between UTF-8 and cp437 is made for the whole text: the last three cases and the
  // one before them each hold a sequence that is not valid, and all their bytes stay as they are,
  // even a good C3 A9. A character without a cp437 form gives one ? however many bytes it took, so
  // the four-byte one at the end of its case is a single ?.
  const std::vector<Case> cases = {
      {"ASCII is kept", "plain text", "plain text"},
      {"UTF-8 with a cp437 form", "caf\xC3\xA9 \xC3\xBC\xC3\x9F \xE2\x96\x91", "caf\x82 \x81\xE1 \xB0"},
      {"UTF-8 without a cp437 form becomes ?", "a\xE2\x80\x93" "b \xE2\x98\xBA \xF0\x9F\x98\x80", "a?b ? ?"},
      {"a byte-order mark is dropped", "\xEF\xBB\xBFword", "word"},
      {"bytes that are not UTF-8 are cp437", "caf\x82 \x81", "caf\x82 \x81"},
      {"one bad sequence makes the whole text cp437", "\xC3\xA9 and \xFF", "\xC3\xA9 and \xFF"},
      {"an overlong form is not UTF-8", "\xC0\xAF", "\xC0\xAF"},
      {"a truncated sequence at the end is not UTF-8", "ab\xE2\x96", "ab\xE2\x96"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(source_to_cp437(c.source), c.cp437) << c.name;
  }
}

TEST(BaseBuilderLines, BytesAbove127SeparateWords) {
  // "café" in UTF-8 is CAF followed by the cp437 e-acute, which is no letter.
  const BaseFiles files = build("caf\xC3\xA9s\n");
  // The two UTF-8 bytes of the accented letter have become one, so the line counts 5 characters
  // and is padded with 67 blanks.
  EXPECT_EQ(files.text, slot("caf\x82s"));
  EXPECT_EQ(files.list, entry("CAF", "    1") + entry("S", "    2"));
}

TEST(BaseBuilderLimits, RefusesTextsBeyondTheFiveDigitFields) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string message;
  };
  // One line more than five digits can number. The lines are empty, which shows that the line
  // count alone is enough for a refusal.
  std::vector<std::string> many_lines(100000, "");
  // 100,000 occurrences of one word: 4,000 lines of 25.
  std::string line25;
  for (int i = 0; i < 25; ++i) line25 += "ab ";
  // A line of 25 such words is over 72 characters and would be wrapped by split_into_lines; handed
  // in directly it stays whole. The count of words in the message is of different words, so it is
  // 1 here.
  std::vector<std::string> many_words(4000, line25);
  const std::vector<Case> cases = {
      {"100000 lines", many_lines,
       "quaridex-base: big.txt: too large for a text base: 100000 lines, 0 occurrences, 0 words; a base holds at "
       "most 99999 of each"},
      {"100000 occurrences", many_words,
       "quaridex-base: big.txt: too large for a text base: 4000 lines, 100000 occurrences, 1 words; a base holds "
       "at most 99999 of each"},
  };
  for (const Case& c : cases) {
    BaseFiles files;
    std::string error;
    EXPECT_FALSE(make_base_files(c.lines, {}, "big.txt", files, error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
}

TEST(BaseBuilderLimits, TakesTheLargestBase) {
  std::vector<std::string> lines(99999, "w");
  BaseFiles files;
  std::string error;
  ASSERT_TRUE(make_base_files(lines, {}, "max.txt", files, error)) << error;
  // A slot takes 4 + 72 + 2 = 78 bytes, so the largest text is 99,999 times that, or 7,799,922
  // bytes.
  EXPECT_EQ(files.text.size(), 99999u * 78u);
  EXPECT_EQ(files.index.size(), 99999u * 15u);
  // All lines hold the same word, so a single chain runs through every record. The last record
  // starts after 99,998 others; its line number fills the five places completely, and its next of
  // 0 ends the chain.
  EXPECT_EQ(files.index.substr(99998u * 15u), record("99999", " 1", "    0"));
  EXPECT_EQ(files.list, entry("W", "    1"));
}

TEST(BaseBuilderLimits, RefusesAWordNumberBeyondTwoDigits) {
  // A slot holds at most 36 words, so only lines handed in directly can reach 100.
  std::string line;
  // The word number has two places in a record, so 99 is the highest and the hundredth word must
  // be refused rather than cut or run into the next field.
  for (int i = 0; i < 100; ++i) line += "a ";
  BaseFiles files;
  std::string error;
  EXPECT_FALSE(make_base_files({"b", line}, {}, "wide", files, error));
  EXPECT_EQ(error, "quaridex-base: wide: line 2: 100 words; a line holds at most 99");
}

TEST(BaseBuilderWrite, WritesTheThreeFilesAndNothingElse) {
  ScopedTempDir dir;
  const BaseFiles files = build("one two\n");
  std::string error;
  ASSERT_TRUE(write_base_files(dir.file("BASE"), files, error)) << error;
  // The full listing matters: a temporary name or the lock file left behind would show up as a
  // fourth entry.
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"BASE.IDX", "BASE.LST", "BASE.TXT"}));
  EXPECT_EQ(testing::read_file(dir.file("BASE.TXT")), files.text);
  EXPECT_EQ(testing::read_file(dir.file("BASE.LST")), files.list);
  EXPECT_EQ(testing::read_file(dir.file("BASE.IDX")), files.index);
}

TEST(BaseBuilderWrite, AFailureLeavesNoHalfWrittenBase) {
  // The index's name is taken by a folder: the text and the list are written to their
  // temporary names first, and the failure must take them away again.
  ScopedTempDir dir;
  std::filesystem::create_directory(dir.path() / "BASE.IDX");
  std::string error;
  EXPECT_FALSE(write_base_files(dir.file("BASE"), build("one two\n"), error));
  EXPECT_EQ(error, "quaridex-base: " + dir.file("BASE.IDX") + ": exists and is not a regular file");
  // The folder that was in the way stays as it was, and the lock file is gone too, though the
  // write failed.
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"BASE.IDX"});
}

TEST(BaseBuilderWrite, AMissingFolderIsNamed) {
  ScopedTempDir dir;
  std::string error;
  EXPECT_FALSE(write_base_files(dir.file("no/BASE"), build("x\n"), error));
  // The lock file is created before the files of the base, so it is the first thing to fail and
  // the one the message names.
  EXPECT_EQ(error, "quaridex-base: " + dir.file("no/BASE.lock") + ": cannot create the lock file: No such file or directory");
  EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST(BaseBuilderCommand, RefusalLeavesTheOldBaseAsItWas) {
  ScopedTempDir dir;
  const std::string name = dir.file("BASE");
  std::ostringstream out, err;
  ASSERT_EQ(run_build({dir.write("small.txt", "old words\n"), name}, out, err), 0) << err.str();
  const std::string old_text = testing::read_file(name + ".TXT");
  std::string big;
  // 100,000 lines, one more than a base can hold, so the second build is refused for its size and
  // not for its arguments.
  for (int i = 0; i < 100000; ++i) big += "w\n";
  EXPECT_EQ(run_build({dir.write("big.txt", big), name}, out, err), 2);
  EXPECT_NE(err.str().find("100000 lines"), std::string::npos) << err.str();
  EXPECT_EQ(testing::read_file(name + ".TXT"), old_text);
  // Besides the unchanged text, the listing shows that the refused build added no file next to the
  // old base.
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"BASE.IDX", "BASE.LST", "BASE.TXT", "big.txt", "small.txt"}));
}

TEST(BaseBuilderCommand, BadArgumentsAndFilesAreNamed) {
  ScopedTempDir dir;
  const std::string source = dir.write("s.txt", "x\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  // Wrong arguments are answered with the fault and a usage line; a file that cannot be read gets
  // its own message without the usage. A folder given as the source can be opened but not read on
  // Linux, which is why its message differs from that of a missing file.
  const std::vector<Case> cases = {
      {{source}, "quaridex-base: build: needs SOURCE and NAME\nusage: quaridex-base build SOURCE NAME [--stopwords FILE]\n"},
      {{source, dir.file("B"), "--stopwords"},
       "quaridex-base: build: --stopwords needs a file\nusage: quaridex-base build SOURCE NAME [--stopwords FILE]\n"},
      {{source, dir.file("B"), "--fast"},
       "quaridex-base: build: unknown option --fast\nusage: quaridex-base build SOURCE NAME [--stopwords FILE]\n"},
      {{dir.file("missing.txt"), dir.file("B")},
       "quaridex-base: " + dir.file("missing.txt") + ": cannot open: No such file or directory\n"},
      {{source, dir.file("B"), "--stopwords", dir.file("none")},
       "quaridex-base: " + dir.file("none") + ": cannot open: No such file or directory\n"},
      {{dir.path().string(), dir.file("B")},
       "quaridex-base: " + dir.path().string() + ": cannot read: Is a directory\n"},
  };
  for (const Case& c : cases) {
    // The streams are new for each case because the whole of err is compared.
    std::ostringstream out, err;
    EXPECT_EQ(run_build(c.arguments, out, err), 2) << c.message;
    EXPECT_EQ(err.str(), c.message);
  }
  // None of the refused builds may have created a file under the name B, so the source is still
  // alone.
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"s.txt"});
}

}  // namespace
}  // namespace quaridex::tools
