#include "tools/output/kwic.hpp"

#include "platform/cp437.hpp"
#include "textbase/records.hpp"
#include "textbase/result_page.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_rule.hpp"
#include "tools/output/terminal.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// The lines around a hit that its context may be taken from, either way.
constexpr int kLinesAround = 2;

// The text from `line - kLinesAround` to `line + kLinesAround`, blanks between the lines, and
// where `line` starts in it.
std::string text_around(const LineReader& text_of, int line, std::size_t& line_start) {
  std::string text;
  for (int l = line - kLinesAround; l <= line + kLinesAround; ++l) {
    if (l < 1) continue;  // a line before the first would read as the first
    if (l == line) line_start = text.size() + (text.empty() ? 0 : 1);
    if (!text.empty()) text += ' ';
    text += text_of(l);
  }
  return text;
}

// The end of the hit: past its `words`-th word from `at`, by the word rule; the text's end
// where it holds fewer.
std::size_t hit_end(std::string_view text, std::size_t at, int words) {
  const std::size_t first_end = tb::word_end(text, at);
  if (words <= 1) return first_end;
  const tb::WordPlace last = tb::nth_word(text.substr(first_end), words - 1);
  return first_end + last.start + last.length;
}

// The hit's place in its line's text: the first letter of the `word`-th word.
std::size_t hit_place(const std::string& line_text, int word) {
  int length = 0;
  return static_cast<std::size_t>(tb::find_word_column(line_text.c_str(), length, word) - 1);
}

}  // namespace

HitContext hit_context(const QueryRow& row, const LineReader& text_of, std::size_t reach) {
  std::size_t line_start = 0;
  const std::string text = text_around(text_of, row.line, line_start);
  const std::size_t at = std::min(text.size(), line_start + hit_place(text_of(row.line), row.word));
  const std::size_t end = std::min(text.size(), hit_end(text, at, row.hit_words));
  HitContext context;
  context.before = text.substr(at > reach ? at - reach : 0, at - (at > reach ? at - reach : 0));
  context.hit = text.substr(at, end - at);
  context.after = text.substr(end, reach);
  return context;
}

void hit_in_excerpt(const QueryRow& row, const LineReader& text_of, std::size_t& at, std::size_t& length) {
  const std::string line = text_of(row.line);
  int letters = 0;
  const int column = tb::find_word_column(line.c_str(), letters, row.word);
  const int start = tb::excerpt_start(column, letters);
  const std::size_t end = hit_end(line, static_cast<std::size_t>(column - 1), row.hit_words);
  const auto first = static_cast<std::size_t>(column - start);
  const auto excerpt = static_cast<std::size_t>(tb::kExcerptCharacters);
  at = std::min(first, excerpt);
  length = std::min(end - static_cast<std::size_t>(column - 1), excerpt - at);
}

void hit_in_line(const QueryRow& row, const LineReader& text_of, std::size_t& at, std::size_t& length) {
  const std::string line = text_of(row.line);
  at = std::min(line.size(), hit_place(line, row.word));
  length = std::min(line.size(), hit_end(line, at, row.hit_words)) - at;
}

bool read_sort_keys(std::string_view text, std::vector<SortKey>& keys) {
  keys.clear();
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view key = text.substr(0, comma);
    // A comma promises one more key: "1L," is a key left out, not the list "1L".
    if (comma + 1 == text.size()) return false;
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    if (key == "hit") {
      keys.push_back({0});
      continue;
    }
    if (key.size() < 2 || key.size() > 3 || (key.back() != 'L' && key.back() != 'R')) return false;
    int place = 0;
    for (const char c : key.substr(0, key.size() - 1)) {
      if (c < '0' || c > '9') return false;
      place = place * 10 + (c - '0');
    }
    if (place == 0) return false;
    keys.push_back({key.back() == 'L' ? -place : place});
  }
  return !keys.empty();
}

std::string sort_word(const HitContext& context, SortKey key) {
  if (key.place == 0) return tb::to_capitals(context.hit);
  std::vector<std::string_view> words;
  const std::string_view side = key.place < 0 ? context.before : context.after;
  tb::for_each_word(side, [&](std::size_t start, std::size_t length) { words.push_back(side.substr(start, length)); });
  const auto far = static_cast<std::size_t>(key.place < 0 ? -key.place : key.place);
  if (far > words.size()) return {};
  return tb::to_capitals(std::string(key.place < 0 ? words[words.size() - far] : words[far - 1]));
}

void append_kwic(std::string& out, const HitContext& context, std::size_t width, bool raw, bool color) {
  const std::size_t left = width / 2;
  const auto append = [&](std::string_view bytes) {
    if (raw) {
      out += bytes;
    } else {
      platform::append_cp437_as_utf8(out, bytes, false);
    }
  };
  const std::size_t before = std::min(left, context.before.size());
  out.append(left - before, ' ');
  append(std::string_view(context.before).substr(context.before.size() - before));
  const std::size_t room = width - left;
  const std::string_view hit = std::string_view(context.hit).substr(0, room);
  if (color) out += kHitStart;
  append(hit);
  if (color) out += kHitEnd;
  append(std::string_view(context.after).substr(0, room - hit.size()));
  while (!out.empty() && out.back() == ' ') out.pop_back();
}

}  // namespace quaridex::tools
