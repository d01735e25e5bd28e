#include "tools/query/query_rows.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>

#include "textbase/merge.hpp"
#include "textbase/records.hpp"
#include "textbase/result_page.hpp"
#include "textbase/text_base.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_lookup.hpp"
#include "textbase/word_rule.hpp"
#include "tools/base/base_image.hpp"
#include "tools/base/files.hpp"
#include "tools/base/volume_jobs.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/messages.hpp"
#include "tools/query/operands.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// What a set's rows are worth in threads, found by timing queries of words from a few rows a
// volume to thousands: a thread pays its way for about a millisecond and a half of one
// thread's work, and volumes opened side by side pay theirs from a few dozen listed rows a
// volume (each row reads its line, a page of the text apart from the last). A row counted is
// a walk along its chain, some thirty times cheaper.
constexpr std::int64_t kListedRowsAThread = 2000;
constexpr std::int64_t kListedRowsAVolume = 20;
constexpr std::int64_t kCountedRowsAThread = 60000;
constexpr std::int64_t kCountedRowsAVolume = 1000;

// Opens the volume's base for the engine's reading: mapped (all of it, or for a count the word
// list and the index, and of the text its length: a phrase is found by its lines' words, and
// needs the text), or its files. False with the message.
bool open_volume(const Volume& volume, const ParsedQuery& query, const QueryRun& run, OpenedVolume& opened) {
  QueryOutcome& outcome = opened.outcome;
  if (run.reading != BaseReading::kFromFiles) {
    int text_lines = 0;
    std::string text_warning;
    const bool length_only = (run.count_only || run.text_length_only) && !query.extended();
    if (length_only && !text_line_count(volume.name, text_lines, outcome.failed_message, &text_warning)) {
      return false;
    }
    const FilesRead files = length_only ? FilesRead::kWordsAndIndex : FilesRead::kAll;
    if (!map_base(volume.name, opened.mapped, outcome.failed_message, files)) return false;
    if (!text_warning.empty()) outcome.warnings.push_back(text_warning);
    outcome.warnings.insert(outcome.warnings.end(), opened.mapped.warnings.begin(), opened.mapped.warnings.end());
    use_mapped_base(opened.base, opened.mapped);
    outcome.lines = length_only ? text_lines : opened.mapped.image().line_count();
    return true;
  }
  const TextBaseNames names = resolve_base_names(volume.name);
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
  if (tb::open_text_base_files(opened.base, names, &failed) == 0) {
    outcome.failed_message = tool_message(failed, "", reason("cannot open"));
    return false;
  }
  return true;
}

// The word list's bytes, for the suggestions of an absent word.
std::string list_bytes(const Volume& volume, BaseReading reading, const OpenedVolume& opened) {
  if (reading != BaseReading::kFromFiles) return std::string(opened.mapped.list.bytes());
  std::string list;
  std::string error;
  read_whole_file(resolve_base_names(volume.name).list_name, list, error,
                  static_cast<std::size_t>(tb::kMostListFileBytes));
  return list;
}

// An operand's list of occurrences as a chain cursor of the merge.
class OccurrenceChain {
 public:
  // Keeps a reference, so the list must outlive the cursor. The cursor starts on element 0, so
  // line() and current() need a list that is not empty.
  explicit OccurrenceChain(const std::vector<Occurrence>& list) : list_(list) {}
  std::int64_t line() const { return list_[at_].line; }
  bool reload() const { return true; }
  bool step_on() { return advance(); }
  // False once the end is passed, after which line() and current() must not be called. A list of
  // three gives true, true, false.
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

// Adds what a case-sensitive operand found to `spellings`, an operand spelt as one before it
// counted with it.
void add_spelling(std::vector<SpeltOccurrences>& spellings, const SpeltOccurrences& one) {
  const auto same =
      std::find_if(spellings.begin(), spellings.end(), [&](const SpeltOccurrences& s) { return s.spelt == one.spelt; });
  if (same == spellings.end()) {
    spellings.push_back(one);
    return;
  }
  same->kept += one.kept;
  same->not_spelt_so += one.not_spelt_so;
  same->other_cases += one.other_cases;
}

// A query the program's grammar cannot hold: each operand's occurrences, merged by the
// program's rule, each row made by the program's row rule, kept as the result pages keep
// theirs.
void find_extended_rows(const ParsedQuery& query, bool keep_list, OpenedVolume& opened) {
  QueryOutcome& outcome = opened.outcome;
  const BaseImage image = opened.mapped.image();
  const OperandFind first = find_operand(image, query.first);
  const bool two = query.op != tb::kOneWord;
  const OperandFind second = two ? find_operand(image, query.second) : OperandFind{};
  for (const auto& [operand, found] : {std::pair{&query.first, &first}, std::pair{&query.second, &second}}) {
    if (operand->pattern)
      outcome.pattern_words[operand_text(*operand)].insert(found->matched.begin(), found->matched.end());
    for (const auto& [expression, words] : found->expression_words)
      outcome.pattern_words[expression].insert(words.begin(), words.end());
  }
  if (first.read_fault || second.read_fault) outcome.read_faults.push_back(image.names.index_name);
  if (!first.gave_up.empty() || !second.gave_up.empty()) {
    // Its words cannot be known, and a query with some of them left out is not the query.
    outcome.result = kBaseNotOpened;
    outcome.failed_message = first.gave_up.empty() ? second.gave_up : first.gave_up;
    return;
  }
  if (query.case_sensitive()) {
    for (const auto& [operand, found] : {std::pair{&query.first, &first}, std::pair{&query.second, &second}}) {
      if (operand == &query.second && !two) continue;
      const SpeltOccurrences spelt{operand_as_spelt(*operand), operand_text(*operand),
                                   static_cast<std::int64_t>(found->occurrences.size()), found->not_spelt_so,
                                   found->other_cases};
      // The same spelling twice in one query is one operand's occurrences, counted once.
      const bool again = operand == &query.second && spelt.spelt == operand_as_spelt(query.first);
      if (!again) add_spelling(outcome.spellings, spelt);
    }
  }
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
    if (keep_list) outcome.first_list = std::string(opened.mapped.list.bytes());
    return;
  }
  tb::FoundRows& found = opened.found;
  found.listed = true;
  const auto keep = [&](const Occurrence& o, const Operand& operand) {
    char record[tb::kOccurrenceBytes + 1] = {};
    const std::string_view bytes = image.record(o.record);
    std::copy(bytes.begin(), bytes.end(), record);
    tb::PageRow row;
    row.record = o.record;
    tb::format_row(opened.base, row.row, static_cast<std::int64_t>(found.pages.size()) + 1, record);
    found.pages.push_back(row);
    opened.hit_words.push_back(static_cast<int>(operand.words.size()));
  };
  if (chains.mode == tb::kOneWord) {
    const Operand& alone = chains.second_alone ? query.second : query.first;
    for (const Occurrence& o : chains.second_alone ? second.occurrences : first.occurrences) keep(o, alone);
  } else if (query.within > 0) {
    const auto words_of = [](const Operand& operand) { return static_cast<int>(operand.words.size()); };
    for (const Occurrence& o : occurrences_within(image, first.occurrences, words_of(query.first), second.occurrences,
                                                  words_of(query.second), query.within, chains.mode == tb::kAnd)) {
      keep(o, query.first);
    }
  } else {
    OccurrenceChain walks[2] = {OccurrenceChain(first.occurrences), OccurrenceChain(second.occurrences)};
    tb::MergeProgress merge;
    for (int source = tb::merge_step(merge, walks, chains.mode); source != 0;
         source = tb::merge_step(merge, walks, chains.mode)) {
      keep(walks[source - 1].current(), source == 1 ? query.first : query.second);
    }
  }
}

// The rows of the query over an opened volume, found and not yet listed, with what the volume
// says of the query where it lists none.
void find_volume_rows(const Volume& volume, const ParsedQuery& query, const QueryRun& run, bool keep_list,
                      OpenedVolume& opened) {
  if (query.extended()) {
    find_extended_rows(query, keep_list, opened);
    return;
  }
  const tb::FoundReading reading =
      run.reading == BaseReading::kMapped ? tb::FoundReading::kInPlaceWhereItCan : tb::FoundReading::kAsTheProgram;
  tb::find_rows(opened.base, query.word1, query.word2, query.op, reading, opened.found);
  QueryOutcome& outcome = opened.outcome;
  if (opened.found.read_fault) outcome.read_faults.push_back(resolve_base_names(volume.name).index_name);
  if (!opened.found.listed) {
    outcome.result = kQueryWordAbsent;
    outcome.absent_words =
        tb::words_to_name_absent(query.word1, query.word2, query.op, tb::lookup_word(opened.base, query.word1),
                                 tb::lookup_word(opened.base, query.word2));
    if (keep_list) outcome.first_list = list_bytes(volume, run.reading, opened);
  }
}

// What is said of a volume once its rows are out: how many, and the files that shrank while
// they were read, whose rows are not theirs.
void close_volume(OpenedVolume& opened, std::int64_t rows) {
  QueryOutcome& outcome = opened.outcome;
  outcome.rows = rows;
  opened.report = {opened.found.in_place, rows, opened.rows_cut_by_program};
  const std::vector<std::string> changed = opened.mapped.changed_files();
  outcome.changed_files.insert(outcome.changed_files.end(), changed.begin(), changed.end());
  if (outcome.result == kRowsListed && rows == 0) outcome.result = kNoCombination;
}

// Gathers each volume's outcome into the whole, in the volumes' order.
class Outcomes {
 public:
  // False once a base could not be opened: the query ends there.
  bool add(const QueryOutcome& o, bool first) {
    if (o.result == kBaseNotOpened) {
      whole_.result = kBaseNotOpened;
      whole_.failed_message = o.failed_message;
      return false;
    }
    for (const auto* from : {&o.warnings, &o.read_faults, &o.changed_files}) {
      std::vector<std::string>& into = from == &o.warnings      ? whole_.warnings
                                       : from == &o.read_faults ? whole_.read_faults
                                                                : whole_.changed_files;
      into.insert(into.end(), from->begin(), from->end());
    }
    if (first) whole_.first_list = o.first_list;
    for (const auto& [pattern, words] : o.pattern_words)
      whole_.pattern_words[pattern].insert(words.begin(), words.end());
    for (const SpeltOccurrences& spelt : o.spellings) add_spelling(whole_.spellings, spelt);
    whole_.rows += o.rows;
    whole_.lines += o.lines;
    if (o.result != kQueryWordAbsent) {
      any_word_found_ = true;
      absent_everywhere_.clear();
    } else if (first) {
      absent_everywhere_ = o.absent_words;
    } else {
      std::erase_if(absent_everywhere_, [&](const std::string& w) {
        return std::find(o.absent_words.begin(), o.absent_words.end(), w) == o.absent_words.end();
      });
    }
    return true;
  }

  QueryOutcome whole() {
    if (whole_.result != kBaseNotOpened && whole_.rows == 0) {
      whole_.absent_words = absent_everywhere_;
      whole_.result = !any_word_found_ && !absent_everywhere_.empty() ? kQueryWordAbsent : kNoCombination;
    }
    return whole_;
  }

 private:
  QueryOutcome whole_;
  bool any_word_found_ = false;  // some base listed every word of the query
  // What no base holds: narrowed by each base that holds some of it.
  std::vector<std::string> absent_everywhere_;
};

}  // namespace

bool PrintedRows::flush() {
  if (out == nullptr) return true;
  out->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.clear();
  return out->good();
}

bool hand_rows_on(OpenedVolume& opened, std::int64_t rows_before, std::int64_t lines_before,
                  const std::function<bool(const QueryRow& row, const LineReader& text_of)>& each) {
  tb::TextBase& base = opened.base;
  // The row's own line is its plain characters where it has them, read once already.
  const tb::FoundRow* current = nullptr;
  const LineReader reader = [&base, &current](int line) {
    if (current != nullptr && line == current->line && !current->characters.empty()) {
      std::string_view text = current->characters;
      while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
      return std::string(text);
    }
    return tb::line_text(base, line);
  };
  tb::RunningNumber number;  // within the base, as the result page's rows show it
  char laid[tb::kRowCharacters];
  std::size_t at = 0;
  bool going_on = true;
  tb::list_found_rows(
      base, opened.found,
      [&](const tb::FoundRow& found) {
        current = &found;
        number.count_up();
        tb::put_row(laid, number.shown(), found.shown_line, found.excerpt);
        QueryRow row;
        row.id = rows_before + static_cast<std::int64_t>(++at);
        row.line = found.line;
        row.set_line = lines_before + found.line;
        row.row = std::string_view(laid, tb::kRowCharacters);
        row.word = found.word;
        if (at <= opened.hit_words.size()) row.hit_words = opened.hit_words[at - 1];
        going_on = each(row, reader);
        return going_on;
      },
      &opened.rows_cut_by_program);
  return going_on;
}

QueryOutcome run_query(const QueryTarget& target, const ParsedQuery& query, const QueryRun& run,
                       const VolumeLister& lister, std::ostream& out) {
  Outcomes outcomes;
  const std::size_t count = target.volumes.size();
  if (run.jobs <= 1 || count <= 1) {
    std::int64_t rows_before = 0;
    std::int64_t lines_before = 0;
    for (std::size_t v = 0; v < count; ++v) {
      const Volume& volume = target.volumes[v];
      OpenedVolume opened;
      opened.volume = &volume;
      if (!open_volume(volume, query, run, opened)) {
        opened.outcome.result = kBaseNotOpened;
        outcomes.add(opened.outcome, v == 0);
        break;
      }
      find_volume_rows(volume, query, run, v == 0, opened);
      // A lister that stops (its output failed, or a row it cannot print) is still given the
      // volumes after, each of which may have its own say.
      std::int64_t rows = 0;
      if (run.count_only) {
        rows = tb::count_found_rows(opened.found);
      } else {
        PrintedRows printed;
        printed.out = &out;
        lister(opened, rows_before, lines_before, printed, rows);
        printed.flush();
      }
      close_volume(opened, rows);
      if (run.reports != nullptr) run.reports->push_back(opened.report);
      if (!outcomes.add(opened.outcome, v == 0)) break;
      rows_before += rows;
      lines_before += opened.outcome.lines;
    }
    return outcomes.whole();
  }
  // Several volumes at once: each opened and counted on a thread of its own, its rows listed
  // there once the rows before it are known and the volume let go, what it printed and said
  // taken here in order.
  std::vector<std::unique_ptr<OpenedVolume>> opened(count);
  std::vector<PrintedRows> printed(count);
  // A buffer once written is given to a later volume: its memory is already the process's,
  // where new memory costs a page fault a page, and freed on another thread it may not be
  // taken up again.
  std::mutex spare_lock;
  std::vector<std::string> spare;
  NumberedVolumeJob job;
  const auto list_volume = [&](std::size_t v, std::int64_t rows_before) {
    OpenedVolume& o = *opened[v];
    if (o.outcome.result == kBaseNotOpened) return;
    std::int64_t rows = o.counted;
    if (!run.count_only) {
      {
        const std::lock_guard<std::mutex> held(spare_lock);
        if (!spare.empty()) {
          printed[v].bytes = std::move(spare.back());
          spare.pop_back();
        }
      }
      rows = 0;
      lister(o, rows_before, 0, printed[v], rows);
    }
    close_volume(o, rows);
    // Only what it printed and said waits for its turn, not its files.
    o.found = tb::FoundRows{};
    o.hit_words = {};
    tb::close_text_base(o.base);
    for (MappedFile* file : {&o.mapped.text, &o.mapped.list, &o.mapped.index}) file->unmap();
  };
  job.count = [&](std::size_t v, const std::int64_t* rows_before) -> std::int64_t {
    opened[v] = std::make_unique<OpenedVolume>();
    OpenedVolume& o = *opened[v];
    o.volume = &target.volumes[v];
    if (!open_volume(*o.volume, query, run, o)) {
      o.outcome.result = kBaseNotOpened;
      return 0;
    }
    find_volume_rows(*o.volume, query, run, v == 0, o);
    o.counted = tb::count_found_rows(o.found);
    if (rows_before != nullptr) list_volume(v, *rows_before);
    return o.counted;
  };
  job.make = list_volume;
  job.rows_a_thread = run.count_only ? kCountedRowsAThread : kListedRowsAThread;
  job.rows_a_volume = run.count_only ? kCountedRowsAVolume : kListedRowsAVolume;
  job.take = [&](std::size_t v) {
    OpenedVolume& o = *opened[v];
    if (o.outcome.result != kBaseNotOpened && run.reports != nullptr) run.reports->push_back(o.report);
    bool going_on = outcomes.add(o.outcome, v == 0);
    if (going_on && !printed[v].bytes.empty()) {
      out.write(printed[v].bytes.data(), static_cast<std::streamsize>(printed[v].bytes.size()));
      going_on = out.good();
    }
    opened[v].reset();
    printed[v].bytes.clear();
    {
      const std::lock_guard<std::mutex> held(spare_lock);
      spare.push_back(std::move(printed[v].bytes));
    }
    printed[v] = PrintedRows{};
    return going_on;
  };
  run_numbered_volume_jobs(count, run.jobs, job);
  return outcomes.whole();
}

QueryOutcome run_query(const QueryTarget& target, const ParsedQuery& query, const RowSink& sink, BaseReading reading) {
  QueryRun run;
  run.reading = reading;
  const VolumeLister lister = [&](OpenedVolume& opened, std::int64_t rows_before, std::int64_t lines_before,
                                  PrintedRows&, std::int64_t& rows) {
    const Volume& volume = *opened.volume;
    const bool going_on =
        hand_rows_on(opened, rows_before, lines_before, [&](const QueryRow& row, const LineReader& text_of) {
          ++rows;
          return sink(volume, row, text_of);
        });
    return going_on;
  };
  std::ostringstream nothing;  // the sink prints for itself
  return run_query(target, query, run, lister, nothing);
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
    if (operand->pattern || operand->case_sensitive) continue;
    for (const std::string& word : operand->whole) {
      if (word.front() == '/') continue;  // a phrase's expression is matched as listed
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

namespace {

// For a case-sensitive query, a line for each spelling of `listed` that found nothing while
// its word stands in the text spelt otherwise; empty where there is none.
std::string not_spelt_so_lines(const QueryOutcome& outcome, const std::string& listed) {
  std::string lines;
  for (const SpeltOccurrences& s : outcome.spellings) {
    if (s.listed != listed || s.kept > 0 || s.not_spelt_so == 0) continue;
    lines += (lines.empty() ? "" : "\n") + not_spelt_so_message(s.spelt, s.listed, s.other_cases);
  }
  return lines;
}

}  // namespace
bool left_out_of_index(const QueryTarget& target, const std::string& word) {
  const std::string key = tb::word_key(word);
  // A stop word of a build is a frequent word, which the first lines of a text hold; where
  // kLeftOutScanBytes of the set's text do not, the word is taken as absent, so that a word
  // mistyped over a large set is told at once.
  std::uint64_t scanned = 0;
  for (const Volume& volume : target.volumes) {
    if (scanned >= kLeftOutScanBytes) break;
    MappedBase base;
    std::string error;
    if (!map_base(volume.name, base, error, FilesRead::kAll)) continue;
    const BaseImage image = base.image();
    for (int line = 1; line <= image.line_count() && scanned < kLeftOutScanBytes; ++line) {
      const std::string_view text = image.line_text(line);
      scanned += tb::kTextSlotBytes;
      bool held = false;
      tb::for_each_word(text, [&](std::size_t start, std::size_t length) {
        held = held || (length >= key.size() && tb::word_key(text.substr(start, length)) == key);
      });
      if (held) return true;
    }
  }
  return false;
}

std::string absent_word_message(const QueryTarget& target, const std::string& word, std::string_view list) {
  if (left_out_of_index(target, word)) {
    return left_out_word_message(
        word, target.is_set ? target.listing : resolve_base_names(target.volumes.front().name).index_name,
        target.is_set);
  }
  const std::string where = target.is_set ? target.listing : resolve_base_names(target.volumes.front().name).list_name;
  return absent_word_message(word, where, list);
}

std::string nothing_found_message(const QueryTarget& target, const ParsedQuery& query, const QueryOutcome& outcome) {
  if (outcome.result != kQueryWordAbsent) {
    // One operand that no base holds so, where some bases lack it and others hold it
    // otherwise, is named for its spelling all the same.
    const std::string spelt = query.op == tb::kOneWord ? not_spelt_so_lines(outcome, operand_text(query.first)) : "";
    return spelt.empty() ? no_rows_message(query) : spelt;
  }
  const std::string where = target.is_set ? target.listing : resolve_base_names(target.volumes.front().name).list_name;
  std::string messages;
  for (const std::string& name : outcome.absent_words) {
    std::string message;
    if (std::string spelt = not_spelt_so_lines(outcome, name); !spelt.empty()) {
      message = std::move(spelt);
    } else if (name.front() == '"') {
      message = tool_message(name, "", "its words never stand in a row");
    } else if (name.front() == '/' || name.find('*') != std::string::npos) {
      message = tool_message(name, "", "no word of " + escape_name(where) + " matches");
    } else {
      message = absent_word_message(target, name, outcome.first_list);
    }
    messages += (messages.empty() ? "" : "\n") + message;
  }
  return messages;
}

}  // namespace quaridex::tools
