#include "tools/stats/token_stream.hpp"

#include <algorithm>

#include "textbase/textbase_format.hpp"
#include "textbase/word_rule.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

int words_on(std::string_view text) {
  int count = 0;
  for (std::size_t at = tb::word_start(text, 0); at < text.size(); at = tb::word_start(text, tb::word_end(text, at))) {
    ++count;
  }
  return count;
}

}  // namespace

TokenStream read_token_stream(const BaseImage& image, Places places) {
  TokenStream s;
  const int entries = image.entry_count();
  const int records = image.record_count();
  // The records' fields in one pass in file order.
  std::vector<int> line_of(static_cast<std::size_t>(records) + 1);
  std::vector<int> word_of(static_cast<std::size_t>(records) + 1);
  std::vector<int> next_of(static_cast<std::size_t>(records) + 1);
  for (int r = 1; r <= records; ++r) {
    const std::string_view record(image.index.data() + static_cast<std::size_t>(r - 1) * tb::kOccurrenceBytes,
                                  tb::kOccurrenceBytes);
    line_of[static_cast<std::size_t>(r)] = field_value(record.substr(tb::kLineNumberColumn - 1, tb::kLineNumberWidth));
    word_of[static_cast<std::size_t>(r)] = field_value(record.substr(tb::kWordNumberColumn - 1, tb::kWordNumberWidth));
    next_of[static_cast<std::size_t>(r)] = field_value(record.substr(tb::kNextRecordColumn - 1, tb::kNextRecordWidth));
  }
  // Each chain followed over them: the entry of every record it reaches. A record reached
  // twice (a damaged index) counts once, for its first entry.
  std::vector<int> entry_of(static_cast<std::size_t>(records) + 1, 0);
  std::vector<int> reached;
  reached.reserve(static_cast<std::size_t>(records));
  int last_line = 0;
  for (int e = 1; e <= entries; ++e) {
    int steps = 0;
    for (int r = field_value(image.entry_head_field(e)); r != 0; r = next_of[static_cast<std::size_t>(r)], ++steps) {
      if (r < 1 || r > records || steps >= records || entry_of[static_cast<std::size_t>(r)] != 0) {
        s.read_fault = true;
        break;
      }
      entry_of[static_cast<std::size_t>(r)] = e;
      if (line_of[static_cast<std::size_t>(r)] < 1) continue;
      reached.push_back(r);
      last_line = std::max(last_line, line_of[static_cast<std::size_t>(r)]);
    }
  }
  // Text order: a counting sort by line, then by word number within each line.
  std::vector<int> line_start(static_cast<std::size_t>(last_line) + 2, 0);
  for (const int r : reached) ++line_start[static_cast<std::size_t>(line_of[static_cast<std::size_t>(r)]) + 1];
  for (std::size_t l = 1; l < line_start.size(); ++l) line_start[l] += line_start[l - 1];
  std::vector<int> ordered(reached.size());
  {
    std::vector<int> fill(line_start.begin(), line_start.end() - 1);
    for (const int r : reached) {
      ordered[static_cast<std::size_t>(fill[static_cast<std::size_t>(line_of[static_cast<std::size_t>(r)])]++)] = r;
    }
  }
  const auto by_word = [&word_of](int x, int y) {
    return word_of[static_cast<std::size_t>(x)] < word_of[static_cast<std::size_t>(y)];
  };
  for (std::size_t l = 1; l + 1 < line_start.size(); ++l) {
    const auto first = ordered.begin() + line_start[l];
    const auto last = ordered.begin() + line_start[l + 1];
    if (last - first > 1) std::sort(first, last, by_word);
  }
  const std::size_t n = ordered.size();
  s.entries.resize(n);
  s.lines.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    s.entries[i] = entry_of[static_cast<std::size_t>(ordered[i])];
    s.lines[i] = line_of[static_cast<std::size_t>(ordered[i])];
  }
  if (places == Places::kCounted) {
    // The words before each line, counted in its text by the word rule as the build numbered
    // them; a line the index names beyond the text counts none.
    s.places.resize(n);
    std::int64_t before = 0;
    int line = 1;
    for (std::size_t i = 0; i < n; ++i) {
      for (; line < s.lines[i]; ++line) before += line <= image.line_count() ? words_on(image.line_text(line)) : 0;
      s.places[i] = before + word_of[static_cast<std::size_t>(ordered[i])] - 1;
    }
  }
  // Each entry's tokens, in text order.
  s.entry_start.assign(static_cast<std::size_t>(entries) + 2, 0);
  for (const int e : s.entries) ++s.entry_start[static_cast<std::size_t>(e) + 1];
  for (std::size_t e = 1; e < s.entry_start.size(); ++e) s.entry_start[e] += s.entry_start[e - 1];
  s.tokens_of.resize(n);
  std::vector<int> fill(s.entry_start.begin(), s.entry_start.end() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    s.tokens_of[static_cast<std::size_t>(fill[static_cast<std::size_t>(s.entries[i])]++)] = static_cast<int>(i);
  }
  return s;
}

}  // namespace quaridex::tools
