#include "tools/stats/token_stream.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/base_writer.hpp"
#include "tools/make/base_builder.hpp"

namespace quaridex::tools {
namespace {

// The words of the tokens, in their order, through the list.
std::vector<std::string> words_of(const BaseImage& image, const TokenStream& s) {
  std::vector<std::string> words;
  for (const int e : s.entries) words.emplace_back(image.entry_word(e));
  return words;
}

TEST(TokenStream, TextOrderWithPlacesThatStopWordsKeep) {
  // OF is a stop word: no record, but it keeps its place between C and D.
  BaseFiles files;
  std::string error;
  ASSERT_TRUE(make_base_files(split_into_lines("b a\n\nc of d\nb\n"), {"OF"}, "source", files, error)) << error;
  const BaseImage image{names_of_base("T"), files.text, files.list, files.index, {}};
  const TokenStream s = read_token_stream(image, Places::kCounted);
  EXPECT_EQ(words_of(image, s), (std::vector<std::string>{"B", "A", "C", "D", "B"}));
  EXPECT_EQ(s.lines, (std::vector<int>{1, 1, 3, 3, 4}));
  EXPECT_EQ(s.places, (std::vector<std::int64_t>{0, 1, 2, 4, 5}));
  EXPECT_FALSE(s.read_fault);
  // Each entry's tokens in text order: B is entry 2 of A, B, C, D.
  const std::span<const int> b = s.tokens_of_entry(2);
  EXPECT_EQ(std::vector<int>(b.begin(), b.end()), (std::vector<int>{0, 4}));
  EXPECT_TRUE(read_token_stream(image, Places::kLeftOut).places.empty());
}

TEST(TokenStream, RecordsLaidOutWordByWordComeOutInTextOrderAndDamageIsSaid) {
  // The records grouped by word, not by line: the stream still follows the text.
  testing::BaseBytes bytes({"zeta alpha", "alpha beta zeta"});
  {
    const BaseImage image{names_of_base("T"), bytes.text(), bytes.list(), bytes.index(), {}};
    const TokenStream s = read_token_stream(image, Places::kCounted);
    EXPECT_EQ(words_of(image, s), (std::vector<std::string>{"ZETA", "ALPHA", "ALPHA", "BETA", "ZETA"}));
    EXPECT_EQ(s.places, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(s.read_fault);
  }
  {
    // A link onto another word's chain: its records stay that word's, and the fault is said.
    testing::BaseBytes merged({"zeta alpha", "alpha beta zeta"});
    merged.set_next_record("ALPHA", 1, merged.record_of("BETA", 1));
    const BaseImage image{names_of_base("T"), merged.text(), merged.list(), merged.index(), {}};
    const TokenStream s = read_token_stream(image, Places::kLeftOut);
    EXPECT_TRUE(s.read_fault);
    EXPECT_EQ(words_of(image, s), (std::vector<std::string>{"ZETA", "ALPHA", "BETA", "ZETA"}));
  }
  // A chain that loops back to its own first record: counted once, and said.
  bytes.set_next_record("ALPHA", 2, bytes.record_of("ALPHA", 1));
  const BaseImage image{names_of_base("T"), bytes.text(), bytes.list(), bytes.index(), {}};
  const TokenStream s = read_token_stream(image, Places::kLeftOut);
  EXPECT_TRUE(s.read_fault);
  EXPECT_EQ(s.size(), 5u);
  // A chain head past the last record.
  bytes.set_chain_head("BETA", 99);
  const BaseImage headless{names_of_base("T"), bytes.text(), bytes.list(), bytes.index(), {}};
  const TokenStream t = read_token_stream(headless, Places::kLeftOut);
  EXPECT_TRUE(t.read_fault);
  EXPECT_EQ(words_of(headless, t), (std::vector<std::string>{"ZETA", "ALPHA", "ALPHA", "ZETA"}));
}

TEST(ChainLengths, OnePassOverAForwardIndexElseNone) {
  BaseFiles files;
  std::string error;
  ASSERT_TRUE(make_base_files(split_into_lines("b a b\n\nc a b\nb\n"), {}, "source", files, error)) << error;
  const BaseImage built{names_of_base("T"), files.text, files.list, files.index, {}};
  // A, B, C: 2, 4 and 1 occurrences; entry 0 names none.
  EXPECT_EQ(chain_lengths_in_one_pass(built), (std::vector<int>{0, 2, 4, 1}));
  // Records word by word still link forward.
  testing::BaseBytes bytes({"zeta alpha", "alpha beta zeta"});
  const BaseImage grouped{names_of_base("T"), bytes.text(), bytes.list(), bytes.index(), {}};
  EXPECT_EQ(chain_lengths_in_one_pass(grouped), (std::vector<int>{0, 2, 1, 2}));
  // A link backwards, or a chain head past the last record: the chains are to be followed.
  bytes.set_next_record("ZETA", 2, bytes.record_of("ZETA", 1));
  const BaseImage looped{names_of_base("T"), bytes.text(), bytes.list(), bytes.index(), {}};
  EXPECT_TRUE(chain_lengths_in_one_pass(looped).empty());
  testing::BaseBytes headless({"zeta alpha"});
  headless.set_chain_head("ALPHA", 50);
  const BaseImage past{names_of_base("T"), headless.text(), headless.list(), headless.index(), {}};
  EXPECT_TRUE(chain_lengths_in_one_pass(past).empty());
}

}  // namespace
}  // namespace quaridex::tools
