#include "tools/query/query_rows.hpp"

#include <algorithm>

#include "textbase/records.hpp"
#include "textbase/result_page.hpp"
#include "textbase/text_base.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_lookup.hpp"
#include "tools/base/base_image.hpp"
#include "tools/cli/messages.hpp"
#include "tools/query/find_rows.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// The base is closed when the query is done.
struct QuerySession {
  ~QuerySession() { tb::close_text_base(); }
};

std::string line_text(int line) {
  char buffer[tb::kTextFieldBytes + 1];
  tb::read_text_line(line, buffer);
  std::string_view text(buffer);
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

bool parse_query_argument(std::string_view argument, ParsedQuery& query) {
  query = ParsedQuery{};
  return tb::parse_query(query_as_typed(argument), query.word1, query.word2, query.op) == 1;
}

std::string query_text(const ParsedQuery& query) { return query_text(query.word1, query.word2, query.op); }

std::string nothing_found_message(const ParsedQuery& query, int result, const std::vector<std::string>& absent_words,
                                  const std::string& where, std::string_view list) {
  if (result != kQueryWordAbsent) return no_rows_message(query.word1, query.word2, query.op);
  std::string messages;
  for (const std::string& word : absent_words) {
    messages += (messages.empty() ? "" : "\n") + absent_word_message(word, where, list);
  }
  return messages;
}

QueryOutcome run_query_rows(const std::string& name, const ParsedQuery& query, const RowSink& sink) {
  QueryOutcome outcome;
  QuerySession session;
  BaseImage image;
  if (!read_base_image(name, true, image, outcome.failed_message)) {
    outcome.result = kBaseNotOpened;
    return outcome;
  }
  outcome.warnings = image.warnings;
  use_base_image(image);
  outcome.index_file = image.names.index_name;
  outcome.list_file = image.names.list_name;
  const LineReader reader = line_text;
  const FindOutcome found = find_rows(query.word1, query.word2, query.op, [&](const std::vector<FoundRow>& rows) {
    for (const FoundRow& r : rows) {
      QueryRow row;
      row.id = r.number;
      row.line = r.line;
      row.row = r.row;
      row.excerpt = r.excerpt();
      while (!row.excerpt.empty() && row.excerpt.back() == ' ') row.excerpt.remove_suffix(1);
      sink(row, reader);
    }
    return true;
  });
  outcome.rows = found.rows;
  outcome.read_fault = found.read_fault;
  if (!found.words_found) {
    outcome.result = kQueryWordAbsent;
    outcome.absent_words = tb::words_to_name_absent(query.word1, query.word2, query.op, tb::lookup_word(query.word1),
                                                    tb::lookup_word(query.word2));
    outcome.list = image.list;
  } else if (found.rows == 0) {
    outcome.result = kNoCombination;
  }
  return outcome;
}

TargetOutcome run_target_query(const QueryTarget& target, const ParsedQuery& query, const TargetRowSink& sink) {
  TargetOutcome outcome;
  bool any_word_found = false;  // some volume listed every word of the query
  std::vector<std::string> absent_everywhere = {query.word1};
  if (query.op != tb::kOneWord) absent_everywhere.push_back(query.word2);
  for (const Volume& volume : target.volumes) {
    const std::int64_t before = outcome.rows;
    const QueryOutcome o = run_query_rows(volume.name, query, [&](const QueryRow& row, const LineReader& text_of) {
      QueryRow numbered = row;
      numbered.id = before + row.id;
      sink(volume, numbered, text_of);
    });
    if (o.result == kBaseNotOpened) {
      outcome.result = kBaseNotOpened;
      outcome.failed_message = o.failed_message;
      return outcome;
    }
    outcome.warnings.insert(outcome.warnings.end(), o.warnings.begin(), o.warnings.end());
    if (&volume == &target.volumes.front()) outcome.first_list = o.list;
    if (o.read_fault) outcome.read_faults.push_back(o.index_file);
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

std::string target_nothing_found_message(const QueryTarget& target, const ParsedQuery& query,
                                         const TargetOutcome& outcome) {
  const std::string where = target.is_set ? target.listing : resolve_base_names(target.volumes.front().name).list_name;
  return nothing_found_message(query, outcome.result, outcome.absent_words, where, outcome.first_list);
}

}  // namespace quaridex::tools
