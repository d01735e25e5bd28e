#pragma once
// `quaridex-base clusters`: the sequences of N words (2 to 8) that recur most often. N
// occurrences form a sequence when they follow one another in text order and each stands at
// the place after the one before it (tools/stats/token_stream.hpp): so a sequence runs on from
// the end of a line onto the next, and a stop word, which the index leaves out but whose place
// it keeps, breaks it; so does what the filter's stop rule reads between two words in the
// base's text (a comma, say). The index is read once per base; each base's sequences are counted by
// their entries, then summed by their words, so that over a set of volumes no sequence runs
// across a volume's edge.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tools/base/base_image.hpp"
#include "tools/stats/token_stream.hpp"

namespace quaridex::tools {

inline constexpr int kShortestCluster = 2;
inline constexpr int kLongestCluster = 8;

// Which sequences count: all of them, or those with one of `entries` (a word's or a pattern's,
// of one base) at `at` (0 the first word, length - 1 the last), or anywhere when `at` is -1;
// and what in the text between two words ends a sequence besides a stop word.
struct ClusterFilter {
  bool any_sequence = true;
  std::vector<int> entries;
  int at = -1;
  SequenceStop stop = SequenceStop::kNone;
  // Entries (of one base) that end a sequence as a stop word does: none of them stands in one.
  std::vector<int> breaking;
};

// The words of a base or of a set's volumes, each by one number, so that the sequences of
// every volume count together by their words without the words being built for each.
class WordNumbers {
 public:
  int number(std::string_view word);  // from 0, given in the order words first come
  const std::string& word(int number) const { return words_[static_cast<std::size_t>(number)]; }

 private:
  std::unordered_map<std::string, int> numbers_;
  std::vector<std::string> words_;
};

// How many sequences are gathered, as found, before they are counted into those counted so far.
inline constexpr std::size_t kGatheredSequences = std::size_t{1} << 21;

// The sequences of `length` words found so far, each distinct one held once with the times it
// occurs, so that the space they take grows with the sequences that differ, not with the text:
// a set whose volumes repeat one text costs what one copy costs. A sequence is held as the
// numbers of its words (WordNumbers), `length` numbers a sequence. One thread at a time.
struct CountedSequences {
  int length = kShortestCluster;
  // Gathered sequences are counted once there are this many of them (1 or more), and after
  // each base.
  std::size_t bound = kGatheredSequences;
  std::vector<int> counted;          // the counted sequences, distinct, in the order of their numbers
  std::vector<std::int64_t> counts;  // the times each counted sequence occurs
  std::vector<int> gathered;         // sequences found since they were last counted, as found
};

// Sorts the gathered sequences, collapses equal ones and merges them into the counted ones,
// leaving none gathered. REQUIRES: `gathered` holds whole sequences, fewer than 2^32 of them.
void count_gathered(CountedSequences& sequences);

// Adds the sequences of `sequences.length` words of the base of `image` to `sequences`, its
// words numbered in `numbers`, and counts them. True unless a chain of the index was damaged
// (what could be read is counted). REQUIRES: the image holds the text;
// kShortestCluster <= sequences.length <= kLongestCluster.
bool tally_clusters(const BaseImage& image, const ClusterFilter& filter, WordNumbers& numbers,
                    CountedSequences& sequences);

struct Cluster {
  std::vector<std::string> words;  // as listed, cp437 bytes
  std::int64_t count = 0;
};

// The sequences (what is still gathered counted first) that occur `min_count` times or more, the
// most frequent first, equal counts in the order of their words compared word by word as bytes; the
// first `top` (0: all).
std::vector<Cluster> rank_clusters(CountedSequences& sequences, const WordNumbers& numbers, std::int64_t min_count,
                                   std::size_t top);

// A word's place within a sequence: the n-th from the left (1L the first) or from the right
// (1R the last).
struct ClusterPlace {
  int number = 1;
  bool from_right = false;
};

// "1L", "2L", ..., "8R", in either case. False for anything else.
bool read_cluster_place(std::string_view text, ClusterPlace& place);
// "1L" or "2R".
std::string place_text(const ClusterPlace& place);
// The index of its word within a sequence of `length` words, or -1 beyond the sequence.
int place_index(const ClusterPlace& place, int length);

// "none", "punctuation" or "lines" as its stop. False for anything else.
bool read_sequence_stop(std::string_view text, SequenceStop& stop);

// The whole subcommand: clusters NAME N [WORD] [--at PLACE] [--stop-at S] [--min N] [--top N] [--json].
int run_clusters_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quaridex::tools
