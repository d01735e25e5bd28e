#pragma once
// A query as the shell gives it: its words, how the program would read them, and the
// messages every command that runs queries says about it, one line each (no LF).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textbase/query_parser.hpp"
#include "tools/query/word_expression.hpp"

namespace quaridex::tools {

// One side of a query: a word, a pattern with '*' for any letters (LIGHT*, *NESS, L*T), a
// regular expression between slashes (/LO[VW]E[DS]?/, a pattern too: the union of the listed
// words it matches whole), or a phrase of words that stand next to each other in order ("in
// the beginning", "/lo.e/ thee", each expression of it standing for any word it matches). Words are in capitals,
// matched by their first 14 letters as the word list holds them. A case-sensitive
// operand takes only the occurrences whose whole words stand in the text as `spelt` has them,
// letter for letter (a pattern's '*' any letters of either case; an expression matches
// without regard to case still).
struct Operand {
  std::vector<std::string> words;  // one word or pattern, or a phrase's words (two or more), as listed
  std::vector<std::string> whole;  // the same as typed, a word beyond 14 letters whole
  std::vector<std::string> spelt;  // the same again with the case of its letters as typed
  bool pattern = false;
  bool case_sensitive = false;
  // A regular expression's, compiled; its words are the expression as typed, slashes and all.
  std::shared_ptr<const WordExpression> expression;
  // A phrase that holds expressions: one for each of its words, null for a word; else empty.
  std::vector<std::shared_ptr<const WordExpression>> word_expressions;
  bool phrase() const { return words.size() > 1; }
  bool plain() const { return words.size() == 1 && !pattern; }
};

// A query of the shell: one operand, or two joined by AND (& or a blank), OR (|) or NOT (!)
// with the program's two-line window. When both operands are plain words it is a query of
// the program's own grammar, word1 and word2 (the words cut to 14 letters) and op.
struct ParsedQuery {
  std::string word1;
  std::string word2;
  textbase::QueryOperator op = textbase::kOneWord;
  Operand first;
  Operand second;  // empty for one operand
  // AND and NOT by the distance in words (--within): the second operand within this many
  // words either side of the first; 0 for the program's two-line window.
  int within = 0;
  // True when an operand is a pattern or a phrase, the query measures words or is
  // case-sensitive: the program's grammar cannot hold it, nor do its rows look at a word's case.
  bool extended() const {
    return within > 0 || !first.plain() || (op != textbase::kOneWord && !second.plain()) || case_sensitive();
  }
  bool case_sensitive() const { return first.case_sensitive; }
};

// Makes both operands of `query` case-sensitive.
void make_case_sensitive(ParsedQuery& query);

// The most words --within reaches either side.
inline constexpr int kMostWithinWords = 999;

// --within's value: digits, 1 to kMostWithinWords.
bool read_within(const std::string& text, int& words);

// True when --within can measure `query`: AND or NOT. Else `error` is the whole message:
// "quaridex-base: LIGHT | DARKNESS: --within needs a query of WORD1 & WORD2 or WORD1 ! WORD2".
bool within_fits(const ParsedQuery& query, std::string& error);

// The query as the line editor hands it over: code-page-437 bytes (UTF-8 is converted),
// every letter outside A-Z folded to its ASCII letters (café gives CAFE, as a folded base
// lists it), every word of another script in Latin letters as a base writes it (аппетит
// gives APPETIT, λόγος and λογος LOGOS, 礼貌 LIMAO), control bytes dropped, small letters in
// capitals, trailing blanks removed. A word of a script without blanks that the word
// breaking cuts into several, outside a phrase, is a phrase of them: 礼貌待人 gives
// "LIMAO DAIREN". Unlike the program's query window the shell holds a query of any length.
std::string query_as_typed(std::string_view argument);

// The argument parsed. False with `error` (the whole message) when it is not a query, or
// holds more than two operands: what would be left over is named, and three bare words are
// pointed to the phrase form. An expression between slashes is taken from the argument as it
// stands, before the rest is read as typed: its small letters and its backslashes (\d, \b)
// keep their meaning, and only its letters outside ASCII are folded. One that does not close,
// or that PCRE2 cannot compile, is said so by name.
bool parse_query_argument(std::string_view argument, ParsedQuery& query, std::string& error);

// The message of the argument's first regular expression that does not close or that PCRE2
// cannot compile, as parse_query_argument gives it; empty when there is none: for a command
// that takes one word to say so rather than what a word may be.
std::string expression_fault_message(std::string_view argument);

// An operand and a query as the user reads them: LIFE, LIGHT*, "IN THE BEGINNING"; LIFE &
// HEALTH, "IN THE BEGINNING" ! GOD.
std::string operand_text(const Operand& operand);
std::string query_text(const ParsedQuery& query);
// The same with each word's case as typed where the query is case-sensitive (Lord,
// "the Lord" ! god), else as operand_text and query_text give them.
std::string operand_as_spelt(const Operand& operand);
std::string query_as_spelt(const ParsedQuery& query);

// "quaridex-base: 'LIFE &': a query is WORD, or WORD1 &, |, ! or blank, WORD2; ...".
std::string query_grammar_message(std::string_view query);
// "quaridex-base: LIFE: no such word in NAME.LST; did you mean LIVE, LIFT?", the suggestions
// from `list`, a word list's bytes.
std::string absent_word_message(const std::string& word, std::string_view list_name, std::string_view list);
// "quaridex-base: THE: left out of NAME.IDX (built with --stopwords)" for the index
// `index_name` of a base; for a set, "left out of the indexes of NAME.volumes (...)" with
// `index_name` the set's listing.
std::string left_out_word_message(const std::string& word, std::string_view index_name, bool of_set);
// "quaridex-base: THE: WORD is a word of FILE, which --ignore leaves out": a command's own
// word may not be one it is told to leave out.
std::string ignored_word_message(const std::string& word, const std::string& file);
// "quaridex-base: LIFE & HEALTH: no LIFE within 2 lines of HEALTH" (NOT: "every LIFE has
// HEALTH within 2 lines"); with --within, "within 5 words" (1: "within 1 word").
std::string no_rows_message(const ParsedQuery& query);
// "quaridex-base: Lord: no occurrence spelt so (LORD occurs 12 times in other cases)": a
// case-sensitive operand, `spelt`, whose word (`listed`, as the list holds it) stands in the
// text only otherwise; the part in brackets only where `other_cases` of those occurrences
// are the same letters in another case.
std::string not_spelt_so_message(const std::string& spelt, const std::string& listed, long long other_cases);
std::string damaged_chain_message(const std::string& index_name);

// True when `word` matches `pattern`, in which '*' stands for any run of letters (none
// too): LIGHT* for the words that begin with LIGHT, *NESS, L*T.
bool word_matches(std::string_view pattern, std::string_view word);

// Up to `most` words of `list` (the bytes of a word list) nearest to `word` by edit
// distance, nearest first and in list order among equals; only words a few edits away.
std::vector<std::string> nearest_words(std::string_view list, std::string_view word, int most = 5);

}  // namespace quaridex::tools
