/*
 * Parses a typed query, lists its rows page by page from one base or from each volume of a target,
 * and words the message when nothing was listed. run_target_query calls run_query_rows for one
 * volume after the other, renumbers the rows on their way to the caller's sink and merges the
 * outcomes; target_nothing_found_message then turns the merged outcome into text. The text base
 * keeps one open base and one result page, so a volume is finished and closed before the next is
 * opened.
 */
#include "tools/query_rows.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "textbase/records.hpp"
#include "textbase/result_page.hpp"
#include "textbase/text_base.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_lookup.hpp"
#include "tools/base_find.hpp"
#include "tools/tool_files.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// The base is closed when the query is done.
struct QuerySession {
  // The session is made before the open, so this runs on each way out of run_query_rows, a failed
  // open included.
  ~QuerySession() { tb::close_text_base(); }
};

constexpr std::size_t kLineStart = 5;
constexpr std::size_t kLineColumns = 6;
// Counted from 0: the line number fills characters 5 to 10, and the excerpt starts at 11.
constexpr std::size_t kExcerptStart = kLineStart + kLineColumns;

std::string line_text(int line) {
  char buffer[tb::kTextFieldBytes + 1];
  tb::read_text_line(line, buffer);
  std::string_view text(buffer);
  // A text without an LF is kept whole, as substr accepts npos for its length.
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

bool parse_query_argument(std::string_view argument, ParsedQuery& query) {
  // Cleared first, so a failed parse leaves nothing of an earlier query behind.
  query = ParsedQuery{};
  return tb::parse_query(query_as_typed(argument), query.word1, query.word2, query.op) == 1;
}

std::string query_text(const ParsedQuery& query) {
  // Indexed by the operator's value, so the order here must follow kAnd, kOr, kNot with kAnd as 1.
  static constexpr const char* kOperators[] = {"", " & ", " | ", " ! "};
  // An operator outside that range, a one-word query among them, shows the first word alone and
  // never reaches the table.
  if (query.op < tb::kAnd || query.op > tb::kNot) return query.word1;
  return query.word1 + kOperators[query.op] + query.word2;
}

std::string nothing_found_message(const ParsedQuery& query, int result, const std::vector<std::string>& absent_words,
                                  const std::string& where) {
  if (result == kQueryWordAbsent) {
    std::string words;
    for (const std::string& w : absent_words) words += (words.empty() ? "" : ", ") + w;
    // Without names, the first word stands in, so the message always has a subject.
    if (words.empty()) words = query.word1;
    return tool_message(words, "", std::string(absent_words.size() > 1 ? "no such words in " : "no such word in ") + where);
  }
  const std::string& a = query.word1;
  const std::string& b = query.word2;
  // Stays as it is for a single word and for an OR, which have no distance between words to
  // explain.
  std::string why = "nothing listed";
  if (query.op == tb::kAnd) why = "no " + a + " within 2 lines of " + b;
  // A NOT lists the places of the first word that lack the second nearby, so no rows means that
  // each place had it.
  if (query.op == tb::kNot) why = "every " + a + " has " + b + " within 2 lines";
  return tool_message(query_text(query), "", why);
}

QueryOutcome run_query_rows(const std::string& name, const ParsedQuery& query, const RowSink& sink) {
  QueryOutcome outcome;
  QuerySession session;
  if (tb::open_text_base_named(name, &outcome.failed_file) == 0) {
    outcome.result = kBaseNotOpened;
    // The open leaves errno as the failed file left it; opening it again here could wait
    // for ever on a named pipe.
    outcome.failed_reason = std::string("cannot open: ") + std::strerror(errno);
    return outcome;
  }
  // Copied while the base is open, because the caller uses these names after the session has
  // closed it.
  outcome.index_file = tb::text_base_names().index_name;
  outcome.list_file = tb::text_base_names().list_name;
  // The builder takes these by reference and may change them, while the absent words below are
  // looked up from the query itself.
  std::string word1 = query.word1;
  std::string word2 = query.word2;
  tb::QueryOperator op = query.op;
  const LineReader reader = line_text;
  int rows_before = 0;
  for (;;) {
    int rows_on_page = 0;
    const int result = tb::build_result_page(word1, word2, op, rows_before, rows_on_page);
    if (result == tb::kWordAbsent) {
      outcome.result = kQueryWordAbsent;
      for (const std::string* w : {&query.word1, &query.word2}) {
        if (!w->empty() && tb::lookup_word(*w) == 0) outcome.absent_words.push_back(*w);
      }
      return outcome;
    }
    // Once set, the fault stays set, whatever later pages report.
    outcome.read_fault = outcome.read_fault || tb::page_read_fault();
    const tb::ResultPage& page = tb::result_page();
    for (int i = 0; i < rows_on_page; ++i) {
      QueryRow row;
      row.id = static_cast<std::int64_t>(rows_before) + i + 1;
      // Reads up to the NUL, so the length can vary, and the excerpt below is checked against it.
      row.row = std::string_view(page[static_cast<std::size_t>(i)].data());
      row.line = tb::read_decimal(row.row.substr(kLineStart, kLineColumns));
      row.excerpt = row.row.size() > kExcerptStart ? row.row.substr(kExcerptStart) : std::string_view();
      while (!row.excerpt.empty() && row.excerpt.back() == ' ') row.excerpt.remove_suffix(1);
      sink(row, reader);
    }
    rows_before += rows_on_page;
    if (result != tb::kPageFull) break;
  }
  outcome.rows = rows_before;
  if (rows_before == 0) outcome.result = kNoCombination;
  return outcome;
}

TargetOutcome run_target_query(const QueryTarget& target, const ParsedQuery& query, const TargetRowSink& sink) {
  TargetOutcome outcome;
  bool any_word_found = false;  // some volume listed every word of the query
  // Starts with all words of the query, and each volume strikes out those it holds. A volume that
  // listed rows or had no combination clears the list.
  std::vector<std::string> absent_everywhere = {query.word1};
  if (query.op != tb::kOneWord) absent_everywhere.push_back(query.word2);
  for (const Volume& volume : target.volumes) {
    // Fixed before the call, since row numbers start at 1 in each volume: after 12 rows, the next
    // volume's row 1 becomes 13. The line number stays the volume's own.
    const std::int64_t before = outcome.rows;
    const QueryOutcome o = run_query_rows(volume.name, query, [&](const QueryRow& row, const LineReader& text_of) {
      QueryRow numbered = row;
      numbered.id = before + row.id;
      sink(volume, numbered, text_of);
    });
    if (o.result == kBaseNotOpened) {
      // Ends the whole run; rows of earlier volumes have already been handed over.
      outcome.result = kBaseNotOpened;
      outcome.failed_file = o.failed_file;
      outcome.failed_reason = o.failed_reason;
      return outcome;
    }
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
    // If each word was found in some volume but not all in one, the list is empty and the result
    // is kNoCombination.
    outcome.result = !any_word_found && !absent_everywhere.empty() ? kQueryWordAbsent : kNoCombination;
  }
  return outcome;
}

std::string target_nothing_found_message(const QueryTarget& target, const ParsedQuery& query,
                                         const TargetOutcome& outcome) {
  const std::string where = target.is_set ? target.listing : base_file_names(target.volumes.front().name).list;
  return nothing_found_message(query, outcome.result, outcome.absent_words, where);
}

}  // namespace quaridex::tools
