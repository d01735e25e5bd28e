#include "tools/commands/words.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <queue>
#include <set>
#include <unordered_map>

#include "platform/cp437.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_rule.hpp"
#include "tools/base/base_image.hpp"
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
#include "tools/query/query.hpp"
#include "tools/query/query_rows.hpp"
#include "tools/stats/dispersion.hpp"
#include "tools/stats/token_stream.hpp"
#include "tools/text/source_text.hpp"

namespace quaridex::tools {

namespace {

// Every word's chain length counted in one pass over a built index, where the whole list is
// asked for; for fewer words, or an index that is not built so, empty: each chain is walked
// as far as it goes, which reads no more records than the words have.
std::vector<int> chain_lengths_for(const BaseImage& image, const std::string& pattern) {
  return pattern == "*" ? chain_lengths_in_one_pass(image) : std::vector<int>{};
}

struct WordsOptions {
  std::string pattern;
  Operand expression;  // a regular expression's, else none
  TableForm form = TableForm::kPlain;
  const Arguments* given = nullptr;  // the command line, for the summary's settings
  bool by_count = false;
  bool by_text = false;  // a set of texts' words, text by text
  std::string by_field;  // or by the values of this field of its texts' metadata
  bool dispersion = false;
  int parts = 0;  // equal parts asked for, or 0 for the default
  int jobs = 1;
  bool exact = false;             // the pattern is one word, without a star
  std::set<std::string> ignored;  // words never listed, by their listed form
  bool listed(std::string_view word) const { return ignored.empty() || ignored.count(std::string(word)) == 0; }
};

int list_words(const QueryTarget& target, const WordsOptions& options, std::ostream& out, std::ostream& err);
int list_dispersion(const QueryTarget& target, const WordsOptions& options, std::ostream& out, std::ostream& err);

// Where PATTERN is a regular expression (`expression` not null), the image's entries it takes,
// marked by entry number; else nothing, and a pattern of stars is matched as each word is
// read. False with the message where the expression gave up on a word.
bool expression_takes(const BaseImage& image, const Operand* expression, std::vector<char>& takes, std::string& error) {
  takes.clear();
  if (expression == nullptr || expression->expression == nullptr) return true;
  takes.assign(static_cast<std::size_t>(image.entry_count()) + 1, 0);
  for (const int e : operand_entries(image, *expression, &error)) takes[static_cast<std::size_t>(e)] = 1;
  return error.empty();
}

// "quaridex-base: ZZ*: no word of NAME.LST matches".
std::string no_match_message(const std::string& pattern, const std::string& list) {
  return tool_message(pattern, "", "no word of " + escape_name(list) + " matches");
}

// What a listing of no word says: of an --exact word, as a query of it would (left out of the
// index, or absent with the first list's nearest words); of a pattern, that nothing matches.
std::string nothing_listed_message(const QueryTarget& target, const WordsOptions& options) {
  const std::string list = target.is_set ? target.listing : resolve_base_names(target.volumes.front().name).list_name;
  if (!options.exact) return no_match_message(options.pattern, list);
  MappedBase base;
  std::string error;
  const bool mapped = map_base(target.volumes.front().name, base, error, FilesRead::kWordsAndIndex);
  return absent_word_message(target, options.pattern, mapped ? base.image().list : std::string_view());
}

// The word list of one base in its order, each word with its count.
int print_word_list(const QueryTarget& target, const WordsOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& name = target.volumes.front().name;
  const std::string& pattern = options.pattern;
  const Operand* expression = options.expression.expression != nullptr ? &options.expression : nullptr;
  MappedBase base;
  std::string error;
  if (!map_base(name, base, error, FilesRead::kWordsAndIndex)) {
    err << error << '\n';
    return kExitTrouble;
  }
  const BaseImage image = base.image();
  for (const std::string& warning : image.warnings) err << warning << '\n';
  std::vector<char> takes;
  if (!expression_takes(image, expression, takes, error)) {
    err << error << '\n';
    return kExitTrouble;
  }
  int listed = 0;
  const std::vector<int> lengths = chain_lengths_for(image, pattern);
  for (int i = 1; i <= image.entry_count(); ++i) {
    const std::string_view word = image.entry_word(i);
    if ((takes.empty() ? !word_matches(pattern, word) : takes[static_cast<std::size_t>(i)] == 0) ||
        !options.listed(word))
      continue;
    ++listed;
    char line[64];
    const int n =
        std::snprintf(line, sizeof line, "%-*.*s %6d\n", textbase::kWordFieldBytes, static_cast<int>(word.size()),
                      word.data(), lengths.empty() ? chain_length(image, i) : lengths[static_cast<std::size_t>(i)]);
    // A damaged list's control bytes leave as their glyphs, never as themselves.
    out << platform::cp437_to_utf8(std::string_view(line, static_cast<std::size_t>(n - 1)), false) << '\n';
  }
  if (listed == 0) {
    err << (options.exact ? nothing_listed_message(target, options) : no_match_message(pattern, image.names.list_name))
        << '\n';
    return kExitNothing;
  }
  return kExitSuccess;
}

}  // namespace

int chain_length(const BaseImage& image, int entry) {
  const int records = image.record_count();
  int count = 0;
  for (int r = field_value(image.entry_head_field(entry)); r >= 1 && r <= records && count < records;
       r = field_value(image.record_next_field(r))) {
    ++count;
  }
  return count;
}

namespace {

const auto by_word = [](const WordCount& a, const WordCount& b) { return a.word < b.word; };

// A word list is sorted as unsigned bytes, as std::string compares (a blank sorts before any
// letter, as the end of a shorter word does). A damaged list out of that order is sorted here,
// a word listed twice summed, so that every list can be merged.
void put_in_word_order(std::vector<WordCount>& words) {
  if (std::is_sorted(words.begin(), words.end(), by_word)) return;
  std::stable_sort(words.begin(), words.end(), by_word);
  std::vector<WordCount> summed;
  for (WordCount& w : words) {
    if (!summed.empty() && summed.back().word == w.word) {
      summed.back().count += w.count;
    } else {
      summed.push_back(std::move(w));
    }
  }
  words = std::move(summed);
}

// The lists merged in word order into `merged` (emptied first, its room kept), each word's
// counts summed as it comes; the lists give up their words.
void merge_word_lists(const std::vector<std::vector<WordCount>*>& lists, std::vector<WordCount>& merged) {
  merged.clear();
  std::size_t most = 0;
  for (const std::vector<WordCount>* list : lists) most += list->size();
  merged.reserve(most);
  using Head = std::pair<std::string_view, std::size_t>;  // a list's next word, and the list
  const auto later = [](const Head& a, const Head& b) { return a > b; };
  std::priority_queue<Head, std::vector<Head>, decltype(later)> heads(later);
  std::vector<std::size_t> at(lists.size(), 0);
  for (std::size_t l = 0; l < lists.size(); ++l) {
    if (!lists[l]->empty()) heads.emplace(lists[l]->front().word, l);
  }
  while (!heads.empty()) {
    const std::size_t l = heads.top().second;
    heads.pop();
    WordCount& c = (*lists[l])[at[l]];
    if (!merged.empty() && merged.back().word == c.word) {
      merged.back().count += c.count;
    } else {
      merged.push_back(std::move(c));
    }
    if (++at[l] < lists[l]->size()) heads.emplace((*lists[l])[at[l]].word, l);
  }
}

}  // namespace

bool list_word_counts(const QueryTarget& target, const std::string& pattern, std::vector<WordCount>& words,
                      std::vector<std::string>& warnings, std::string& error, int jobs, const Operand* expression) {
  words.clear();
  struct VolumeNotes {
    bool mapped = false;
    std::string error;
    std::vector<std::string> warnings;
  };
  const std::size_t volumes = target.volumes.size();
  std::vector<VolumeNotes> notes(volumes);
  // Each thread sums the volumes it reads into words of its own, and the threads' words are
  // merged at the end: memory holds the set's words once a thread, however many volumes
  // there are. What the volumes say is said in their order, up to one that cannot be read.
  std::vector<std::vector<WordCount>> sums(volume_job_threads(volumes, jobs));
  run_volume_jobs_on_threads(volumes, jobs, [&](std::size_t v, std::size_t thread) {
    VolumeNotes& n = notes[v];
    MappedBase base;
    if (!map_base(target.volumes[v].name, base, n.error, FilesRead::kWordsAndIndex)) return;
    n.mapped = true;
    const BaseImage image = base.image();
    n.warnings = image.warnings;
    std::vector<char> takes;
    if (!expression_takes(image, expression, takes, n.error)) {
      n.mapped = false;
      return;
    }
    const std::vector<int> lengths = chain_lengths_for(image, pattern);
    const bool every_word = pattern == "*";
    const auto matches = [&](int e) {
      if (!takes.empty()) return takes[static_cast<std::size_t>(e)] != 0;
      return every_word || word_matches(pattern, image.entry_word(e));
    };
    const auto count_of = [&](int e) -> std::int64_t {
      return lengths.empty() ? chain_length(image, e) : lengths[static_cast<std::size_t>(e)];
    };
    std::vector<WordCount>& sum = sums[thread];
    // A sound list is in word order: its words are merged into the thread's sum as they are
    // read. Any other list is put in order first.
    bool in_order = volumes > 1;
    std::string_view last;
    for (int e = 1; e <= image.entry_count() && in_order; ++e) {
      if (!matches(e)) continue;
      in_order = last <= image.entry_word(e);
      last = image.entry_word(e);
    }
    if (in_order) {
      std::vector<WordCount> merged;
      merged.reserve(sum.size() + static_cast<std::size_t>(image.entry_count()));
      const auto put = [&merged](std::string_view word, std::int64_t count, WordCount* from) {
        if (!merged.empty() && merged.back().word == word) {
          merged.back().count += count;
        } else if (from != nullptr) {
          merged.push_back(std::move(*from));
        } else {
          merged.push_back({std::string(word), count});
        }
      };
      std::size_t at = 0;
      for (int e = 1; e <= image.entry_count(); ++e) {
        if (!matches(e)) continue;
        const std::string_view word = image.entry_word(e);
        for (; at < sum.size() && sum[at].word <= word; ++at) put(sum[at].word, sum[at].count, &sum[at]);
        put(word, count_of(e), nullptr);
      }
      for (; at < sum.size(); ++at) put(sum[at].word, sum[at].count, &sum[at]);
      sum = std::move(merged);
      return;
    }
    std::vector<WordCount> own;
    own.reserve(static_cast<std::size_t>(image.entry_count()));
    for (int e = 1; e <= image.entry_count(); ++e) {
      if (matches(e)) own.push_back({std::string(image.entry_word(e)), count_of(e)});
    }
    if (volumes == 1) {
      sum = std::move(own);
      return;
    }
    put_in_word_order(own);
    std::vector<WordCount> merged;
    merge_word_lists({&sum, &own}, merged);
    sum = std::move(merged);
  });
  for (VolumeNotes& n : notes) {
    warnings.insert(warnings.end(), n.warnings.begin(), n.warnings.end());
    if (!n.mapped) {
      error = n.error;
      return false;
    }
  }
  if (sums.size() == 1) {
    words = std::move(sums.front());
    return true;
  }
  std::vector<std::vector<WordCount>*> lists;
  for (std::vector<WordCount>& sum : sums) lists.push_back(&sum);
  merge_word_lists(lists, words);
  return true;
}

int run_words_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const Subcommand& command = subcommand_named("words");
  Arguments given;
  if (!parse_arguments(command, arguments, given, err)) return kExitTrouble;
  WordsOptions options;
  options.given = &given;
  if (std::string error;
      !table_form_of(given.has("--json"), given.has("--tsv"), given.has("--csv"), options.form, error)) {
    usage_error(command, error, err);
    return kExitTrouble;
  }
  options.by_count = given.has("--by-count");
  options.by_text = given.has("--by-text");
  if (const std::string* field = given.value("--by")) {
    options.by_field = *field;
    options.by_text = true;
  }
  options.jobs = default_jobs();
  if (const std::string* jobs = given.value("--jobs"); jobs != nullptr && !read_jobs(*jobs, options.jobs)) {
    usage_error(command, needs_message(option_named(command, "--jobs")), err);
    return kExitTrouble;
  }
  if (const std::string* count = given.value("--parts"); count != nullptr && !read_parts(*count, options.parts)) {
    usage_error(command, needs_message(option_named(command, "--parts")), err);
    return kExitTrouble;
  }
  // Parts asked for are there to be shown.
  options.dispersion = given.has("--dispersion") || options.parts != 0;
  if (options.by_text && options.dispersion) {
    usage_error(command, "--by-text does not go with --dispersion (over texts: --parts texts)", err);
    return kExitTrouble;
  }
  const std::vector<std::string>& positional = given.positional;
  if (positional.empty() || positional.size() > 2) {
    usage_error(command, "needs NAME", err);
    return kExitTrouble;
  }
  if (positional.size() == 2 && !positional[1].empty() && positional[1].front() == '/') {
    // A regular expression over the listed words, whole: its words alone.
    ParsedQuery query;
    std::string error;
    if (!parse_query_argument(positional[1], query, error) || query.op != textbase::kOneWord ||
        query.first.expression == nullptr) {
      const std::string fault = expression_fault_message(positional[1]);
      err << (fault.empty() ? std::string(kToolName) + ": '" + escape_name(positional[1]) +
                                  "': a regular expression is one /EXPRESSION/ alone"
                            : fault)
          << '\n';
      return kExitTrouble;
    }
    options.expression = query.first;
    options.pattern = query.first.words.front();
  }
  // A pattern without a star is a prefix: LI lists the words that begin with LI. An exact
  // word is the one word, as the list holds it by its first 14 letters.
  options.exact = given.has("--exact");
  std::string pattern = textbase::to_capitals(fold_to_ascii(positional.size() == 2 ? positional[1] : std::string()));
  if (options.exact && (positional.size() != 2 || pattern.empty() || pattern.find('*') != std::string::npos ||
                        options.expression.expression != nullptr)) {
    usage_error(command, "--exact needs PATTERN to be one word, without *", err);
    return kExitTrouble;
  }
  if (options.expression.expression != nullptr) {
    pattern = options.pattern;
  } else if (options.exact) {
    pattern.resize(std::min(pattern.size(), static_cast<std::size_t>(textbase::kKeyLetters)));
  } else if (pattern.find('*') == std::string::npos) {
    pattern += '*';
  }
  if (options.expression.expression == nullptr &&
      pattern.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ*") != std::string::npos) {
    err << kToolName << ": '" << escape_name(positional[1]) << "': a pattern is letters A-Z and * for any letters\n";
    return kExitTrouble;
  }
  options.pattern = pattern;
  // The one word asked for would never be listed.
  if (!read_ignore_option(given, options.ignored, options.exact ? pattern : std::string(), pattern, err)) {
    return kExitTrouble;
  }
  TextSelection texts;
  if (!read_texts_option(given, command, texts, err)) return kExitTrouble;
  return read_target(
      positional[0], out, err,
      [&](const QueryTarget& target, std::ostream& o, std::ostream& e) {
        return options.dispersion ? list_dispersion(target, options, o, e) : list_words(target, options, o, e);
      },
      texts);
}

namespace {

// How the words were counted: the base or set, the pattern as matched (a prefix with its *,
// else as given), whether it was one word, the grouping by texts, the words left out and the
// texts chosen.
void add_made_words(TableSummary& summary, const QueryTarget& target, const WordsOptions& options) {
  const Arguments& given = *options.given;
  add_made_target(summary, given.positional.front(), target);
  summary.made.emplace_back(
      "pattern",
      summary.held_text(given.positional.size() == 2 && options.expression.expression != nullptr ? given.positional[1]
                                                                                                 : options.pattern));
  summary.made.emplace_back("exact", Cell::truth(options.exact));
  if (options.by_text)
    summary.made.emplace_back("by", summary.held_text(options.by_field.empty() ? "text" : options.by_field));
  add_made_ignore(summary, given);
  add_made_selection(summary, given);
}

// The rows of `words`, the most first where asked; each row ends with `text` (escaped) where
// one is given, and in JSON carries it. Adds their occurrences to `occurrences`.
void append_word_rows(std::string& printed, const std::vector<WordCount>& words, const WordsOptions& options,
                      const std::string* text, TableColumns table, std::int64_t& occurrences) {
  const bool plain = options.form == TableForm::kPlain;
  const bool by_count = options.by_count;
  // By count: the most first, equal counts in the list's order, sorted as keys of the count
  // (from the most a set can hold down) above the word's place, which move faster than the
  // words. A set holds fewer than 2^32 occurrences and words.
  constexpr std::uint64_t kPlaceBits = 0xFFFFFFFF;
  std::vector<std::uint64_t> order(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::uint64_t fewer = by_count ? kPlaceBits - static_cast<std::uint64_t>(words[i].count) : 0;
    order[i] = fewer << 32 | i;
  }
  if (by_count) std::sort(order.begin(), order.end());
  for (const std::uint64_t key : order) {
    const WordCount& w = words[key & kPlaceBits];
    occurrences += w.count;
    if (!plain) {
      const Cell with_text[] = {Cell::base_text(w.word), Cell::utf8_text(text != nullptr ? *text : std::string_view()),
                                Cell::whole_number(w.count)};
      const Cell alone[] = {Cell::base_text(w.word), Cell::whole_number(w.count)};
      append_table_row(printed, options.form, table,
                       text != nullptr ? std::span<const Cell>(with_text) : std::span<const Cell>(alone));
      continue;
    }
    // The plain rows are written by hand: over a large set they are most of the time the
    // command takes, and a row's two fields need no general padding.
    platform::append_cp437_as_utf8(printed, w.word, false);
    // The word in 14 columns at least, then a blank and the count in 6 at least.
    const std::size_t columns = w.word.size() < textbase::kWordFieldBytes ? textbase::kWordFieldBytes : w.word.size();
    printed.append(columns - w.word.size(), ' ');
    char count[24];
    char* end = count + sizeof count;
    char* digits = end;
    auto n = static_cast<std::uint64_t>(w.count);
    do {
      *--digits = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    const auto shown = static_cast<std::size_t>(end - digits);
    printed += ' ';
    printed.append(shown < 6 ? 6 - shown : 0, ' ');
    printed.append(digits, shown);
    // A text's name is a file's: its bytes reach the terminal escaped.
    if (text != nullptr) printed += "  " + escape_name(*text);
    printed += '\n';
  }
}

int list_words(const QueryTarget& target, const WordsOptions& options, std::ostream& out, std::ostream& err) {
  const std::string& pattern = options.pattern;
  const Operand* expression = options.expression.expression != nullptr ? &options.expression : nullptr;
  // The base's own words prints the list of one base in its order.
  if (options.form == TableForm::kPlain && !options.by_count && !options.by_text && !target.is_set) {
    return print_word_list(target, options, out, err);
  }
  if (options.by_text && !target.has_texts()) {
    err << not_texts_message(target, "--by-text") << '\n';
    return kExitTrouble;
  }
  // Text by text (or the texts of each value of a field together), each its own word list;
  // else the whole target's.
  struct Group {
    std::string label;
    std::vector<Volume> volumes;
  };
  std::vector<Group> groups;
  if (!options.by_text) groups.push_back({"", target.volumes});
  std::vector<std::string> labels;
  std::string error;
  if (options.by_text && !text_labels(target, options.by_field, labels, error)) {
    err << error << '\n';
    return kExitTrouble;
  }
  if (options.by_text) {
    const std::vector<TextSpan> texts = texts_of(target);
    for (std::size_t t = 0; t < texts.size(); ++t) {
      auto at = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.label == labels[t]; });
      if (at == groups.end()) at = groups.insert(groups.end(), Group{labels[t], {}});
      at->volumes.insert(at->volumes.end(), target.volumes.begin() + static_cast<std::ptrdiff_t>(texts[t].first),
                         target.volumes.begin() + static_cast<std::ptrdiff_t>(texts[t].end));
    }
  }
  const std::string key = options.by_field.empty() ? "text" : options.by_field;
  const Column by_text_columns[] = {{"word", ""}, {key, ""}, {"count", ""}};
  const Column word_columns[] = {{"word", ""}, {"count", ""}};
  const TableColumns columns = options.by_text ? TableColumns(by_text_columns) : TableColumns(word_columns);
  std::string printed;
  append_table_header(printed, options.form, columns);
  std::int64_t occurrences = 0;
  std::size_t rows = 0;
  for (const Group& g : groups) {
    QueryTarget part = target;
    part.volumes = g.volumes;
    std::vector<WordCount> words;
    std::vector<std::string> warnings;
    const bool listed = list_word_counts(part, pattern, words, warnings, error, options.jobs, expression);
    for (const std::string& warning : warnings) err << warning << '\n';
    if (!listed) {
      out << printed;
      err << error << '\n';
      return kExitTrouble;
    }
    if (!options.ignored.empty()) {
      std::erase_if(words, [&](const WordCount& w) { return !options.listed(w.word); });
    }
    append_word_rows(printed, words, options, options.by_text ? &g.label : nullptr, columns, occurrences);
    rows += words.size();
  }
  std::string summary_line;
  if (options.form != TableForm::kPlain) {
    TableSummary summary;
    summary.totals = {{"total", Cell::whole_number(static_cast<std::int64_t>(rows))},
                      {"occurrences", Cell::whole_number(occurrences)}};
    if (options.by_text) {
      summary.totals.emplace_back(options.by_field.empty() ? "texts" : "groups",
                                  Cell::whole_number(static_cast<std::int64_t>(groups.size())));
    }
    add_made_words(summary, target, options);
    append_table_summary(printed, summary_line, options.form, summary);
  }
  out << printed;
  // The summary's line is the last said, after why nothing was listed, where nothing was.
  if (rows == 0) err << nothing_listed_message(target, options) << '\n';
  err << summary_line;
  return rows == 0 ? kExitNothing : kExitSuccess;
}

struct WordParts {
  std::string word;  // cp437 bytes, padding removed
  PartCounts parts;
};

// The occurrences by part of every word that `pattern` matches, from each volume's index read
// once and summed by word over the volumes, in the order of the word list; every occurrence
// of the text adds to its part's size. False when a base cannot be mapped (said on `err`).
bool tally_word_parts(const QueryTarget& target, const WordsOptions& options, TextParts& parts,
                      std::vector<WordParts>& words, std::ostream& err) {
  const std::string& pattern = options.pattern;
  const Operand* expression = options.expression.expression != nullptr ? &options.expression : nullptr;
  // Word lists are sorted as unsigned bytes, as std::string compares.
  std::map<std::string, PartCounts> summed;
  for (std::size_t v = 0; v < target.volumes.size(); ++v) {
    MappedBase base;
    std::string error;
    if (!map_base(target.volumes[v].name, base, error, FilesRead::kWordsAndIndex)) {
      err << error << '\n';
      return false;
    }
    const BaseImage image = base.image();
    for (const std::string& warning : image.warnings) err << warning << '\n';
    std::vector<char> takes;
    if (!expression_takes(image, expression, takes, error)) {
      err << error << '\n';
      return false;
    }
    const TokenStream tokens = read_token_stream(image, Places::kLeftOut);
    if (tokens.read_fault) err << damaged_chain_message(image.names.index_name) << '\n';
    add_part_sizes(tokens.lines, v, parts);
    for (int e = 1; e <= image.entry_count(); ++e) {
      const std::string_view word = image.entry_word(e);
      if ((takes.empty() ? !word_matches(pattern, word) : takes[static_cast<std::size_t>(e)] == 0) ||
          !options.listed(word))
        continue;
      if (target.volumes.size() == 1) words.push_back({std::string(word), {}});
      PartCounts& counts = target.volumes.size() == 1 ? words.back().parts : summed[std::string(word)];
      for (const int t : tokens.tokens_of_entry(e)) {
        counts.add(part_of_line(parts, v, tokens.lines[static_cast<std::size_t>(t)]));
      }
    }
  }
  for (auto& [word, counts] : summed) words.push_back({word, std::move(counts)});
  return true;
}

int list_dispersion(const QueryTarget& target, const WordsOptions& options, std::ostream& out, std::ostream& err) {
  std::vector<int> volume_lines;
  for (const Volume& v : target.volumes) {
    int lines = 0;
    std::string error;
    if (!text_line_count(v.name, lines, error)) {
      err << error << '\n';
      return kExitTrouble;
    }
    volume_lines.push_back(lines);
  }
  if (options.parts == kPartsByText && !target.has_texts()) {
    err << not_texts_message(target, "--parts texts") << '\n';
    return kExitTrouble;
  }
  TextParts parts;
  if (!plan_parts(volume_lines, target.is_set, options.parts, parts, text_of_each_volume(target))) {
    err << too_many_parts_message(
               target.is_set ? target.listing : resolve_base_names(target.volumes.front().name).text_name, parts.lines,
               options.parts)
        << '\n';
    return kExitTrouble;
  }
  std::vector<WordParts> words;
  if (!tally_word_parts(target, options, parts, words, err)) return kExitTrouble;
  if (options.by_count) {
    std::stable_sort(words.begin(), words.end(),
                     [](const WordParts& a, const WordParts& b) { return a.parts.total > b.parts.total; });
  }
  const std::string range_heading =
      "range of " + (parts.by_volume || !parts.volume_part.empty() ? parts_name(parts) : std::to_string(parts.count));
  const bool plain = options.form == TableForm::kPlain;
  // The range's heading names the parts, and its numbers stand under it.
  const Column columns[] = {{"word", "word", textbase::kWordFieldBytes, -1, true},
                            {"count", "count", 6},
                            {"range", range_heading, static_cast<int>(range_heading.size())},
                            {"dp", "DP", 6, 3}};
  std::string printed;
  if (!plain || !words.empty()) append_table_header(printed, options.form, columns);
  std::int64_t occurrences = 0;
  for (const WordParts& w : words) {
    occurrences += w.parts.total;
    const Cell cells[] = {Cell::base_text(w.word), Cell::whole_number(w.parts.total),
                          Cell::whole_number(w.parts.range()), Cell::real_number(dispersion_dp(w.parts, parts))};
    append_table_row(printed, options.form, columns, cells);
  }
  std::string summary_line;
  if (!plain) {
    TableSummary summary;
    summary.totals = {{"total", Cell::whole_number(static_cast<std::int64_t>(words.size()))},
                      {"occurrences", Cell::whole_number(occurrences)},
                      {"parts", Cell::whole_number(parts.count)}};
    add_made_words(summary, target, options);
    // What the parts are cut from: equal runs of lines, a set's volumes or its texts.
    summary.made.emplace_back("parts_of", Cell::utf8_text(parts.by_volume              ? "volumes"
                                                          : !parts.volume_part.empty() ? "texts"
                                                                                       : "lines"));
    append_table_summary(printed, summary_line, options.form, summary);
  }
  out << printed;
  // The summary's line is the last said, after why nothing was listed, where nothing was.
  if (words.empty()) err << nothing_listed_message(target, options) << '\n';
  err << summary_line;
  return words.empty() ? kExitNothing : kExitSuccess;
}

}  // namespace

}  // namespace quaridex::tools
