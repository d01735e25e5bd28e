#include "tools/query/operands.hpp"

#include <algorithm>
#include <unordered_set>

#include "textbase/plain_bytes.hpp"
#include "textbase/result_page.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_rule.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// The chain of `entry`, in chain order: it ends at a successor of 0, or, for a damaged
// index, at a record that names no record or after as many steps as there are records.
void walk_chain(const BaseImage& image, int entry, std::vector<Occurrence>& out, bool& fault) {
  const int records = image.record_count();
  int steps = 0;
  for (int r = field_value(image.entry_head_field(entry)); r != 0; ++steps) {
    if (r < 1 || r > records || steps >= records) {
      fault = true;
      return;
    }
    out.push_back({field_value(image.record_line_field(r)), field_value(image.record_word_field(r)), r});
    r = field_value(image.record_next_field(r));
  }
}

bool before(const Occurrence& a, const Occurrence& b) { return a.line != b.line ? a.line < b.line : a.word < b.word; }

// The words on each line of the text, counted by the word rule as the build numbered them.
class LineWords {
 public:
  explicit LineWords(const BaseImage& image)
      : image_(image), counts_(static_cast<std::size_t>(image.line_count()) + 2, -1) {}
  int on(int line) {
    if (line < 1 || line > image_.line_count()) return 0;
    int& count = counts_[static_cast<std::size_t>(line)];
    if (count < 0) {
      count = tb::word_count(image_.line_text(line));
    }
    return count;
  }

 private:
  const BaseImage& image_;
  std::vector<int> counts_;
};

long long position_key(int line, int word) { return static_cast<long long>(line) * 128 + word; }

OperandFind find_phrase(const BaseImage& image, const Operand& phrase) {
  OperandFind found;
  std::vector<std::vector<Occurrence>> each(phrase.words.size());
  for (std::size_t i = 0; i < phrase.words.size(); ++i) {
    std::vector<int> entries;
    if (i < phrase.word_expressions.size() && phrase.word_expressions[i] != nullptr) {
      // An expression of the phrase stands for each of its words at that place.
      Operand alone;
      alone.words = {phrase.words[i]};
      alone.pattern = true;
      alone.expression = phrase.word_expressions[i];
      entries = operand_entries(image, alone, &found.gave_up);
      if (!found.gave_up.empty()) return found;
      std::vector<std::string>& words = found.expression_words[phrase.words[i]];
      for (const int e : entries) words.emplace_back(image.entry_word(e));
    } else if (const int entry = tb::word_entry(image.list, phrase.words[i])) {
      entries.push_back(entry);
    }
    if (entries.empty()) {
      if (std::find(found.absent.begin(), found.absent.end(), phrase.words[i]) == found.absent.end()) {
        found.absent.push_back(phrase.words[i]);
      }
      continue;
    }
    for (const int e : entries) walk_chain(image, e, each[i], found.read_fault);
  }
  if (!found.absent.empty()) return found;
  // The first word's occurrences in text order: an expression's words' chains one after another.
  if (!phrase.word_expressions.empty() && phrase.word_expressions[0] != nullptr) {
    std::stable_sort(each[0].begin(), each[0].end(), before);
  }
  std::vector<std::unordered_set<long long>> at(phrase.words.size());
  for (std::size_t i = 1; i < phrase.words.size(); ++i) {
    for (const Occurrence& o : each[i]) at[i].insert(position_key(o.line, o.word));
  }
  LineWords words(image);
  for (const Occurrence& o : each[0]) {
    int line = o.line;
    int word = o.word;
    bool follows = true;
    for (std::size_t i = 1; i < phrase.words.size() && follows; ++i) {
      // The next word position: on along the line, or the first word of the next line.
      if (word < words.on(line)) {
        ++word;
      } else {
        ++line;
        word = 1;
      }
      follows = at[i].count(position_key(line, word)) != 0;
    }
    if (follows) found.occurrences.push_back(o);
  }
  return found;
}

// The whole word at `word` of `line`, as the text has it; empty where the line has no such word.
std::string_view text_word(const BaseImage& image, int line, int word) {
  if (line < 1 || line > image.line_count()) return {};
  const std::string_view text = image.line_text(line);
  const tb::WordPlace place = tb::nth_word(text, word);
  return word < 1 ? std::string_view() : text.substr(place.start, place.length);
}

// How one word of the text stands to `typed`, a word or a pattern as typed.
Spelling spelling_of(std::string_view in_text, const std::string& typed, bool pattern) {
  if (in_text.empty()) return Spelling::kOtherWord;
  if (pattern ? word_matches(typed, in_text) : in_text == typed) return Spelling::kAsTyped;
  const std::string capitals = tb::to_capitals(in_text);
  const std::string typed_capitals = tb::to_capitals(typed);
  const bool same = pattern ? word_matches(typed_capitals, capitals) : capitals == typed_capitals;
  return same ? Spelling::kOtherCase : Spelling::kOtherWord;
}

// Leaves out of `found` the occurrences not spelt as the case-sensitive `operand` is typed,
// counting them.
void keep_spelt(const BaseImage& image, const Operand& operand, OperandFind& found) {
  std::erase_if(found.occurrences, [&](const Occurrence& o) {
    const Spelling spelling = spelling_at(image, operand, o);
    if (spelling == Spelling::kAsTyped) return false;
    ++found.not_spelt_so;
    if (spelling == Spelling::kOtherCase) ++found.other_cases;
    return true;
  });
}

}  // namespace

Spelling spelling_at(const BaseImage& image, const Operand& operand, const Occurrence& occurrence) {
  if (operand.spelt.size() != operand.words.size() || operand.spelt.empty()) return Spelling::kOtherWord;
  int line = occurrence.line;
  int word = occurrence.word;
  Spelling worst = Spelling::kAsTyped;
  for (std::size_t i = 0; i < operand.spelt.size(); ++i) {
    if (i > 0) {
      // The next word position, as a phrase is found: on along the line, or the first word
      // of the next line.
      if (line >= 1 && line <= image.line_count() && word < tb::word_count(image.line_text(line))) {
        ++word;
      } else {
        ++line;
        word = 1;
      }
    }
    // An expression matches without regard to case, case-sensitive query or not.
    const bool expression = operand.expression != nullptr ||
                            (i < operand.word_expressions.size() && operand.word_expressions[i] != nullptr);
    if (expression) continue;
    const Spelling spelling = spelling_of(text_word(image, line, word), operand.spelt[i], operand.pattern);
    worst = std::max(worst, spelling);
    if (worst == Spelling::kOtherWord) break;
  }
  return worst;
}

std::vector<int> operand_entries(const BaseImage& image, const Operand& operand, std::string* gave_up) {
  std::vector<int> entries;
  const std::string& pattern = operand.words.front();
  if (operand.expression != nullptr) {
    const WordExpression& expression = *operand.expression;
    WordMatchScratch scratch(expression);
    for (int e = 1; e <= image.entry_count(); ++e) {
      const WordMatch match = match_word(expression, image.entry_word(e), scratch);
      if (match == WordMatch::kGaveUp) {
        // Some of its words unknown: the union would not be the expression's.
        if (gave_up != nullptr) *gave_up = gave_up_message(expression, image.entry_word(e), scratch);
        return {};
      }
      if (match == WordMatch::kMatches) entries.push_back(e);
    }
    return entries;
  }
  if (!operand.pattern) {
    if (const int entry = tb::word_entry(image.list, pattern)) entries.push_back(entry);
    return entries;
  }
  const std::size_t star = pattern.find('*');
  if (star + 1 == pattern.size()) {
    // A prefix: its words stand together in the sorted list, from the first not before it.
    const std::string_view prefix(pattern.data(), star);
    int low = 1;
    int high = image.entry_count() + 1;
    while (low < high) {
      const int mid = low + (high - low) / 2;
      if (image.entry_word(mid) < prefix) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    for (int e = low; e <= image.entry_count() && image.entry_word(e).substr(0, prefix.size()) == prefix; ++e) {
      entries.push_back(e);
    }
    return entries;
  }
  for (int e = 1; e <= image.entry_count(); ++e) {
    if (word_matches(pattern, image.entry_word(e))) entries.push_back(e);
  }
  return entries;
}

OperandFind find_operand(const BaseImage& image, const Operand& operand) {
  if (operand.phrase()) {
    OperandFind found = find_phrase(image, operand);
    if (operand.case_sensitive) keep_spelt(image, operand, found);
    return found;
  }
  OperandFind found;
  const std::vector<int> entries = operand_entries(image, operand, &found.gave_up);
  if (entries.empty() && !operand.pattern) found.absent.push_back(operand.words.front());
  for (const int e : entries) {
    if (operand.pattern) found.matched.emplace_back(image.entry_word(e));
    walk_chain(image, e, found.occurrences, found.read_fault);
  }
  // The words' chains one after another, put in text order.
  if (entries.size() > 1) std::stable_sort(found.occurrences.begin(), found.occurrences.end(), before);
  if (operand.case_sensitive) keep_spelt(image, operand, found);
  return found;
}

std::vector<Occurrence> occurrences_within(const BaseImage& image, const std::vector<Occurrence>& first,
                                           int first_words, const std::vector<Occurrence>& second, int second_words,
                                           int words, bool near) {
  const std::vector<std::int64_t> before = words_before_lines(image);
  const auto place = [&before](const Occurrence& o) {
    // A line the index names beyond the text stands after all the text's words.
    const std::size_t line = std::min(static_cast<std::size_t>(std::max(o.line, 0)), before.size() - 1);
    return before[line] + o.word - 1;
  };
  std::vector<std::int64_t> starts;
  starts.reserve(second.size());
  for (const Occurrence& o : second) starts.push_back(place(o));
  // A damaged index may hold a chain out of text order; the places are searched sorted.
  if (!std::is_sorted(starts.begin(), starts.end())) std::sort(starts.begin(), starts.end());
  const auto any_start_in = [&starts](std::int64_t low, std::int64_t high) {
    const auto at = std::lower_bound(starts.begin(), starts.end(), low);
    return at != starts.end() && *at <= high;
  };
  std::vector<Occurrence> kept;
  for (const Occurrence& o : first) {
    const std::int64_t from = place(o);
    const std::int64_t to = from + first_words - 1;
    // After it: starting 1 to `words` words past its last word; before it: ending 1 to
    // `words` words ahead of its first.
    const bool found =
        any_start_in(to + 1, to + words) || any_start_in(from - words - (second_words - 1), from - second_words);
    if (found == near) kept.push_back(o);
  }
  return kept;
}

std::set<std::string> words_sharing_entry(const BaseImage& image, const std::string& word) {
  std::set<std::string> words;
  Operand alone;
  alone.words = {word.substr(0, static_cast<std::size_t>(tb::kKeyLetters))};
  for (const Occurrence& o : find_operand(image, alone).occurrences) {
    const std::string line(image.line_text(o.line));
    int length = 0;
    const int column = tb::find_word_column(line.c_str(), length, o.word);
    if (column < 1 || length < 1) continue;
    words.insert(tb::to_capitals(
        std::string_view(line).substr(static_cast<std::size_t>(column - 1), static_cast<std::size_t>(length))));
  }
  return words;
}

}  // namespace quaridex::tools
