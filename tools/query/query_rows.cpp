#include "tools/query/query_rows.hpp"

#include <algorithm>
#include <cerrno>

#include "textbase/merge.hpp"
#include "textbase/records.hpp"
#include "textbase/result_page.hpp"
#include "textbase/text_base.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_lookup.hpp"
#include "tools/base/base_image.hpp"
#include "tools/base/files.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/messages.hpp"
#include "tools/query/operands.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// The columns of the line number in a row.
constexpr std::size_t kRowLineColumn = tb::kIdColumns;
constexpr std::size_t kRowLineWidth = tb::kLineColumns;

// A base opened for the program's reading operations, closed as it goes.
struct OpenedBase {
  MappedBase mapped;  // kMapped
  std::string list;   // kFromFiles: the word list, read for the suggestions only when needed
  tb::TextBase text_base;
};

std::string line_text(tb::TextBase& base, int line) {
  char buffer[tb::kTextFieldBytes + 1];
  tb::read_text_line(base, line, buffer);
  std::string_view text(buffer);
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// Opens base `name` for the text base's reading operations. False with the message.
bool open_base(const std::string& name, BaseReading reading, OpenedBase& base, QueryOutcome& outcome) {
  if (reading == BaseReading::kMapped) {
    if (!map_base(name, base.mapped, outcome.failed_message)) return false;
    outcome.warnings.insert(outcome.warnings.end(), base.mapped.warnings.begin(), base.mapped.warnings.end());
    use_mapped_base(base.text_base, base.mapped);
    return true;
  }
  const TextBaseNames names = resolve_base_names(name);
  const struct {
    const std::string& path;
    long long most;
  } files[] = {{names.text_name, tb::kMostTextFileBytes},
               {names.list_name, tb::kMostListFileBytes},
               {names.index_name, tb::kMostIndexFileBytes}};
  for (const auto& file : files) {
    std::string warning;
    if (!inspect_base_file(file.path, file.most, warning, outcome.failed_message)) return false;
    if (!warning.empty()) outcome.warnings.push_back(warning);
  }
  std::string failed;
  if (tb::open_text_base_files(base.text_base, names, &failed) == 0) {
    outcome.failed_message = tool_message(failed, "", reason("cannot open"));
    return false;
  }
  return true;
}

// The word list's bytes, for the suggestions of an absent word.
std::string list_bytes(const std::string& name, BaseReading reading, const OpenedBase& base) {
  if (reading == BaseReading::kMapped) return std::string(base.mapped.list.bytes());
  std::string list;
  std::string error;
  read_whole_file(resolve_base_names(name).list_name, list, error, static_cast<std::size_t>(tb::kMostListFileBytes));
  return list;
}

// An operand's list of occurrences as a chain cursor of the merge.
class OccurrenceChain {
 public:
  explicit OccurrenceChain(const std::vector<Occurrence>& list) : list_(list) {}
  std::int64_t line() const { return list_[at_].line; }
  bool reload() const { return true; }
  bool step_on() { return advance(); }
  bool advance() { return ++at_ < list_.size(); }
  const Occurrence& current() const { return list_[at_]; }

 private:
  const std::vector<Occurrence>& list_;
  std::size_t at_ = 0;
};

// What an operand that found nothing is named by in the message: its absent words, else the
// pattern or the phrase itself.
std::vector<std::string> names_of_empty(const Operand& operand, const OperandFind& found) {
  if (!found.absent.empty()) return found.absent;
  return {operand_text(operand)};
}

// A query the program's grammar cannot hold, over one mapped base: each operand's
// occurrences, merged by the program's rule, each row made by the program's row rule.
QueryOutcome query_base_extended(const Volume& volume, const ParsedQuery& query, const RowSink& sink,
                                 std::int64_t rows_before, std::int64_t lines_before, bool keep_list) {
  QueryOutcome outcome;
  OpenedBase base;
  if (!open_base(volume.name, BaseReading::kMapped, base, outcome)) {
    outcome.result = kBaseNotOpened;
    return outcome;
  }
  const BaseImage image = base.mapped.image();
  outcome.lines = image.line_count();
  const OperandFind first = find_operand(image, query.first);
  const bool two = query.op != tb::kOneWord;
  const OperandFind second = two ? find_operand(image, query.second) : OperandFind{};
  for (const auto& [operand, found] : {std::pair{&query.first, &first}, std::pair{&query.second, &second}}) {
    if (operand->pattern)
      outcome.pattern_words[operand_text(*operand)].insert(found->matched.begin(), found->matched.end());
  }
  if (first.read_fault || second.read_fault) outcome.read_faults.push_back(image.names.index_name);
  // The query's start as the page builder decides it, an operand that found nothing taken
  // as an absent word.
  tb::QueryChains chains;
  if (!tb::query_chains(first.occurrences.empty() ? 0 : 1, second.occurrences.empty() ? 0 : 1, query.op, chains)) {
    outcome.result = kQueryWordAbsent;
    const bool name_second = two && second.occurrences.empty() && (query.op == tb::kAnd || query.op == tb::kOr);
    if (first.occurrences.empty()) outcome.absent_words = names_of_empty(query.first, first);
    if (name_second) {
      for (const std::string& n : names_of_empty(query.second, second)) {
        if (std::find(outcome.absent_words.begin(), outcome.absent_words.end(), n) == outcome.absent_words.end()) {
          outcome.absent_words.push_back(n);
        }
      }
    }
    if (keep_list) outcome.first_list = std::string(base.mapped.list.bytes());
    return outcome;
  }
  tb::TextBase& text_base = base.text_base;
  const LineReader reader = [&text_base](int line) { return line_text(text_base, line); };
  std::int64_t rows = 0;
  const auto list = [&](const Occurrence& o, const Operand& operand) {
    char record[tb::kOccurrenceBytes + 1] = {};
    const std::string_view bytes = image.record(o.record);
    std::copy(bytes.begin(), bytes.end(), record);
    tb::ResultRow shown{};
    ++rows;
    tb::format_row(text_base, shown, rows, record);
    QueryRow row;
    row.id = rows_before + rows;
    row.record = o.record;
    row.row = std::string_view(shown.data(), tb::kRowCharacters);
    row.line = tb::read_decimal(row.row.substr(kRowLineColumn, kRowLineWidth));
    row.set_line = lines_before + row.line;
    row.hit_words = static_cast<int>(operand.words.size());
    row.base = &text_base;
    return sink(volume, row, reader);
  };
  if (chains.mode == tb::kOneWord) {
    const Operand& alone = chains.second_alone ? query.second : query.first;
    for (const Occurrence& o : chains.second_alone ? second.occurrences : first.occurrences) {
      if (!list(o, alone)) break;
    }
  } else {
    OccurrenceChain walks[2] = {OccurrenceChain(first.occurrences), OccurrenceChain(second.occurrences)};
    tb::MergeProgress merge;
    for (int source = tb::merge_step(merge, walks, chains.mode); source != 0;
         source = tb::merge_step(merge, walks, chains.mode)) {
      if (!list(walks[source - 1].current(), source == 1 ? query.first : query.second)) break;
    }
  }
  outcome.rows = rows;
  outcome.changed_files = base.mapped.changed_files();
  if (rows == 0) outcome.result = kNoCombination;
  return outcome;
}

// The files of `base` that shrank while they were read, after those a reading of the volume
// ahead of its turn met (VolumeMadeAhead), which this reading, of the shorter files, cannot.
void add_changed_files(QueryOutcome& outcome, const MappedBase& base) {
  const std::vector<std::string> changed = base.changed_files();
  outcome.changed_files.insert(outcome.changed_files.end(), changed.begin(), changed.end());
}

// The query over one base, its rows numbered on from `rows_before`: the page builder's
// pages one after the other, as the result list asks for them.
QueryOutcome query_base(const Volume& volume, const ParsedQuery& query, const RowSink& sink, BaseReading reading,
                        std::int64_t rows_before, std::int64_t lines_before, bool keep_list,
                        const VolumeShortcut& shortcut, const VolumeMadeAhead& ahead) {
  if (query.extended()) return query_base_extended(volume, query, sink, rows_before, lines_before, keep_list);
  QueryOutcome outcome;
  if (ahead && reading == BaseReading::kMapped && ahead(volume, rows_before, outcome)) {
    if (outcome.rows == 0) outcome.result = kNoCombination;
    return outcome;
  }
  OpenedBase base;
  if (!open_base(volume.name, reading, base, outcome)) {
    outcome.result = kBaseNotOpened;
    return outcome;
  }
  // Only a set's rows need the lines before them, and a set's bases are mapped.
  outcome.lines = base.mapped.image().line_count();
  if (shortcut && reading == BaseReading::kMapped &&
      shortcut(volume, base.mapped, rows_before, lines_before, outcome.rows)) {
    if (outcome.rows == 0) outcome.result = kNoCombination;
    add_changed_files(outcome, base.mapped);
    return outcome;
  }
  // The builder rewrites a query it turns into a one-word query: a copy takes that.
  std::string word1 = query.word1;
  std::string word2 = query.word2;
  tb::QueryOperator op = query.op;
  tb::TextBase& text_base = base.text_base;
  tb::ResultPager pager;
  const LineReader reader = [&text_base](int line) { return line_text(text_base, line); };
  bool words_found = false;
  bool going_on = true;
  int rows = 0;  // within this base, as the builder counts them
  while (going_on) {
    int rows_on_page = 0;
    const int result = tb::build_result_page(text_base, pager, word1, word2, op, rows, rows_on_page);
    if (result == tb::kWordAbsent) break;
    words_found = true;
    for (int i = 0; i < rows_on_page && going_on; ++i) {
      const auto slot = static_cast<std::size_t>(i);
      QueryRow row;
      row.id = rows_before + rows + i + 1;
      row.record = tb::result_page_records(pager)[slot];
      // A filled slot holds a whole row of 39 characters.
      row.row = std::string_view(tb::result_page(pager)[slot].data(), tb::kRowCharacters);
      row.line = tb::read_decimal(row.row.substr(kRowLineColumn, kRowLineWidth));
      row.set_line = lines_before + row.line;
      row.base = &text_base;
      going_on = sink(volume, row, reader);
    }
    rows += rows_on_page;
    if (result != tb::kPageFull) break;
  }
  outcome.rows = rows;
  if (tb::page_read_fault(pager)) outcome.read_faults.push_back(resolve_base_names(volume.name).index_name);
  add_changed_files(outcome, base.mapped);
  if (!words_found) {
    outcome.result = kQueryWordAbsent;
    outcome.absent_words =
        tb::words_to_name_absent(query.word1, query.word2, query.op, tb::lookup_word(text_base, query.word1),
                                 tb::lookup_word(text_base, query.word2));
    if (keep_list) outcome.first_list = list_bytes(volume.name, reading, base);
  } else if (rows == 0) {
    outcome.result = kNoCombination;
  }
  return outcome;
}

}  // namespace

QueryOutcome run_query(const QueryTarget& target, const ParsedQuery& query, const RowSink& sink, BaseReading reading,
                       const VolumeShortcut& shortcut, const VolumeMadeAhead& ahead) {
  QueryOutcome outcome;
  bool any_word_found = false;  // some base listed every word of the query
  // What no base holds: narrowed by each base that holds some of it.
  std::vector<std::string> absent_everywhere;
  bool first_base = true;
  for (const Volume& volume : target.volumes) {
    const bool first = &volume == &target.volumes.front();
    const QueryOutcome o =
        query_base(volume, query, sink, reading, outcome.rows, outcome.lines, first, shortcut, ahead);
    if (o.result == kBaseNotOpened) {
      outcome.result = kBaseNotOpened;
      outcome.failed_message = o.failed_message;
      return outcome;
    }
    for (const auto* from : {&o.warnings, &o.read_faults, &o.changed_files}) {
      std::vector<std::string>& into = from == &o.warnings      ? outcome.warnings
                                       : from == &o.read_faults ? outcome.read_faults
                                                                : outcome.changed_files;
      into.insert(into.end(), from->begin(), from->end());
    }
    if (first) outcome.first_list = o.first_list;
    for (const auto& [pattern, words] : o.pattern_words)
      outcome.pattern_words[pattern].insert(words.begin(), words.end());
    outcome.rows += o.rows;
    outcome.lines += o.lines;
    if (o.result != kQueryWordAbsent) {
      any_word_found = true;
      absent_everywhere.clear();
    } else if (first_base) {
      absent_everywhere = o.absent_words;
    } else {
      std::erase_if(absent_everywhere, [&](const std::string& w) {
        return std::find(o.absent_words.begin(), o.absent_words.end(), w) == o.absent_words.end();
      });
    }
    first_base = false;
  }
  if (outcome.rows == 0) {
    outcome.absent_words = absent_everywhere;
    outcome.result = !any_word_found && !absent_everywhere.empty() ? kQueryWordAbsent : kNoCombination;
  }
  return outcome;
}

std::vector<std::string> pattern_notes(const QueryOutcome& outcome) {
  std::vector<std::string> notes;
  for (const auto& [pattern, words] : outcome.pattern_words) {
    if (!words.empty())
      notes.push_back(
          tool_message(pattern, "", "matches " + counted(static_cast<long>(words.size()), "word", "words")));
  }
  return notes;
}

std::vector<std::string> long_word_notes(const QueryTarget& target, const ParsedQuery& query) {
  std::vector<std::string> long_words;
  for (const Operand* operand : {&query.first, &query.second}) {
    if (operand->pattern) continue;
    for (const std::string& word : operand->whole) {
      const bool is_new = std::find(long_words.begin(), long_words.end(), word) == long_words.end();
      if (word.size() > static_cast<std::size_t>(tb::kKeyLetters) && is_new) long_words.push_back(word);
    }
  }
  std::vector<std::string> notes;
  if (long_words.empty()) return notes;
  std::vector<std::set<std::string>> sharing(long_words.size());
  for (const Volume& volume : target.volumes) {
    MappedBase base;
    std::string error;
    if (!map_base(volume.name, base, error)) continue;
    const BaseImage image = base.image();
    for (std::size_t w = 0; w < long_words.size(); ++w) {
      const std::set<std::string> words = words_sharing_entry(image, long_words[w]);
      sharing[w].insert(words.begin(), words.end());
    }
  }
  for (std::size_t w = 0; w < long_words.size(); ++w) {
    const std::string key = long_words[w].substr(0, static_cast<std::size_t>(tb::kKeyLetters));
    if (sharing[w].empty()) continue;  // absent: its own message says so
    std::string said = "matched by its first 14 letters, " + key;
    if (sharing[w].size() == 1) {
      said += ", which only " + *sharing[w].begin() + " of the text has";
    } else {
      said += ", which " + std::to_string(sharing[w].size()) + " words of the text share:";
      std::size_t listed = 0;
      for (const std::string& shared : sharing[w]) {
        if (listed++ == 5) {
          said += " ...";
          break;
        }
        said += (listed == 1 ? " " : ", ") + shared;
      }
    }
    notes.push_back(tool_message(long_words[w], "", said));
  }
  return notes;
}

std::string nothing_found_message(const QueryTarget& target, const ParsedQuery& query, const QueryOutcome& outcome) {
  if (outcome.result != kQueryWordAbsent) return no_rows_message(query);
  const std::string where = target.is_set ? target.listing : resolve_base_names(target.volumes.front().name).list_name;
  std::string messages;
  for (const std::string& name : outcome.absent_words) {
    std::string message;
    if (name.front() == '"') {
      message = tool_message(name, "", "its words never stand in a row");
    } else if (name.find('*') != std::string::npos) {
      message = tool_message(name, "", "no word of " + escape_name(where) + " matches");
    } else {
      message = absent_word_message(name, where, outcome.first_list);
    }
    messages += (messages.empty() ? "" : "\n") + message;
  }
  return messages;
}

}  // namespace quaridex::tools
