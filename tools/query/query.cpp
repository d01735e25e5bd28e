#include "tools/query/query.hpp"

#include <algorithm>

#include "textbase/merge.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_rule.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/messages.hpp"
#include "tools/text/source_text.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// The field of the query window holds 32 characters.
constexpr std::size_t kQueryCharacters = 32;
constexpr std::string_view kQueryGrammar = "a query is WORD, or WORD1 &, |, ! or blank, WORD2";

char operator_sign(tb::QueryOperator op) { return op == tb::kOr ? '|' : op == tb::kNot ? '!' : '&'; }

int edit_distance(std::string_view a, std::string_view b) {
  std::vector<int> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const int above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// How many edits a suggestion may be away: one for a short word, more for longer ones.
int most_edits(std::size_t letters) { return letters <= 4 ? 1 : letters <= 8 ? 2 : 3; }

}  // namespace

std::string query_as_typed(std::string_view argument) {
  std::string query;
  // A letter outside A-Z is folded to its ASCII letters as a folded base holds them: café
  // is typed as CAFE.
  for (const char c : fold_to_ascii(argument)) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) continue;
    if (query.size() == kQueryCharacters) break;
    query += tb::to_capital(c);
  }
  while (!query.empty() && query.back() == ' ') query.pop_back();
  return query;
}

bool parse_query_argument(std::string_view argument, ParsedQuery& query) {
  query = ParsedQuery{};
  return tb::parse_query(query_as_typed(argument), query.word1, query.word2, query.op) == 1;
}

std::string query_text(const ParsedQuery& query) {
  if (query.op == tb::kOneWord) return query.word1;
  return query.word1 + ' ' + operator_sign(query.op) + ' ' + query.word2;
}

std::string query_grammar_message(std::string_view query) {
  return std::string(kToolName) + ": '" + escape_name(query) + "': " + std::string(kQueryGrammar);
}

std::string absent_word_message(const std::string& word, std::string_view list_name, std::string_view list) {
  std::string message = tool_message(word, "", "no such word in " + escape_name(list_name));
  const std::vector<std::string> near = nearest_words(list, word);
  for (std::size_t i = 0; i < near.size(); ++i) message += (i == 0 ? "; did you mean " : ", ") + escape_bytes(near[i]);
  if (!near.empty()) message += '?';
  return message;
}

std::string no_rows_message(const ParsedQuery& query) {
  const std::string within = " within " + std::to_string(tb::kProximityLines) + " lines";
  const std::string why = query.op == tb::kNot ? "every " + query.word1 + " has " + query.word2 + within
                                               : "no " + query.word1 + within + " of " + query.word2;
  return tool_message(query_text(query), "", why);
}

std::string damaged_chain_message(const std::string& index_name) {
  return tool_message(index_name, "", "damaged: a chain ends at a record that cannot be read in full");
}

bool word_matches(std::string_view pattern, std::string_view word) {
  // The last '*' met and where the word stood then: a mismatch after it lets that star take
  // one letter more.
  std::size_t p = 0, w = 0, star = std::string_view::npos, resume = 0;
  while (w < word.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = w;
    } else if (p < pattern.size() && pattern[p] == word[w]) {
      ++p;
      ++w;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      w = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> nearest_words(std::string_view list, std::string_view word, int most) {
  struct Near {
    int distance;
    std::size_t entry;
    std::string word;
  };
  std::vector<Near> found;
  const int limit = most_edits(word.size());
  for (std::size_t at = 0; at + tb::kWordEntryBytes <= list.size(); at += tb::kWordEntryBytes) {
    std::string_view entry = list.substr(at, tb::kWordFieldBytes);
    while (!entry.empty() && entry.back() == ' ') entry.remove_suffix(1);
    const auto apart =
        static_cast<int>(entry.size() > word.size() ? entry.size() - word.size() : word.size() - entry.size());
    if (entry.empty() || apart > limit || entry == word) continue;
    const int distance = edit_distance(word, entry);
    if (distance <= limit) found.push_back({distance, at, std::string(entry)});
  }
  std::stable_sort(found.begin(), found.end(), [](const Near& a, const Near& b) { return a.distance < b.distance; });
  std::vector<std::string> nearest;
  for (std::size_t i = 0; i < found.size() && static_cast<int>(i) < most; ++i) nearest.push_back(found[i].word);
  return nearest;
}

}  // namespace quaridex::tools
