#pragma once
// A query as the shell gives it: its words, how the program would read them, and the
// messages every command that runs queries says about it, one line each (no LF).
#include <string>
#include <string_view>
#include <vector>

#include "textbase/query_parser.hpp"

namespace quaridex::tools {

struct ParsedQuery {
  std::string word1;
  std::string word2;
  textbase::QueryOperator op = textbase::kOneWord;
};

// The query as the line editor hands it over: code-page-437 bytes (UTF-8 is converted),
// every letter outside A-Z folded to its ASCII letters (café gives CAFE, as a folded base
// lists it), control bytes dropped, small letters in capitals, at most 32 characters,
// trailing blanks removed.
std::string query_as_typed(std::string_view argument);

// The argument as the line editor would hand it over, parsed. False when it does not parse.
bool parse_query_argument(std::string_view argument, ParsedQuery& query);

// The query as the user reads it: "LIFE", "LIFE & HEALTH", "LIFE | HEALTH", "LIFE ! HEALTH".
std::string query_text(const ParsedQuery& query);

// "quaridex-base: 'LIFE &': a query is WORD, or WORD1 &, |, ! or blank, WORD2".
std::string query_grammar_message(std::string_view query);
// "quaridex-base: LIFE: no such word in NAME.LST; did you mean LIVE, LIFT?", the suggestions
// from `list`, a word list's bytes.
std::string absent_word_message(const std::string& word, std::string_view list_name, std::string_view list);
// "quaridex-base: LIFE & HEALTH: no LIFE within 2 lines of HEALTH" (NOT: "every LIFE has
// HEALTH within 2 lines").
std::string no_rows_message(const ParsedQuery& query);
std::string damaged_chain_message(const std::string& index_name);

// True when `word` matches `pattern`, in which '*' stands for any run of letters (none
// too): LIGHT* for the words that begin with LIGHT, *NESS, L*T.
bool word_matches(std::string_view pattern, std::string_view word);

// Up to `most` words of `list` (the bytes of a word list) nearest to `word` by edit
// distance, nearest first and in list order among equals; only words a few edits away.
std::vector<std::string> nearest_words(std::string_view list, std::string_view word, int most = 5);

}  // namespace quaridex::tools
