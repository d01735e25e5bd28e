#pragma once
// `quaridex-base words` as the command line reaches it: the base's own word list, or the
// words sorted by their occurrences, as JSON, over one base or a set of volumes. A trailing
// '*' on PREFIX says "beginning with", as PREFIX alone does. With --dispersion each word's
// count, range and DP over the parts of the whole text (tools/stats/dispersion.hpp) come
// from the occurrences in text order, each volume's index read once. With --exact PATTERN is
// one word, listed alone; --ignore FILE leaves the words of a stop-word list out of the rows
// (and so out of their totals), while DP's parts keep the whole text's sizes.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/base/base_image.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/query/query.hpp"

namespace quaridex::tools {

struct WordCount {
  std::string word;  // cp437 bytes, padding removed
  std::int64_t count = 0;
};

// The words of a base or of every volume of a set beginning with `prefix` (in capitals),
// each with its occurrences summed over the volumes, in the order of the word list; the
// warnings of files longer than a base's in `warnings`. False with `error` when a file
// cannot be read.
// `jobs` volumes of a set are read at once. With `expression` (an operand of a regular
// expression) the words it matches whole instead, `prefix` only its name; false with `error`
// where it gave up on a word.
bool list_word_counts(const QueryTarget& target, const std::string& prefix, std::vector<WordCount>& words,
                      std::vector<std::string>& warnings, std::string& error, int jobs = 1,
                      const Operand* expression = nullptr);

// The whole subcommand: words NAME [PATTERN] [--by-count] [--json] [--dispersion [--parts K]].
// The occurrences in the chain of entry i; a chain that names no record, loops or runs past
// the index is counted up to there, and never more steps than the index has records.
int chain_length(const BaseImage& image, int entry);

// The whole subcommand: words NAME [PATTERN] with its options.
int run_words_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quaridex::tools
