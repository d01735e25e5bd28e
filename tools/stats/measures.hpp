#pragma once
// The statistics of the concordance commands, each one formula, named as corpus users name
// them. A two-by-two table counts N occurrences by two questions, X and Y:
//                 Y       not Y
//     X           a         b       R1 = a + b
//     not X       c         d
//                 C1 = a + c        N = a + b + c + d
// and every cell's expectation under independence is its row total times its column total
// over N; E11 = R1 * C1 / N is a's.
#include <cstdint>
#include <span>

namespace quaridex::tools {

struct Table {
  double a = 0, b = 0, c = 0, d = 0;
  double n() const { return a + b + c + d; }
  double expected_a() const;  // E11 = R1 * C1 / N
};

// The log-likelihood G2 = 2 * sum of O * ln(O / E) over the four cells (a cell of 0 adds 0),
// signed: negative when a falls short of E11.
double log_likelihood(const Table& t);
// Mutual information, log2(a / E11).
double mutual_information(const Table& t);
// The t-score, (a - E11) / sqrt(a).
double t_score(const Table& t);
// log-Dice, 14 + log2(2a / (R1 + C1)): 14 at most, where X and Y always go together.
double log_dice(const Table& t);

// log-Dice of a joint frequency and the two frequencies, 14 + log2(2 * joint / (f1 + f2)),
// for a joint frequency counted apart from a table (pairs within a span): past 14 where
// the joint count exceeds the frequencies. 0 for a joint frequency of 0.
double log_dice(double joint, double f1, double f2);

// The log ratio of two relative frequencies, log2((f1 / n1) / (f2 / n2)), a frequency of 0
// taken as 0.5 so that a word absent from one side still has a finite ratio.
double log_ratio(std::int64_t f1, std::int64_t n1, std::int64_t f2, std::int64_t n2);

// The p-value of a G2 (of either sign, taken as its size) under chi-square with one degree
// of freedom: erfc(sqrt(|G2| / 2)). 1 for a G2 of 0; below about 1e-308 it loses precision
// as a double does, and reaches 0 past a G2 of about 1,490.
double chi_square_p(double g2);

// Gries' deviation of proportions over the parts of a corpus: DP = 1/2 * sum |v_i / f - s_i|,
// v_i the word's occurrences in part i (f in all), s_i part i's share of the corpus's
// occurrences. 0 for a word spread as the parts are, towards 1 for one bunched in a small part.
// 0 for a word that does not occur. REQUIRES: as many counts as sizes.
double deviation_of_proportions(std::span<const std::int64_t> counts, std::span<const std::int64_t> part_sizes);
// The same for a word that only some of many parts hold: `held` those parts (ascending, each
// once), `counts` its occurrences in each; every other part adds its whole share s_i, so the
// cost goes with the parts held, not with all of them. REQUIRES: as many counts as held parts.
double deviation_of_proportions(std::span<const int> held, std::span<const std::int64_t> counts,
                                std::span<const std::int64_t> part_sizes);

}  // namespace quaridex::tools
