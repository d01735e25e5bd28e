/*
 * Computes association, significance and dispersion figures from plain counts, keeping no state
 * between calls. The measures over a Table set its cells against what independence would give or
 * against its margins, while deviation_of_proportions compares two sets of shares. Where a zero
 * total or count would break a division or a logarithm, the result is 0, except that log_ratio
 * replaces a zero frequency.
 */
#include "tools/stats/measures.hpp"

#include <cmath>
#include <cstdlib>

namespace quaridex::tools {

namespace {

// One term of the G2 sum, before its doubling. An observed 0 is caught because log(0) is infinite,
// though the term's limit is 0.
double cell(double observed, double expected) {
  return observed > 0 && expected > 0 ? observed * std::log(observed / expected) : 0.0;
}

}  // namespace

double Table::expected_a() const {
  const double total = n();
  return total > 0 ? (a + b) * (a + c) / total : 0.0;
}

double log_likelihood(const Table& t) {
  const double n = t.n();
  if (n <= 0) return 0;
  const double row1 = t.a + t.b, row2 = t.c + t.d, col1 = t.a + t.c, col2 = t.b + t.d;
  const double ea = row1 * col1 / n;
  const double g2 =
      2 * (cell(t.a, ea) + cell(t.b, row1 * col2 / n) + cell(t.c, row2 * col1 / n) + cell(t.d, row2 * col2 / n));
  // The sum itself does not tell attraction from avoidance, so the sign carries that; chi_square_p
  // drops it again.
  return t.a < ea ? -g2 : g2;
}

double mutual_information(const Table& t) {
  const double ea = t.expected_a();
  return t.a > 0 && ea > 0 ? std::log2(t.a / ea) : 0.0;
}

double t_score(const Table& t) { return t.a > 0 ? (t.a - t.expected_a()) / std::sqrt(t.a) : 0.0; }

// With a = b = c = 5 the margins are 20, and 14 + log2(10 / 20) = 13.
double log_dice(const Table& t) {
  const double margins = 2 * t.a + t.b + t.c;
  return t.a > 0 && margins > 0 ? 14 + std::log2(2 * t.a / margins) : 0.0;
}

double log_dice(double joint, double f1, double f2) {
  return joint > 0 && f1 + f2 > 0 ? 14 + std::log2(2 * joint / (f1 + f2)) : 0.0;
}

// For 4 in 1,000 against 0 in 1,000, the 0 counts as 0.5 and the ratio is log2(8) = 3.
double log_ratio(std::int64_t f1, std::int64_t n1, std::int64_t f2, std::int64_t n2) {
  if (n1 <= 0 || n2 <= 0) return 0;
  const double p1 = (f1 > 0 ? static_cast<double>(f1) : 0.5) / static_cast<double>(n1);
  const double p2 = (f2 > 0 ? static_cast<double>(f2) : 0.5) / static_cast<double>(n2);
  return std::log2(p1 / p2);
}

double chi_square_p(double g2) {
  // With one degree of freedom chi-square is the square of a standard normal, so its upper
  // tail is the normal's two tails: erfc keeps its relative precision far out, where
  // 1 - a distribution function would be 0.
  return std::erfc(std::sqrt(std::fabs(g2) / 2));
}

// Counts of 3 and 1 over two equal parts differ from the shares by 0.25 each, which halves to
// 0.25.
double deviation_of_proportions(std::span<const std::int64_t> counts, std::span<const std::int64_t> part_sizes) {
  std::int64_t f = 0;
  std::int64_t size = 0;
  for (const std::int64_t v : counts) f += v;
  for (const std::int64_t s : part_sizes) size += s;
  if (f <= 0 || size <= 0) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    sum += std::abs(static_cast<double>(counts[i]) / static_cast<double>(f) -
                    static_cast<double>(part_sizes[i]) / static_cast<double>(size));
  }
  return sum / 2;
}

double deviation_of_proportions(std::span<const int> held, std::span<const std::int64_t> counts,
                                std::span<const std::int64_t> part_sizes) {
  std::int64_t f = 0;
  std::int64_t size = 0;
  std::int64_t held_size = 0;
  for (const std::int64_t v : counts) f += v;
  for (const std::int64_t s : part_sizes) size += s;
  // Runs before the zero check, so held must index part_sizes even when the counts sum to 0. A
  // part listed twice would be subtracted twice below.
  for (const int i : held) held_size += part_sizes[static_cast<std::size_t>(i)];
  if (f <= 0 || size <= 0) return 0;
  // Starts with the shares of the parts not held. For sizes 25 and 75 with only part 0 held, this
  // is 0.75; the loop adds |1 - 0.25|, and half of 1.5 is 0.75.
  double sum = static_cast<double>(size - held_size) / static_cast<double>(size);
  for (std::size_t k = 0; k < held.size(); ++k) {
    sum += std::abs(static_cast<double>(counts[k]) / static_cast<double>(f) -
                    static_cast<double>(part_sizes[static_cast<std::size_t>(held[k])]) / static_cast<double>(size));
  }
  return sum / 2;
}

}  // namespace quaridex::tools
