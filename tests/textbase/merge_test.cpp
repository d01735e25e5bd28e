#include "textbase/merge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/base_writer.hpp"
#include "support/fixture.hpp"
#include "support/temp_dir.hpp"
#include "textbase/records.hpp"

namespace quaridex::textbase {
namespace {

using quaridex::testing::QuaridexTest;
using quaridex::testing::ScopedTempDir;
using namespace quaridex::testing;

// One listed occurrence: which chain it came from and its line.
struct Hit {
  int chain;
  int line;
  bool operator==(const Hit&) const = default;
};

[[maybe_unused]] void PrintTo(const Hit& hit, std::ostream* out) {
  *out << "line " << hit.line << " of chain " << hit.chain;
}

class MergeTest : public QuaridexTest {
 protected:
  // Chain 1 takes records 1 to n1 and chain 2 the records after them, each in the order of
  // the lines given.
  void install_chains(const std::vector<int>& lines1, const std::vector<int>& lines2) {
    std::vector<Occurrence> records;
    const auto add = [&records](const std::vector<int>& lines) {
      const int first = static_cast<int>(records.size()) + 1;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const int next = i + 1 < lines.size() ? first + static_cast<int>(i) + 1 : 0;
        records.push_back({lines[i], 1, next});
      }
      return lines.empty() ? 0 : first;
    };
    head1_ = add(lines1);
    head2_ = add(lines2);
    chain1_size_ = static_cast<int>(lines1.size());
    install_index(index_file(records));
  }
  void install_index(const std::string& index) { ASSERT_TRUE(install_base(base_, dir_, BaseFiles{"", "", index})); }

  // Runs a whole merge from its first call, with a bound so that a hang shows as a failure.
  std::vector<Hit> run(QueryOperator op, int head1, int head2, int bound = 1000) {
    std::vector<Hit> hits;
    int c1 = head1, c2 = head2;
    for (int call = 0; call < bound; ++call) {
      const int r = next_merged_occurrence(base_, merge_, call == 0 ? 1 : 0, c1, c2, op);
      if (r == 0) return hits;
      EXPECT_TRUE(r == c1 || (op == kOr && r == c2)) << "the result is the value of a cursor";
      char record[16];
      EXPECT_EQ(read_occurrence(base_, r, record), 15);
      hits.push_back({r <= chain1_size_ ? 1 : 2, occurrence_line(record)});
    }
    ADD_FAILURE() << "the merge did not end within " << bound << " calls";
    return hits;
  }
  std::vector<Hit> run(QueryOperator op) { return run(op, head1_, head2_); }

  ScopedTempDir dir_;
  TextBase base_;
  ChainMerge merge_;
  int head1_ = 0, head2_ = 0, chain1_size_ = 0;
};

TEST_F(MergeTest, TheWorkedExample) {
  install_chains({3, 10, 11, 20, 40}, {1, 12, 22, 23});
  struct Case {
    const char* name;
    QueryOperator op;
    std::vector<Hit> hits;
  } cases[] = {
      {"AND", kAnd, {{1, 3}, {1, 10}, {1, 11}, {1, 20}}},
      {"OR", kOr, {{2, 1}, {1, 3}, {1, 10}, {1, 11}, {2, 12}, {1, 20}, {2, 22}, {2, 23}, {1, 40}}},
      {"NOT", kNot, {{1, 40}}},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.op), c.hits) << c.name;
}

TEST_F(MergeTest, EdgesOfTheProximityWindowAndOtherShapes) {
  struct Case {
    const char* name;
    std::vector<int> lines1, lines2;
    QueryOperator op;
    std::vector<Hit> hits;
  } cases[] = {
      {"10 and 8 meet", {10}, {8}, kAnd, {{1, 10}}},
      {"10 and 12 meet", {10}, {12}, kAnd, {{1, 10}}},
      {"10 and 7 do not meet", {10}, {7}, kAnd, {}},
      {"10 and 13 do not meet", {10}, {13}, kAnd, {}},
      {"NOT of 10 and 7", {10}, {7}, kNot, {{1, 10}}},
      {"NOT of 10 and 13", {10}, {13}, kNot, {{1, 10}}},
      {"NOT of 10 and 12", {10}, {12}, kNot, {}},
      {"two on line 5, AND", {5, 5}, {5}, kAnd, {{1, 5}, {1, 5}}},
      {"two on line 5, OR", {5, 5}, {5}, kOr, {{1, 5}, {1, 5}, {2, 5}}},
      {"two on line 5, NOT", {5, 5}, {5}, kNot, {}},
      {"no meeting at all", {1, 20, 40}, {10, 30, 50}, kAnd, {}},
      {"NOT after chain 2 is used up", {1, 2, 30, 31, 32}, {1}, kNot, {{1, 30}, {1, 31}, {1, 32}}},
      {"OR after chain 1 is used up", {1}, {5, 6, 7}, kOr, {{1, 1}, {2, 5}, {2, 6}, {2, 7}}},
      {"OR after chain 2 is used up", {5, 6, 7}, {1}, kOr, {{2, 1}, {1, 5}, {1, 6}, {1, 7}}},
      {"one of word 2 serves several of word 1", {9, 10, 11, 12}, {10}, kAnd, {{1, 9}, {1, 10}, {1, 11}, {1, 12}}},
      {"AND ends with chain 2 lagging", {50}, {1, 2, 3}, kAnd, {}},
  };
  for (const Case& c : cases) {
    install_chains(c.lines1, c.lines2);
    EXPECT_EQ(run(c.op), c.hits) << c.name;
  }
}

TEST_F(MergeTest, TheSameWordOnBothSides) {
  install_chains({2, 8, 9}, {});
  const std::vector<Hit> once = {{1, 2}, {1, 8}, {1, 9}};
  EXPECT_EQ(run(kAnd, 1, 1), once);
  EXPECT_EQ(run(kOr, 1, 1), (std::vector<Hit>{{1, 2}, {1, 2}, {1, 8}, {1, 8}, {1, 9}, {1, 9}}));
  EXPECT_EQ(run(kNot, 1, 1), std::vector<Hit>{});
}

TEST_F(MergeTest, AFirstCallStartsAfreshAndAStateIsKept) {
  install_chains({3, 10, 11, 20, 40}, {1, 12, 22, 23});
  int c1 = head1_, c2 = head2_;
  ASSERT_NE(next_merged_occurrence(base_, merge_, 1, c1, c2, kOr), 0);
  EXPECT_EQ(merge_.progress.state.last_source, 2);
  ASSERT_NE(next_merged_occurrence(base_, merge_, 0, c1, c2, kOr), 0);
  EXPECT_EQ(merge_.progress.state.last_source, 1);
  // A restart with the heads gives the list again from its first occurrence.
  EXPECT_EQ(run(kOr).size(), 9u);
  EXPECT_EQ(merge_.progress.state.chain1_ended, 1);
  EXPECT_EQ(merge_.progress.state.chain2_ended, 1);
  int d1 = 0, d2 = 0;
  EXPECT_EQ(next_merged_occurrence(base_, merge_, 0, d1, d2, kOr), 0)
      << "after the end, only a first call starts again";
  EXPECT_FALSE(merge_read_fault(merge_));
}

TEST_F(MergeTest, OtherOperatorsListNothing) {
  install_chains({1}, {1});
  for (QueryOperator op : {0, 4, -1}) {
    int c1 = head1_, c2 = head2_;
    EXPECT_EQ(next_merged_occurrence(base_, merge_, 1, c1, c2, op), 0) << "operator " << op;
  }
}

TEST_F(MergeTest, ARecordPastTheEndOfTheIndexEndsItsChain) {
  // Chain 1: lines 3 and 10, then a next record far beyond the index. Chain 2: line 11.
  install_index(index_file({{3, 1, 2}, {10, 1, 999}, {11, 1, 0}}));
  chain1_size_ = 2;
  struct Case {
    const char* name;
    QueryOperator op;
    std::vector<Hit> hits;
  } cases[] = {
      {"AND", kAnd, {{1, 10}}},
      {"OR goes on with the sound chain", kOr, {{1, 3}, {1, 10}, {2, 11}}},
      {"NOT", kNot, {{1, 3}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.op, 1, 3), c.hits) << c.name;
    EXPECT_TRUE(merge_read_fault(merge_)) << c.name;
  }
}

TEST_F(MergeTest, ARecordCutShortIsNeverTakenForOne) {
  // Record 3 of chain 2 has lost its last bytes: its line field still reads, but the
  // record must not be used.
  install_index(truncate_by(index_file({{3, 1, 2}, {10, 1, 0}, {4, 1, 0}}), 6));
  chain1_size_ = 2;
  EXPECT_EQ(run(kOr, 1, 3), (std::vector<Hit>{{1, 3}, {1, 10}}));
  EXPECT_TRUE(merge_read_fault(merge_));
  EXPECT_EQ(run(kAnd, 1, 3), std::vector<Hit>{});
  EXPECT_EQ(run(kNot, 1, 3), (std::vector<Hit>{{1, 3}, {1, 10}}));
}

TEST_F(MergeTest, LoopingChainsEndWithinTheIndexsRecordCount) {
  // Chain 1 loops 1 -> 2 -> 1; chain 2 runs backwards in lines and loops 3 -> 4 -> 3.
  install_index(index_file({{5, 1, 2}, {6, 1, 1}, {50, 1, 4}, {40, 1, 3}}));
  chain1_size_ = 2;
  for (QueryOperator op : {kAnd, kOr, kNot}) {
    const std::vector<Hit> hits = run(op, 1, 3, 100);
    EXPECT_LE(hits.size(), 8u) << "operator " << op << ": each chain takes at most 4 records";
    EXPECT_TRUE(merge_read_fault(merge_)) << "operator " << op;
  }
  // A chain that loops on itself under AND with a partner that is always behind.
  install_index(index_file({{100, 1, 1}, {1, 1, 2}}));
  chain1_size_ = 1;
  EXPECT_EQ(run(kAnd, 1, 2, 10), std::vector<Hit>{});
  EXPECT_TRUE(merge_read_fault(merge_));
}

TEST_F(MergeTest, AChainTakesNoMoreRecordsThanASoundIndexCanHold) {
  // Chain 1 is records 1 to 99,999 on ascending lines, the last linking back to the first;
  // chain 2 is one record after padding that makes the index longer than any sound one.
  std::vector<Occurrence> records;
  for (int r = 1; r <= kMostRecords; ++r) records.push_back({r, 1, r < kMostRecords ? r + 1 : 1});
  for (int pad = 0; pad < 50; ++pad) records.push_back({1, 1, 0});
  records.push_back({1, 1, 0});
  install_index(index_file(records));
  chain1_size_ = kMostRecords;
  const int head2 = static_cast<int>(records.size());
  const std::vector<Hit> hits = run(kOr, 1, head2, 3 * kMostRecords);
  EXPECT_EQ(hits.size(), static_cast<std::size_t>(kMostRecords) + 1) << "every record of chain 1 once, and chain 2";
  EXPECT_TRUE(merge_read_fault(merge_));
}

TEST_F(MergeTest, SignedLineFieldsAreComparedAsTheyRead) {
  // A damaged record may carry a sign: -9999 lies far below 99999, and the two never meet.
  install_index(std::string("   99999 1    0") + "   -9999 1    0" + "   -9998 1    0");
  chain1_size_ = 1;
  EXPECT_EQ(run(kAnd, 1, 2), std::vector<Hit>{});
  EXPECT_EQ(run(kNot, 1, 2), (std::vector<Hit>{{1, 99999}}));
  EXPECT_EQ(run(kAnd, 3, 2), (std::vector<Hit>{{2, -9998}}));
  EXPECT_FALSE(merge_read_fault(merge_));
}

}  // namespace
}  // namespace quaridex::textbase
