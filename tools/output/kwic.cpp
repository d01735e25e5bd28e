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
    // The 1 is the blank about to be added before this line: after "AB CD" (5 bytes) the line
    // starts at 6. With nothing gathered yet no blank comes, and it starts at 0.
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

// Where the UTF-8 character at `at` ends.
std::size_t character_end(std::string_view text, std::size_t at) {
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

// The bytes of the first `characters` characters of `text`.
std::size_t first_characters(std::string_view text, std::size_t characters) {
  std::size_t at = 0;
  for (; at < text.size() && characters > 0; --characters) at = character_end(text, at);
  return at;
}

// Where the last `characters` characters of `text` begin.
std::size_t last_characters(std::string_view text, std::size_t characters) {
  std::size_t at = text.size();
  for (; at > 0 && characters > 0; --characters) {
    --at;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  }
  return at;
}

// A source line's text as a KWIC row shows it: a tab would jump past the columns the row
// counts on, so it stands as one blank.
void append_source_text(std::string& out, std::string_view text) {
  for (std::size_t tab = text.find('\t'); tab != std::string_view::npos; tab = text.find('\t')) {
    out.append(text.substr(0, tab)).push_back(' ');
    text.remove_prefix(tab + 1);
  }
  out += text;
}

}  // namespace

bool source_hit_context(const SourceLines& source, std::int64_t line, std::int64_t column, int word, int words,
                        std::size_t reach, HitContext& context) {
  // The lines are asked for in order, those before the hit's first, so that each is read once
  // for all the rows that show it (the source keeps the last few asked for).
  for (std::int64_t l = std::max<std::int64_t>(1, line - kLinesAround); l < line; ++l) source.line(l);
  HitMark hit = source.hit(line, column, word, words);
  // A phrase read on across its line's end: its first words end this line (the line holds no
  // more of them), the rest begin the next.
  int in_line = words;
  HitMark rest;
  if (hit.length == 0) {
    for (in_line = words - 1; in_line >= 1; --in_line) {
      hit = source.hit(line, column, word, in_line);
      if (hit.length > 0) break;
    }
    if (in_line < 1) return false;
    rest = source.hit(line + 1, 1, 1, words - in_line);
    if (rest.length == 0) return false;
  }
  std::string before;
  for (std::int64_t l = line - kLinesAround; l < line; ++l) {
    if (l < 1) continue;
    append_source_text(before, source.line(l));
    before += ' ';
  }
  const std::string_view own = source.line(line);
  const std::size_t at = std::min(own.size(), hit.at);
  const std::size_t end = in_line < words ? own.size() : std::min(own.size(), at + hit.length);
  append_source_text(before, own.substr(0, at));
  std::string found;
  append_source_text(found, own.substr(at, end - at));
  std::string after;
  append_source_text(after, own.substr(end));
  std::int64_t l = line + 1;
  if (in_line < words) {
    const std::string_view next = source.line(l++);
    const std::size_t next_end = std::min(next.size(), rest.at + rest.length);
    found += ' ';
    append_source_text(found, next.substr(0, next_end));
    after.clear();
    append_source_text(after, next.substr(next_end));
  }
  for (; l <= line + kLinesAround; ++l) {
    after += ' ';
    append_source_text(after, source.line(l));
  }
  context.before = before.substr(last_characters(before, reach));
  context.hit = std::move(found);
  context.after = after.substr(0, first_characters(after, reach));
  context.utf8 = true;
  return true;
}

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

namespace {

// append_kwic for a context of UTF-8, counted in characters.
void append_utf8_kwic(std::string& out, const HitContext& context, std::size_t width, bool color) {
  const std::size_t left = width / 2;
  const std::string_view before = context.before;
  const std::size_t shown_from = last_characters(before, left);
  std::size_t shown = 0;
  for (std::size_t at = shown_from; at < before.size(); at = character_end(before, at)) ++shown;
  out.append(left - shown, ' ');
  out += before.substr(shown_from);
  const std::size_t room = width - left;
  const std::string_view hit = context.hit;
  const std::size_t hit_bytes = first_characters(hit, room);
  std::size_t hit_characters = 0;
  for (std::size_t at = 0; at < hit_bytes; at = character_end(hit, at)) ++hit_characters;
  if (color) out += kHitStart;
  out += hit.substr(0, hit_bytes);
  if (color) out += kHitEnd;
  const std::string_view after = context.after;
  out += after.substr(0, first_characters(after, room - hit_characters));
  while (!out.empty() && out.back() == ' ') out.pop_back();
}

}  // namespace

void append_kwic(std::string& out, const HitContext& context, std::size_t width, bool raw, bool color) {
  if (context.utf8) {
    append_utf8_kwic(out, context, width, color);
    return;
  }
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

namespace {

// The place after the first `characters` characters of `text` (bytes of code page 437, or
// UTF-8 characters).
std::size_t first_of(std::string_view text, std::size_t characters, bool utf8) {
  return utf8 ? first_characters(text, characters) : std::min(text.size(), characters);
}
std::size_t last_of(std::string_view text, std::size_t characters, bool utf8) {
  return utf8 ? last_characters(text, characters) : text.size() - std::min(text.size(), characters);
}

std::string without_end_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') + 1 - first));
}

}  // namespace

KwicSides kwic_sides(const HitContext& context, std::size_t width) {
  const bool utf8 = context.utf8;
  const std::size_t left = width / 2;
  const std::string_view before = context.before;
  std::size_t from = last_of(before, left, utf8);
  // A word that goes on past the row's left edge is not shown whole there.
  if (from > 0 && before[from - 1] != ' ') {
    const std::size_t blank = before.find(' ', from);
    from = blank == std::string_view::npos ? before.size() : blank;
  }
  KwicSides sides;
  sides.left = without_end_blanks(before.substr(from));
  const std::size_t room = width - left;
  const std::string_view hit = context.hit;
  const std::size_t hit_bytes = first_of(hit, room, utf8);
  sides.hit = std::string(hit.substr(0, hit_bytes));
  std::size_t hit_characters = 0;
  for (std::size_t at = 0; at < hit_bytes; at = utf8 ? character_end(hit, at) : at + 1) ++hit_characters;
  const std::string_view after = context.after;
  std::size_t to = first_of(after, room - hit_characters, utf8);
  if (to < after.size() && after[to] != ' ') {
    const std::size_t blank = after.rfind(' ', to);
    to = blank == std::string_view::npos ? 0 : blank;
  }
  // A hit cut by the row's right edge leaves no room after it.
  if (hit_bytes < hit.size()) to = 0;
  sides.right = without_end_blanks(after.substr(0, to));
  return sides;
}

}  // namespace quaridex::tools
