#pragma once
// The rows of a query over one base, as the program's result list builds them, handed to
// the caller one by one instead of printed: the same rows `find` prints, for the commands
// that print them otherwise (JSON, a count, a plot, a set of volumes).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "textbase/query_parser.hpp"
#include "tools/base/volume_set.hpp"

namespace quaridex::tools {

struct ParsedQuery {
  std::string word1;
  std::string word2;
  textbase::QueryOperator op = textbase::kOneWord;
};

// The argument as the line editor would hand it over, parsed. False when it does not parse.
bool parse_query_argument(std::string_view argument, ParsedQuery& query);

struct QueryRow {
  std::int64_t id = 0;       // the running number within the base, from 1
  int line = 0;              // the line the row shows (columns 6 to 11)
  std::string_view row;      // the program's row of 39 characters, code-page-437 bytes
  std::string_view excerpt;  // its 28 characters of excerpt, trailing blanks removed
};

// Reads the text of `line` of the base being queried (only while a row is being handed
// over): the bytes a text-mode read delivers, up to the LF, trailing blanks removed.
using LineReader = std::function<std::string(int line)>;
using RowSink = std::function<void(const QueryRow& row, const LineReader& text_of)>;

// How a query over one base went.
inline constexpr int kRowsListed = 0;
inline constexpr int kQueryWordAbsent = 1;  // a word of the query is not in the list
inline constexpr int kNoCombination = 2;    // the words are there, but no row qualifies
inline constexpr int kBaseNotOpened = 3;

struct QueryOutcome {
  int result = kRowsListed;
  std::int64_t rows = 0;
  bool read_fault = false;                // a damaged index ended a chain; its bytes were not shown
  std::string failed_message;             // kBaseNotOpened: the whole message
  std::vector<std::string> warnings;      // files longer than a base's, read up to there
  std::string index_file;                 // the base's index, for the read fault's message
  std::string list_file;                  // the base's word list, for an absent word's message
  std::string list;                       // its bytes, for the suggestions of an absent word's message
  std::vector<std::string> absent_words;  // kQueryWordAbsent: the words the list lacks
};

// The query as the user reads it: "LIFE", "LIFE & HEALTH", "LIFE | HEALTH", "LIFE ! HEALTH".
std::string query_text(const ParsedQuery& query);

// The messages, one a line, for a query that listed nothing over `where` (a base's word list
// or a set's listing), as find gives them: "quaridex-base: HEALTH: no such word in NAME.LST;
// did you mean HEALTHY?" for each absent word (suggestions from `list`, a word list's bytes),
// or "quaridex-base: LIFE & HEALTH: no LIFE within 2 lines of HEALTH".
std::string nothing_found_message(const ParsedQuery& query, int result, const std::vector<std::string>& absent_words,
                                  const std::string& where, std::string_view list);

// Runs `query` on base `name` through the program's page builder, page after page, as find
// does (the base read into memory, named as the program names it), and hands every row to
// `sink`. The query is not changed (the builder's rewriting is done on a copy).
QueryOutcome run_query_rows(const std::string& name, const ParsedQuery& query, const RowSink& sink);

// A query over a base or over every volume of a set, in order. Rows are numbered through the
// whole set; the two-line window of AND and NOT stays within a volume.
struct TargetOutcome {
  int result = kRowsListed;  // kRowsListed, kQueryWordAbsent, kNoCombination or kBaseNotOpened
  std::int64_t rows = 0;
  std::vector<std::string> absent_words;  // the words no volume lists
  std::vector<std::string> read_faults;   // the index of each volume where a damaged chain ended
  std::vector<std::string> warnings;
  std::string failed_message;
  std::string first_list;  // the first volume's word list, for suggestions
};
using TargetRowSink = std::function<void(const Volume& volume, const QueryRow& row, const LineReader& text_of)>;
TargetOutcome run_target_query(const QueryTarget& target, const ParsedQuery& query, const TargetRowSink& sink);

// The messages for a target's query that listed nothing (see nothing_found_message).
std::string target_nothing_found_message(const QueryTarget& target, const ParsedQuery& query,
                                         const TargetOutcome& outcome);

}  // namespace quaridex::tools
