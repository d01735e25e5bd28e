// parse_query over arbitrary lines: it must never read outside the line, and what it
// accepts must be a well-formed query.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "textbase/query_parser.hpp"

namespace tb = quaridex::textbase;

namespace {
bool capitals_only(const std::string& word) {
  for (char c : word) {
    if (c < 'A' || c > 'Z') return false;
  }
  return word.size() <= static_cast<std::size_t>(tb::kMaxWordLetters);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  std::string word1, word2;
  tb::QueryOperator op = -1;
  if (tb::parse_query(line, word1, word2, op) == 1) {
    const bool sound = !word1.empty() && capitals_only(word1) && capitals_only(word2) && op >= tb::kOneWord &&
                       op <= tb::kNot && (op == tb::kOneWord) == word2.empty();
    if (!sound) std::abort();
  }
  return 0;
}
