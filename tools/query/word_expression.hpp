#pragma once
// A regular expression over the listed words, as a query writes it between slashes
// (/LO[VW]E[DS]?/): compiled once for a query by PCRE2 (its JIT where the machine has one),
// and matched against a listed word whole, from its first letter to its last, without regard
// to case. A listed word is its first 14 letters in capitals, and that is what is matched.
// Each match is held to a limit of PCRE2's steps, so that an expression that would backtrack
// without end on a word stops there and says so.
#include <memory>
#include <string>
#include <string_view>

namespace quaridex::tools {

enum class WordMatch { kMatches, kNoMatch, kGaveUp };

// A compiled expression; shared by every copy of the operand that holds it, and matched on
// several threads at once, each with its own WordMatchScratch.
struct WordExpression;

// `typed` is the query's text from its opening slash to its closing one, both included. The
// expression between them compiled, or null with `error`, the whole message: "quaridex-base:
// /LO[VE/: not a regular expression: missing terminating ] for character class at offset 6"
// (the offset counted in `typed`, from its slash at 0).
std::shared_ptr<const WordExpression> compile_word_expression(std::string_view typed, std::string& error);

// The expression as typed, with its slashes: what its messages name it by.
const std::string& expression_text(const WordExpression& expression);

// What a match writes as it goes: one for each thread that matches.
class WordMatchScratch {
 public:
  explicit WordMatchScratch(const WordExpression& expression);
  ~WordMatchScratch();
  WordMatchScratch(const WordMatchScratch&) = delete;
  WordMatchScratch& operator=(const WordMatchScratch&) = delete;

 private:
  friend WordMatch match_word(const WordExpression&, std::string_view, WordMatchScratch&);
  friend std::string gave_up_message(const WordExpression&, std::string_view, const WordMatchScratch&);
  void* data_ = nullptr;     // PCRE2's match data
  void* context_ = nullptr;  // its match context, which holds the limits
  int last_ = 0;             // what PCRE2 said of the last match
};

// Whether `expression` matches the whole of `word`. kGaveUp when PCRE2 stopped before it knew
// (its match limit, or another failure of the match): the query cannot be answered.
WordMatch match_word(const WordExpression& expression, std::string_view word, WordMatchScratch& scratch);

// "quaridex-base: /((A+)+)+B/: at the word AAAAAAAAAAAAAA: match limit exceeded (the
// expression backtracks too far)": what a query says when the last match of `scratch` gave up
// on `word` (cp437 bytes, as listed).
std::string gave_up_message(const WordExpression& expression, std::string_view word, const WordMatchScratch& scratch);

}  // namespace quaridex::tools
