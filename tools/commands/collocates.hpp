#pragma once
// `quaridex-base collocates`: the words that meet a word within a span, by default two lines
// either way in the sense of the program's AND: W's count is the number of WORD's occurrences
// that have an occurrence of W on a line at most 2 away, which is the total `find NAME
// 'WORD & W'` lists. A span of words (5L,5R) counts by the places of the index's words
// instead, from the end of a line onto the next. The index is read once into the base's
// occurrences in text order (tools/stats/token_stream.hpp) and counted there.
//
// Every measure comes from one two-by-two table over the base's occurrences (N of them):
// whether an occurrence is WORD, and whether W stands within the span of it.
//   a = count (WORD's occurrences with W within the span),  b = WORD's total - a,
//   c = the other occurrences with W within the span,        d = N - a - b - c.
// For a span of lines an occurrence has every occurrence of the lines around it within its
// span, its own too; for a span of words, the words before and after it. Over a set of volumes
// each cell is summed over the volumes, and no span reaches across a volume's edge.
//
// That table counts WORD's occurrences (--count nodes). Counted by pairs (the default), each
// occurrence of W within the span of an occurrence of WORD is one, as the usual tools count,
// and the table counts the places of the spans instead of occurrences: every occurrence has S
// places around it (S = n + m for nL,mR; for the lines span, the other occurrences of its
// lines), of which W's occurrences fill S each, so that
//   a = pairs,  b = WORD's places - a,  c = W's places - a,  d = N's places - a - b - c,
// and E11 = f(WORD) * f(W) * S / N. A place holds one occurrence and the spans of S places
// around any occurrence hold W at most S times, so no cell is negative. logDice takes the
// pairs over the words' own frequencies, 14 + log2(2a / (f(WORD) + f(W))), as it is usually
// given; with W more than once in a span on average it passes 14.
#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tools/base/base_image.hpp"
#include "tools/query/query.hpp"
#include "tools/stats/measures.hpp"

namespace quaridex::tools {

// Two lines either way (in_words false), or `left` words before and `right` after.
struct CollocateSpan {
  bool in_words = false;
  int left = 2;
  int right = 2;
};

// "2L,5R" (each 0 to 99, not both 0) as a span of words, or "lines" for the default. False
// for anything else.
bool read_collocate_span(std::string_view text, CollocateSpan& span);
// "2 lines" or "5 words before and 5 after", as messages say it.
std::string span_text(const CollocateSpan& span);

// What a collocate's count counts: pairs of an occurrence of WORD and one of W within its
// span, or WORD's occurrences with W within their span.
enum class CollocateCount { kPairs, kNodes };

// "pairs" or "nodes". False for anything else.
bool read_collocate_count(std::string_view text, CollocateCount& count);

struct WordTally {
  std::string word;              // as listed, padding removed
  std::int64_t count = 0;        // a: WORD's occurrences with this word within the span
  std::int64_t total = 0;        // this word's own occurrences
  std::int64_t near_tokens = 0;  // a + c: the occurrences with this word within their span
  std::int64_t pairs = 0;        // a by pairs: this word's occurrences within the spans of WORD's
  std::int64_t places = 0;       // a + c by pairs: the places of the spans this word fills
};

struct CollocateTally {
  bool node_found = false;
  bool read_fault = false;
  std::int64_t node_total = 0;
  std::int64_t tokens = 0;              // every occurrence of every listed word
  std::int64_t node_places = 0;         // the places of the spans around WORD's occurrences
  std::int64_t token_places = 0;        // the places of the spans around every occurrence
  std::vector<WordTally> words;         // every other listed word with occurrences, count 0 included
  std::vector<std::string> node_words;  // the listed words the node takes (a pattern's, or the word)
  // A case-sensitive node: its words' occurrences left out for being spelt otherwise, and
  // how many of those differ from it only in case.
  std::int64_t node_not_spelt_so = 0;
  std::int64_t node_other_cases = 0;
  std::string gave_up;  // a regular expression gave up on a word: the message
};

// Counts one base for `node`: a word, or a pattern whose listed words are one node together
// (none of them counted as a collocate). A case-sensitive node is only its occurrences spelt
// as it is typed; the others of its words are neither node nor collocate. REQUIRES: the image
// holds the text for a span of words or a case-sensitive node.
CollocateTally tally_collocates(const BaseImage& image, const Operand& node, const CollocateSpan& span);

enum class Measure { kLogLikelihood, kMutualInformation, kTScore, kLogDice };

struct MeasureName {
  std::string_view name;     // as typed after --measure
  std::string_view heading;  // its column's heading
  Measure measure;
};
inline constexpr MeasureName kMeasures[] = {
    {"g2", "G2", Measure::kLogLikelihood},
    {"mi", "MI", Measure::kMutualInformation},
    {"t", "t", Measure::kTScore},
    {"logdice", "logDice", Measure::kLogDice},
};

double collocate_score(Measure measure, const Table& table);

struct RankOptions {
  Measure measure = Measure::kLogLikelihood;
  std::int64_t min_total = 1;  // a word's own occurrences at least this
  std::int64_t min_count = 1;  // its count with WORD at least this
  std::size_t top = 20;        // 0: all
  CollocateCount count = CollocateCount::kPairs;
  // Words never listed, by their listed 14-letter capital form; the table's cells still count them.
  std::set<std::string> ignored;
};

struct Collocate {
  std::string word;
  std::int64_t count = 0;  // by the count ranked
  std::int64_t total = 0;
  std::int64_t near_tokens = 0;  // a + c of the table scored
  double score = 0;
};

// The tallies of one base or of the volumes of a set, summed by word, scored and ranked:
// score first, then count, then the word in byte order; at most `top` of them, none ignored.
std::vector<Collocate> rank_collocates(const std::vector<CollocateTally>& tallies, const RankOptions& options);

// The whole subcommand: collocates NAME WORD [--measure M] [--span S] [--count C] [--min N] ... .
int run_collocates_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quaridex::tools
