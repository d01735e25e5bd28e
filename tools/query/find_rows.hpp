#pragma once
// `quaridex-base find`: a query answered by the program's own page builder, every row of
// every page printed. The base is read into memory first and the builder reads it there;
// reading the files record by record, as the program does, gives the same output.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "textbase/query_parser.hpp"

namespace quaridex::tools {

// The query as the line editor hands it over: code-page-437 bytes (UTF-8 is converted),
// every letter outside A-Z folded to its ASCII letters (café gives CAFE, as a folded base
// lists it), control bytes dropped, small letters in capitals, at most 32 characters,
// trailing blanks removed.
std::string query_as_typed(std::string_view argument);

// The parsed query written out: LIFE, LIFE & HEALTH, LIFE | HEALTH, LIFE ! HEALTH.
std::string query_text(const std::string& word1, const std::string& word2, textbase::QueryOperator op);

// find's messages on standard error, one line each (no LF), for every command that runs
// queries: "quaridex-base: 'LIFE &': a query is WORD, or WORD1 &, |, ! or blank, WORD2";
// "quaridex-base: LIFE: no such word in NAME.LST; did you mean LIVE, LIFT?" (suggestions
// from `list`, the word list's bytes); "quaridex-base: LIFE & HEALTH: no LIFE within 2 lines
// of HEALTH" (NOT: "every LIFE has HEALTH within 2 lines"); and a damaged chain's.
std::string query_grammar_message(std::string_view query);
std::string absent_word_message(const std::string& word, std::string_view list_name, std::string_view list);
std::string no_rows_message(const std::string& word1, const std::string& word2, textbase::QueryOperator op);
std::string damaged_chain_message(const std::string& index_name);

// The row as printed: trailing blanks removed, every byte shown as its code page 437
// character in UTF-8 (control bytes as their glyphs), or the stored bytes when `raw`.
std::string printed_row(std::string_view row, bool raw);

// The same, appended to `out`.
void append_printed_row(std::string& out, std::string_view row, bool raw);

// One row of a listing.
struct FoundRow {
  std::int64_t number = 0;  // the running number, from 1
  int record = 0;           // the occurrence's record in NAME.IDX
  int line = 0;             // its line, as the row shows it
  std::string_view row;     // the row as the result list shows it: 39 cp437 characters
  // The excerpt: the row's last 28 characters.
  std::string_view excerpt() const { return row.substr(row.size() < 11 ? row.size() : 11); }
};

struct FindOutcome {
  bool words_found = false;  // false: a word the query needs is absent; nothing was listed
  std::int64_t rows = 0;     // the rows listed
  bool read_fault = false;   // a record that could not be read in full ended a chain or the list
};

// Runs a parsed query over the open text base (textbase::text_base(), read from files or
// from a BaseImage), page by page as the result list gets it, and hands each page's rows
// to `page`, in order; the rows are valid during that call. `page` returning false stops
// the listing there.
FindOutcome find_rows(std::string word1, std::string word2, textbase::QueryOperator op,
                      const std::function<bool(const std::vector<FoundRow>&)>& page);

// Up to `most` words of `list` (the bytes of a word list) nearest to `word` by edit
// distance, nearest first and in list order among equals; only words a few edits away.
std::vector<std::string> nearest_words(std::string_view list, std::string_view word, int most = 5);

// Where find reads the base from: its mapped bytes, the rows cut from them directly where
// the base is plain for the query and by the page builder otherwise (find_direct; what the
// command does); its image in memory, every row by the page builder; or its files one record
// at a time as the program reads them. The last two are kept to show that all three agree.
enum class BaseReading { kDirect, kFromMemory, kFromFiles };

struct DirectFindReport;

// The whole subcommand: find NAME QUERY... [--raw]; the words after NAME are the query,
// joined by blanks. Exit status 0 with rows, 1 when nothing is found, 2 for a query that
// does not parse or a base that cannot be opened.
int run_find(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
// `direct`, when given, says what find_direct did (kDirect only; otherwise it is not taken).
int run_find_reading(BaseReading reading, const std::vector<std::string>& arguments, std::ostream& out,
                     std::ostream& err, DirectFindReport* direct = nullptr);

}  // namespace quaridex::tools
