#pragma once
// `quaridex-base collocates`: the words that meet a word within two lines, in the sense of
// the program's AND: W's count is the number of WORD's occurrences that have an occurrence
// of W on a line at most 2 away, which is the total `find NAME 'WORD & W'` lists. The index
// is read once into a table of the words of each line and counted there, with no merge per
// word.
//
// The score is the log-likelihood G2 of a two-by-two table over the base's occurrences
// (N of them): whether an occurrence is WORD, and whether W stands within two lines of it.
//   a = count (WORD's occurrences with W near), b = WORD's total - a,
//   c = the other occurrences with W near,     d = N - a - b - c,
//   G2 = 2 * sum of O * ln(O / E) over the four cells, E = row total * column total / N,
// negative when a falls short of its expectation (W keeps away from WORD). Over a set of
// volumes the four cells are summed over the volumes.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/base/base_image.hpp"
#include "tools/cli/messages.hpp"
#include "tools/query/query.hpp"

namespace quaridex::tools {

struct WordTally {
  std::string word;              // as listed, padding removed
  std::int64_t count = 0;        // WORD's occurrences with this word within two lines
  std::int64_t total = 0;        // this word's own occurrences
  std::int64_t near_tokens = 0;  // occurrences of any word within two lines of this word's
};

struct CollocateTally {
  bool node_found = false;
  std::int64_t node_total = 0;
  std::int64_t tokens = 0;              // every occurrence of every listed word
  std::vector<WordTally> words;         // every other listed word with occurrences, count 0 included
  std::vector<std::string> node_words;  // the listed words the node takes (a pattern's, or the word)
};

// Counts one base for `node`: a word, or a pattern whose listed words are one node together
// (none of them counted as a collocate).
CollocateTally tally_collocates(const BaseImage& image, const Operand& node);

struct Collocate {
  std::string word;
  std::int64_t count = 0;
  std::int64_t total = 0;
  double score = 0;
};

// The signed G2 of the table a, b, c, d (see above).
double log_likelihood(double a, double b, double c, double d);

// The tallies of one base or of the volumes of a set, summed by word, scored and ranked:
// score first, then count, then the word; at most `top` of them (0: all).
std::vector<Collocate> rank_collocates(const std::vector<CollocateTally>& tallies, std::size_t top);

// The whole subcommand: collocates NAME WORD [--top N].
int run_collocates_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quaridex::tools
