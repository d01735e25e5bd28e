#include "tools/query/query_rows.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "textbase/records.hpp"
#include "textbase/result_page.hpp"
#include "textbase/text_base.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_lookup.hpp"
#include "tools/base/base_image.hpp"
#include "tools/base/files.hpp"
#include "tools/cli/messages.hpp"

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
  ~OpenedBase() { tb::close_text_base(); }
};

std::string line_text(int line) {
  char buffer[tb::kTextFieldBytes + 1];
  tb::read_text_line(line, buffer);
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
    use_mapped_base(base.mapped);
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
  if (tb::open_text_base_files(names, &failed) == 0) {
    outcome.failed_message = tool_message(failed, "", std::string("cannot open: ") + std::strerror(errno));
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

// The query over one base, its rows numbered on from `rows_before`: the page builder's
// pages one after the other, as the result list asks for them.
QueryOutcome query_base(const Volume& volume, const ParsedQuery& query, const RowSink& sink, BaseReading reading,
                        std::int64_t rows_before, bool keep_list) {
  QueryOutcome outcome;
  OpenedBase base;
  if (!open_base(volume.name, reading, base, outcome)) {
    outcome.result = kBaseNotOpened;
    return outcome;
  }
  // The builder rewrites a query it turns into a one-word query: a copy takes that.
  std::string word1 = query.word1;
  std::string word2 = query.word2;
  tb::QueryOperator op = query.op;
  const LineReader reader = line_text;
  bool words_found = false;
  bool going_on = true;
  int rows = 0;  // within this base, as the builder counts them
  while (going_on) {
    int rows_on_page = 0;
    const int result = tb::build_result_page(word1, word2, op, rows, rows_on_page);
    if (result == tb::kWordAbsent) break;
    words_found = true;
    for (int i = 0; i < rows_on_page && going_on; ++i) {
      const auto slot = static_cast<std::size_t>(i);
      QueryRow row;
      row.id = rows_before + rows + i + 1;
      row.record = tb::result_page_records()[slot];
      // A filled slot holds a whole row of 39 characters.
      row.row = std::string_view(tb::result_page()[slot].data(), tb::kRowCharacters);
      row.line = tb::read_decimal(row.row.substr(kRowLineColumn, kRowLineWidth));
      going_on = sink(volume, row, reader);
    }
    rows += rows_on_page;
    if (result != tb::kPageFull) break;
  }
  outcome.rows = rows;
  if (tb::page_read_fault()) outcome.read_faults.push_back(resolve_base_names(volume.name).index_name);
  outcome.changed_files = base.mapped.changed_files();
  if (!words_found) {
    outcome.result = kQueryWordAbsent;
    outcome.absent_words = tb::words_to_name_absent(query.word1, query.word2, query.op, tb::lookup_word(query.word1),
                                                    tb::lookup_word(query.word2));
    if (keep_list) outcome.first_list = list_bytes(volume.name, reading, base);
  } else if (rows == 0) {
    outcome.result = kNoCombination;
  }
  return outcome;
}

}  // namespace

QueryOutcome run_query(const QueryTarget& target, const ParsedQuery& query, const RowSink& sink, BaseReading reading) {
  QueryOutcome outcome;
  bool any_word_found = false;  // some base listed every word of the query
  std::vector<std::string> absent_everywhere = {query.word1};
  if (query.op != tb::kOneWord) absent_everywhere.push_back(query.word2);
  for (const Volume& volume : target.volumes) {
    const bool first = &volume == &target.volumes.front();
    const QueryOutcome o = query_base(volume, query, sink, reading, outcome.rows, first);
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
    outcome.rows += o.rows;
    if (o.result != kQueryWordAbsent) {
      any_word_found = true;
      absent_everywhere.clear();
    } else {
      std::erase_if(absent_everywhere, [&](const std::string& w) {
        return std::find(o.absent_words.begin(), o.absent_words.end(), w) == o.absent_words.end();
      });
    }
  }
  if (outcome.rows == 0) {
    outcome.absent_words = absent_everywhere;
    outcome.result = !any_word_found && !absent_everywhere.empty() ? kQueryWordAbsent : kNoCombination;
  }
  return outcome;
}

std::string nothing_found_message(const QueryTarget& target, const ParsedQuery& query, const QueryOutcome& outcome) {
  if (outcome.result != kQueryWordAbsent) return no_rows_message(query);
  const std::string where = target.is_set ? target.listing : resolve_base_names(target.volumes.front().name).list_name;
  std::string messages;
  for (const std::string& word : outcome.absent_words) {
    messages += (messages.empty() ? "" : "\n") + absent_word_message(word, where, outcome.first_list);
  }
  return messages;
}

}  // namespace quaridex::tools
