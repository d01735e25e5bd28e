#include "textbase/query_parser.hpp"

#include <cstddef>

#include "textbase/word_rule.hpp"

namespace quaridex::textbase {

namespace {

struct OperatorSign {
  char sign;
  QueryOperator op;
};
constexpr OperatorSign kOperatorSigns[] = {{'&', kAnd}, {'|', kOr}, {'!', kNot}};

struct Scanner {
  std::string_view line;
  std::size_t at = 0;
  bool ended() const { return at >= line.size(); }
  char peek() const { return line[at]; }
  void skip_blanks() {
    while (!ended() && peek() == ' ') ++at;
  }
  // Takes up to 14 letters into `word` and drops the rest of a longer word.
  void take_word(std::string& word) {
    word.clear();
    while (!ended() && is_capital(peek())) {
      if (word.size() < static_cast<std::size_t>(kMaxWordLetters)) word.push_back(peek());
      ++at;
    }
  }
};

}  // namespace

int parse_query(std::string_view line, std::string& word1, std::string& word2, QueryOperator& op) {
  Scanner scan{line};
  word2.clear();
  op = kOneWord;
  scan.skip_blanks();
  scan.take_word(word1);
  if (word1.empty()) return 0;
  scan.skip_blanks();
  if (scan.ended()) return 1;

  const char next = scan.peek();
  if (is_capital(next)) {
    op = kAnd;  // blanks between two words mean AND
  } else {
    for (const OperatorSign& sign : kOperatorSigns) {
      if (sign.sign == next) op = sign.op;
    }
    if (op == kOneWord) return 0;
    ++scan.at;
    scan.skip_blanks();
  }
  // Whatever follows the second word is not looked at.
  scan.take_word(word2);
  if (word2.empty()) {
    op = kOneWord;
    return 0;
  }
  return 1;
}

}  // namespace quaridex::textbase
