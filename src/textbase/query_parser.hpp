#pragma once
// The query grammar: WORD1 [([&],|,!) WORD2], words of capital letters A-Z.
#include <string>
#include <string_view>

#include "textbase/word_rule.hpp"

namespace quaridex::textbase {

// 0 one word, 1 AND, 2 OR, 3 NOT.
using QueryOperator = int;
inline constexpr QueryOperator kOneWord = 0;
inline constexpr QueryOperator kAnd = 1;
inline constexpr QueryOperator kOr = 2;
inline constexpr QueryOperator kNot = 3;

// The line editor hands the query over in capitals; a word is a run of A-Z, cut to the
// letters of a key.
inline constexpr int kMaxWordLetters = kKeyLetters;

// Returns 1 when `line` is a well-formed query, filling word1 (1 to 14 letters), word2
// (0 to 14 letters, empty for one word) and the operator; 0 when it is not, the outputs then
// being of no use.
int parse_query(std::string_view line, std::string& word1, std::string& word2, QueryOperator& op);

}  // namespace quaridex::textbase
