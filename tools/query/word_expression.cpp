#include "tools/query/word_expression.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdint>

#include "tools/cli/escaped_text.hpp"
#include "tools/cli/messages.hpp"

namespace quaridex::tools {

namespace {

// A sane expression takes a few hundred of PCRE2's steps on a word of 14 letters; nested
// repeats such as ((A+)+)+B take millions there, and over a list of a hundred thousand words
// the default limit of ten million would let one query run for hours.
constexpr std::uint32_t kMatchLimit = 100000;
// The interpreter's depth of backtracking, where the JIT is not there to take the match.
constexpr std::uint32_t kDepthLimit = 10000;

std::string pcre2_text(int code) {
  PCRE2_UCHAR text[256];
  const int length = pcre2_get_error_message(code, text, sizeof text);
  if (length < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

}  // namespace

struct WordExpression {
  std::string typed;
  pcre2_code* code = nullptr;
  ~WordExpression() { pcre2_code_free(code); }
};

std::shared_ptr<const WordExpression> compile_word_expression(std::string_view typed, std::string& error) {
  auto expression = std::make_shared<WordExpression>();
  expression->typed = std::string(typed);
  const std::string_view inside = typed.substr(1, typed.size() >= 2 ? typed.size() - 2 : 0);
  int code = 0;
  PCRE2_SIZE offset = 0;
  // Anchored at both ends: /LOVE/ is the word LOVE, not BELOVED. Caseless, since the list
  // holds capitals and the expression may be typed in small letters ([a-z], lov?).
  expression->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(inside.data()), inside.size(),
                                   PCRE2_ANCHORED | PCRE2_ENDANCHORED | PCRE2_CASELESS, &code, &offset, nullptr);
  if (expression->code == nullptr) {
    error = tool_message(typed, "",
                         "not a regular expression: " + pcre2_text(code) + " at offset " + std::to_string(offset + 1));
    return nullptr;
  }
  // Without a JIT for this machine (or with one that cannot take the expression) the
  // interpreter matches: slower, the same words.
  pcre2_jit_compile(expression->code, PCRE2_JIT_COMPLETE);
  return expression;
}

const std::string& expression_text(const WordExpression& expression) { return expression.typed; }

WordMatchScratch::WordMatchScratch(const WordExpression& expression) {
  data_ = pcre2_match_data_create_from_pattern(expression.code, nullptr);
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  if (context != nullptr) {
    pcre2_set_match_limit(context, kMatchLimit);
    pcre2_set_depth_limit(context, kDepthLimit);
  }
  context_ = context;
}

WordMatchScratch::~WordMatchScratch() {
  pcre2_match_data_free(static_cast<pcre2_match_data*>(data_));
  pcre2_match_context_free(static_cast<pcre2_match_context*>(context_));
}

WordMatch match_word(const WordExpression& expression, std::string_view word, WordMatchScratch& scratch) {
  if (scratch.data_ == nullptr || scratch.context_ == nullptr) {
    scratch.last_ = PCRE2_ERROR_NOMEMORY;
    return WordMatch::kGaveUp;
  }
  scratch.last_ =
      pcre2_match(expression.code, reinterpret_cast<PCRE2_SPTR>(word.data()), word.size(), 0, 0,
                  static_cast<pcre2_match_data*>(scratch.data_), static_cast<pcre2_match_context*>(scratch.context_));
  if (scratch.last_ >= 0) return WordMatch::kMatches;
  return scratch.last_ == PCRE2_ERROR_NOMATCH ? WordMatch::kNoMatch : WordMatch::kGaveUp;
}

std::string gave_up_message(const WordExpression& expression, std::string_view word, const WordMatchScratch& scratch) {
  std::string said = pcre2_text(scratch.last_);
  if (scratch.last_ == PCRE2_ERROR_MATCHLIMIT || scratch.last_ == PCRE2_ERROR_DEPTHLIMIT) {
    said += " (the expression backtracks too far)";
  }
  return tool_message(expression.typed, "at the word " + escape_bytes(word), said);
}

}  // namespace quaridex::tools
