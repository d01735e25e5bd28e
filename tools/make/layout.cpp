#include "tools/make/layout.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>

#include "platform/cp437.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_rule.hpp"
#include "tools/base/ending_signals.hpp"
#include "tools/base/files.hpp"
#include "tools/cli/messages.hpp"
#include "tools/text/encodings.hpp"
#include "tools/text/source_text.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

constexpr int kTabStop = 8;
constexpr char kCtrlZ = 26;

std::string_view trim_trailing_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The pieces of one line at most 72 characters each, handed to `emit`: broken after the
// last blank that keeps the piece within 72, or, when a word alone is longer, cut at 72.
// `emit` returns false to stop.
template <typename Emit>
bool wrap_line(std::string_view line, Emit& emit) {
  constexpr std::size_t kWidth = tb::kTextCharacters;
  line = trim_trailing_blanks(line);
  while (line.size() > kWidth) {
    std::size_t blank = line.rfind(' ', kWidth);
    const bool only_blanks_before = blank == std::string_view::npos || line.find_first_not_of(' ') >= blank;
    std::string_view piece;
    if (only_blanks_before) {
      piece = line.substr(0, kWidth);
      line.remove_prefix(kWidth);
    } else {
      piece = trim_trailing_blanks(line.substr(0, blank));
      line.remove_prefix(blank);
    }
    if (!emit(piece)) return false;
    const std::size_t start = line.find_first_not_of(' ');
    line.remove_prefix(start == std::string_view::npos ? line.size() : start);
  }
  return emit(line);
}

// What a byte of the source does to the line it is in: it is kept, ends the line, moves to
// a tab stop, becomes a blank (a control byte), or (128 and above) may need decoding.
enum ByteClass : std::uint8_t { kKept = 0, kLineEnd = 1, kTab = 2, kBlank = 4, kHigh = 8 };
constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 32; ++c) classes[static_cast<std::size_t>(c)] = kBlank;
  classes[127] = kBlank;
  for (int c = 128; c < 256; ++c) classes[static_cast<std::size_t>(c)] = kHigh;
  classes['\t'] = kTab;
  classes['\r'] = kLineEnd;
  classes['\n'] = kLineEnd;
  return classes;
}();

// Turns source lines into the lines of the text file: decoded when they hold bytes above
// 127 and the source asks for it, tabs expanded, control bytes made blanks, wrapped.
class LineCutter {
 public:
  explicit LineCutter(const Decoding& decoding) : decoding_(decoding) {}

  // One source line without its line end; `special` holds the classes of its bytes, and
  // `first_column` is the column its first byte has in the source file. `emit(text,
  // has_high, column)` takes each line with the source column it starts at, and returns
  // false to stop.
  template <typename Emit>
  bool cut(std::string_view line, unsigned special, std::int64_t first_column, Emit& emit) {
    const std::string_view source_line = line;
    const bool decoded = (special & kHigh) != 0 && (decoding_.utf8 || decoding_.fold);
    const bool expanded = (special & (kTab | kBlank)) != 0;
    if (decoded) {
      decoded_.clear();
      append_decoded(decoded_, line, decoding_, counts_);
      line = decoded_;
    }
    if (expanded) {
      expanded_.clear();
      for (const char c : line) {
        const unsigned kind = kByteClasses[static_cast<unsigned char>(c)];
        if (kind == kTab) {
          expanded_.append(kTabStop - expanded_.size() % kTabStop, ' ');
        } else if (kind == kBlank) {
          expanded_ += ' ';
        } else {
          expanded_ += c;
        }
      }
      line = expanded_;
    }
    const bool has_high = (special & kHigh) != 0;
    SourceWalk walk;
    auto with_place = [&](std::string_view piece) {
      const auto at = static_cast<std::size_t>(piece.data() - line.data());
      const std::size_t source_at =
          at == 0 || (!decoded && !expanded) ? at : source_offset(source_line, decoded, at, walk);
      return emit(piece, has_high, first_column + static_cast<std::int64_t>(source_at));
    };
    return wrap_line(line, with_place);
  }

  const DecodeCounts& counts() const { return counts_; }

 private:
  // How far the walk of a wrapped line's characters has come: the byte of the source line it
  // stands at, and the cut line's bytes made from those before it. The pieces of a line come
  // in order, so each piece's walk goes on from the last one's: a line is walked once
  // however many pieces it is cut into.
  struct SourceWalk {
    std::size_t from = 0;
    std::size_t out = 0;
  };

  // The byte of `source_line` whose character the cut line's byte `at` comes from, the
  // line having been decoded (with `decoded`) and its tabs expanded: worked out again
  // character by character, only for the rare line that is wrapped, from where `walk` stands.
  // REQUIRES: `at` no smaller than at the walk's last call.
  std::size_t source_offset(std::string_view source_line, bool decoded, std::size_t at, SourceWalk& walk) const {
    std::string one;
    DecodeCounts ignored;
    for (std::size_t& from = walk.from; from < source_line.size();) {
      std::size_t& out = walk.out;  // the cut line's bytes so far
      std::size_t next = from + 1;
      one.assign(1, source_line[from]);
      if (decoded && (source_line[from] & 0x80) != 0) {
        if (decoding_.utf8) {
          next = from;
          decode_utf8(source_line, next);
        }
        one.clear();
        append_decoded(one, source_line.substr(from, next - from), decoding_, ignored);
      }
      std::size_t width = 0;
      for (const char c : one) width += c == '\t' ? kTabStop - (out + width) % kTabStop : 1;
      if (out + width > at) return from;
      out += width;
      from = next;
    }
    return source_line.size();
  }

  Decoding decoding_;
  std::string decoded_;
  std::string expanded_;
  DecodeCounts counts_;
};

// Hands each line of the text file made from `text` to `emit`, in order, with where it
// starts in the source, until it returns false. A source line without tabs, control bytes
// or bytes to decode is passed on as it stands; only the others are copied.
//
// With `source_bytes`, the text is a conversion of the source, and a piece's column is worked
// back to the source's own bytes: from the last piece's where they add up (`adds_up`), so that
// a line is counted once however many pieces it is cut into, else from the line's start.
//
// `lines_before` counts the source lines before `text`, and those of `text` are added to it,
// for a source handed on in pieces cut after a line end; only its last piece can end in the
// Ctrl-Z that is dropped.
template <typename Emit>
bool for_each_line(std::string_view text, LineCutter& cutter, Emit&& emit,
                   const std::function<std::size_t(std::string_view)>* source_bytes, bool adds_up,
                   std::int64_t& lines_before) {
  if (!text.empty() && text.back() == kCtrlZ) text.remove_suffix(1);
  std::size_t at = 0;
  std::int64_t& source_line = lines_before;
  // Each pass takes one source line: there are bytes left, so a line is open, even one of
  // control bytes alone or an empty one before a line end.
  while (at < text.size()) {
    std::size_t end = at;
    unsigned special = 0;  // the classes met, kKept apart
    for (unsigned c; end < text.size() && (c = kByteClasses[static_cast<unsigned char>(text[end])]) != kLineEnd;
         ++end) {
      special |= c;
    }
    ++source_line;
    const std::string_view line = text.substr(at, end - at);
    std::size_t counted = 0;         // the line's bytes whose source bytes are counted
    std::size_t counted_source = 0;  // and those source bytes
    auto placed = [&](std::string_view piece, bool has_high, std::int64_t column) {
      if (source_bytes != nullptr && column > 1) {
        const auto before = static_cast<std::size_t>(column - 1);
        if (adds_up && before >= counted) {
          counted_source += (*source_bytes)(line.substr(counted, before - counted));
          counted = before;
          column = static_cast<std::int64_t>(counted_source) + 1;
        } else {
          column = static_cast<std::int64_t>((*source_bytes)(line.substr(0, before))) + 1;
        }
      }
      return emit(piece, has_high, SourcePlace{source_line, column});
    };
    if (!cutter.cut(line, special, 1, placed)) return false;
    if (end == text.size()) break;
    at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return true;
}

template <typename Emit>
void for_each_line(std::string_view text, LineCutter& cutter, Emit&& emit,
                   const std::function<std::size_t(std::string_view)>* source_bytes = nullptr, bool adds_up = false) {
  std::int64_t lines = 0;
  for_each_line(text, cutter, emit, source_bytes, adds_up, lines);
}

// The same for a source in slot form: each slot's 72 characters are one line, its text
// starting after the slot's prefix.
template <typename Emit>
bool for_each_slot_line(std::string_view text, LineCutter& cutter, Emit&& emit, std::int64_t& lines_before) {
  std::int64_t& source_line = lines_before;
  for (std::size_t at = 0; at < text.size(); at += tb::kTextSlotBytes) {
    const std::string_view line = trim_trailing_blanks(text.substr(at + tb::kTextPrefixBytes, tb::kTextCharacters));
    unsigned special = 0;
    for (const char c : line) special |= kByteClasses[static_cast<unsigned char>(c)];
    ++source_line;
    auto placed = [&](std::string_view piece, bool has_high, std::int64_t column) {
      return emit(piece, has_high, SourcePlace{source_line, column});
    };
    if (!cutter.cut(line, special, tb::kTextPrefixBytes + 1, placed)) return false;
  }
  return true;
}

template <typename Emit>
void for_each_slot_line(std::string_view text, LineCutter& cutter, Emit&& emit) {
  std::int64_t lines = 0;
  for_each_slot_line(text, cutter, emit, lines);
}

// Every line of the text file of a whole source, read as `source` says, as build_base_files
// reads it; what the decoding counted is returned.
template <typename Emit>
DecodeCounts for_each_source_line(const ReadSource& source, bool fold, Emit&& emit) {
  LineCutter cutter(Decoding{source.form == TextForm::kUtf8, fold});
  if (source.form == TextForm::kSlots) {
    for_each_slot_line(source.text, cutter, emit);
  } else {
    for_each_line(source.text, cutter, emit, source.source_bytes ? &source.source_bytes : nullptr,
                  source.source_bytes_add_up);
  }
  return cutter.counts();
}

// ---- Letters outside A-Z, for the warning about split words ----------------------------

// The cp437 bytes that are letters outside A-Z: the accented Latin letters and the Greek.
constexpr std::array<bool, 256> kOtherLetters = [] {
  std::array<bool, 256> letters{};
  for (int b = 0x80; b <= 0x9A; ++b) letters[static_cast<std::size_t>(b)] = true;
  for (int b = 0xA0; b <= 0xA5; ++b) letters[static_cast<std::size_t>(b)] = true;
  for (int b = 0xE0; b <= 0xEE; ++b) letters[static_cast<std::size_t>(b)] = b != 0xEC;
  return letters;
}();

// A cp437 letter as its capital, in UTF-8, for the warning.
void append_capital_utf8(std::string& out, unsigned char b) {
  if (tb::is_letter(static_cast<char>(b))) {
    out += tb::to_capital(static_cast<char>(b));
    return;
  }
  char32_t cp = platform::cp437_to_unicode(b);
  if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) || (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2)) cp -= 0x20;
  platform::append_utf8(out, cp);
}
// `value` (0 to the field's largest) right-aligned in the `width` blanks at `field`.
void put_number(char* field, int width, int value) {
  char* at = field + width;
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && at > field);
}

// A word's key, its first 14 letters in capitals, zero-filled to 16 bytes and held as two
// big-endian numbers, so that comparing the numbers compares the bytes. Zeros sort before
// any letter just as the list's padding blanks do, so keys sort in the list's order.
struct Key {
  std::uint64_t high = 0;  // letters 1 to 8
  std::uint64_t low = 0;   // letters 9 to 14
  bool operator==(const Key&) const = default;
  bool operator<(const Key& other) const { return high != other.high ? high < other.high : low < other.low; }
  // The letters, written to `out` (room for 14), their number returned.
  std::size_t write(char* out) const {
    std::size_t n = 0;
    for (const std::uint64_t part : {high, low}) {
      for (int b = 7; b >= 0 && n < static_cast<std::size_t>(tb::kKeyLetters); --b) {
        const auto c = static_cast<char>((part >> (8 * b)) & 0xFFu);
        if (c == 0) return n;
        out[n++] = c;
      }
    }
    return n;
  }
};

// The key of the word of `length` letters at `start` of `text`. The build keys every word
// of the text, so each of the two numbers is read from eight bytes at once where the text
// holds them: the bytes past the word are cleared, and clearing the 32 bit of every byte
// folds all the letters at once, as letter_capital folds one.
Key key_of_word(std::string_view text, std::size_t start, std::size_t length) {
  // `count` letters (1 to 8) from `at` in capitals, the first in the top byte.
  const auto packed_capitals = [text](std::size_t at, std::size_t count) {
    constexpr std::uint64_t kFold = 0xDFDFDFDFDFDFDFDFu;
    std::uint64_t bytes = 0;
    if (at + 8 <= text.size()) {
      std::memcpy(&bytes, text.data() + at, 8);
      if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
      return bytes & (~std::uint64_t{0} << (8 * (8 - count))) & kFold;
    }
    for (std::size_t k = 0; k < count; ++k) {
      bytes |= std::uint64_t{static_cast<unsigned char>(tb::letter_capital(text[at + k]))} << (8 * (7 - k));
    }
    return bytes;
  };
  const std::size_t letters = std::min(length, static_cast<std::size_t>(tb::kKeyLetters));
  Key key;
  key.high = packed_capitals(start, std::min<std::size_t>(letters, 8));
  if (letters > 8) key.low = packed_capitals(start + 8, letters - 8);
  return key;
}

// A number as its right-aligned decimal field, counted up in place: the line, word and
// record numbers all go up by one, so each record's fields are copied, never worked out.
template <int Width>
struct FieldCount {
  std::array<char, Width> places = [] {
    std::array<char, Width> zero;
    zero.fill(' ');
    zero.back() = '0';
    return zero;
  }();
  void count_up() {
    for (int i = Width - 1; i >= 0; --i) {
      char& place = places[static_cast<std::size_t>(i)];
      if (place == '9') {
        place = '0';
        continue;
      }
      place = place == ' ' ? '1' : static_cast<char>(place + 1);
      return;
    }
  }
  void reset() { *this = FieldCount(); }
  void put(char* field) const { std::memcpy(field, places.data(), places.size()); }
};

// One listed word: its key, and the first and (so far) last record of its chain.
struct Word {
  Key key;
  int head;
  int last;
};

// The words by key, in order of first sight: open addressing in a power-of-two table of
// word numbers, kept at most half full, over a dense list of words. The builder looks up
// every word of the text here.
class WordTable {
 public:
  explicit WordTable(std::size_t expected_words) : slots_(1 << 12, kFree) { words_.reserve(expected_words); }

  // The word of `key`, added with no records when it is new.
  Word& find_or_add(const Key& key) {
    if (2 * (words_.size() + 1) > slots_.size()) grow();
    int& slot = slots_[probe(slots_, key)];
    if (slot == kFree) {
      slot = static_cast<int>(words_.size());
      words_.push_back({key, 0, 0});
    }
    return words_[static_cast<std::size_t>(slot)];
  }
  std::vector<Word>& words() { return words_; }
  std::size_t size() const { return words_.size(); }

 private:
  static constexpr int kFree = -1;

  std::size_t probe(const std::vector<int>& slots, const Key& key) const {
    const std::size_t mask = slots.size() - 1;
    std::uint64_t h = key.high * 0x9E3779B97F4A7C15u + key.low;
    h = (h ^ (h >> 31)) * 0xC2B2AE3D27D4EB4Fu;
    std::size_t at = static_cast<std::size_t>(h ^ (h >> 29)) & mask;
    while (slots[at] != kFree && !(words_[static_cast<std::size_t>(slots[at])].key == key)) at = (at + 1) & mask;
    return at;
  }
  void grow() {
    std::vector<int> bigger(slots_.size() * 2, kFree);
    for (std::size_t id = 0; id < words_.size(); ++id) bigger[probe(bigger, words_[id].key)] = static_cast<int>(id);
    slots_.swap(bigger);
  }

  std::vector<int> slots_;
  std::vector<Word> words_;
};

// A base laid out line by line: each line's slot and the records of its words are written
// as the line comes, and each record is linked from the one its word had before. `finish`
// checks the limits and writes the word list.
class BaseLayout {
 public:
  BaseLayout(const std::set<std::string>& stopwords, std::size_t expected_lines, std::size_t expected_records)
      : stopwords_(stopwords), words_(std::min<std::size_t>(expected_records, tb::kLargestFiveDigit)) {
    // Room for the expected size, at most a full base: pages never written cost nothing,
    // while growing would copy the bytes and touch twice the memory.
    const auto most = static_cast<std::size_t>(tb::kLargestFiveDigit);
    files_.text.reserve(std::min(expected_lines, most) * tb::kTextSlotBytes);
    files_.index.reserve(std::min(expected_records, most) * tb::kOccurrenceBytes);
  }

  // Adds a line of the text file; false once the base has passed the format's limits, and
  // then nothing more may be added. `has_high` says the line may hold letters outside A-Z.
  bool add_line(std::string_view text, bool has_high) {
    if (has_high) notes_.note_split_words(text);
    notes_.note_line(text);
    ++line_count_;
    line_field_.count_up();
    word_field_.reset();
    const std::size_t slot = files_.text.size();
    files_.text.append(tb::kTextSlotBytes, ' ');
    char* const slot_at = files_.text.data() + slot;
    // Lines handed in by a caller may be longer than a slot; only the words count then.
    std::memcpy(slot_at + tb::kTextPrefixBytes, text.data(), std::min<std::size_t>(text.size(), tb::kTextCharacters));
    slot_at[tb::kTextSlotBytes - 2] = '\r';
    slot_at[tb::kTextSlotBytes - 1] = '\n';

    int word_number = 0;
    tb::for_each_word(text, [&](std::size_t start, std::size_t length) {
      ++word_number;
      word_field_.count_up();
      const Key key = key_of_word(text, start, length);
      if (length >= static_cast<std::size_t>(tb::kKeyLetters)) notes_.note_long_word(text.substr(start, length));
      if (!stopwords_.empty() && is_stopword(key)) return;
      add_record(words_.find_or_add(key));
    });
    if (word_number > widest_line_) widest_line_ = word_number, widest_line_number_ = static_cast<long>(line_count_);
    return !passed_limits();
  }

  void fill_report(BuildReport& report) const {
    report.lines = static_cast<long>(line_count_);
    report.words = static_cast<long>(words_.size());
    report.occurrences = static_cast<long>(record_count_);
    notes_.fill_report(report);
  }

  // Moves the finished files to `files`, or leaves them and says why in `error`.
  bool finish(std::string_view source_name, BaseFiles& files, std::string& error) {
    std::vector<Word>& words = words_.words();
    const long line_count = static_cast<long>(line_count_);
    const long record_count = static_cast<long>(record_count_);
    const long word_count = static_cast<long>(words.size());
    if (passed_limits()) {
      error = tool_message(source_name, "",
                           "too large for a text base: " + counted(line_count, "line", "lines") + ", " +
                               counted(record_count, "occurrence", "occurrences") + ", " +
                               counted(word_count, "word", "words") + "; a base holds at most " +
                               with_commas(tb::kLargestFiveDigit) + " of each");
      return false;
    }
    if (widest_line_ > tb::kLargestWordNumber) {
      error = tool_message(
          source_name, "line " + std::to_string(widest_line_number_),
          std::to_string(widest_line_) + " words; a line holds at most " + std::to_string(tb::kLargestWordNumber));
      return false;
    }
    std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.key < b.key; });
    files_.list.assign(words.size() * tb::kWordEntryBytes, ' ');
    char* entry = files_.list.data();
    for (const Word& w : words) {
      w.key.write(entry);
      put_number(entry + tb::kWordFieldBytes + tb::kWordGapBytes, tb::kChainHeadBytes, w.head);
      entry += tb::kWordEntryBytes;
    }
    files = std::move(files_);
    return true;
  }

 private:
  // Past five digits the fields wrap round; `finish` refuses such a text anyway.
  void add_record(Word& word) {
    const auto record = static_cast<int>(++record_count_);
    record_field_.count_up();
    char fields[tb::kOccurrenceBytes];
    std::memset(fields, ' ', tb::kUnusedWidth);
    line_field_.put(fields + tb::kLineNumberColumn - 1);
    word_field_.put(fields + tb::kWordNumberColumn - 1);
    FieldCount<tb::kNextRecordWidth>().put(fields + tb::kNextRecordColumn - 1);
    files_.index.append(fields, sizeof fields);
    if (word.last == 0) {
      word.head = record;
    } else {
      char* const earlier = files_.index.data() + static_cast<std::size_t>(word.last - 1) * tb::kOccurrenceBytes;
      record_field_.put(earlier + tb::kNextRecordColumn - 1);
    }
    word.last = record;
  }

  bool passed_limits() const {
    constexpr auto kMost = static_cast<std::size_t>(tb::kLargestFiveDigit);
    return line_count_ > kMost || record_count_ > kMost || words_.size() > kMost;
  }

  bool is_stopword(const Key& key) const {
    char letters[tb::kKeyLetters];
    return stopwords_.count(std::string(letters, key.write(letters))) != 0;
  }

  const std::set<std::string>& stopwords_;
  WordTable words_;
  BaseFiles files_;
  std::size_t line_count_ = 0;
  std::size_t record_count_ = 0;
  FieldCount<tb::kLineNumberWidth> line_field_;
  FieldCount<tb::kWordNumberWidth> word_field_;
  FieldCount<tb::kNextRecordWidth> record_field_;
  int widest_line_ = 0;
  long widest_line_number_ = 0;
  WordNotes notes_;
};

}  // namespace

void WordNotes::note_long_word(std::string_view word) {
  const std::string capitals = tb::to_capitals(word);
  long_words_[capitals.substr(0, static_cast<std::size_t>(tb::kKeyLetters))].insert(capitals);
}

// Counts the words of the line that hold letters outside A-Z, which split them, and keeps
// the first few as examples: "CAFÉ → CAF".
void WordNotes::note_split_words(std::string_view text) {
  const auto is_word_byte = [](char c) { return tb::is_letter(c) || kOtherLetters[static_cast<unsigned char>(c)]; };
  for (std::size_t i = 0; i < text.size();) {
    if (!is_word_byte(text[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    bool other = false;
    for (; i < text.size() && is_word_byte(text[i]); ++i) other = other || !tb::is_letter(text[i]);
    if (!other) continue;
    ++split_words_;
    if (split_examples_.size() == kSplitExamples) continue;
    const std::string_view word = text.substr(start, i - start);
    std::string example;
    for (const char c : word) append_capital_utf8(example, static_cast<unsigned char>(c));
    example += " \u2192";
    bool any = false;
    tb::for_each_word(word, [&](std::size_t at, std::size_t length) {
      example += ' ' + tb::to_capitals(word.substr(at, length));
      any = true;
    });
    if (!any) example += " no word";
    if (std::find(split_examples_.begin(), split_examples_.end(), example) == split_examples_.end()) {
      split_examples_.push_back(std::move(example));
    }
  }
}

void WordNotes::note_line(std::string_view text) {
  nonblank_characters_ += static_cast<long>(text.size()) - std::count(text.begin(), text.end(), ' ');
}

void WordNotes::fill_report(BuildReport& report) const {
  report.nonblank_characters = nonblank_characters_;
  report.split_words = split_words_;
  report.split_examples = split_examples_;
  report.merged_words = 0;
  report.merged_example.clear();
  for (const auto& [key, words] : long_words_) {
    if (words.size() < 2) continue;
    // The words beyond 14 letters that share their key with another: all but one of 14.
    report.merged_words += static_cast<long>(words.size()) - (words.begin()->size() == key.size() ? 1 : 0);
    if (report.merged_example.empty()) {
      report.merged_example = *words.begin() + " and " + *std::next(words.begin()) + " as " + key;
    }
  }
}

std::vector<std::string> split_into_lines(std::string_view text) {
  std::vector<std::string> lines;
  LineCutter cutter(Decoding{});
  for_each_line(text, cutter, [&](std::string_view line, bool, SourcePlace) {
    lines.emplace_back(line);
    return true;
  });
  return lines;
}

std::set<std::string> read_stopword_keys(std::string_view content) {
  std::set<std::string> keys;
  tb::for_each_word(content, [&](std::size_t start, std::size_t length) {
    keys.insert(tb::word_key(content.substr(start, length)));
  });
  return keys;
}

bool read_stopword_file(const std::string& path, std::size_t most, std::set<std::string>& keys, std::string& error,
                        const std::function<void()>& before_waiting) {
  std::string content;
  if (!read_whole_file(path, content, error, most, before_waiting)) return false;
  keys = read_stopword_keys(content);
  return true;
}

bool make_base_files(const std::vector<std::string>& lines, const std::set<std::string>& stopwords,
                     std::string_view source_name, BaseFiles& files, std::string& error) {
  std::size_t bytes = 0;
  for (const std::string& line : lines) bytes += line.size();
  // A record for at most every second byte.
  BaseLayout layout(stopwords, lines.size(), bytes / 2 + lines.size());
  for (const std::string& line : lines) {
    // A volume laid out on a thread of its own gives up on a signal; the build's thread
    // acts on it.
    if (noted_ending_signal() != 0) return false;
    const bool has_high = std::any_of(line.begin(), line.end(), [](char c) { return (c & 0x80) != 0; });
    if (!layout.add_line(line, has_high)) break;
  }
  return layout.finish(source_name, files, error);
}

DecodeCounts for_each_text_line(const ReadSource& source, bool fold,
                                const std::function<bool(std::string_view text, SourcePlace place)>& take) {
  return for_each_source_line(source, fold,
                              [&](std::string_view line, bool, SourcePlace place) { return take(line, place); });
}

struct TextLineFeed::State {
  State(const ReadSource& source, bool fold, Take take_lines)
      : slots(source.form == TextForm::kSlots),
        source_bytes(source.source_bytes),
        source_bytes_add_up(source.source_bytes_add_up),
        cutter(Decoding{source.form == TextForm::kUtf8, fold}),
        take(std::move(take_lines)) {}
  bool slots;
  std::function<std::size_t(std::string_view)> source_bytes;
  bool source_bytes_add_up;
  LineCutter cutter;
  Take take;
  std::string held;  // the text after the last whole line (or slot) handed on
  std::int64_t lines = 0;
  bool going = true;

  // The held text up to `end` as lines.
  bool hand_on(std::size_t end) {
    const std::string_view text = std::string_view(held).substr(0, end);
    auto emit = [&](std::string_view line, bool, SourcePlace place) { return take(line, place); };
    going = slots
                ? for_each_slot_line(text, cutter, emit, lines)
                : for_each_line(text, cutter, emit, source_bytes ? &source_bytes : nullptr, source_bytes_add_up, lines);
    held.erase(0, end);
    return going;
  }
};

TextLineFeed::TextLineFeed(const ReadSource& source, bool fold, Take take)
    : state_(std::make_unique<State>(source, fold, std::move(take))) {}

TextLineFeed::~TextLineFeed() = default;

bool TextLineFeed::feed(std::string_view text) {
  State& s = *state_;
  if (!s.going) return false;
  s.held += text;
  if (s.slots) return s.hand_on(s.held.size() - s.held.size() % tb::kTextSlotBytes);
  // Up to the last line end whose line is whole: a CR at the very end may yet be a CR LF.
  std::size_t end = s.held.find_last_of("\r\n");
  if (end != std::string::npos && end + 1 == s.held.size() && s.held[end] == '\r') {
    end = end == 0 ? std::string::npos : s.held.find_last_of("\r\n", end - 1);
  }
  return end == std::string::npos || s.hand_on(end + 1);
}

bool TextLineFeed::finish() {
  State& s = *state_;
  return s.going && s.hand_on(s.held.size());
}

const DecodeCounts& TextLineFeed::counts() const { return state_->cutter.counts(); }

std::size_t TextLineFeed::held() const { return state_->held.size(); }

bool build_base_files(std::string_view source, const BuildOptions& options, std::string_view source_name,
                      BaseFiles& files, BuildReport& report, std::string& error) {
  ReadSource read;
  std::string fault;
  if (!read_source(source, options.encoding, read, fault)) {
    error = tool_message(source_name, "", fault);
    return false;
  }
  report.encoding = read.encoding;
  report.encoding_assumed = read.assumed;
  // At most a line for each byte, and a record for every second byte.
  BaseLayout layout(options.stopwords, read.text.size() + 1, read.text.size() / 2 + 1);
  SourceMapWriter places;
  const bool keep_places = !options.source_file.empty();
  bool wrapped_seen = false;
  std::int64_t last_line = 0;
  const auto add = [&](std::string_view line, bool has_high, SourcePlace place) {
    if (place.line == last_line && !wrapped_seen) {
      wrapped_seen = true;
      stop_if_asked("line-wrapped");
    }
    last_line = place.line;
    if (keep_places) places.add(place);
    return layout.add_line(line, has_high);
  };
  const DecodeCounts counts = for_each_source_line(read, options.fold, add);
  report.unknown_characters = counts.unknown;
  report.folded_letters = counts.folded;
  report.script_letters = counts.scripts;
  report.unknown_examples = counts.unknown_examples;
  layout.fill_report(report);
  if (!layout.finish(source_name, files, error)) return false;
  if (keep_places) {
    files.sources = places.text({options.source_file, read.encoding, options.fold, source.size(), source_hash(source)});
  }
  return true;
}

bool build_base_files(std::string_view source, const std::set<std::string>& stopwords, std::string_view source_name,
                      BaseFiles& files, std::string& error) {
  BuildOptions options;
  options.stopwords = stopwords;
  BuildReport report;
  return build_base_files(source, options, source_name, files, report, error);
}

std::string build_summary(std::string_view name, const BuildReport& report) {
  const long fullest = std::max({report.lines, report.words, report.occurrences});
  // To the nearest whole per cent, but a base short of the limits never shows 100%.
  long percent = (fullest * 100 + tb::kLargestFiveDigit / 2) / tb::kLargestFiveDigit;
  if (percent == 100 && fullest < tb::kLargestFiveDigit) percent = 99;
  std::string line = std::string(name) + ": " + counted(report.lines, "line", "lines") + ", " +
                     counted(report.words, "word", "words") + ", " +
                     counted(report.occurrences, "occurrence", "occurrences") + " (" + std::to_string(percent) +
                     "% of the format's capacity)";
  return line + characters_changed(report);
}

std::string characters_changed(const BuildReport& report) {
  std::string said;
  if (report.folded_letters > 0) {
    said += "; " + with_commas(static_cast<long>(report.folded_letters)) +
            (report.folded_letters == 1 ? " letter" : " letters") + " outside A-Z written as A-Z letters";
  }
  std::vector<ScriptLetters> scripts = report.script_letters;
  std::stable_sort(scripts.begin(), scripts.end(),
                   [](const ScriptLetters& a, const ScriptLetters& b) { return a.letters > b.letters; });
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const long letters = static_cast<long>(scripts[i].letters);
    said += (i == 0                    ? "; "
             : i + 1 == scripts.size() ? " and "
                                       : ", ") +
            with_commas(letters) + (i == 0 ? (letters == 1 ? " letter" : " letters") : std::string()) + " of " +
            scripts[i].script;
  }
  if (!scripts.empty()) said += " written in Latin letters";
  if (report.unknown_characters > 0) {
    said += "; " + with_commas(static_cast<long>(report.unknown_characters)) +
            (report.unknown_characters == 1 ? " character" : " characters") + " without an ASCII form became '?'";
  }
  return said;
}

std::string split_words_warning(std::string_view source_name, const BuildReport& report, bool folded) {
  if (report.split_words == 0) return {};
  std::string examples;
  for (const std::string& e : report.split_examples) examples += (examples.empty() ? "" : ", ") + e;
  const std::string fault = with_commas(report.split_words) + (report.split_words == 1 ? " word was" : " words were") +
                            " split by letters outside A-Z (" + examples + ")" +
                            (folded ? "" : "; without --keep-letters they are written as A-Z letters");
  return tool_message(source_name, "warning", fault);
}

std::string encoding_warning(std::string_view source_name, const BuildReport& report) {
  if (!report.encoding_assumed) return {};
  return tool_message(
      source_name, "warning",
      "not UTF-8, so read as " + report.encoding + "; --encoding NAME reads it as another (cp437 for a DOS text)");
}

std::string merged_words_warning(std::string_view source_name, const BuildReport& report) {
  if (report.merged_words == 0) return {};
  return tool_message(
      source_name, "note",
      with_commas(report.merged_words) +
          (report.merged_words == 1 ? " word longer than 14 letters shares" : " words longer than 14 letters share") +
          " the first 14 with another word, and the list holds them as one (" + report.merged_example +
          "): a query for one finds them all");
}

std::string unsearchable_warning(std::string_view source_name, const BuildReport& report) {
  const auto unknown = static_cast<long>(report.unknown_characters);
  if (report.nonblank_characters == 0 || (report.occurrences > 0 && unknown * 2 <= report.nonblank_characters)) {
    return {};
  }
  std::string examples;
  for (const std::string& e : report.unknown_examples) examples += (examples.empty() ? "" : " ") + e;
  const std::string held = unknown == 0 ? std::string()
                                        : with_commas(unknown) + " of its " + with_commas(report.nonblank_characters) +
                                              " characters other than blanks became '?' (" + examples + ")";
  std::string fault = "almost unsearchable: ";
  if (report.occurrences == 0) {
    fault += "it holds no word" + (held.empty() ? std::string() : "; " + held);
  } else {
    fault += held;
  }
  return tool_message(source_name, "warning", fault);
}

std::vector<std::string> build_warnings(std::string_view source_name, const BuildReport& report, bool folded) {
  std::vector<std::string> lines;
  for (std::string line : {encoding_warning(source_name, report), split_words_warning(source_name, report, folded),
                           merged_words_warning(source_name, report), unsearchable_warning(source_name, report)}) {
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace quaridex::tools
