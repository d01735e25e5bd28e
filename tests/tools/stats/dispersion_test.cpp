/*
 * Checks how a text is cut into parts and how unevenly a word spreads over them. A plan made from
 * the volumes' line counts fixes the number of parts and gives each line its part. Occurrences are
 * counted by part, keeping the parts that hold some, and the deviation of proportions comes from
 * those counts and the sizes of all the parts.
 */
#include "tools/stats/dispersion.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tools/stats/measures.hpp"

namespace quaridex::tools {
namespace {

// A request of 0 leaves the choice to the plan: a part a volume for a set of several, otherwise
// ten parts, cut down to the number of lines but not below 1. A number asked for gives equal
// parts, even over a set, and is refused once it exceeds the lines of all volumes together, as 301
// does against 100 + 200.
TEST(DispersionParts, PlannedFromTheVolumesLines) {
  struct Case {
    const char* name;
    std::vector<int> volume_lines;
    bool is_set;
    int requested;
    bool planned;
    bool by_volume;
    int count;
  };
  const Case cases[] = {
      {"a base, by default", {500}, false, 0, true, false, 10},
      {"a base of fewer lines than ten", {5}, false, 0, true, false, 5},
      {"a base without lines", {0}, false, 0, true, false, 1},
      {"a base in 7 parts", {500}, false, 7, true, false, 7},
      {"a part a line", {5}, false, 5, true, false, 5},
      {"more parts than lines", {5}, false, 6, false, false, 0},
      {"a set, by default", {100, 200, 50}, true, 0, true, true, 3},
      {"a set in 4 parts", {100, 200, 50}, true, 4, true, false, 4},
      {"a set of one volume", {300}, true, 0, true, false, 10},
      {"more parts than a set's lines", {100, 200}, true, 301, false, false, 0},
  };
  for (const Case& c : cases) {
    TextParts parts;
    ASSERT_EQ(plan_parts(c.volume_lines, c.is_set, c.requested, parts), c.planned) << c.name;
    if (!c.planned) continue;
    EXPECT_EQ(parts.by_volume, c.by_volume) << c.name;
    EXPECT_EQ(parts.count, c.count) << c.name;
    // One size a part, each still 0: planning settles how many parts there are but does not fill
    // them.
    EXPECT_EQ(parts.sizes, std::vector<std::int64_t>(static_cast<std::size_t>(c.count), 0)) << c.name;
  }
}

TEST(DispersionParts, ALineIsInItsPartThroughTheWholeSet) {
  const std::vector<int> volume_lines = {7, 13, 5};
  TextParts equal;
  ASSERT_TRUE(plan_parts(volume_lines, true, 4, equal));
  TextParts volumes;
  ASSERT_TRUE(plan_parts(volume_lines, true, 0, volumes));
  int before = 0;
  for (std::size_t v = 0; v < volume_lines.size(); ++v) {
    for (int line = 1; line <= volume_lines[v]; ++line) {
      // The line through the set, l of 25, is in part floor((l - 1) * 4 / 25).
      EXPECT_EQ(part_of_line(equal, v, line), (before + line - 1) * 4 / 25) << "volume " << v << ", line " << line;
      EXPECT_EQ(part_of_line(volumes, v, line), static_cast<int>(v));
    }
    // A line the index names past its volume, or before its first, stays in the volume.
    EXPECT_EQ(part_of_line(equal, v, volume_lines[v] + 40), part_of_line(equal, v, volume_lines[v])) << v;
    EXPECT_EQ(part_of_line(equal, v, 0), part_of_line(equal, v, 1)) << v;
    EXPECT_EQ(part_of_line(volumes, v, volume_lines[v] + 40), static_cast<int>(v));
    before += volume_lines[v];
  }
  EXPECT_EQ(parts_name(equal), "4 parts");
  EXPECT_EQ(parts_name(volumes), "3 volumes");
  EXPECT_EQ(too_many_parts_message("B.TXT", 1, 2), "quaridex-base: B.TXT: 1 line cannot make 2 parts");
}

// Digits alone are read, from 2 up to nine of them; 1000000000 is refused although a 32-bit int
// could hold it.
TEST(DispersionParts, ReadFromTheCommandLine) {
  struct Case {
    std::string text;
    bool read;
    int parts;
  };
  const Case cases[] = {{"2", true, 2},   {"10", true, 10},        {"999999999", true, 999999999},
                        {"1", false, 0},  {"0", false, 0},         {"", false, 0},
                        {"-2", false, 0}, {"+2", false, 0},        {"2x", false, 0},
                        {" 2", false, 0}, {"1000000000", false, 0}};
  for (const Case& c : cases) {
    int parts = 0;
    EXPECT_EQ(read_parts(c.text, parts), c.read) << "'" << c.text << "'";
    if (c.read) {
      EXPECT_EQ(parts, c.parts) << c.text;
    }
  }
}

TEST(PartCounts, HoldTheirPartsInOrderWhateverTheOrderOfTheOccurrences) {
  PartCounts counts;
  for (const int part : {3, 3, 1, 5, 1, 0}) counts.add(part);
  counts.add(5, 4);
  EXPECT_EQ(counts.held, (std::vector<int>{0, 1, 3, 5}));
  EXPECT_EQ(counts.counts, (std::vector<std::int64_t>{1, 2, 2, 5}));
  EXPECT_EQ(counts.total, 10);
  // The range is the number of parts with an occurrence, here 0, 1, 3 and 5, not the highest part
  // number.
  EXPECT_EQ(counts.range(), 4);
}

// A part without the word adds just its share of the text, so the held parts and the sizes are
// enough for the whole sum.
TEST(DeviationOfProportions, OverTheHeldPartsIsTheSumOverEveryPart) {
  std::mt19937 random(29);
  for (int round = 0; round < 200; ++round) {
    const std::size_t parts = 1 + random() % 40;
    std::vector<std::int64_t> sizes(parts);
    std::vector<std::int64_t> dense(parts, 0);
    std::vector<int> held;
    std::vector<std::int64_t> counts;
    for (std::size_t i = 0; i < parts; ++i) {
      sizes[i] = static_cast<std::int64_t>(random() % 50);
      if (random() % 3 == 0) {
        dense[i] = static_cast<std::int64_t>(1 + random() % 9);
        held.push_back(static_cast<int>(i));
        counts.push_back(dense[i]);
      }
    }
    // DP = 1/2 * sum over every part of |v_i / f - s_i|, written out again.
    double f = 0, all = 0, sum = 0;
    for (std::size_t i = 0; i < parts; ++i) f += static_cast<double>(dense[i]), all += static_cast<double>(sizes[i]);
    for (std::size_t i = 0; i < parts; ++i) {
      sum += std::abs(static_cast<double>(dense[i]) / f - static_cast<double>(sizes[i]) / all);
    }
    // With no occurrences or no text the sum has divided 0 by 0 and is a NaN; the expected value
    // is then 0.
    const double want = f > 0 && all > 0 ? sum / 2 : 0.0;
    EXPECT_NEAR(deviation_of_proportions(held, counts, sizes), want, 1e-12) << "round " << round;
  }
}

}  // namespace
}  // namespace quaridex::tools
