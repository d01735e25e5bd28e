#pragma once
// `quaridex-base keywords`: the words that are relatively more frequent in one base or set,
// NAME, than in another, REFERENCE (with --less, relatively less frequent), by
// log-likelihood, with the log ratio as the size of the difference.
//
// A word's frequency on each side is its occurrences (the length of its chain, summed over a
// set's volumes), and N1, N2 are the totals of occurrences of each side. The word is one
// two-by-two table over the N1 + N2 occurrences (tools/stats/measures.hpp), X "the
// occurrence is the word", Y "it stands in NAME":
//   a = f1, b = f2, c = N1 - f1, d = N2 - f2,
// G2 signed, positive where the word stands in NAME more often than expected; the log ratio
// is log2((f1 / N1) / (f2 / N2)), a frequency of 0 taken as 0.5. The p-value of G2 is the
// chi-square's with one degree of freedom, erfc(sqrt(|G2| / 2)), and each side's frequency
// per million is f / N * 1,000,000 (0 for a side without occurrences).
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

#include "tools/commands/words.hpp"

namespace quaridex::tools {

struct KeywordOptions {
  bool less = false;           // the words relatively less frequent in NAME, absent ones too
  std::int64_t min_total = 1;  // f1 + f2 at least this
  std::size_t top = 20;        // 0: all
  double most_p = 1;           // the p-value of G2 at most this
  // Words never ranked, by their listed 14-letter capital form; N1 and N2 still count them.
  std::set<std::string> ignored;
};

struct Keyword {
  std::string word;                  // cp437 bytes, as listed
  std::int64_t count = 0;            // f1
  std::int64_t reference_count = 0;  // f2
  double g2 = 0;
  double log_ratio = 0;
  double p = 1;                      // of G2
  double per_million = 0;            // f1 / N1 * 1e6
  double reference_per_million = 0;  // f2 / N2 * 1e6
};

// The total of the words' occurrences: N of a side.
std::int64_t occurrence_total(const std::vector<WordCount>& words);

// The keywords of `words` (NAME's) against `reference`: every word of either side whose G2
// has the sign asked for, that meets min_total and most_p and is not ignored, ranked by G2 (largest first, or with
// `less` most negative first), then by the log ratio the same way, then by the word in byte
// order; at most `top` of them. A word listed twice on one side counts its occurrences
// together.
std::vector<Keyword> rank_keywords(const std::vector<WordCount>& words, const std::vector<WordCount>& reference,
                                   const KeywordOptions& options);

// The whole subcommand: keywords NAME REFERENCE [--less] [--min N] [--p P] [--top N] [--ignore FILE] [--json].
int run_keywords_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quaridex::tools
