#include "tools/query/query.hpp"

#include <algorithm>
#include <optional>

#include "textbase/merge.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_rule.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/messages.hpp"
#include "tools/cli/options.hpp"
#include "tools/text/source_text.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

constexpr std::string_view kQueryGrammar =
    "a query is WORD, or WORD1 &, |, ! or blank, WORD2; a word may be a PATTERN* or a \"phrase of words\"";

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

namespace {

// The argument with every word of a script written without blanks that the word breaking cuts
// into several words quoted, outside a phrase, so that it is a phrase of them as the base
// holds them: 礼貌待人 is "LIMAO DAIREN". Other arguments as they stand.
std::string quoted_cut_words(std::string_view argument) {
  std::string quoted;
  bool in_phrase = false;
  for (std::size_t at = 0; at < argument.size();) {
    if (argument[at] == '"') in_phrase = !in_phrase;
    if ((static_cast<unsigned char>(argument[at]) & 0x80u) == 0) {
      quoted += argument[at++];
      continue;
    }
    const std::size_t from = at;
    std::u32string run;
    bool cut = false;
    while (at < argument.size() && (static_cast<unsigned char>(argument[at]) & 0x80u) != 0) {
      const std::size_t here = at;
      const std::optional<char32_t> cp = decode_utf8(argument, at);
      if (!cp) {
        at = here + 1;
        continue;
      }
      run += *cp;
      cut = cut || written_without_blanks(*cp);
    }
    const std::string_view typed = argument.substr(from, at - from);
    const bool words = cut && !in_phrase && latin_letters(run).find(' ') != std::string::npos;
    quoted += words ? "\"" + std::string(typed) + '"' : std::string(typed);
  }
  return quoted;
}

// The query as typed, its letters in capitals or as typed: the two are the same length, byte
// for byte the same but for the case of a letter, so a word's place in one is its place in
// the other.
std::string folded_query(std::string_view argument, bool capitals) {
  std::string query;
  // A letter outside A-Z is folded to its ASCII letters as a folded base holds them (café is
  // typed as CAFE), and a word of another script is written in Latin letters as the base
  // holds it (аппетит is APPETIT).
  for (const char c : fold_to_ascii(quoted_cut_words(argument))) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) continue;
    query += capitals ? tb::to_capital(c) : c;
  }
  while (!query.empty() && query.back() == ' ') query.pop_back();
  return query;
}

}  // namespace

std::string query_as_typed(std::string_view argument) { return folded_query(argument, true); }

namespace {

// The argument with the text of each regular expression taken out, its two slashes left
// standing ("//") where it was, and the expressions as typed, slashes and all, in order: read
// as typed they would lose their small letters and backslashes. A backslash inside keeps the
// byte after it, a slash among them. False with `error` for one that is not closed.
bool take_out_expressions(std::string_view argument, std::string& rest, std::vector<std::string>& expressions,
                          std::string& error) {
  for (std::size_t at = 0; at < argument.size(); ++at) {
    if (argument[at] != '/') {
      rest += argument[at];
      continue;
    }
    std::size_t end = at + 1;
    while (end < argument.size() && argument[end] != '/') end += argument[end] == '\\' ? 2 : 1;
    if (end >= argument.size()) {
      error = tool_message(argument.substr(at), "", "not a regular expression: no / closes it");
      return false;
    }
    std::string inside(argument.substr(at + 1, end - at - 1));
    // A letter outside A-Z is matched as a folded base lists it (café as CAFE).
    if (std::any_of(inside.begin(), inside.end(),
                    [](char c) { return (static_cast<unsigned char>(c) & 0x80u) != 0; })) {
      inside = fold_to_ascii(inside);
    }
    expressions.push_back('/' + inside + '/');
    rest += "//";
    at = end;
  }
  return true;
}

// The typed query read from left to right.
struct QueryScanner {
  std::string_view text;
  std::string_view spelt;  // the same with its letters' case as typed
  std::size_t at = 0;
  const std::vector<std::string>* expressions = nullptr;  // taken out of the text, in order
  std::size_t next_expression = 0;
  std::string error;  // the whole message, where an operand is there but cannot be read
  bool ended() const { return at >= text.size(); }
  char peek() const { return text[at]; }
  void skip_blanks() {
    while (!ended() && peek() == ' ') ++at;
  }
  bool at_word() const { return !ended() && (tb::is_capital(peek()) || peek() == '*'); }
  std::string take_word() {
    const std::size_t from = at;
    while (at_word()) ++at;
    return std::string(text.substr(from, at - from));
  }
  // The word just taken, `letters` long, as typed.
  std::string spelt_word(std::size_t letters) const {
    return std::string(spelt.size() == text.size() ? spelt.substr(at - letters, letters)
                                                   : text.substr(at - letters, letters));
  }
};

// A word as the list holds it: its first 14 letters; a pattern as typed.
std::string key_of(const std::string& word) {
  return word.find('*') != std::string::npos ? word : word.substr(0, tb::kMaxWordLetters);
}

// Reads one operand at the scanner. False when there is none there (or a phrase is not
// closed or holds a pattern).
// Takes the expression at the scanner, its two slashes with the text taken out from between
// them, compiled. Null where there is none there, or with the scanner's error where it cannot
// be compiled.
std::shared_ptr<const WordExpression> take_expression(QueryScanner& scan, std::string& typed) {
  if (scan.at + 1 >= scan.text.size() || scan.text[scan.at + 1] != '/' ||
      scan.next_expression >= scan.expressions->size()) {
    return nullptr;
  }
  scan.at += 2;
  typed = (*scan.expressions)[scan.next_expression++];
  return compile_word_expression(typed, scan.error);
}

bool take_operand(QueryScanner& scan, Operand& operand) {
  operand = Operand{};
  if (!scan.ended() && scan.peek() == '"') {
    ++scan.at;
    for (;;) {
      scan.skip_blanks();
      if (scan.ended()) return false;
      if (scan.peek() == '"') {
        ++scan.at;
        break;
      }
      if (scan.peek() == '/') {
        std::string typed;
        std::shared_ptr<const WordExpression> expression = take_expression(scan, typed);
        if (expression == nullptr) return false;
        operand.word_expressions.resize(operand.words.size());
        operand.word_expressions.push_back(std::move(expression));
        operand.words.push_back(typed);
        operand.whole.push_back(typed);
        operand.spelt.push_back(typed);
        continue;
      }
      const std::string word = scan.take_word();
      if (word.empty() || word.find('*') != std::string::npos) return false;
      operand.words.push_back(key_of(word));
      operand.whole.push_back(word);
      operand.spelt.push_back(scan.spelt_word(word.size()));
    }
    if (!operand.word_expressions.empty()) operand.word_expressions.resize(operand.words.size());
    // A phrase of one word is that word, or that expression.
    if (operand.words.size() == 1 && !operand.word_expressions.empty()) {
      operand.expression = operand.word_expressions.front();
      operand.word_expressions.clear();
      operand.pattern = true;
    }
    return !operand.words.empty();
  }
  if (!scan.ended() && scan.peek() == '/') {
    std::string typed;
    operand.expression = take_expression(scan, typed);
    if (operand.expression == nullptr) return false;
    operand.pattern = true;
    operand.words.push_back(typed);
    operand.whole.push_back(typed);
    operand.spelt.push_back(typed);
    return true;
  }
  const std::string word = scan.take_word();
  if (word.empty()) return false;
  operand.pattern = word.find('*') != std::string::npos;
  operand.words.push_back(key_of(word));
  operand.whole.push_back(word);
  operand.spelt.push_back(scan.spelt_word(word.size()));
  return true;
}

}  // namespace

bool parse_query_argument(std::string_view argument, ParsedQuery& query, std::string& error) {
  query = ParsedQuery{};
  std::string rest;
  std::vector<std::string> expressions;
  if (!take_out_expressions(argument, rest, expressions, error)) return false;
  const std::string typed = query_as_typed(rest);
  const std::string spelt = folded_query(rest, false);
  QueryScanner scan;
  scan.text = typed;
  scan.spelt = spelt;
  scan.expressions = &expressions;
  scan.skip_blanks();
  if (!take_operand(scan, query.first)) {
    error = scan.error.empty() ? query_grammar_message(argument) : scan.error;
    return false;
  }
  scan.skip_blanks();
  if (!scan.ended()) {
    const char next = scan.peek();
    query.op = next == '&' ? tb::kAnd : next == '|' ? tb::kOr : next == '!' ? tb::kNot : tb::kAnd;
    // A blank between two operands means AND.
    if (next == '&' || next == '|' || next == '!') ++scan.at;
    scan.skip_blanks();
    if (!take_operand(scan, query.second)) {
      error = scan.error.empty() ? query_grammar_message(argument) : scan.error;
      return false;
    }
    scan.skip_blanks();
  }
  if (!scan.ended()) {
    // The program would drop the rest without a word; the shell says what it would drop.
    std::string left_over;
    // Its expressions as they were typed, in the places they were taken out of.
    for (std::size_t at = scan.at; at < scan.text.size(); ++at) {
      if (scan.text.compare(at, 2, "//") == 0 && scan.next_expression < expressions.size()) {
        left_over += expressions[scan.next_expression++];
        ++at;
      } else {
        left_over += scan.text[at];
      }
    }
    const bool bare_words = typed.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ ") == std::string::npos;
    error = std::string(kToolName) + ": '" + escape_name(argument) +
            "': a query joins at most two words or phrases; '" + escape_name(left_over) + "' would be left over" +
            (bare_words ? "; for the words in a row, quote them as a phrase: '\"" + escape_name(typed) + "\"'" : "");
    return false;
  }
  if (query.first.plain()) query.word1 = query.first.words.front();
  if (query.op != tb::kOneWord && query.second.plain()) query.word2 = query.second.words.front();
  return true;
}

std::string expression_fault_message(std::string_view argument) {
  std::string rest;
  std::vector<std::string> expressions;
  std::string error;
  if (!take_out_expressions(argument, rest, expressions, error)) return error;
  for (const std::string& typed : expressions) {
    if (compile_word_expression(typed, error) == nullptr) return error;
  }
  return {};
}

std::string operand_text(const Operand& operand) {
  if (!operand.phrase()) return operand.words.empty() ? std::string() : operand.words.front();
  // A phrase as typed: its words whole.
  std::string text = "\"";
  for (const std::string& w : operand.whole.size() == operand.words.size() ? operand.whole : operand.words) {
    text += (text.size() > 1 ? " " : "") + w;
  }
  return text + '"';
}

std::string query_text(const ParsedQuery& query) {
  if (query.op == tb::kOneWord) return operand_text(query.first);
  return operand_text(query.first) + ' ' + operator_sign(query.op) + ' ' + operand_text(query.second);
}

void make_case_sensitive(ParsedQuery& query) {
  query.first.case_sensitive = true;
  query.second.case_sensitive = true;
}

std::string operand_as_spelt(const Operand& operand) {
  if (!operand.case_sensitive || operand.spelt.size() != operand.words.size()) return operand_text(operand);
  if (!operand.phrase()) return operand.spelt.front();
  std::string text = "\"";
  for (const std::string& w : operand.spelt) text += (text.size() > 1 ? " " : "") + w;
  return text + '"';
}

std::string query_as_spelt(const ParsedQuery& query) {
  if (query.op == tb::kOneWord) return operand_as_spelt(query.first);
  return operand_as_spelt(query.first) + ' ' + operator_sign(query.op) + ' ' + operand_as_spelt(query.second);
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

std::string left_out_word_message(const std::string& word, std::string_view index_name, bool of_set) {
  return tool_message(word, "",
                      std::string("left out of ") + (of_set ? "the indexes of " : "") + escape_name(index_name) +
                          " (built with --stopwords)");
}

std::string ignored_word_message(const std::string& word, const std::string& file) {
  return tool_message(word, "", "WORD is a word of " + escape_name(file) + ", which --ignore leaves out");
}

std::string no_rows_message(const ParsedQuery& query) {
  if (query.op == tb::kOneWord) {
    // Only a phrase whose words are all there finds nothing alone: they never stand in a row.
    return tool_message(query_as_spelt(query), "", "its words never stand in a row");
  }
  const std::string within = " within " + (query.within > 0 ? counted(query.within, "word", "words")
                                                            : std::to_string(tb::kProximityLines) + " lines");
  const std::string first = operand_as_spelt(query.first);
  const std::string second = operand_as_spelt(query.second);
  const std::string why =
      query.op == tb::kNot ? "every " + first + " has " + second + within : "no " + first + within + " of " + second;
  return tool_message(query_as_spelt(query), "", why);
}

std::string not_spelt_so_message(const std::string& spelt, const std::string& listed, long long other_cases) {
  std::string why = "no occurrence spelt so";
  if (other_cases == 1) why += " (" + listed + " occurs once in another case)";
  if (other_cases > 1)
    why += " (" + listed + " occurs " + with_commas(static_cast<long>(other_cases)) + " times in other cases)";
  return tool_message(spelt, "", why);
}

bool read_within(const std::string& text, int& words) {
  std::size_t n = 0;
  if (!read_count(text, n) || n < 1 || n > static_cast<std::size_t>(kMostWithinWords)) return false;
  words = static_cast<int>(n);
  return true;
}

bool within_fits(const ParsedQuery& query, std::string& error) {
  if (query.op == tb::kAnd || query.op == tb::kNot) return true;
  // OR lists both operands wherever they stand, and one operand has nothing to be near.
  error = tool_message(query_text(query), "", "--within needs a query of WORD1 & WORD2 or WORD1 ! WORD2");
  return false;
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
