#include "tools/stats/measures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace quaridex::tools {
namespace {

TEST(LogLikelihood, KnownTablesAndItsSign) {
  EXPECT_DOUBLE_EQ(log_likelihood({10, 10, 10, 10}), 0.0) << "independence scores 0";
  EXPECT_NEAR(log_likelihood({1, 0, 0, 1}), 4 * std::log(2.0), 1e-12) << "all four cells expected 1/2";
  // a = 20 of 30 against an expectation of 10: attraction, scored positive.
  EXPECT_GT(log_likelihood({20, 10, 10, 60}), 0);
  // The same table with the first column's cells swapped falls short of expectation.
  EXPECT_LT(log_likelihood({10, 20, 60, 10}), 0);
  // G2 does not change when the table is transposed.
  EXPECT_NEAR(log_likelihood({5, 7, 11, 77}), log_likelihood({5, 11, 7, 77}), 1e-9);
}

TEST(AssociationMeasures, OneTableWorkedByHand) {
  // N = 1000, R1 = 30, C1 = 40, so E11 = 1.2.
  const Table t{10, 20, 30, 940};
  EXPECT_DOUBLE_EQ(t.expected_a(), 1.2);
  EXPECT_NEAR(mutual_information(t), 3.0588936890535687, 1e-12);  // log2(10 / 1.2)
  EXPECT_NEAR(t_score(t), 2.7828043409481737, 1e-12);             // 8.8 / sqrt(10)
  EXPECT_NEAR(log_dice(t), 12.192645077942396, 1e-12);            // 14 + log2(20 / 70)
  // Where the two always go together log-Dice reaches 14, and MI is log2(N / R1).
  EXPECT_DOUBLE_EQ(log_dice({5, 0, 0, 95}), 14.0);
  EXPECT_NEAR(mutual_information({5, 0, 0, 95}), std::log2(20.0), 1e-12);
  // Below expectation MI and t turn negative.
  EXPECT_LT(mutual_information({1, 29, 39, 931}), 0);
  EXPECT_LT(t_score({1, 29, 39, 931}), 0);
}

TEST(LogRatio, RelativeFrequenciesAndAZeroTakenAsAHalf) {
  EXPECT_DOUBLE_EQ(log_ratio(10, 1000, 10, 1000), 0.0);
  EXPECT_DOUBLE_EQ(log_ratio(20, 1000, 10, 2000), 2.0);  // 4 times as frequent
  EXPECT_DOUBLE_EQ(log_ratio(10, 2000, 20, 1000), -2.0);
  EXPECT_NEAR(log_ratio(3, 1000, 0, 2000), 3.584962500721156, 1e-12);  // log2(0.003 / 0.00025)
  EXPECT_DOUBLE_EQ(log_ratio(0, 1000, 0, 1000), 0.0);
}

// The upper tail of chi-square with one degree of freedom, integrated here rather than taken
// from erfc: p = 2 * the integral from sqrt(G2) on of the standard normal density, by Simpson's
// rule over 12 units past the start (beyond which the density is gone to the last digit).
double integrated_p(double g2) {
  const double from = std::sqrt(g2);
  constexpr int kSteps = 120000;
  constexpr double kReach = 12;
  const double h = kReach / kSteps;
  const auto density = [](double u) { return std::exp(-u * u / 2) / std::sqrt(2 * M_PI); };
  double sum = density(from) + density(from + kReach);
  for (int i = 1; i < kSteps; ++i) sum += (i % 2 == 1 ? 4 : 2) * density(from + i * h);
  return 2 * sum * h / 3;
}

TEST(ChiSquareP, TheTablesCriticalValuesAndTheIntegratedTail) {
  // The critical values of one degree of freedom that tables print.
  struct Point {
    double g2;
    double p;
    double within;
  };
  for (const Point& point :
       {Point{3.841, 0.05, 5e-5}, Point{3.841459, 0.05, 1e-7}, Point{6.634897, 0.01, 1e-8}, Point{10.828, 0.001, 5e-7},
        Point{10.827566, 0.001, 1e-9}, Point{0, 1, 0}, Point{1, 0.31731050786291415, 1e-15}}) {
    EXPECT_NEAR(chi_square_p(point.g2), point.p, point.within) << point.g2;
    // A negative G2 (a word below its expectation) is as far from independence.
    EXPECT_EQ(chi_square_p(-point.g2), chi_square_p(point.g2)) << point.g2;
  }
  // Far out in the tail every digit counts: against the integral, relative to the value.
  for (const double g2 : {0.5, 2.0, 7.5, 25.0, 60.0, 200.0, 700.0}) {
    const double expected = integrated_p(g2);
    EXPECT_NEAR(chi_square_p(g2), expected, 1e-8 * expected) << g2;
  }
  // Past the smallest double the value is 0, never negative or a NaN.
  EXPECT_EQ(chi_square_p(2000), 0.0);
  EXPECT_LT(chi_square_p(1400), 1e-300);
  EXPECT_GT(chi_square_p(1400), 0.0);
}

TEST(DeviationOfProportions, EvenBunchedAndUnequalParts) {
  struct Case {
    std::vector<std::int64_t> counts;
    std::vector<std::int64_t> sizes;
    double dp;
  };
  const std::vector<Case> cases = {
      {{2, 2, 2, 2}, {10, 10, 10, 10}, 0.0},   // spread as the parts are
      {{1, 2, 3}, {100, 200, 300}, 0.0},       // unequal parts, in proportion
      {{8, 0, 0, 0}, {10, 10, 10, 10}, 0.75},  // all in one of four equal parts
      {{1, 0}, {1, 3}, 0.75},                  // |1 - 1/4| + |0 - 3/4|, halved
      {{0, 1}, {1, 3}, 0.25},                  // in the larger part
      {{3, 1, 0}, {20, 30, 50}, 0.55},         // (|.75 - .2| + |.25 - .3| + |0 - .5|) / 2
      {{0, 0, 0}, {20, 30, 50}, 0.0},          // a word that does not occur
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(deviation_of_proportions(c.counts, c.sizes), c.dp, 1e-12) << c.counts.size() << " parts " << c.dp;
  }
}

}  // namespace
}  // namespace quaridex::tools
