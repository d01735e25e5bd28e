#include "tools/stats/token_stream.hpp"

#include <algorithm>
#include <array>

#include "platform/cp437.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_rule.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// One record's fields, and the entry whose chain reaches it (0 for none).
struct RecordFields {
  int line = 0;
  int word = 0;
  int next = 0;
  int entry = 0;
};

// The records of the chains in text order. The build writes them line by line, so a built
// index is in text order already; any other is sorted by line, then by word number.
std::vector<int> text_order(const std::vector<RecordFields>& fields) {
  std::vector<int> ordered;
  ordered.reserve(fields.size());
  bool in_order = true;
  int last_line = 0;
  const RecordFields* previous = nullptr;
  for (std::size_t r = 1; r < fields.size(); ++r) {
    const RecordFields& f = fields[r];
    if (f.entry == 0 || f.line < 1) continue;
    if (previous != nullptr && (f.line < previous->line || (f.line == previous->line && f.word <= previous->word))) {
      in_order = false;
    }
    previous = &f;
    last_line = std::max(last_line, f.line);
    ordered.push_back(static_cast<int>(r));
  }
  if (in_order) return ordered;
  // A counting sort by line, then by word number within each line.
  std::vector<int> line_start(static_cast<std::size_t>(last_line) + 2, 0);
  for (const int r : ordered) ++line_start[static_cast<std::size_t>(fields[static_cast<std::size_t>(r)].line) + 1];
  for (std::size_t l = 1; l < line_start.size(); ++l) line_start[l] += line_start[l - 1];
  std::vector<int> sorted(ordered.size());
  std::vector<int> fill(line_start.begin(), line_start.end() - 1);
  for (const int r : ordered) {
    sorted[static_cast<std::size_t>(fill[static_cast<std::size_t>(fields[static_cast<std::size_t>(r)].line)]++)] = r;
  }
  const auto by_word = [&fields](int x, int y) {
    return fields[static_cast<std::size_t>(x)].word < fields[static_cast<std::size_t>(y)].word;
  };
  for (std::size_t l = 1; l + 1 < line_start.size(); ++l) {
    const auto first = sorted.begin() + line_start[l];
    const auto last = sorted.begin() + line_start[l + 1];
    if (last - first > 1) std::sort(first, last, by_word);
  }
  return sorted;
}

// Hands each entry from its chain's head on along its links, in file order. False, with
// nothing decided, when a link of a reached record goes backwards.
bool hand_on_entries(const BaseImage& image, std::vector<RecordFields>& fields, bool& fault) {
  const int records = static_cast<int>(fields.size()) - 1;
  for (int e = 1; e <= image.entry_count(); ++e) {
    const int head = field_value(image.entry_head_field(e));
    if (head == 0) continue;
    if (head < 1 || head > records || fields[static_cast<std::size_t>(head)].entry != 0) {
      fault = true;
      continue;
    }
    fields[static_cast<std::size_t>(head)].entry = e;
  }
  for (int r = 1; r <= records; ++r) {
    const RecordFields& f = fields[static_cast<std::size_t>(r)];
    if (f.entry == 0 || f.next == 0) continue;
    if (f.next > 0 && f.next <= r) return false;
    if (f.next < 0 || f.next > records || fields[static_cast<std::size_t>(f.next)].entry != 0) {
      fault = true;
      continue;
    }
    fields[static_cast<std::size_t>(f.next)].entry = f.entry;
  }
  return true;
}

// Follows each chain from record to record, entry by entry.
void follow_chains(const BaseImage& image, std::vector<RecordFields>& fields, bool& fault) {
  const int records = static_cast<int>(fields.size()) - 1;
  for (int e = 1; e <= image.entry_count(); ++e) {
    int steps = 0;
    for (int r = field_value(image.entry_head_field(e)); r != 0; ++steps) {
      if (r < 1 || r > records || steps >= records || fields[static_cast<std::size_t>(r)].entry != 0) {
        fault = true;
        break;
      }
      RecordFields& f = fields[static_cast<std::size_t>(r)];
      f.entry = e;
      r = f.next;
    }
  }
}

// The records' fields in one pass in file order, and the entry of every record a chain
// reaches. A built index links each record to a later one, so the entries are handed on in
// one pass in file order, without following a chain from record to record; an index with a
// link backwards has its chains followed. A record reached twice (a damaged index) counts
// once, for the entry that reached it first.
std::vector<RecordFields> reached_records(const BaseImage& image, bool& read_fault) {
  const int records = image.record_count();
  std::vector<RecordFields> fields(static_cast<std::size_t>(records) + 1);
  for (int r = 1; r <= records; ++r) {
    const std::string_view record(image.index.data() + static_cast<std::size_t>(r - 1) * tb::kOccurrenceBytes,
                                  tb::kOccurrenceBytes);
    RecordFields& f = fields[static_cast<std::size_t>(r)];
    f.line = field_value(record.substr(tb::kLineNumberColumn - 1, tb::kLineNumberWidth));
    f.word = field_value(record.substr(tb::kWordNumberColumn - 1, tb::kWordNumberWidth));
    f.next = field_value(record.substr(tb::kNextRecordColumn - 1, tb::kNextRecordWidth));
  }
  read_fault = false;
  if (!hand_on_entries(image, fields, read_fault)) {
    for (RecordFields& f : fields) f.entry = 0;
    read_fault = false;
    follow_chains(image, fields, read_fault);
  }
  return fields;
}

// The cp437 bytes that stand for letters beyond A-Z: the accented Latin ones, the ordinal
// letters, the f-hook and the Greek ones.
bool is_cp437_letter(unsigned char b) {
  const char32_t u = platform::cp437_to_unicode(b);
  return (u >= 0xC0 && u <= 0xFF && u != 0xD7 && u != 0xF7) || u == 0xAA || u == 0xBA || u == 0xB5 || u == 0x192 ||
         (u >= 0x391 && u <= 0x3C9);
}

// Whether a sentence runs on over all of `between`, the bytes between two words: blanks,
// line ends, apostrophes, hyphens and letters beyond A-Z only.
bool runs_on_over(std::string_view between) {
  static const std::array<bool, 256> kRunsOn = [] {
    std::array<bool, 256> on{};
    for (const char c : {' ', '\t', '\r', '\n', '\f', '\v', '\'', '-'}) on[static_cast<unsigned char>(c)] = true;
    for (int b = 128; b < 256; ++b) on[static_cast<std::size_t>(b)] = is_cp437_letter(static_cast<unsigned char>(b));
    return on;
  }();
  return std::all_of(between.begin(), between.end(), [](char c) { return kRunsOn[static_cast<unsigned char>(c)]; });
}

}  // namespace

std::vector<char> sequence_stops(const BaseImage& image, const TokenStream& s, SequenceStop stop) {
  std::vector<char> stops(s.size(), 0);
  if (stop == SequenceStop::kNone) return stops;
  // The words of the line the walk stands on, and the words of the lines before it: a
  // token's word in its line is its place less those.
  int line = 0;
  std::int64_t before = 0;
  std::vector<tb::WordPlace> words;
  const auto reach_line = [&](int wanted) {
    for (; line < wanted;) {
      before += static_cast<std::int64_t>(words.size());
      ++line;
      words.clear();
      if (line <= image.line_count()) {
        tb::for_each_word(image.line_text(line), [&words](std::size_t start, std::size_t length) {
          words.push_back({start, length});
        });
      }
    }
  };
  // The token before's line and the end of its word there.
  int last_line = 0;
  std::size_t last_end = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    reach_line(s.lines[i]);
    const std::int64_t k = s.places[i] - before;
    if (k < 0 || k >= static_cast<std::int64_t>(words.size())) {
      // A record that names a word its line lacks: no text to read between, so a run stops.
      stops[i] = 1;
      last_line = 0;
      continue;
    }
    const tb::WordPlace& word = words[static_cast<std::size_t>(k)];
    if (i > 0 && s.places[i] == s.places[i - 1] + 1) {
      const std::string_view text = image.line_text(s.lines[i]);
      bool stopped = true;
      if (last_line == 0) {
        // The token before could not be found in its line's text.
      } else if (last_line == s.lines[i]) {
        stopped = !runs_on_over(text.substr(last_end, word.start - last_end));
      } else {
        stopped = stop == SequenceStop::kLines || s.lines[i] - last_line > 1 ||
                  !runs_on_over(image.line_text(last_line).substr(last_end)) ||
                  !runs_on_over(text.substr(0, word.start));
      }
      stops[i] = stopped ? 1 : 0;
    }
    last_line = s.lines[i];
    last_end = word.start + word.length;
  }
  return stops;
}

TokenStream read_token_stream(const BaseImage& image, Places places) {
  TokenStream s;
  const int entries = image.entry_count();
  const std::vector<RecordFields> fields = reached_records(image, s.read_fault);
  const std::vector<int> ordered = text_order(fields);
  const std::size_t n = ordered.size();
  s.entries.resize(n);
  s.lines.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const RecordFields& f = fields[static_cast<std::size_t>(ordered[i])];
    s.entries[i] = f.entry;
    s.lines[i] = f.line;
  }
  if (places == Places::kCounted) {
    // A line the index names beyond the text has all the text's words before it.
    s.places.resize(n);
    const std::vector<std::int64_t> before = words_before_lines(image);
    for (std::size_t i = 0; i < n; ++i) {
      const auto line = std::min(static_cast<std::size_t>(s.lines[i]), before.size() - 1);
      s.places[i] = before[line] + fields[static_cast<std::size_t>(ordered[i])].word - 1;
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

std::vector<int> occurrence_lines(const BaseImage& image, bool& read_fault) {
  const std::vector<RecordFields> fields = reached_records(image, read_fault);
  std::vector<int> lines;
  lines.reserve(fields.size());
  for (const RecordFields& f : fields) {
    if (f.entry != 0 && f.line >= 1) lines.push_back(f.line);
  }
  return lines;
}

std::vector<int> chain_lengths_in_one_pass(const BaseImage& image) {
  // Only the entry of each record is kept, and each record's link is read as the pass
  // reaches it: a link goes forward, so the record it names is reached later.
  const int records = image.record_count();
  std::vector<int> entry(static_cast<std::size_t>(records) + 1, 0);
  for (int e = 1; e <= image.entry_count(); ++e) {
    const int head = field_value(image.entry_head_field(e));
    if (head == 0) continue;
    if (head < 1 || head > records || entry[static_cast<std::size_t>(head)] != 0) return {};
    entry[static_cast<std::size_t>(head)] = e;
  }
  std::vector<int> lengths(static_cast<std::size_t>(image.entry_count()) + 1, 0);
  const char* next_field = image.index.data() + (tb::kNextRecordColumn - 1);
  for (int r = 1; r <= records; ++r, next_field += tb::kOccurrenceBytes) {
    const int e = entry[static_cast<std::size_t>(r)];
    if (e == 0) continue;
    ++lengths[static_cast<std::size_t>(e)];
    const int next = field_value(std::string_view(next_field, tb::kNextRecordWidth));
    if (next == 0) continue;
    if (next <= r || next > records || entry[static_cast<std::size_t>(next)] != 0) return {};
    entry[static_cast<std::size_t>(next)] = e;
  }
  return lengths;
}

}  // namespace quaridex::tools
