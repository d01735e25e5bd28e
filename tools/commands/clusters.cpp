/*
 * Finds the runs of N words that recur in a base or a set and prints the most frequent. Words
 * become numbers, so a sequence is N integers in a flat vector. tally_clusters goes through the
 * tokens of one base and gathers the sequences that pass the filter; count_gathered sorts each
 * batch and merges it into a sorted list with counts, which keeps memory in bounds when text
 * repeats. One WordNumbers and one CountedSequences serve all volumes of a target, and
 * rank_clusters turns the totals into words once the last volume is in.
 */
#include "tools/commands/clusters.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numeric>
#include <ostream>
#include <set>

#include "platform/cp437.hpp"
#include "textbase/query_parser.hpp"
#include "tools/base/reading.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"
#include "tools/cli/options.hpp"
#include "tools/commands/ignore_option.hpp"
#include "tools/output/json_output.hpp"
#include "tools/output/made.hpp"
#include "tools/output/table.hpp"
#include "tools/query/operands.hpp"
#include "tools/query/query.hpp"
#include "tools/query/query_rows.hpp"
#include "tools/stats/token_stream.hpp"

namespace quaridex::tools {

// Numbers are given from 0 in the order words are first seen. Entry numbers belong to one base,
// but a word has the same number here in every volume, which lets sequences of different volumes
// be added up. The order says nothing of the alphabet, so ranking goes back to the words.
int WordNumbers::number(std::string_view word) {
  const auto [at, added] = numbers_.try_emplace(std::string(word), static_cast<int>(words_.size()));
  if (added) words_.push_back(at->first);
  return at->second;
}

namespace {

// The sequences' length is a constant of the code that compares them, so that a comparison is
// a few instructions rather than a loop: counting is mostly comparing.

// Whether the sequence of `n` numbers at `a` comes before the one at `b`, number by number.
template <std::size_t n>
bool sequence_before(const int* a, const int* b) {
  // The order is by word number, not alphabetical; it serves sorting and merging and must be the
  // same for both.
  return std::lexicographical_compare(a, a + n, b, b + n);
}

template <std::size_t n>
bool same_sequence(const int* a, const int* b) {
  return std::equal(a, a + n, b);
}

// Passes `take` each sequence of the counted ones and of `more` (distinct and sorted as they
// are) once, in their order, with the sum of its counts in both.
template <std::size_t n, typename Take>
void merge_counted(const CountedSequences& sequences, const std::vector<int>& more,
                   const std::vector<std::int64_t>& more_counts, Take take) {
  // Both lists must be sorted by sequence_before and free of repeats. Counted (1 2) three times
  // and (1 5) once, with (1 2) twice and (1 3) once in `more`, gives (1 2) five times, then (1 3)
  // and (1 5) once each.
  const std::vector<int>& old = sequences.counted;
  const std::vector<std::int64_t>& old_counts = sequences.counts;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < old_counts.size() || j < more_counts.size()) {
    // The tests for an exhausted list come before the comparison, so neither list is read past its
    // end. When neither side comes first the two sequences are equal, and the last branch adds
    // their counts and moves on in both.
    const bool old_first =
        j == more_counts.size() || (i < old_counts.size() && sequence_before<n>(&old[i * n], &more[j * n]));
    const bool more_first = !old_first && (i == old_counts.size() || sequence_before<n>(&more[j * n], &old[i * n]));
    if (old_first) {
      take(&old[i * n], old_counts[i]);
      ++i;
    } else if (more_first) {
      take(&more[j * n], more_counts[j]);
      ++j;
    } else {
      take(&old[i * n], old_counts[i] + more_counts[j]);
      ++i;
      ++j;
    }
  }
}

template <std::size_t n>
void count_gathered_of(CountedSequences& sequences) {
  std::vector<int>& gathered = sequences.gathered;
  // Sequences lie end to end, n numbers each, so the size must be a multiple of n.
  const std::size_t found = gathered.size() / n;
  // Their places are sorted rather than the sequences, one number moved for each whatever its
  // length; tally_clusters bounds the gathered part so that a place fits in 32 bits.
  std::vector<std::uint32_t> order(found);
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  const int* const g = gathered.data();
  std::sort(order.begin(), order.end(),
            [&](std::uint32_t x, std::uint32_t y) { return sequence_before<n>(g + x * n, g + y * n); });
  std::vector<int> distinct;
  std::vector<std::int64_t> distinct_counts;
  for (const std::uint32_t i : order) {
    const int* const words = g + i * n;
    // After sorting, equal sequences are neighbours, so a look at the last distinct one is enough:
    // a a b becomes a with 2 and b with 1.
    if (!distinct_counts.empty() && same_sequence<n>(distinct.data() + distinct.size() - n, words)) {
      ++distinct_counts.back();
      continue;
    }
    distinct.insert(distinct.end(), words, words + n);
    distinct_counts.push_back(1);
  }
  order = {};
  // The batch now lives in `distinct`. Clearing keeps the vector's capacity, so the next batch
  // fills the same storage.
  gathered.clear();
  // The merged list is sized first, so that it takes no more than it holds: when the text
  // repeats, most of what was gathered is counted already.
  std::size_t merged_size = 0;
  // A trial merge that only counts: it finds the size of the union without storing a sequence.
  merge_counted<n>(sequences, distinct, distinct_counts, [&](const int*, std::int64_t) { ++merged_size; });
  // The union holds all the old sequences, so an equal size means the batch brought no new one.
  if (merged_size == sequences.counts.size()) {
    // Nothing new: the counts are added where they stand, with nothing built.
    std::size_t i = 0;
    // Writing into the list being merged works because the i-th sequence taken is the i-th old
    // one, whose count was read just before. Counts 3 and 1 with one more of the second become 3
    // and 2.
    merge_counted<n>(sequences, distinct, distinct_counts,
                     [&](const int*, std::int64_t count) { sequences.counts[i++] = count; });
    return;
  }
  std::vector<int> merged;
  std::vector<std::int64_t> merged_counts;
  merged.reserve(merged_size * n);
  merged_counts.reserve(merged_size);
  merge_counted<n>(sequences, distinct, distinct_counts, [&](const int* words, std::int64_t count) {
    merged.insert(merged.end(), words, words + n);
    merged_counts.push_back(count);
  });
  // The old lists are replaced only now, since the merge was reading from them.
  sequences.counted = std::move(merged);
  sequences.counts = std::move(merged_counts);
}

}  // namespace

// Picks the template for the length, which is known only at run time. Calling it with nothing
// gathered changes nothing, so callers may use it freely to be sure the counts are complete.
void count_gathered(CountedSequences& sequences) {
  if (sequences.gathered.empty()) return;
  // Ties the cases to the limits: a change of either limit stops the build until the switch is
  // changed too. The default case stands for 8, so the length must lie in the range.
  static_assert(kShortestCluster == 2 && kLongestCluster == 8);
  switch (sequences.length) {
    case 2: return count_gathered_of<2>(sequences);
    case 3: return count_gathered_of<3>(sequences);
    case 4: return count_gathered_of<4>(sequences);
    case 5: return count_gathered_of<5>(sequences);
    case 6: return count_gathered_of<6>(sequences);
    case 7: return count_gathered_of<7>(sequences);
    default: return count_gathered_of<8>(sequences);
  }
}

// Adds the sequences of one base to those already in `sequences`. For a set it is called once per
// volume with the same `numbers`, and a sequence does not run from one volume into the next.
bool tally_clusters(const BaseImage& image, const ClusterFilter& filter, WordNumbers& numbers,
                    CountedSequences& sequences) {
  // A base without WORD holds none of its sequences.
  if (!filter.any_sequence && filter.entries.empty()) return true;
  const TokenStream s = read_token_stream(image, Places::kCounted);
  std::vector<bool> wanted;
  if (!filter.any_sequence) {
    // Entries count from 1, hence the extra place. A flag for each entry makes the test of a token
    // one lookup.
    wanted.assign(static_cast<std::size_t>(image.entry_count()) + 1, false);
    for (const int e : filter.entries) wanted[static_cast<std::size_t>(e)] = true;
  }
  // Each entry's number, given when it first stands in a sequence that counts.
  std::vector<int> number_of(static_cast<std::size_t>(image.entry_count()) + 1, -1);
  const auto number = [&](int entry) {
    int& n = number_of[static_cast<std::size_t>(entry)];
    // A word is looked up by its text once per base; later tokens of the same entry take the
    // number kept here.
    if (n < 0) n = numbers.number(image.entry_word(entry));
    return n;
  };
  const auto n = static_cast<std::size_t>(sequences.length);
  // The limit counts sequences, not numbers. At least 1 keeps the batches from being empty, and
  // the upper end keeps places within the 32 bits that count_gathered_of sorts.
  const std::size_t bound = std::clamp<std::size_t>(sequences.bound, 1, std::numeric_limits<std::uint32_t>::max());
  const auto wanted_token = [&](std::size_t token) {
    return static_cast<bool>(wanted[static_cast<std::size_t>(s.entries[token])]);
  };
  const auto holds_wanted = [&](std::size_t first) {
    if (filter.any_sequence) return true;
    // With a fixed place just that word is tested, counted from 0; a negative `at` lets WORD stand
    // anywhere in the sequence.
    if (filter.at >= 0) return wanted_token(first + static_cast<std::size_t>(filter.at));
    for (std::size_t k = 0; k < n; ++k) {
      if (wanted_token(first + k)) return true;
    }
    return false;
  };
  const std::vector<char> stops = sequence_stops(image, s, filter.stop);
  std::vector<bool> breaks;
  if (!filter.breaking.empty()) {
    breaks.assign(static_cast<std::size_t>(image.entry_count()) + 1, false);
    for (const int e : filter.breaking) breaks[static_cast<std::size_t>(e)] = true;
  }
  std::size_t run = 0;  // the tokens up to this one that stand at places one after another
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An ignored word ends the run and belongs to none. The next token starts again at 1, so words
    // on either side of it are not joined.
    if (!breaks.empty() && breaks[static_cast<std::size_t>(s.entries[i])]) {
      run = 0;
      continue;
    }
    // For N = 3, tokens at places 10, 11, 12, 14, 15 give runs of 1, 2, 3, 1, 2: one sequence,
    // from the first three. A stop marked at a token cuts it from the one before, even at
    // neighbouring places.
    run = i > 0 && s.places[i] == s.places[i - 1] + 1 && stops[i] == 0 ? run + 1 : 1;
    if (run < n) continue;
    // The sequence ends at token i. A run of 4 with N = 3 yields two overlapping sequences, one at
    // its third token and one at its fourth.
    const std::size_t first = i + 1 - n;
    if (!holds_wanted(first)) continue;
    for (std::size_t k = 0; k < n; ++k) sequences.gathered.push_back(number(s.entries[first + k]));
    // A full batch is counted at once, so `gathered` stays within `bound` sequences however long
    // the text is.
    if (sequences.gathered.size() >= bound * n) count_gathered(sequences);
  }
  count_gathered(sequences);
  // False tells that reading met a fault in the stream; what was read has been counted all the
  // same.
  return !s.read_fault;
}

std::vector<Cluster> rank_clusters(CountedSequences& sequences, const WordNumbers& numbers, std::int64_t min_count,
                                   std::size_t top) {
  count_gathered(sequences);
  const int length = sequences.length;
  const auto n = static_cast<std::size_t>(length);
  // Each sequence that passes by its place among the counted ones, with its count.
  std::vector<std::pair<std::size_t, std::int64_t>> passed;
  for (std::size_t i = 0; i < sequences.counts.size(); ++i) {
    // Places are sorted instead of word lists; words are copied out only for the sequences that
    // remain after the cut.
    if (sequences.counts[i] >= min_count) passed.emplace_back(i, sequences.counts[i]);
  }
  const auto word_at = [&](std::size_t sequence, std::size_t k) {
    return numbers.word(sequences.counted[sequence * n + k]);
  };
  // Higher counts first, and ties by the first word that differs. As the sequences are distinct
  // this leaves no two equal, so the same text gives the same cut at `top`.
  const auto before = [&](const auto& x, const auto& y) {
    if (x.second != y.second) return x.second > y.second;
    for (std::size_t k = 0; k < n; ++k) {
      const std::string& a = word_at(x.first, k);
      const std::string& b = word_at(y.first, k);
      if (a != b) return a < b;
    }
    return false;
  };
  // A `top` of 0 means no limit. With a limit, only the part to be kept is put in order.
  if (top != 0 && passed.size() > top) {
    std::partial_sort(passed.begin(), passed.begin() + static_cast<std::ptrdiff_t>(top), passed.end(), before);
    passed.resize(top);
  } else {
    std::sort(passed.begin(), passed.end(), before);
  }
  std::vector<Cluster> ranked;
  ranked.reserve(passed.size());
  for (const auto& [sequence, count] : passed) {
    Cluster c;
    for (std::size_t k = 0; k < n; ++k) c.words.push_back(word_at(sequence, k));
    c.count = count;
    ranked.push_back(std::move(c));
  }
  return ranked;
}

// The words are matched exactly, in small letters; on any other text `stop` keeps its value and
// the result is false.
bool read_sequence_stop(std::string_view text, SequenceStop& stop) {
  if (text == "none") {
    stop = SequenceStop::kNone;
  } else if (text == "punctuation") {
    stop = SequenceStop::kPunctuation;
  } else if (text == "lines") {
    stop = SequenceStop::kLines;
  } else {
    return false;
  }
  return true;
}

bool read_cluster_place(std::string_view text, ClusterPlace& place) {
  // One digit from 1 to the longest length, then a side in either case: "3r" is the third word
  // from the right. A refused text leaves `place` as it was.
  if (text.size() != 2 || text[0] < '1' || text[0] > '0' + kLongestCluster) return false;
  const char side = text[1];
  if (side != 'L' && side != 'l' && side != 'R' && side != 'r') return false;
  place = {text[0] - '0', side == 'R' || side == 'r'};
  return true;
}

std::string place_text(const ClusterPlace& place) {
  return std::to_string(place.number) + (place.from_right ? "R" : "L");
}

// Turns a place counted from 1 into an index from 0. In a sequence of 5 words, 2L is index 1 and
// 2R is index 3; a number beyond the length gives -1.
int place_index(const ClusterPlace& place, int length) {
  if (place.number > length) return -1;
  return place.from_right ? length - place.number : place.number - 1;
}

}  // namespace quaridex::tools

namespace quaridex::tools {

namespace {

constexpr std::size_t kDefaultTop = 20;
constexpr std::int64_t kDefaultMin = 2;  // a sequence that occurs once does not recur

struct ClustersRequest {
  std::string name;
  int length = 0;
  bool has_word = false;
  // Means something only with has_word set, as `place` does only with has_place.
  Operand word;
  bool has_place = false;
  ClusterPlace place;
  // Punctuation by default: a sequence that runs over a comma or a full stop is rarely a
  // phrase of the language, and the usual tools stop there too.
  SequenceStop stop = SequenceStop::kPunctuation;
  std::int64_t min_count = kDefaultMin;
  std::size_t top = kDefaultTop;
  TableForm form = TableForm::kPlain;
  // Points at the Arguments local to run_clusters_command, which outlive the request's use because
  // the target is handled within that call.
  const Arguments* given = nullptr;  // the command line, for the summary's settings
  std::set<std::string> ignored;     // words that end a sequence, by their listed form
};

int clusters_in_target(const ClustersRequest& request, const QueryTarget& target, std::ostream& out, std::ostream& err);

}  // namespace

int run_clusters_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const Subcommand& command = subcommand_named("clusters");
  Arguments given;
  if (!parse_arguments(command, arguments, given, err)) return kExitTrouble;
  ClustersRequest request;
  request.given = &given;
  if (std::string error;
      !table_form_of(given.has("--json"), given.has("--tsv"), given.has("--csv"), request.form, error)) {
    usage_error(command, error, err);
    return kExitTrouble;
  }
  const auto bad_value = [&](std::string_view option) {
    usage_error(command, needs_message(option_named(command, option)), err);
    return kExitTrouble;
  };
  if (const std::string* top = given.value("--top"); top != nullptr && !read_count(*top, request.top)) {
    return bad_value("--top");
  }
  if (const std::string* min = given.value("--min")) {
    std::size_t read = 0;
    // A least count of 0 is refused, whereas a --top of 0 passes this far and lifts the limit in
    // rank_clusters.
    if (!read_count(*min, read) || read == 0) return bad_value("--min");
    request.min_count = static_cast<std::int64_t>(read);
  }
  if (const std::string* place = given.value("--at")) {
    if (!read_cluster_place(*place, request.place)) return bad_value("--at");
    request.has_place = true;
  }
  if (const std::string* stop = given.value("--stop-at"); stop != nullptr && !read_sequence_stop(*stop, request.stop)) {
    return bad_value("--stop-at");
  }
  const std::vector<std::string>& positional = given.positional;
  if (positional.size() < 2 || positional.size() > 3) {
    usage_error(command, "needs NAME and N", err);
    return kExitTrouble;
  }
  const std::string& length = positional[1];
  // One character is enough for the whole range, so "12" fails on its size and the digit can be
  // turned into a number by subtraction.
  if (length.size() != 1 || length[0] < '0' + kShortestCluster || length[0] > '0' + kLongestCluster) {
    usage_error(command,
                "'" + escape_name(length) + "': N is a number of words, " + std::to_string(kShortestCluster) + " to " +
                    std::to_string(kLongestCluster),
                err);
    return kExitTrouble;
  }
  request.length = length[0] - '0';
  if (request.has_place && positional.size() < 3) {
    usage_error(command, "--at needs WORD, the word to stand at its place", err);
    return kExitTrouble;
  }
  // For example 4L with N = 3. It has to be refused here, because the filter takes a negative
  // index to mean that WORD may stand anywhere.
  if (request.has_place && place_index(request.place, request.length) < 0) {
    usage_error(command,
                "--at " + place_text(request.place) + ": a sequence of " + counted(request.length, "word", "words") +
                    " has no such place",
                err);
    return kExitTrouble;
  }
  ParsedQuery query;
  if (positional.size() == 3) {
    std::string error;
    // WORD must be a single operand: an expression with an operator or a phrase is refused. A
    // message about the expression itself, when there is one, is preferred to the general one.
    if (!parse_query_argument(positional[2], query, error) || query.op != textbase::kOneWord || query.first.phrase()) {
      if (const std::string fault = expression_fault_message(positional[2]); !fault.empty()) {
        err << fault << '\n';
        return kExitTrouble;
      }
      err << kToolName << ": clusters: '" << escape_name(positional[2])
          << "': WORD is one word of the letters A-Z, a PATTERN* of them or a /REGULAR EXPRESSION/\n";
      return kExitTrouble;
    }
    request.has_word = true;
    request.word = query.first;
  }
  request.name = positional[0];
  // A WORD left out would have its sequences all broken.
  const bool plain_word = request.has_word && request.word.plain();
  // A pattern or a missing WORD is passed as an empty string, since only a plain word can be
  // compared with the ignored ones directly.
  if (!read_ignore_option(given, request.ignored, plain_word ? request.word.words.front() : std::string(),
                          operand_text(request.word), err)) {
    return kExitTrouble;
  }
  TextSelection texts;
  if (!read_texts_option(given, command, texts, err)) return kExitTrouble;
  return read_target(
      positional[0], out, err,
      [&](const QueryTarget& target, std::ostream& o, std::ostream& e) {
        const int status = clusters_in_target(request, target, o, e);
        // The notes on long words follow a run that reached an answer, even an empty one; after
        // trouble the error stands alone.
        if (status != kExitTrouble && request.has_word) {
          for (const std::string& note : long_word_notes(target, query)) e << note << '\n';
        }
        return status;
      },
      texts);
}

namespace {

// "no sequence of 3 words with LORD at 1L occurs 2 times or more".
std::string nothing_message(const ClustersRequest& request) {
  std::string fault = "no sequence of " + counted(request.length, "word", "words");
  if (request.has_word) fault += " with " + escape_name(operand_text(request.word));
  if (request.has_place) fault += " at " + place_text(request.place);
  return tool_message(request.name, "",
                      fault + " occurs " + counted(static_cast<long>(request.min_count), "time", "times") + " or more");
}

// Tallies all volumes before ranking, so --min and --top apply to the target as a whole: a
// sequence found once in each of two volumes has a count of 2 and passes the default.
int clusters_in_target(const ClustersRequest& request, const QueryTarget& target, std::ostream& out,
                       std::ostream& err) {
  ClusterFilter filter;
  filter.any_sequence = !request.has_word;
  filter.at = request.has_place ? place_index(request.place, request.length) : -1;
  filter.stop = request.stop;
  CountedSequences sequences;
  sequences.length = request.length;
  WordNumbers numbers;
  std::set<std::string> matched;  // the listed words WORD takes, over every volume
  std::string error;
  for (const Volume& v : target.volumes) {
    MappedBase base;
    // The places of the words come from the text's lines.
    if (!map_base(v.name, base, error, FilesRead::kAll)) {
      err << error << '\n';
      return kExitTrouble;
    }
    const BaseImage image = base.image();
    for (const std::string& warning : image.warnings) err << warning << '\n';
    // Entry numbers differ from volume to volume, so the ignored entries and those of WORD are
    // worked out anew for each base.
    filter.breaking.clear();
    for (int e = 1; e <= image.entry_count() && !request.ignored.empty(); ++e) {
      if (request.ignored.count(std::string(image.entry_word(e))) != 0) filter.breaking.push_back(e);
    }
    if (request.has_word) {
      std::string gave_up;
      filter.entries = operand_entries(image, request.word, &gave_up);
      if (!gave_up.empty()) {
        err << gave_up << '\n';
        return kExitTrouble;
      }
      // Kept as text, not as entry numbers, so a word found in several volumes counts once in the
      // message below.
      for (const int e : filter.entries) matched.emplace(image.entry_word(e));
    }
    // Damage is reported and the run goes on with the sequences that could be read.
    if (!tally_clusters(image, filter, numbers, sequences)) {
      err << damaged_chain_message(image.names.index_name) << '\n';
    }
  }
  if (request.has_word) {
    const Operand& word = request.word;
    const std::string word_text = operand_text(word);
    // A WORD absent from the list gets its own message, apart from a listed word whose sequences
    // are too rare; both end in kExitNothing.
    if (matched.empty()) {
      const std::string list = target.is_set ? target.listing : resolve_base_names(request.name).list_name;
      err << tool_message(word_text, "",
                          (word.pattern ? "no word of " : "no such word in ") + escape_name(list) +
                              (word.pattern ? " matches" : ""))
          << '\n';
      return kExitNothing;
    }
    if (word.pattern) {
      err << tool_message(word_text, "", "matches " + counted(static_cast<long>(matched.size()), "word", "words"))
          << '\n';
    }
  }
  const std::vector<Cluster> ranked = rank_clusters(sequences, numbers, request.min_count, request.top);
  if (ranked.empty()) {
    err << nothing_message(request) << '\n';
    return kExitNothing;
  }
  const bool plain = request.form == TableForm::kPlain;
  static constexpr Column kColumns[] = {{"cluster", ""}, {"count", ""}};
  std::string printed = plain ? "  count  cluster\n" : "";
  append_table_header(printed, request.form, kColumns);
  for (const Cluster& c : ranked) {
    std::string joined;
    for (const std::string& w : c.words) {
      if (!joined.empty()) joined += ' ';
      joined += w;
    }
    if (!plain) {
      const Cell cells[] = {Cell::base_text(joined), Cell::whole_number(c.count)};
      append_table_row(printed, request.form, kColumns, cells);
      continue;
    }
    char count[32];
    // The count is set right in 7 columns, so 42 gets five blanks before it and two after. The
    // longest 64-bit value takes 20 characters, which leaves room in the buffer.
    const int n = std::snprintf(count, sizeof count, "%7lld  ", static_cast<long long>(c.count));
    printed.append(count, static_cast<std::size_t>(n));
    platform::append_cp437_as_utf8(printed, joined, false);
    printed += '\n';
  }
  std::string summary_line;
  if (!plain) {
    const Arguments& given = *request.given;
    TableSummary summary;
    // The total is the number of rows printed, after the cut: if 500 sequences pass and `top` is
    // 20, it says 20.
    summary.totals = {{"total", Cell::whole_number(static_cast<std::int64_t>(ranked.size()))},
                      {"length", Cell::whole_number(request.length)}};
    add_made_target(summary, request.name, target);
    summary.made.emplace_back("length", Cell::whole_number(request.length));
    // has_word is set only when a third argument was given, so positional[2] is there.
    if (request.has_word) summary.made.emplace_back("word", summary.held_text(given.positional[2]));
    if (request.has_place) summary.made.emplace_back("at", summary.held_text(place_text(request.place)));
    summary.made.emplace_back("stop_at", Cell::utf8_text(request.stop == SequenceStop::kPunctuation ? "punctuation"
                                                         : request.stop == SequenceStop::kLines     ? "lines"
                                                                                                    : "none"));
    summary.made.emplace_back("min", Cell::whole_number(request.min_count));
    summary.made.emplace_back("top", Cell::whole_number(static_cast<std::int64_t>(request.top)));
    add_made_ignore(summary, given);
    add_made_selection(summary, given);
    append_table_summary(printed, summary_line, request.form, summary);
  }
  // Rows are collected and written in one go, so an error return above leaves no partial table on
  // `out`. In the plain form summary_line is empty.
  out << printed;
  err << summary_line;
  return kExitSuccess;
}

}  // namespace

}  // namespace quaridex::tools
