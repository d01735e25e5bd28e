#include "textbase/word_lookup.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "support/base_writer.hpp"
#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "textbase/text_base.hpp"
#include "textbase/text_file.hpp"

namespace quaridex::textbase {
namespace {

using quaridex::testing::QuaridexTest;
using quaridex::testing::ScopedTempDir;
using namespace quaridex::testing;

// The n-th word of a sorted list of `count` five-letter words: AAAAA, AAAAB, ...
std::string nth_word(int n) {
  std::string word(5, 'A');
  for (int i = 4; i >= 0; --i, n /= 26) word[static_cast<std::size_t>(i)] = static_cast<char>('A' + n % 26);
  return word;
}

std::string sorted_list(int count) {
  std::string list;
  for (int i = 0; i < count; ++i) list += word_entry(nth_word(i), i + 1);
  return list;
}

int probe_bound(int entries) {
  return entries == 0 ? 0 : static_cast<int>(std::bit_width(static_cast<unsigned>(entries)));
}

class WordLookupTest : public QuaridexTest {
 protected:
  void install_list(const std::string& list) { ASSERT_TRUE(install_base(base_, dir_, BaseFiles{"", list, ""})); }
  ScopedTempDir dir_;
  TextBase base_;
};

TEST_F(WordLookupTest, FindsListedWordsOnly) {
  install_list(word_entry("ABCDEFGHIJKLMN", 12) + word_entry("FAMILY", 4) + word_entry("HEALTH", 0) +
               word_entry("LIFE", 7) + word_entry("LIFELONG", 9) + word_entry("ZEBRA", 21));
  struct Case {
    const char* word;
    int head;
  } cases[] = {
      {"ABCDEFGHIJKLMN", 12},  // 14 letters, no blank in the field
      {"FAMILY", 4},
      {"LIFE", 7},
      {"LIFELONG", 9},
      {"ZEBRA", 21},
      {"HEALTH", 0},  // a chain head of 0 counts as absent
      {"LIFEL", 0},   // LIFE plus blanks matches LIFE only, LIFEL nothing
      {"AAA", 0},     // before the first entry
      {"ZZZ", 0},     // after the last
      {"ABCDEFGHIJKLM", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup_word(base_, c.word), c.head) << c.word;
}

TEST_F(WordLookupTest, ChainHeadsReadByTheDecimalRule) {
  std::string list = word_entry("ALPHA", 0) + word_entry("BETA", 0) + word_entry("GAMMA", 0);
  list = put_at(list, 18, "00012");
  list = put_at(list, 23 + 18, "3    ");
  list = put_at(list, 46 + 18, "40000");  // beyond 16 bits
  install_list(list);
  EXPECT_EQ(lookup_word(base_, "ALPHA"), 12);
  EXPECT_EQ(lookup_word(base_, "BETA"), 3);
  EXPECT_EQ(lookup_word(base_, "GAMMA"), 40000);
}

TEST_F(WordLookupTest, ProbesAtMostLog2NPlusOneTimes) {
  for (int entries : {0, 1, 2, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 100}) {
    install_list(sorted_list(entries));
    const int bound = probe_bound(entries);
    for (int i = -1; i <= entries; ++i) {
      // i = -1 and i = entries are absent words before and after the list; the others are
      // listed, and between every two listed words lies an absent one.
      const std::string listed = i >= 0 && i < entries ? nth_word(i) : "";
      for (const std::string& word : {listed, nth_word(i < 0 ? 0 : i) + "A"}) {
        if (word.empty()) continue;
        const bool found = word == listed;
        const std::int64_t before = text_mode_read_calls();
        const int head = lookup_word(base_, word);
        const std::int64_t reads = text_mode_read_calls() - before;
        EXPECT_EQ(head, found ? i + 1 : 0) << entries << " entries, " << word;
        EXPECT_LE(reads, bound + (found ? 1 : 0)) << entries << " entries, " << word;
      }
    }
  }
}

TEST_F(WordLookupTest, AnEmptyListReadsNothing) {
  for (const std::string& list : {std::string(), std::string(22, 'A')}) {
    install_list(list);
    const std::int64_t before = text_mode_read_calls();
    EXPECT_EQ(lookup_word(base_, "A"), 0) << list.size() << " bytes";
    EXPECT_EQ(text_mode_read_calls(), before) << list.size() << " bytes";
  }
}

TEST_F(WordLookupTest, TheIncompleteTailIsNeverProbed) {
  // Two whole entries and a piece that would match if it were taken for an entry.
  install_list(word_entry("ALPHA", 1) + word_entry("BETA", 2) + word_entry("ZULU", 3).substr(0, 20));
  EXPECT_EQ(lookup_word(base_, "ZULU"), 0);
  EXPECT_EQ(lookup_word(base_, "BETA"), 2);
}

TEST_F(WordLookupTest, ListsBeyond32767EntriesAreSearchable) {
  constexpr int kEntries = 40000;
  install_list(sorted_list(kEntries));
  for (int i : {0, 1, 20000, 32766, 32767, 32768, 39998, kEntries - 1}) {
    const std::int64_t before = text_mode_read_calls();
    EXPECT_EQ(lookup_word(base_, nth_word(i)), i + 1) << nth_word(i);
    EXPECT_LE(text_mode_read_calls() - before, probe_bound(kEntries) + 1) << nth_word(i);
  }
}

TEST_F(WordLookupTest, EntriesPastTheMostAListHoldsAreNeverProbed) {
  // 150,000 entries, sorted: NUL bytes (a padded file) before ZULU at entry 120,000, bytes
  // of 255 after it. Only a search beyond entry 99,999 could find ZULU.
  std::string list(static_cast<std::size_t>(120000) * kWordEntryBytes, '\0');
  list.append(static_cast<std::size_t>(30000) * kWordEntryBytes, '\xFF');
  list.replace(static_cast<std::size_t>(120000 - 1) * kWordEntryBytes, kWordEntryBytes, word_entry("ZULU", 7));
  install_list(list);
  EXPECT_EQ(lookup_word(base_, "ZULU"), 0);
  const std::int64_t before = text_mode_read_calls();
  lookup_word(base_, "ZZZZ");
  EXPECT_LE(text_mode_read_calls() - before, probe_bound(kMostWordEntries)) << "a search over 99,999 entries";
}

TEST_F(WordLookupTest, GarbageInTheListNeverCrashes) {
  // Bytes of every value, CR LF and Ctrl-Z among them, where the entries should be.
  std::string list;
  for (int i = 0; i < 23 * 12; ++i) list.push_back(static_cast<char>((i * 37) & 0xFF));
  install_list(list);
  for (const char* word : {"A", "LIFE", "ZZZZZZZZZZZZZZ"}) {
    const std::int64_t before = text_mode_read_calls();
    lookup_word(base_, word);
    EXPECT_LE(text_mode_read_calls() - before, probe_bound(12) + 1) << word;
  }
}

TEST_F(WordLookupTest, AListOfUnknownLengthEndsTheProgram) {
  // The list is not open, so its length cannot be determined. The message goes to standard
  // output; the death test reads standard error, so the child sends one to the other.
  EXPECT_EXIT(
      {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        lookup_word(base_, "LIFE");
      },
      ::testing::ExitedWithCode(1), "^wfh: -1 length: -1\n$");
}

}  // namespace
}  // namespace quaridex::textbase
