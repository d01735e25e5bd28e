#include "tools/commands/collocates.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <ostream>
#include <set>
#include <type_traits>
#include <unordered_map>

#include "platform/cp437.hpp"
#include "textbase/merge.hpp"
#include "textbase/textbase_format.hpp"
#include "tools/base/reading.hpp"
#include "tools/base/volume_jobs.hpp"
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
#include "tools/query/query_rows.hpp"
#include "tools/stats/token_stream.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

constexpr int kWindow = tb::kProximityLines;  // AND's reach, in lines, either way
constexpr std::size_t kDefaultTop = 20;
constexpr int kWidestSpan = 99;  // words either way

// Where each token's span begins and ends among the tokens of one base, in text order.
class SpanReach {
 public:
  SpanReach(const TokenStream& s, const CollocateSpan& span) : s_(s), span_(span) {
    if (span.in_words) return;
    const int last = s.lines.empty() ? 0 : s.lines.back();
    line_start_.assign(static_cast<std::size_t>(last) + 2, 0);
    for (const int line : s.lines) ++line_start_[static_cast<std::size_t>(line) + 1];
    for (std::size_t l = 1; l < line_start_.size(); ++l) line_start_[l] += line_start_[l - 1];
  }

  // The tokens within the span of token i: [first, end). For a span of words token i itself
  // lies among them; it is the node's, so never counted.
  std::pair<std::size_t, std::size_t> around(std::size_t i) const {
    if (!span_.in_words) return lines_around(s_.lines[i]);
    return places_around(i, span_.left, span_.right);
  }

  // The places of token i's span, as pairs count them: the words either way however many
  // the text has there, for a span of words; the other tokens of its lines, for lines.
  std::int64_t places(std::size_t i) const {
    if (span_.in_words) return span_.left + span_.right;
    const auto [first, end] = lines_around(s_.lines[i]);
    return static_cast<std::int64_t>(end - first) - 1;
  }

  // The occurrences with an occurrence of the entry's tokens within their span.
  std::int64_t near(std::span<const int> tokens) const {
    std::int64_t count = 0;
    std::size_t covered = 0;  // the tokens before this are counted
    const auto add = [&](std::size_t first, std::size_t end) {
      first = std::max(first, covered);
      if (first < end) count += static_cast<std::int64_t>(end - first), covered = end;
    };
    if (!span_.in_words) {
      // Every occurrence of the lines within reach of one of the word's lines, its own too.
      for (const int t : tokens) {
        const auto [first, end] = lines_around(s_.lines[static_cast<std::size_t>(t)]);
        add(first, end);
      }
      return count;
    }
    // An occurrence has the word within its span when the word stands at most `right` places
    // after it or `left` before it: the union of those reaches, less each of the word's own
    // occurrences that no other of them reaches.
    std::int64_t alone = 0;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
      const std::int64_t p = s_.places[static_cast<std::size_t>(tokens[k])];
      const auto [first, end] = places_around(static_cast<std::size_t>(tokens[k]), span_.right, span_.left);
      add(first, end);
      const bool reached_before = k > 0 && s_.places[static_cast<std::size_t>(tokens[k - 1])] >= p - span_.left;
      const bool reached_after =
          k + 1 < tokens.size() && s_.places[static_cast<std::size_t>(tokens[k + 1])] <= p + span_.right;
      alone += reached_before || reached_after ? 0 : 1;
    }
    return count - alone;
  }

 private:
  // The tokens of the lines at most kWindow from `line`.
  std::pair<std::size_t, std::size_t> lines_around(int line) const {
    const int last = static_cast<int>(line_start_.size()) - 2;
    const int low = std::max(line - kWindow, 1);
    const int high = std::min(line + kWindow, last);
    if (low > high) return {0, 0};
    return {static_cast<std::size_t>(line_start_[static_cast<std::size_t>(low)]),
            static_cast<std::size_t>(line_start_[static_cast<std::size_t>(high) + 1])};
  }
  // The tokens at most `before` places before token i and `after` places after it, found by
  // walking out from it: never more steps than the span is wide.
  std::pair<std::size_t, std::size_t> places_around(std::size_t i, int before, int after) const {
    const std::int64_t p = s_.places[i];
    std::size_t first = i;
    while (first > 0 && s_.places[first - 1] >= p - before) --first;
    std::size_t end = i + 1;
    while (end < s_.places.size() && s_.places[end] <= p + after) ++end;
    return {first, end};
  }

  const TokenStream& s_;
  const CollocateSpan& span_;
  std::vector<int> line_start_;  // line l's tokens from line_start_[l]
};

// Leaves out of `node_tokens` (the node's tokens in text order) those not spelt as the
// case-sensitive `node` is typed, counting them in `tally`. The tokens carry no word
// numbers, so each is paired with the node's occurrence of the same rank on its line: both
// are the same records in text order.
void keep_spelt_tokens(const BaseImage& image, const Operand& node, const TokenStream& s, std::vector<int>& node_tokens,
                       CollocateTally& tally) {
  Operand every = node;
  every.case_sensitive = false;
  std::vector<Occurrence> occurrences = find_operand(image, every).occurrences;
  std::stable_sort(occurrences.begin(), occurrences.end(), [](const Occurrence& a, const Occurrence& b) {
    return a.line != b.line ? a.line < b.line : a.word < b.word;
  });
  std::size_t at = 0;
  std::vector<int> kept;
  kept.reserve(node_tokens.size());
  for (const int token : node_tokens) {
    const int line = s.lines[static_cast<std::size_t>(token)];
    while (at < occurrences.size() && occurrences[at].line < line) ++at;
    const Spelling spelling = at < occurrences.size() && occurrences[at].line == line
                                  ? spelling_at(image, node, occurrences[at++])
                                  : Spelling::kOtherWord;
    if (spelling == Spelling::kAsTyped) {
      kept.push_back(token);
      continue;
    }
    ++tally.node_not_spelt_so;
    if (spelling == Spelling::kOtherCase) ++tally.node_other_cases;
  }
  node_tokens = std::move(kept);
}

}  // namespace

bool read_collocate_span(std::string_view text, CollocateSpan& span) {
  if (text == "lines") {
    span = CollocateSpan{};
    return true;
  }
  // nL,mR
  const auto number = [](std::string_view digits, int& value) {
    if (digits.empty() || digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
      return false;
    }
    value = std::stoi(std::string(digits));
    return value <= kWidestSpan;
  };
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  const std::string_view left = text.substr(0, comma);
  const std::string_view right = text.substr(comma + 1);
  CollocateSpan read{true, 0, 0};
  if (left.empty() || right.empty() || (left.back() != 'L' && left.back() != 'l') ||
      (right.back() != 'R' && right.back() != 'r') || !number(left.substr(0, left.size() - 1), read.left) ||
      !number(right.substr(0, right.size() - 1), read.right) || read.left + read.right == 0) {
    return false;
  }
  span = read;
  return true;
}

bool read_collocate_count(std::string_view text, CollocateCount& count) {
  if (text == "pairs") {
    count = CollocateCount::kPairs;
  } else if (text == "nodes") {
    count = CollocateCount::kNodes;
  } else {
    return false;
  }
  return true;
}

std::string span_text(const CollocateSpan& span) {
  if (!span.in_words) return std::to_string(kWindow) + " lines";
  return counted(span.left, "word", "words") + " before and " + std::to_string(span.right) + " after";
}

CollocateTally tally_collocates(const BaseImage& image, const Operand& node, const CollocateSpan& span) {
  CollocateTally tally;
  // A base without the node still counts: over a set its occurrences are part of N and of
  // every word's total and neighbourhood.
  const std::vector<int> node_entries = operand_entries(image, node, &tally.gave_up);
  if (!tally.gave_up.empty()) return tally;
  const TokenStream s = read_token_stream(image, span.in_words ? Places::kCounted : Places::kLeftOut);
  const SpanReach reach(s, span);
  tally.node_found = !node_entries.empty();
  tally.read_fault = s.read_fault;
  tally.tokens = static_cast<std::int64_t>(s.size());
  const std::size_t entries = static_cast<std::size_t>(image.entry_count());
  std::vector<char> in_node(entries + 1, 0);
  // The node's occurrences in text order: a pattern's words together.
  std::vector<int> node_tokens;
  for (const int e : node_entries) {
    in_node[static_cast<std::size_t>(e)] = 1;
    const std::span<const int> tokens = s.tokens_of_entry(e);
    node_tokens.insert(node_tokens.end(), tokens.begin(), tokens.end());
  }
  if (node_entries.size() > 1) std::sort(node_tokens.begin(), node_tokens.end());
  if (node.case_sensitive) keep_spelt_tokens(image, node, s, node_tokens, tally);
  tally.node_total = static_cast<std::int64_t>(node_tokens.size());

  std::vector<std::int64_t> counts(entries + 1, 0);
  std::vector<std::int64_t> pairs(entries + 1, 0);
  std::vector<int> seen(entries + 1, -1);  // the node occurrence that last counted the entry
  for (std::size_t n = 0; n < node_tokens.size(); ++n) {
    const auto at = static_cast<std::size_t>(node_tokens[n]);
    tally.node_places += reach.places(at);
    const auto [first, end] = reach.around(at);
    for (std::size_t j = first; j < end; ++j) {
      const auto e = static_cast<std::size_t>(s.entries[j]);
      if (in_node[e] != 0) continue;
      ++pairs[e];
      if (seen[e] == static_cast<int>(n)) continue;
      seen[e] = static_cast<int>(n);
      ++counts[e];
    }
  }
  for (std::size_t i = 0; i < s.size(); ++i) tally.token_places += reach.places(i);
  for (std::size_t e = 1; e <= entries; ++e) {
    const std::span<const int> tokens = s.tokens_of_entry(static_cast<int>(e));
    if (in_node[e] != 0 || tokens.empty()) continue;
    // A span of lines reaches from each token as far as to it, so the places W fills are
    // those of W's own spans.
    std::int64_t places = 0;
    for (const int t : tokens) places += reach.places(static_cast<std::size_t>(t));
    tally.words.push_back({std::string(image.entry_word(static_cast<int>(e))), counts[e],
                           static_cast<std::int64_t>(tokens.size()), reach.near(tokens), pairs[e], places});
  }
  for (const int e : node_entries) tally.node_words.emplace_back(image.entry_word(e));
  return tally;
}

double collocate_score(Measure measure, const Table& table) {
  switch (measure) {
    case Measure::kMutualInformation: return mutual_information(table);
    case Measure::kTScore: return t_score(table);
    case Measure::kLogDice: return log_dice(table);
    case Measure::kLogLikelihood: break;
  }
  return log_likelihood(table);
}

std::vector<Collocate> rank_collocates(const std::vector<CollocateTally>& tallies, const RankOptions& options) {
  std::int64_t node_total = 0;
  std::int64_t tokens = 0;
  std::int64_t node_places = 0;
  std::int64_t token_places = 0;
  for (const CollocateTally& t : tallies) {
    node_total += t.node_total;
    tokens += t.tokens;
    node_places += t.node_places;
    token_places += t.token_places;
  }
  std::vector<WordTally> summed;
  if (tallies.size() > 1) {
    // Each word summed over the volumes: a volume where it does not meet WORD still adds its
    // total, and its neighbourhood where it has one.
    std::unordered_map<std::string_view, std::size_t> place;
    for (const CollocateTally& t : tallies) {
      for (const WordTally& w : t.words) {
        if (w.count > 0) place.emplace(w.word, place.size());
      }
    }
    summed.resize(place.size());
    for (const auto& [word, at] : place) summed[at].word = std::string(word);
    for (const CollocateTally& t : tallies) {
      for (const WordTally& w : t.words) {
        const auto it = place.find(w.word);
        if (it == place.end()) continue;
        WordTally& sum = summed[it->second];
        sum.count += w.count;
        sum.total += w.total;
        sum.near_tokens += w.near_tokens;
        sum.pairs += w.pairs;
        sum.places += w.places;
      }
    }
  }
  const std::vector<WordTally>& words = tallies.size() == 1 ? tallies[0].words : summed;
  std::vector<Collocate> ranked;
  ranked.reserve(words.size());
  const bool by_pairs = options.count == CollocateCount::kPairs;
  for (const WordTally& w : words) {
    const std::int64_t count = by_pairs ? w.pairs : w.count;
    if (count == 0 || count < options.min_count || w.total < options.min_total) continue;
    if (!options.ignored.empty() && options.ignored.count(w.word) != 0) continue;
    const std::int64_t near = by_pairs ? w.places : w.near_tokens;
    const double a = static_cast<double>(count);
    const double b = static_cast<double>((by_pairs ? node_places : node_total) - count);
    const double c = static_cast<double>(near - count);
    const double d = static_cast<double>(by_pairs ? token_places : tokens) - a - b - c;
    const double score = by_pairs && options.measure == Measure::kLogDice
                             ? log_dice(a, static_cast<double>(node_total), static_cast<double>(w.total))
                             : collocate_score(options.measure, {a, b, c, d});
    ranked.push_back({w.word, count, w.total, near, score});
  }
  const auto before = [](const Collocate& x, const Collocate& y) {
    if (x.score != y.score) return x.score > y.score;
    if (x.count != y.count) return x.count > y.count;
    return x.word < y.word;
  };
  const std::size_t top = options.top;
  if (top != 0 && ranked.size() > top) {
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(top), ranked.end(), before);
    ranked.resize(top);
  } else {
    std::sort(ranked.begin(), ranked.end(), before);
  }
  return ranked;
}

}  // namespace quaridex::tools

namespace quaridex::tools {

namespace {

struct CollocatesRequest {
  std::string name;
  Operand node;
  CollocateSpan span;
  RankOptions rank;
  const MeasureName* measure = &kMeasures[0];
  TableForm form = TableForm::kPlain;
  int jobs = 1;
  const Arguments* given = nullptr;  // the command line, for the summary's settings
};

int collocates_in_target(const CollocatesRequest& request, const QueryTarget& target, std::ostream& out,
                         std::ostream& err);

}  // namespace

int run_collocates_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const Subcommand& command = subcommand_named("collocates");
  Arguments given;
  if (!parse_arguments(command, arguments, given, err)) return kExitTrouble;
  CollocatesRequest request;
  request.given = &given;
  if (std::string error;
      !table_form_of(given.has("--json"), given.has("--tsv"), given.has("--csv"), request.form, error)) {
    usage_error(command, error, err);
    return kExitTrouble;
  }
  request.jobs = default_jobs();
  if (const std::string* jobs = given.value("--jobs"); jobs != nullptr && !read_jobs(*jobs, request.jobs)) {
    usage_error(command, needs_message(option_named(command, "--jobs")), err);
    return kExitTrouble;
  }
  request.rank.top = kDefaultTop;
  const auto count_option = [&](std::string_view option, auto& value) {
    const std::string* text = given.value(option);
    std::size_t read = 0;
    if (text == nullptr) return true;
    if (!read_count(*text, read)) {
      usage_error(command, needs_message(option_named(command, option)), err);
      return false;
    }
    value = static_cast<std::remove_reference_t<decltype(value)>>(read);
    return true;
  };
  if (!count_option("--top", request.rank.top) || !count_option("--min", request.rank.min_total) ||
      !count_option("--min-count", request.rank.min_count)) {
    return kExitTrouble;
  }
  if (const std::string* name = given.value("--measure")) {
    std::string lower = *name;
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    const auto it =
        std::find_if(std::begin(kMeasures), std::end(kMeasures), [&](const MeasureName& m) { return m.name == lower; });
    if (it == std::end(kMeasures)) {
      usage_error(command, needs_message(option_named(command, "--measure")), err);
      return kExitTrouble;
    }
    request.measure = it;
    request.rank.measure = it->measure;
  }
  if (const std::string* span = given.value("--span"); span != nullptr && !read_collocate_span(*span, request.span)) {
    usage_error(command, needs_message(option_named(command, "--span")), err);
    return kExitTrouble;
  }
  if (const std::string* count = given.value("--count");
      count != nullptr && !read_collocate_count(*count, request.rank.count)) {
    usage_error(command, needs_message(option_named(command, "--count")), err);
    return kExitTrouble;
  }
  const std::vector<std::string>& positional = given.positional;
  if (positional.size() != 2) {
    usage_error(command, "needs NAME and WORD", err);
    return kExitTrouble;
  }
  ParsedQuery query;
  std::string error;
  if (!parse_query_argument(positional[1], query, error) || query.op != tb::kOneWord || query.first.phrase()) {
    if (const std::string fault = expression_fault_message(positional[1]); !fault.empty()) {
      err << fault << '\n';
      return kExitTrouble;
    }
    err << kToolName << ": collocates: '" << escape_name(positional[1])
        << "': WORD is one word of the letters A-Z, a PATTERN* of them or a /REGULAR EXPRESSION/\n";
    return kExitTrouble;
  }
  if (given.has("--case-sensitive")) make_case_sensitive(query);
  request.name = positional[0];
  request.node = query.first;
  // A node left out would leave nothing to count around.
  if (!read_ignore_option(given, request.rank.ignored,
                          request.node.plain() ? request.node.words.front() : std::string(), operand_text(request.node),
                          err)) {
    return kExitTrouble;
  }
  TextSelection texts;
  if (!read_texts_option(given, command, texts, err)) return kExitTrouble;
  return read_target(
      positional[0], out, err,
      [&](const QueryTarget& target, std::ostream& o, std::ostream& e) {
        const int status = collocates_in_target(request, target, o, e);
        if (status != kExitTrouble) {
          for (const std::string& note : long_word_notes(target, query)) e << note << '\n';
        }
        return status;
      },
      texts);
}

namespace {

// Adds one volume's tally to the set's, each word's cells summed by the word: a volume where
// a word does not meet WORD still adds its total and its neighbourhood.
// `one` added to `sum`, both of whose words are in word order as a sound list has them
// (`one`'s are put in order first when they are not): the words merged, the counts of a word
// in both summed. The node's words are listed once each when the set is summed up.
void add_tally(CollocateTally& sum, CollocateTally&& one) {
  sum.node_found = sum.node_found || one.node_found;
  sum.read_fault = sum.read_fault || one.read_fault;
  sum.node_total += one.node_total;
  sum.tokens += one.tokens;
  sum.node_not_spelt_so += one.node_not_spelt_so;
  sum.node_other_cases += one.node_other_cases;
  sum.node_places += one.node_places;
  sum.token_places += one.token_places;
  const auto by_word = [](const WordTally& a, const WordTally& b) { return a.word < b.word; };
  if (!std::is_sorted(one.words.begin(), one.words.end(), by_word)) {
    std::stable_sort(one.words.begin(), one.words.end(), by_word);
  }
  std::vector<WordTally> merged;
  merged.reserve(sum.words.size() + one.words.size());
  const auto put = [&merged](WordTally& w) {
    if (!merged.empty() && merged.back().word == w.word) {
      merged.back().count += w.count;
      merged.back().total += w.total;
      merged.back().near_tokens += w.near_tokens;
      merged.back().pairs += w.pairs;
      merged.back().places += w.places;
    } else {
      merged.push_back(std::move(w));
    }
  };
  std::size_t at = 0;
  for (WordTally& w : one.words) {
    for (; at < sum.words.size() && sum.words[at].word <= w.word; ++at) put(sum.words[at]);
    put(w);
  }
  for (; at < sum.words.size(); ++at) put(sum.words[at]);
  sum.words = std::move(merged);
  for (std::string& word : one.node_words) sum.node_words.push_back(std::move(word));
}

// The span as --span takes it: "lines" or "5L,5R".
std::string span_option(const CollocateSpan& span) {
  return span.in_words ? std::to_string(span.left) + "L," + std::to_string(span.right) + "R" : "lines";
}

// The heading over the rows, each name over its column (the count's says what it counts
// when it counts pairs, the score's names the measure), and after them what else shaped the
// numbers, as the options name it: the span, the count and the minimums asked for, so that
// a table copied from the terminal still says how it was made.
std::string heading_line(TableColumns columns, const CollocateSpan& span, const RankOptions& rank) {
  std::string line;
  append_table_header(line, TableForm::kPlain, columns);
  line.pop_back();
  line += "  (span " + (span.in_words ? span_option(span) : std::to_string(kWindow) + " lines") + ", " +
          (rank.count == CollocateCount::kPairs ? "pairs" : "nodes");
  if (rank.min_total > 1) line += ", min " + std::to_string(rank.min_total);
  if (rank.min_count > 1) line += ", min-count " + std::to_string(rank.min_count);
  line += ")\n";
  return line;
}

int collocates_in_target(const CollocatesRequest& request, const QueryTarget& target, std::ostream& out,
                         std::ostream& err) {
  const Operand& node = request.node;
  // Each volume counted on its own, as many at once as --jobs allows, and summed by word as
  // soon as it is counted into one of two sums (a thread always into the same one), one
  // volume at a time; the two are summed at the end. Two sums keep the threads from waiting
  // on one another while memory holds the set's words twice and the volumes being counted,
  // however many volumes there are. What the volumes say is said in their order, up to one
  // that cannot be read.
  struct VolumeNotes {
    bool mapped = false;
    std::string error;
    std::vector<std::string> messages;
  };
  struct Sum {
    std::mutex summing;
    CollocateTally tally;
  };
  constexpr std::size_t kSums = 2;
  std::vector<CollocateTally> tallies(1);
  CollocateTally& whole = tallies.front();
  std::set<std::string> node_words;
  const std::size_t volumes = target.volumes.size();
  std::vector<VolumeNotes> notes(volumes);
  std::vector<Sum> sums(std::min(kSums, volume_job_threads(volumes, request.jobs)));
  run_volume_jobs_on_threads(volumes, request.jobs, [&](std::size_t v, std::size_t thread) {
    VolumeNotes& n = notes[v];
    MappedBase base;
    // A span of words counts the words of every line, and a case-sensitive node reads its
    // words' spelling there, so those read the text too.
    const FilesRead files =
        request.span.in_words || request.node.case_sensitive ? FilesRead::kAll : FilesRead::kWordsAndIndex;
    if (!map_base(target.volumes[v].name, base, n.error, files)) return;
    n.mapped = true;
    const BaseImage image = base.image();
    n.messages = image.warnings;
    CollocateTally tally = tally_collocates(image, node, request.span);
    if (!tally.gave_up.empty()) {
      // The node's words cannot be known: nothing of this volume counts.
      n.error = tally.gave_up;
      n.mapped = false;
      return;
    }
    if (tally.read_fault) n.messages.push_back(damaged_chain_message(image.names.index_name));
    Sum& sum = sums[thread % sums.size()];
    const std::lock_guard<std::mutex> held(sum.summing);
    if (volumes == 1) {
      sum.tally = std::move(tally);
    } else {
      add_tally(sum.tally, std::move(tally));
    }
  });
  for (const VolumeNotes& n : notes) {
    if (!n.mapped) {
      err << n.error << '\n';
      return kExitTrouble;
    }
    for (const std::string& message : n.messages) err << message << '\n';
  }
  for (Sum& sum : sums) {
    if (volumes == 1) {
      whole = std::move(sum.tally);
      break;
    }
    add_tally(whole, std::move(sum.tally));
  }
  if (volumes > 1) {
    node_words.insert(whole.node_words.begin(), whole.node_words.end());
    whole.node_words.assign(node_words.begin(), node_words.end());
  }
  const bool found = whole.node_found;
  const std::string node_text = operand_text(node);
  if (!found && !node.pattern && left_out_of_index(target, node.words.front())) {
    err << left_out_word_message(
               node_text, target.is_set ? target.listing : resolve_base_names(request.name).index_name, target.is_set)
        << '\n';
    return kExitNothing;
  }
  if (!found) {
    const std::string list = target.is_set ? target.listing : resolve_base_names(request.name).list_name;
    err << tool_message(node_text, "",
                        (node.pattern ? "no word of " : "no such word in ") + escape_name(list) +
                            (node.pattern ? " matches" : ""))
        << '\n';
    return kExitNothing;
  }
  if (node.pattern) {
    std::set<std::string> words;
    for (const CollocateTally& t : tallies) words.insert(t.node_words.begin(), t.node_words.end());
    err << tool_message(node_text, "", "matches " + counted(static_cast<long>(words.size()), "word", "words")) << '\n';
  }
  if (whole.node_total == 0 && whole.node_not_spelt_so > 0) {
    err << not_spelt_so_message(operand_as_spelt(node), node_text, whole.node_other_cases) << '\n';
    return kExitNothing;
  }
  const std::vector<Collocate> ranked = rank_collocates(tallies, request.rank);
  if (ranked.empty()) {
    std::string limits;
    if (request.rank.min_total > 1) limits += " --min " + std::to_string(request.rank.min_total);
    if (request.rank.min_count > 1) limits += " --min-count " + std::to_string(request.rank.min_count);
    err << tool_message(operand_as_spelt(node), "",
                        "no other word within " + span_text(request.span) + (limits.empty() ? "" : " meets" + limits))
        << '\n';
    return kExitNothing;
  }
  std::string printed;
  const bool pairs = request.rank.count == CollocateCount::kPairs;
  // The plain rows leave out the neighbourhood, which only the data forms carry.
  const Column plain_columns[] = {{"word", "word", tb::kWordFieldBytes, -1, true},
                                  {"count", pairs ? "pairs" : "count", 7},
                                  {"total", "total", 7},
                                  {request.measure->name, request.measure->heading, 10, 2}};
  if (request.form == TableForm::kPlain) {
    printed = heading_line(plain_columns, request.span, request.rank);
    for (const Collocate& c : ranked) {
      const Cell cells[] = {Cell::base_text(c.word), Cell::whole_number(c.count), Cell::whole_number(c.total),
                            Cell::real_number(c.score)};
      append_table_row(printed, TableForm::kPlain, plain_columns, cells);
    }
    out << printed;
    return kExitSuccess;
  }
  std::int64_t node_total = 0, tokens = 0;
  for (const CollocateTally& t : tallies) node_total += t.node_total, tokens += t.tokens;
  const Column columns[] = {{"word", ""}, {"count", ""}, {"total", ""}, {"near", ""}, {request.measure->name, ""}};
  append_table_header(printed, request.form, columns);
  for (const Collocate& c : ranked) {
    const Cell cells[] = {Cell::base_text(c.word), Cell::whole_number(c.count), Cell::whole_number(c.total),
                          Cell::whole_number(c.near_tokens), Cell::real_number(c.score)};
    append_table_row(printed, request.form, columns, cells);
  }
  const Arguments& given = *request.given;
  TableSummary summary;
  summary.totals = {{"rows", Cell::whole_number(static_cast<std::int64_t>(ranked.size()))},
                    {"node_total", Cell::whole_number(node_total)},
                    {"tokens", Cell::whole_number(tokens)},
                    {"measure", Cell::utf8_text(request.measure->name)},
                    {"span", summary.held_text(span_option(request.span))}};
  // Kept as it has always been: "count" names pairs alone; "made" names either.
  if (pairs) summary.totals.emplace_back("count", Cell::utf8_text("pairs"));
  add_made_target(summary, request.name, target);
  summary.made.emplace_back("word", summary.held_text(given.positional[1]));
  summary.made.emplace_back("span", summary.held_text(span_option(request.span)));
  summary.made.emplace_back("measure", Cell::utf8_text(request.measure->name));
  summary.made.emplace_back("count", Cell::utf8_text(pairs ? "pairs" : "nodes"));
  summary.made.emplace_back("min", Cell::whole_number(request.rank.min_total));
  summary.made.emplace_back("min_count", Cell::whole_number(request.rank.min_count));
  summary.made.emplace_back("top", Cell::whole_number(static_cast<std::int64_t>(request.rank.top)));
  add_made_ignore(summary, given);
  summary.made.emplace_back("case_sensitive", Cell::truth(given.has("--case-sensitive")));
  add_made_selection(summary, given);
  std::string summary_line;
  append_table_summary(printed, summary_line, request.form, summary);
  out << printed;
  err << summary_line;
  return kExitSuccess;
}

}  // namespace

}  // namespace quaridex::tools
