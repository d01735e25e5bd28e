#include "tools/commands/collocates.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <set>
#include <unordered_map>

#include "platform/cp437.hpp"
#include "textbase/merge.hpp"
#include "textbase/textbase_format.hpp"
#include "tools/base/reading.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"
#include "tools/cli/options.hpp"
#include "tools/query/operands.hpp"
#include "tools/query/query_rows.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

constexpr int kWindow = tb::kProximityLines;  // AND's reach, in lines, either way
constexpr std::size_t kDefaultTop = 20;

// Every chain walked once: the lines of each entry's occurrences in chain order, and the
// entries of each line.
struct LineTable {
  std::vector<int> entry_start;  // entry e's lines are lines[entry_start[e] .. entry_start[e + 1])
  std::vector<int> lines;
  std::vector<int> line_start;  // line l's entries are line_entries[line_start[l] .. line_start[l + 1])
  std::vector<int> line_entries;
};

LineTable read_line_table(const BaseImage& image) {
  LineTable t;
  const int entries = image.entry_count();
  const int records = image.record_count();
  const int step_limit = std::min(records, tb::kMostRecords);
  // The records' fields in one pass in file order, then the chains followed over them.
  std::vector<int> line_of(static_cast<std::size_t>(records) + 1);
  std::vector<int> next_of(static_cast<std::size_t>(records) + 1);
  for (int r = 1; r <= records; ++r) {
    const std::string_view record(image.index.data() + static_cast<std::size_t>(r - 1) * tb::kOccurrenceBytes,
                                  tb::kOccurrenceBytes);
    line_of[static_cast<std::size_t>(r)] = field_value(record.substr(tb::kLineNumberColumn - 1, tb::kLineNumberWidth));
    next_of[static_cast<std::size_t>(r)] = field_value(record.substr(tb::kNextRecordColumn - 1, tb::kNextRecordWidth));
  }
  t.entry_start.assign(static_cast<std::size_t>(entries) + 2, 0);
  t.lines.reserve(static_cast<std::size_t>(records));
  int last_line = 0;
  for (int e = 1; e <= entries; ++e) {
    t.entry_start[static_cast<std::size_t>(e)] = static_cast<int>(t.lines.size());
    int steps = 0;
    for (int r = field_value(image.entry_head_field(e)); r >= 1 && r <= records && steps < step_limit;
         r = next_of[static_cast<std::size_t>(r)], ++steps) {
      const int line = line_of[static_cast<std::size_t>(r)];
      if (line < 1) continue;
      t.lines.push_back(line);
      last_line = std::max(last_line, line);
    }
  }
  t.entry_start[static_cast<std::size_t>(entries) + 1] = static_cast<int>(t.lines.size());
  // Counting sort of the occurrences by line.
  t.line_start.assign(static_cast<std::size_t>(last_line) + 2, 0);
  for (const int line : t.lines) ++t.line_start[static_cast<std::size_t>(line) + 1];
  for (std::size_t l = 1; l < t.line_start.size(); ++l) t.line_start[l] += t.line_start[l - 1];
  t.line_entries.resize(t.lines.size());
  std::vector<int> fill(t.line_start.begin(), t.line_start.end() - 1);
  for (int e = 1; e <= entries; ++e) {
    for (int i = t.entry_start[static_cast<std::size_t>(e)]; i < t.entry_start[static_cast<std::size_t>(e) + 1]; ++i) {
      t.line_entries[static_cast<std::size_t>(fill[static_cast<std::size_t>(t.lines[static_cast<std::size_t>(i)])]++)] =
          e;
    }
  }
  return t;
}

int last_line(const LineTable& t) { return static_cast<int>(t.line_start.size()) - 2; }

// The occurrences on the lines within two lines of any of `lines` (ascending), each line
// counted once.
std::int64_t tokens_near(const LineTable& t, const int* begin, const int* end) {
  std::int64_t tokens = 0;
  int covered = 0;  // the last line counted
  for (const int* p = begin; p != end; ++p) {
    const int from = std::max({*p - kWindow, covered + 1, 1});
    const int to = std::min(*p + kWindow, last_line(t));
    if (from > to) continue;
    tokens += t.line_start[static_cast<std::size_t>(to) + 1] - t.line_start[static_cast<std::size_t>(from)];
    covered = to;
  }
  return tokens;
}

double cell(double observed, double expected) {
  return observed > 0 && expected > 0 ? observed * std::log(observed / expected) : 0.0;
}

}  // namespace

CollocateTally tally_collocates(const BaseImage& image, const Operand& node) {
  CollocateTally tally;
  // A base without the node still counts: over a set its occurrences are part of N and of
  // every word's total and neighbourhood.
  const std::vector<int> node_entries = operand_entries(image, node);
  const LineTable t = read_line_table(image);
  tally.node_found = !node_entries.empty();
  tally.tokens = static_cast<std::int64_t>(t.lines.size());
  const auto lines_of = [&t](int e) {
    return std::pair{t.lines.data() + t.entry_start[static_cast<std::size_t>(e)],
                     t.lines.data() + t.entry_start[static_cast<std::size_t>(e) + 1]};
  };
  const std::size_t entries = static_cast<std::size_t>(image.entry_count());
  std::vector<bool> in_node(entries + 1, false);
  // The node's occurrences by line: a pattern's words together.
  std::vector<int> node_lines;
  for (const int e : node_entries) {
    in_node[static_cast<std::size_t>(e)] = true;
    const auto [begin, end] = lines_of(e);
    node_lines.insert(node_lines.end(), begin, end);
  }
  if (node_entries.size() > 1) std::sort(node_lines.begin(), node_lines.end());
  tally.node_total = static_cast<std::int64_t>(node_lines.size());

  std::vector<std::int64_t> counts(entries + 1, 0);
  std::vector<std::int64_t> seen(entries + 1, -1);  // the node occurrence that last counted the entry
  std::int64_t occurrence = 0;
  for (const int* p = node_lines.data(); p != node_lines.data() + node_lines.size(); ++p, ++occurrence) {
    const int from = std::max(*p - kWindow, 1);
    const int to = std::min(*p + kWindow, last_line(t));
    for (int i = from <= to ? t.line_start[static_cast<std::size_t>(from)] : 0;
         from <= to && i < t.line_start[static_cast<std::size_t>(to) + 1]; ++i) {
      const auto e = static_cast<std::size_t>(t.line_entries[static_cast<std::size_t>(i)]);
      if (seen[e] == occurrence || in_node[e]) continue;
      seen[e] = occurrence;
      ++counts[e];
    }
  }
  for (std::size_t e = 1; e <= entries; ++e) {
    const auto [begin, end] = lines_of(static_cast<int>(e));
    if (in_node[e] || begin == end) continue;
    tally.words.push_back(
        {std::string(image.entry_word(static_cast<int>(e))), counts[e], end - begin, tokens_near(t, begin, end)});
  }
  for (const int e : node_entries) tally.node_words.emplace_back(image.entry_word(e));
  return tally;
}

double log_likelihood(double a, double b, double c, double d) {
  const double n = a + b + c + d;
  if (n <= 0) return 0;
  const double row1 = a + b, row2 = c + d, col1 = a + c, col2 = b + d;
  const double ea = row1 * col1 / n;
  const double g2 = 2 * (cell(a, ea) + cell(b, row1 * col2 / n) + cell(c, row2 * col1 / n) + cell(d, row2 * col2 / n));
  return a < ea ? -g2 : g2;
}

std::vector<Collocate> rank_collocates(const std::vector<CollocateTally>& tallies, std::size_t top) {
  std::int64_t node_total = 0;
  std::int64_t tokens = 0;
  for (const CollocateTally& t : tallies) {
    node_total += t.node_total;
    tokens += t.tokens;
  }
  std::vector<WordTally> summed;
  if (tallies.size() > 1) {
    // Each word summed over the volumes: a volume where it does not meet WORD still adds its
    // total and its neighbourhood.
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
      }
    }
  }
  const std::vector<WordTally>& words = tallies.size() == 1 ? tallies[0].words : summed;
  std::vector<Collocate> ranked;
  ranked.reserve(words.size());
  for (const WordTally& w : words) {
    if (w.count == 0) continue;
    const double a = static_cast<double>(w.count);
    const double b = static_cast<double>(node_total - w.count);
    const double c = static_cast<double>(w.near_tokens - w.count);
    const double d = static_cast<double>(tokens) - a - b - c;
    ranked.push_back({w.word, w.count, w.total, log_likelihood(a, b, c, d)});
  }
  const auto before = [](const Collocate& x, const Collocate& y) {
    if (x.score != y.score) return x.score > y.score;
    if (x.count != y.count) return x.count > y.count;
    return x.word < y.word;
  };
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

// A count of rows from a command-line argument: digits only, at most 9 of them.
bool read_count_argument(const std::string& text, std::size_t& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = static_cast<std::size_t>(std::stoul(text));
  return true;
}

int collocates_in_target(const std::string& name, const Operand& node, std::size_t top, const QueryTarget& target,
                         std::ostream& out, std::ostream& err);

}  // namespace

int run_collocates_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const Subcommand& command = subcommand_named("collocates");
  Arguments given;
  if (!parse_arguments(command, arguments, given, err)) return kExitTrouble;
  std::size_t top = kDefaultTop;
  if (const std::string* rows = given.value("--top"); rows != nullptr && !read_count_argument(*rows, top)) {
    usage_error(command, needs_message(option_named(command, "--top")), err);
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
    err << kToolName << ": collocates: '" << escape_name(positional[1])
        << "': WORD is one word of the letters A-Z, or a PATTERN* of them\n";
    return kExitTrouble;
  }
  return read_target(positional[0], out, err, [&](const QueryTarget& target, std::ostream& o, std::ostream& e) {
    const int status = collocates_in_target(positional[0], query.first, top, target, o, e);
    if (status != kExitTrouble) {
      for (const std::string& note : long_word_notes(target, query)) e << note << '\n';
    }
    return status;
  });
}

namespace {

int collocates_in_target(const std::string& name, const Operand& node, std::size_t top, const QueryTarget& target,
                         std::ostream& out, std::ostream& err) {
  std::string error;
  std::vector<CollocateTally> tallies;
  bool found = false;
  for (const Volume& v : target.volumes) {
    MappedBase base;
    if (!map_base(v.name, base, error, FilesRead::kWordsAndIndex)) {
      err << error << '\n';
      return kExitTrouble;
    }
    const BaseImage image = base.image();
    for (const std::string& warning : image.warnings) err << warning << '\n';
    tallies.push_back(tally_collocates(image, node));
    found = found || tallies.back().node_found;
  }
  const std::string node_text = operand_text(node);
  if (!found) {
    const std::string list = target.is_set ? target.listing : resolve_base_names(name).list_name;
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
  const std::vector<Collocate> ranked = rank_collocates(tallies, top);
  if (ranked.empty()) {
    err << tool_message(node_text, "", "no other word within " + std::to_string(kWindow) + " lines") << '\n';
    return kExitNothing;
  }
  std::string printed;
  for (const Collocate& c : ranked) {
    std::string word = c.word;
    word.resize(std::max<std::size_t>(word.size(), tb::kWordFieldBytes), ' ');
    platform::append_cp437_as_utf8(printed, word, false);
    char numbers[64];
    const int n = std::snprintf(numbers, sizeof numbers, " %7lld %7lld %10.2f\n", static_cast<long long>(c.count),
                                static_cast<long long>(c.total), c.score);
    printed.append(numbers, static_cast<std::size_t>(n));
  }
  out << printed;
  return kExitSuccess;
}

}  // namespace

}  // namespace quaridex::tools
