#include "tools/query/direct_find.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <ostream>
#include <string_view>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/cp437.hpp"
#include "textbase/merge.hpp"
#include "textbase/records.hpp"
#include "textbase/result_page.hpp"
#include "textbase/textbase_format.hpp"
#include "tools/base/volume_jobs.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/messages.hpp"
#include "tools/output/rows.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// The row's columns, as the page builder lays them out.
constexpr int kIdColumns = tb::kIdColumns;
constexpr int kLineColumns = tb::kLineColumns;

// Rows are gathered up to this many bytes and then written at once: as many as standard
// output's buffer holds (tools/output/standard_output.hpp), which then writes them as they
// stand instead of copying them.
constexpr std::size_t kWriteBytes = std::size_t{1} << 16;

// The text of a slot before its CR LF, and the numbers of a record, are read in pieces of 8
// bytes.
constexpr std::size_t kPieceBytes = 8;
static_assert(tb::kTextCharacters % kPieceBytes == 0);

// One record of a chain, with what its row and the merge take from it: the decimal read
// rule's values of its three numbers, and how many digits its line field holds (the row
// shows the field with its blanks stripped: those digits).
struct Link {
  int line = 0;
  int word = 0;
  int next = 0;
  int line_digits = 0;
};

// The bytes a text-mode read changes or stops at: taken from memory as they stand, they
// would not be what the program reads.
constexpr bool is_odd_byte(char c) { return c == '\0' || c == '\n' || c == '\r' || c == tb::kCtrlZ; }

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;

// "00" to "99", two characters each.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The number field of `Width` bytes at `field`, when it is blanks, then digits, then
// blanks: its digits' count in `count` and their value in `value` (0 when there are none,
// as the decimal read rule reads an empty field). False for any other byte, which the page
// builder would strip or stop at in its own way.
template <int Width>
bool plain_number(const char* field, int& count, int& value) {
  int i = 0;
  while (i < Width && field[i] == ' ') ++i;
  const int first = i;
  int number = 0;
  for (unsigned digit = 0; i < Width && (digit = static_cast<unsigned char>(field[i]) - '0') <= 9; ++i) {
    number = number * 10 + static_cast<int>(digit);
  }
  count = i - first;
  value = number;
  while (i < Width && field[i] == ' ') ++i;
  return i == Width;
}

// Record `record` as a Link, when it is whole and plain; false when it is not, or when
// `record` is not from 1 to `limit`.
// REQUIRES: the index holds `limit` records whole.
bool read_plain_record(std::string_view index, int record, int limit, Link& link) {
  static_assert(tb::kUnusedWidth == 3);
  if (record < 1 || record > limit) return false;
  const char* bytes = index.data() + (static_cast<std::size_t>(record) - 1) * tb::kOccurrenceBytes;
  if (is_odd_byte(bytes[0]) || is_odd_byte(bytes[1]) || is_odd_byte(bytes[2])) return false;
  int count = 0;
  return plain_number<tb::kLineNumberWidth>(bytes + tb::kLineNumberColumn - 1, link.line_digits, link.line) &&
         plain_number<tb::kWordNumberWidth>(bytes + tb::kWordNumberColumn - 1, count, link.word) &&
         plain_number<tb::kNextRecordWidth>(bytes + tb::kNextRecordColumn - 1, count, link.next);
}

// What a row and the merge take from a record, in 32 bits: the line (17 bits: up to
// 99,999), the word number (7 bits: up to 99) and how many digits the line field shows (3
// bits), which with the line gives them back, zeros and all.
using Entry = std::uint32_t;
constexpr int kWordShift = 17;
constexpr int kDigitsShift = 24;
constexpr Entry kLineMask = (Entry{1} << kWordShift) - 1;
constexpr Entry kWordMask = 0x7F;
static_assert(tb::kLargestFiveDigit <= kLineMask && tb::kLargestWordNumber <= kWordMask);
static_assert(tb::kLineNumberWidth < 8);  // the digits' count leaves the high bits 0

Entry entry_of(int line, int word, int line_digits) {
  return static_cast<Entry>(line) | static_cast<Entry>(word) << kWordShift |
         static_cast<Entry>(line_digits) << kDigitsShift;
}
int entry_line(Entry e) { return static_cast<int>(e & kLineMask); }
int entry_word(Entry e) { return static_cast<int>(e >> kWordShift & kWordMask); }
int entry_digits(Entry e) { return static_cast<int>(e >> kDigitsShift); }

// The line field's digits as the row shows them, eight characters, blanks after them: the
// line's last `digits` digits, zeros and all. The five digits of the line are put
// together from two pairs and one digit, then shifted down to the ones shown.
std::uint64_t shown_digits(Entry e) {
  const auto line = static_cast<unsigned>(entry_line(e));
  const auto digits = static_cast<unsigned>(entry_digits(e));
  std::uint16_t middle = 0;
  std::uint16_t last = 0;
  std::memcpy(&middle, &kDigitPairs[2 * (line / 100 % 100)], 2);
  std::memcpy(&last, &kDigitPairs[2 * (line % 100)], 2);
  const std::uint64_t five = ('0' + line / 10000 % 10) | std::uint64_t{middle} << 8 | std::uint64_t{last} << 24;
  // digits is 0 to 5: the shifts stay below 64.
  return (five << 8 >> (8 * (6 - digits))) | (kOnes * ' ') << (8 * digits);
}

// Sixteen bytes as one value, compared a byte at a time (each byte of a comparison is 0 or
// all ones): the compiler's vector operations, one instruction each where the machine has
// them.
using Bytes16 = signed char __attribute__((vector_size(16)));
using UnsignedBytes16 = unsigned char __attribute__((vector_size(16)));

// `x` with `n` added to each byte, wrapping past 127 as a byte does: the sum is taken on
// unsigned bytes, where wrapping is the rule, and read back as signed ones.
Bytes16 wrapping_add(Bytes16 x, unsigned char n) {
  return std::bit_cast<Bytes16>(static_cast<UnsignedBytes16>(std::bit_cast<UnsignedBytes16>(x) + n));
}

#if !defined(__SSE2__)
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// The high bits of eight bytes gathered into one byte, byte i's at bit i: a multiplication
// moves byte i's high bit to bit 56 + i, and no two of the products meet.
unsigned gather_highs(std::uint64_t highs) {
  constexpr std::uint64_t kGather = 0x0102040810204080ULL;
  return static_cast<unsigned>(((highs >> 7) * kGather) >> 56);
}
#endif

// Bit i set when byte i of `v` (0 or all ones) is all ones.
unsigned bits_of(Bytes16 v) {
#if defined(__SSE2__)
  return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(v)));
#else
  std::uint64_t halves[2];
  std::memcpy(halves, &v, sizeof halves);
  return gather_highs(halves[0] & kHighs) | gather_highs(halves[1] & kHighs) << kPieceBytes;
#endif
}

// The value of eight digits of 0 to 9 a byte, the first byte's the most significant: pairs,
// then fours, then all eight, none of the sums reaching past its lane.
std::uint32_t eight_digits(std::uint64_t v) {
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
  return static_cast<std::uint32_t>((v * 10000 + (v >> 32)) & 0xFFFFFFFFULL);
}

// Record `record` as build writes it: the unused field blank and each number right-aligned,
// blanks then digits, with at least one digit in the line field. Such a record is plain,
// and read_plain_record reads the same values from it; any other record is left to
// read_plain_record. Its bytes 0-7 (the unused and line fields) and 7-14 (the line's last
// digit, the word and the next fields) are read as two halves of sixteen bytes.
// REQUIRES: `bytes` is the record's first byte and 15 bytes may be read from there.
bool read_built_record(const char* bytes, Entry& entry, int& next) {
  static_assert(tb::kUnusedWidth == 3 && tb::kLineNumberColumn == 4 && tb::kLineNumberWidth == 5 &&
                tb::kWordNumberColumn == 9 && tb::kWordNumberWidth == 2 && tb::kNextRecordColumn == 11 &&
                tb::kNextRecordWidth == 5 && tb::kOccurrenceBytes == 15);
  std::uint64_t halves[2];
  std::memcpy(&halves[0], bytes, kPieceBytes);
  std::memcpy(&halves[1], bytes + 7, kPieceBytes);
  Bytes16 x;
  std::memcpy(&x, halves, sizeof x);
  // Bit i for byte i of the sixteen: 80 more takes 0 to 9 to -128 to -119, and nothing else
  // there.
  const unsigned digits = bits_of(wrapping_add(x, 0x50) < -118);
  const unsigned blanks = bits_of(x == ' ');
  // The bytes that follow a byte of their own field: all but the first, and the first of
  // the word (9) and of the next field (11).
  constexpr unsigned kWithinFields = 0xFFFF & ~(1U << 0 | 1U << 9 | 1U << 11);
  // Every byte a digit or a blank, the unused field blank, no blank after a digit within a
  // field (so that each field is blanks, then digits) and the line's last byte a digit.
  if ((digits | blanks) != 0xFFFF || (blanks & 0x7) != 0x7 || ((digits << 1) & blanks & kWithinFields) != 0 ||
      (digits & 0x80) == 0) {
    return false;
  }
  // A blank's low four bits are 0, a digit's its value; the unused bytes are dropped.
  constexpr std::uint64_t kLastFiveValues = 0x0F0F0F0F0F000000ULL;
  const int line = static_cast<int>(eight_digits(halves[0] & kLastFiveValues));
  next = static_cast<int>(eight_digits(halves[1] & kLastFiveValues));
  const int word = static_cast<int>((halves[1] >> 8 & 0xF) * 10 + (halves[1] >> 16 & 0xF));
  // The line's digits end at byte 7 and start at its first byte that is a digit.
  const int line_digits = 8 - std::countr_zero(digits);
  entry = entry_of(line, word, line_digits);
  return true;
}

// A chain's entries in the order of its records. The room is for the longest chain and
// is left unwritten until a record comes, so that only the pages written to are ever
// touched.
struct ChainEntries {
  std::unique_ptr<Entry[]> entries;
  std::size_t count = 0;
};

// The chain from `head` on, when it is plain: each record plain, every successor 0 or from
// 1 to `limit`, and no more than `limit` records. False otherwise: the page builder then
// walks it. Each record is read once; the listing and the merge take the entries.
bool walk_chain(std::string_view index, int head, int limit, ChainEntries& chain) {
  const auto most = static_cast<std::size_t>(limit);
  chain.entries = std::make_unique_for_overwrite<Entry[]>(most);
  chain.count = 0;
  Entry* const entries = chain.entries.get();
  std::size_t count = 0;
  // A built base's chains go on to later records, most of them near: two lines of bytes
  // a few records on are asked for before the walk comes to them, since it cannot know where
  // it goes next before it has read the record in hand. Asking changes nothing that is read.
  constexpr std::size_t kAheadBytes = 448;
  constexpr std::size_t kCacheLineBytes = 64;
  const std::size_t last_byte = index.size() - 1;
  int next = head;
  while (next != 0) {
    if (count >= most || next < 1 || next > limit) return false;
    const std::size_t at = (static_cast<std::size_t>(next) - 1) * tb::kOccurrenceBytes;
    __builtin_prefetch(index.data() + std::min(at + kAheadBytes, last_byte));
    __builtin_prefetch(index.data() + std::min(at + kAheadBytes + kCacheLineBytes, last_byte));
    const char* bytes = index.data() + at;
    if (!read_built_record(bytes, entries[count], next)) {
      Link link;
      if (!read_plain_record(index, next, limit, link)) return false;
      entries[count] = entry_of(link.line, link.word, link.line_digits);
      next = link.next;
    }
    ++count;
  }
  chain.count = count;
  return true;
}

// A chain walked into memory as a cursor of the program's merge (textbase/merge.hpp): moving
// past its last record is the successor of 0 that ends it.
class WalkedChain {
 public:
  explicit WalkedChain(const ChainEntries& chain) : entries_(chain.entries.get()), count_(chain.count) {}
  std::int64_t line() const { return entry_line(entries_[at_]); }
  bool reload() const { return true; }
  bool step_on() { return advance(); }
  bool advance() { return ++at_ < count_; }
  Entry current() const { return entries_[at_]; }

 private:
  const Entry* entries_;
  std::size_t count_;
  std::size_t at_ = 0;
};

bool has_odd_byte(std::string_view text) {
  for (const char c : text) {
    if (is_odd_byte(c)) return true;
  }
  return false;
}

// The 72 characters of line `line` before its CR LF, as they stand in the slot; null when
// the slot is not whole or does not end in CR LF, or the line is past the text.
const char* line_characters(std::string_view text, int line) {
  const std::size_t slot = (static_cast<std::size_t>(line) - 1) * tb::kTextSlotBytes;
  if (slot + tb::kTextSlotBytes > text.size()) return nullptr;
  const char* field = text.data() + slot + tb::kTextPrefixBytes;
  if (field[tb::kTextCharacters] != '\r' || field[tb::kTextCharacters + 1] != '\n') return nullptr;
  return field;
}

// What one pass over a line's 72 characters finds: a bit for each letter (A-Z, a-z, as
// word_rule.hpp has it), characters 0-63 in `letters` and 64-71 in `more_letters`, and
// whether every character is from blank to tilde: then none is one a text-mode read
// changes or stops at, and a row of them is its own UTF-8.
struct LineBits {
  std::uint64_t letters = 0;
  unsigned more_letters = 0;
  bool printable = false;
};

// Sixteen characters at a time, as signed bytes. A byte with its 32 bit set is from a to z
// exactly when the byte is a letter; 5 more takes a to z to 102-127 and anything above z
// (or from 251 on) past 127 or below 102. A byte is from blank to tilde exactly when 1 more
// is from 33 to 127. The fifth piece is characters 56-71, of which the last eight are new.
LineBits line_bits(const char* characters) {
  constexpr int kPieces = 5;
  constexpr std::size_t kPieceStarts[kPieces] = {0, 16, 32, 48, 56};
  static_assert(tb::kTextCharacters == 72);
  LineBits bits;
  Bytes16 printable = ~Bytes16{};
  for (int i = 0; i < kPieces; ++i) {
    Bytes16 x;
    std::memcpy(&x, characters + kPieceStarts[i], sizeof x);
    const unsigned letters = bits_of(wrapping_add(x | 0x20, 5) > 'a' + 4);
    printable &= wrapping_add(x, 1) > ' ';
    if (i < kPieces - 1) {
      bits.letters |= std::uint64_t{letters} << kPieceStarts[i];
    } else {
      bits.more_letters = letters >> kPieceBytes;
    }
  }
  bits.printable = bits_of(printable) == 0xFFFF;
  return bits;
}

// find_word_column over the 72 characters: the 0-based place of the `word`-th word (word 0
// or below is the first) in `at` and its letters in `length`; `at` is 72 and `length` 0
// when the line has fewer words. A word starts at a letter whose character before it is
// not one.
void find_word(const LineBits& bits, int word, std::size_t& at, std::size_t& length) {
  std::uint64_t starts = bits.letters & ~(bits.letters << 1);
  unsigned more_starts = bits.more_letters & ~((bits.more_letters << 1) | static_cast<unsigned>(bits.letters >> 63));
  for (int skip = (word < 1 ? 1 : word) - 1; skip > 0; --skip) {
    if (starts != 0) {
      starts &= starts - 1;
    } else if (more_starts != 0) {
      more_starts &= more_starts - 1;
    } else {
      break;
    }
  }
  if (starts != 0) {
    at = static_cast<std::size_t>(std::countr_zero(starts));
    length = static_cast<std::size_t>(std::countr_one(bits.letters >> at));
    if (at + length == 64) length += static_cast<std::size_t>(std::countr_one(bits.more_letters));
  } else if (more_starts != 0) {
    const int place = std::countr_zero(more_starts);
    at = 64 + static_cast<std::size_t>(place);
    length = static_cast<std::size_t>(std::countr_one(bits.more_letters >> place));
  } else {
    at = static_cast<std::size_t>(tb::kTextCharacters);
    length = 0;
  }
}

// make_excerpt's cut of a plain line: the text-mode read would deliver `characters` and an
// LF, at which the excerpt stops. A word number past the line's words places the excerpt at
// column 46 whether the search ends at the LF or before it.
std::string_view cut_excerpt(std::string_view characters, const LineBits& bits, int word) {
  std::size_t at = 0;
  std::size_t letters = 0;
  find_word(bits, word, at, letters);
  const int start = tb::excerpt_start(static_cast<int>(at) + 1, static_cast<int>(letters));
  return characters.substr(static_cast<std::size_t>(start - 1), tb::kExcerptCharacters);
}

// The 72 characters of line `line` before its CR LF, when the text-mode read of its text
// field delivers exactly them and the LF, with what line_bits finds in them; empty
// otherwise (a slot that is not whole or does not end in CR LF, a line past the text, a
// NUL, LF, CR or Ctrl-Z in it).
std::string_view plain_line(std::string_view text, int line, LineBits& bits) {
  const char* characters = line_characters(text, line);
  if (characters == nullptr) return {};
  bits = line_bits(characters);
  const std::string_view plain(characters, tb::kTextCharacters);
  if (!bits.printable && has_odd_byte(plain)) return {};
  return plain;
}

// The running number in decimal, left in its columns and blank after them as the row shows
// it, counted up a row at a time. Past 99,999 it keeps its last five digits, with their
// zeros, as the page builder shows them.
class RunningNumber {
 public:
  void count_up() {
    int i = length_ - 1;
    while (i >= 0 && shown_[i] == '9') shown_[i--] = '0';
    if (i >= 0) {
      ++shown_[i];
    } else if (length_ < kIdColumns) {
      // 9, 99, ... + 1: a one and as many zeros.
      shown_[0] = '1';
      shown_[length_++] = '0';
    }  // 99,999 + 1 shows 00000
  }
  // Eight characters: the number, then blanks.
  const char* shown() const { return shown_; }

 private:
  char shown_[kPieceBytes] = {'0', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  int length_ = 1;  // the running number before the first row is 0
};
static_assert(kIdColumns < static_cast<int>(kPieceBytes));

// The row "%-5s%-6s%-28s" of running number, line digits and excerpt into `row` (39
// characters); returns its length without the trailing blanks. `number` and `line` are
// eight characters each, blank after their digits.
std::size_t put_row(char* row, const char* number, const char* line, std::string_view excerpt) {
  std::memcpy(row, number, kPieceBytes);
  std::memcpy(row + kIdColumns, line, kPieceBytes);
  char* excerpt_at = row + kIdColumns + kLineColumns;
  if (excerpt.size() == static_cast<std::size_t>(tb::kExcerptCharacters)) {
    std::memcpy(excerpt_at, excerpt.data(), tb::kExcerptCharacters);
  } else {
    std::memset(excerpt_at, ' ', tb::kExcerptCharacters);
    std::memcpy(excerpt_at, excerpt.data(), excerpt.size());
  }
  // The trailing blanks, eight at a time: the last byte that is not a blank is the highest
  // byte of the eight that differs from one. The running number's first digit ends it.
  std::size_t length = tb::kRowCharacters;
  while (length >= kPieceBytes) {
    std::uint64_t tail = 0;
    std::memcpy(&tail, row + length - kPieceBytes, kPieceBytes);
    const std::uint64_t differs = tail ^ (kOnes * ' ');
    if (differs != 0) return length - static_cast<std::size_t>(std::countl_zero(differs) / 8);
    length -= kPieceBytes;
  }
  while (length > 0 && row[length - 1] == ' ') --length;
  return length;
}

// Walks and lists one query whose chains were found plain.
class DirectListing {
 public:
  DirectListing(const MappedBase& base, bool raw, std::ostream& out, DirectFindReport& report)
      : text_(base.text.bytes()), raw_(raw), out_(out), report_(report) {
    use_mapped_base(program_base_, base);
  }

  // Lists the row of `entry`; false once the output has failed.
  bool list(Entry entry) {
    const int line_value = entry_line(entry);
    const int word = entry_word(entry);
    // The rows of one line come one after another: its digits and its characters are the
    // same for each, and are taken once.
    const Entry key = entry & ~(kWordMask << kWordShift);
    if (key != read_.key) {
      read_.key = key;
      const std::uint64_t shown = shown_digits(entry);
      std::memcpy(read_.shown_line, &shown, kPieceBytes);
      const int line = line_value < 1 ? 1 : line_value;  // read_text_line's rule
      read_.characters = plain_line(text_, line, read_.bits);
    }
    const char* shown_line = read_.shown_line;
    const std::string_view characters = read_.characters;
    const LineBits& bits = read_.bits;
    ++report_.rows;
    number_.count_up();
    const std::string_view excerpt = characters.empty() ? std::string_view() : cut_excerpt(characters, bits, word);
    // As append_printed_row: a row of blank to tilde is its own UTF-8, and goes in place.
    if (!characters.empty() && (raw_ || bits.printable)) {
      char* row = buffer_ + used_;
      const std::size_t length = put_row(row, number_.shown(), shown_line, excerpt);
      row[length] = '\n';
      used_ += length + 1;
    } else {
      list_converted(line_value, word, shown_line, characters.empty() ? nullptr : &excerpt);
    }
    return used_ < kWriteBytes || flush();
  }

  bool flush() {
    out_.write(buffer_, static_cast<std::streamsize>(used_));
    used_ = 0;
    return out_.good();
  }

 private:
  // The row of a line that is not plain (`excerpt` null: make_excerpt cuts it) or not all
  // blank to tilde, converted to UTF-8 unless raw. Apart from list, which runs for every
  // row, so that it keeps none of this one's room.
  [[gnu::noinline]] void list_converted(int line_value, int word, const char* shown_line,
                                        const std::string_view* excerpt) {
    char row[tb::kRowCharacters];
    std::size_t length = 0;
    if (excerpt != nullptr) {
      length = put_row(row, number_.shown(), shown_line, *excerpt);
    } else {
      char cut[tb::kExcerptCharacters + 1];
      tb::make_excerpt(program_base_, line_value, word, cut);
      ++report_.rows_cut_by_program;
      length = put_row(row, number_.shown(), shown_line, std::string_view(cut));
    }
    converted_.clear();
    if (raw_) {
      converted_.assign(row, length);
    } else {
      platform::append_cp437_as_utf8(converted_, std::string_view(row, length), false);
    }
    converted_ += '\n';
    std::memcpy(buffer_ + used_, converted_.data(), converted_.size());
    used_ += converted_.size();
  }

  // A row in UTF-8 takes up to three bytes a character.
  static constexpr std::size_t kRowRoom = 3 * tb::kRowCharacters + 1;

  std::string_view text_;
  tb::TextBase program_base_;  // the same bytes, for the lines only make_excerpt cuts
  bool raw_;
  std::ostream& out_;
  DirectFindReport& report_;
  // The line of the row before: its entry without the word number, the line field's
  // digits as the row shows them, and its characters with what line_bits found in them.
  struct ReadLine {
    Entry key = ~Entry{0};  // no entry's: the entries leave their high bits 0
    char shown_line[kPieceBytes] = {};
    std::string_view characters;
    LineBits bits;
  };

  RunningNumber number_;
  ReadLine read_;
  char buffer_[kWriteBytes + kRowRoom];
  std::size_t used_ = 0;
  std::string converted_;
};

// Lists one volume of a set as volume_row prints its rows: the running number through the
// set, VOLUME:LINE and the excerpt. Without `out` the rows are kept in printed() instead, and
// a line whose excerpt only the program's make_excerpt can cut stops the listing there
// (needs_program()), for the page builder to list the volume in its turn.
class VolumeListing {
 public:
  VolumeListing(const MappedBase& base, const VolumeRows& volume, bool raw, std::ostream* out, DirectFindReport& report)
      : text_(base.text.bytes()),
        label_(escape_name(volume.label)),
        rows_before_(volume.rows_before),
        raw_(raw),
        out_(out),
        report_(report) {
    if (out_ != nullptr) {
      printed_.reserve(kWriteBytes + 2 * kRowRoom + label_.size());
      use_mapped_base(program_base_, base);
    }
  }

  bool list(Entry entry) {
    const int line_value = entry_line(entry);
    const int word = entry_word(entry);
    LineBits bits;
    const int line = line_value < 1 ? 1 : line_value;  // read_text_line's rule
    const std::string_view characters = plain_line(text_, line, bits);
    if (characters.empty() && out_ == nullptr) {
      needs_program_ = true;
      return false;
    }
    ++report_.rows;
    append_volume_row_prefix(printed_, rows_before_ + report_.rows, label_, line_value);
    char cut[tb::kExcerptCharacters + 1];
    std::string_view excerpt;
    if (!characters.empty()) {
      excerpt = cut_excerpt(characters, bits, word);
    } else {
      tb::make_excerpt(program_base_, line_value, word, cut);
      ++report_.rows_cut_by_program;
      excerpt = std::string_view(cut);
    }
    // An excerpt of blank to tilde is its own UTF-8.
    const bool as_it_stands = raw_ || (!characters.empty() && bits.printable);
    while (!excerpt.empty() && excerpt.back() == ' ') excerpt.remove_suffix(1);
    if (as_it_stands) {
      printed_ += excerpt;
    } else {
      platform::append_cp437_as_utf8(printed_, excerpt, false);
    }
    while (!printed_.empty() && printed_.back() == ' ') printed_.pop_back();
    printed_ += '\n';
    return printed_.size() < kWriteBytes || flush();
  }

  bool flush() {
    if (out_ == nullptr) return true;
    out_->write(printed_.data(), static_cast<std::streamsize>(printed_.size()));
    printed_.clear();
    return out_->good();
  }

  bool needs_program() const { return needs_program_; }
  std::string& printed() { return printed_; }
  // The rows are kept in `buffer`, emptied, with room for `rows` rows, most of them plain, so
  // that it is not moved as it grows.
  void keep_in(std::string&& buffer, std::size_t rows) {
    printed_ = std::move(buffer);
    printed_.clear();
    printed_.reserve(rows * (label_.size() + kPlainRowBytes));
  }

 private:
  static constexpr std::size_t kRowRoom = 3 * tb::kRowCharacters + 48;
  // A plain row without its label: the running number's 7 columns, ":", the line's 6, the
  // excerpt and the line end.
  static constexpr std::size_t kPlainRowBytes = 7 + 1 + 6 + tb::kExcerptCharacters + 1;

  std::string_view text_;
  tb::TextBase program_base_;  // with `out`: the same bytes, for the lines only make_excerpt cuts
  std::string label_;          // escaped
  std::int64_t rows_before_;
  bool raw_;
  std::ostream* out_;
  DirectFindReport& report_;
  std::string printed_;
  bool needs_program_ = false;
};

// Counts the rows, listing none.
class RowCount {
 public:
  explicit RowCount(DirectFindReport& report) : report_(report) {}
  bool list(Entry) {
    ++report_.rows;
    return true;
  }
  bool flush() { return true; }

 private:
  DirectFindReport& report_;
};

// Keeps the rows' entries, in the order they are listed.
class RowEntries {
 public:
  explicit RowEntries(std::vector<Entry>& rows) : rows_(rows) {}
  bool list(Entry entry) {
    rows_.push_back(entry);
    return true;
  }
  bool flush() { return true; }

 private:
  std::vector<Entry>& rows_;
};

// The chains of a query walked, when the base is plain for it (see direct_find.hpp).
struct WalkedQuery {
  tb::QueryOperator mode = tb::kOneWord;
  ChainEntries chain1;
  ChainEntries chain2;
};

// The chain head of `word` in the word list `list`, found by the program's binary search
// (lookup_word) over the bytes in place, in `head` (0 when the word is not listed). False
// when an entry the search reads holds a byte a text-mode read changes or stops at, or a
// head field that is not a plain number: the program's own lookup would read it otherwise.
bool plain_lookup(std::string_view list, std::string_view word, int& head) {
  static_assert(tb::kWordFieldBytes + tb::kWordGapBytes + tb::kChainHeadBytes == tb::kWordEntryBytes);
  std::string key(word.substr(0, tb::kWordFieldBytes));
  key.resize(tb::kWordFieldBytes, ' ');
  const auto plain = [](std::string_view field) { return std::none_of(field.begin(), field.end(), is_odd_byte); };
  std::int64_t low = 1;
  std::int64_t high =
      std::min<std::int64_t>(static_cast<std::int64_t>(list.size()) / tb::kWordEntryBytes, tb::kMostWordEntries);
  head = 0;
  while (low <= high) {
    const std::int64_t mid = (low + high) / 2;
    const std::string_view entry = list.substr(static_cast<std::size_t>(mid - 1) * tb::kWordEntryBytes,
                                               static_cast<std::size_t>(tb::kWordEntryBytes));
    const std::string_view probe = entry.substr(0, tb::kWordFieldBytes);
    if (!plain(probe)) return false;
    // Compared as unsigned bytes, as strcmp does: a blank sorts before every letter.
    const int order = std::string_view(key).compare(probe);
    if (order < 0) {
      high = mid - 1;
    } else if (order > 0) {
      low = mid + 1;
    } else {
      int digits = 0;
      return plain_number<tb::kChainHeadBytes>(entry.data() + tb::kWordFieldBytes + tb::kWordGapBytes, digits, head);
    }
  }
  return true;
}

// chain_step_limit() of the base: the records its index holds, at most a full index's.
int chain_limit(const MappedBase& base) {
  return static_cast<int>(std::min<std::size_t>(base.index.bytes().size() / tb::kOccurrenceBytes, tb::kMostRecords));
}

// How walk_query went: the chains walked, a word of the query absent (the page builder lists
// no row and says which), or the base not plain for the query.
enum class Walk { kWalked, kAbsent, kNotPlain };

// Walks the query's chains as the page builder starts them, reading only `base`'s own bytes.
Walk walk_query(const MappedBase& base, const ParsedQuery& parsed, WalkedQuery& walked) {
  const tb::QueryOperator op = parsed.op;
  const std::string_view list = base.list.bytes();
  int head1 = 0;
  int head2 = 0;
  if (!plain_lookup(list, parsed.word1, head1)) return Walk::kNotPlain;
  if (op != tb::kOneWord && (head1 != 0 || op == tb::kOr) && !plain_lookup(list, parsed.word2, head2)) {
    return Walk::kNotPlain;
  }
  tb::QueryChains query;
  if (!tb::query_chains(head1, head2, op, query)) return Walk::kAbsent;
  walked.mode = query.mode;
  const std::string_view index = base.index.bytes();
  const int limit = chain_limit(base);
  const bool plain = walk_chain(index, query.head1, limit, walked.chain1) &&
                     (walked.mode == tb::kOneWord || walk_chain(index, query.head2, limit, walked.chain2));
  return plain ? Walk::kWalked : Walk::kNotPlain;
}

// Hands the rows of the walked query, merged by the program's rule, to `listing`.
template <typename Listing>
void list_rows(const WalkedQuery& walked, Listing& listing) {
  bool writing = true;
  if (walked.mode == tb::kOneWord) {
    const Entry* entries = walked.chain1.entries.get();
    for (std::size_t i = 0; i < walked.chain1.count && writing; ++i) writing = listing.list(entries[i]);
  } else {
    WalkedChain chains[2] = {WalkedChain(walked.chain1), WalkedChain(walked.chain2)};
    tb::MergeProgress merge;
    for (int source = tb::merge_step(merge, chains, walked.mode); source != 0 && writing;
         source = tb::merge_step(merge, chains, walked.mode)) {
      writing = listing.list(chains[source - 1].current());
    }
  }
  if (writing) listing.flush();
}

}  // namespace

// One volume's rows as made ahead.
struct VolumeRowsAhead::Made {
  Walk walk = Walk::kNotPlain;
  bool finished = false;
  std::exception_ptr failure;
  bool ready = false;  // its rows are made, numbered on from rows_before
  std::int64_t rows_before = 0;
  std::vector<Entry> rows;
  std::string printed;
  DirectFindReport report;
  int lines = 0;
  std::vector<std::string> warnings;
};

VolumeRowsAhead::VolumeRowsAhead(const QueryTarget& target, const ParsedQuery& query, bool raw, bool count_only,
                                 int jobs)
    : target_(target),
      query_(query),
      raw_(raw),
      count_only_(count_only),
      window_(2 * static_cast<std::size_t>(std::clamp(jobs, 1, kMostJobs))),
      made_(target.volumes.size()),
      rows_(target.volumes.size(), -1),
      rows_before_(target.volumes.size()) {
  for (std::unique_ptr<Made>& made : made_) made = std::make_unique<Made>();
  if (!rows_before_.empty()) rows_before_[0] = 0;
  const std::size_t workers = std::min(made_.size(), static_cast<std::size_t>(std::clamp(jobs, 1, kMostJobs)));
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

VolumeRowsAhead::~VolumeRowsAhead() {
  {
    const std::lock_guard<std::mutex> held(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void VolumeRowsAhead::number_on(std::size_t v) {
  for (; v + 1 < made_.size() && rows_before_[v] && !rows_before_[v + 1] && rows_[v] >= 0; ++v) {
    rows_before_[v + 1] = *rows_before_[v] + rows_[v];
  }
}

void VolumeRowsAhead::work() {
  for (;;) {
    std::unique_lock<std::mutex> held(lock_);
    changed_.wait(held, [&] { return stopping_ || (next_ < made_.size() && next_ < taken_ + window_); });
    if (stopping_ || next_ >= made_.size()) return;
    const std::size_t v = next_++;
    Made& made = *made_[v];
    held.unlock();
    try {
      make(v, made, held);
    } catch (...) {
      // Running out of memory here is running out of memory in the command: the caller takes
      // the failure over at this volume.
      if (!held.owns_lock()) held.lock();
      made.failure = std::current_exception();
      made.ready = false;
    }
    if (!held.owns_lock()) held.lock();
    made.finished = true;
    held.unlock();
    changed_.notify_all();
  }
}

void VolumeRowsAhead::make(std::size_t v, Made& made, std::unique_lock<std::mutex>& held) {
  MappedBase base;
  std::string error;  // the page builder says it, in its turn
  WalkedQuery walked;
  Walk walk = Walk::kNotPlain;
  // A count needs the list and the index; of the text only that it is there and its length.
  const std::string& name = target_.volumes[v].name;
  int text_lines = 0;
  std::string text_warning;
  const bool text_taken = !count_only_ || text_line_count(name, text_lines, error, &text_warning);
  if (text_taken && map_base(name, base, error, count_only_ ? FilesRead::kWordsAndIndex : FilesRead::kAll)) {
    walk = walk_query(base, query_, walked);
    if (walk == Walk::kWalked) {
      RowEntries rows(made.rows);
      list_rows(walked, rows);
    }
  }
  walked = WalkedQuery{};
  // The rows of the volumes before this one: known once each of them is counted, or, after a
  // volume that is not plain (whose rows the page builder counts only as it lists them), once
  // the caller takes this one.
  held.lock();
  made.walk = walk;
  if (walk != Walk::kNotPlain) rows_[v] = static_cast<std::int64_t>(made.rows.size());
  number_on(v == 0 ? 0 : v - 1);
  number_on(v);
  changed_.notify_all();
  if (walk != Walk::kWalked) return;
  changed_.wait(held, [&] { return stopping_ || rows_before_[v].has_value(); });
  if (stopping_) return;
  made.rows_before = *rows_before_[v];
  held.unlock();
  made.report.taken = true;
  made.report.made_ahead = true;
  made.lines = count_only_ ? text_lines : base.image().line_count();
  if (!text_warning.empty()) made.warnings.push_back(text_warning);
  made.warnings.insert(made.warnings.end(), base.warnings.begin(), base.warnings.end());
  bool whole = true;
  if (count_only_) {
    made.report.rows = static_cast<std::int64_t>(made.rows.size());
  } else {
    const VolumeRows volume{target_.volumes[v].label, made.rows_before, false};
    VolumeListing listing(base, volume, raw_, nullptr, made.report);
    std::string buffer;
    held.lock();
    if (!spare_.empty()) {
      buffer = std::move(spare_.back());
      spare_.pop_back();
    }
    held.unlock();
    listing.keep_in(std::move(buffer), made.rows.size());
    for (const Entry entry : made.rows) {
      if (!listing.list(entry)) break;
    }
    made.printed = std::move(listing.printed());
    whole = !listing.needs_program();
  }
  // A file that shrank while it was read is for the page builder to find and name.
  whole = whole && base.changed_files().empty();
  held.lock();
  made.ready = whole;
}

void VolumeRowsAhead::give_back(std::string&& printed) {
  const std::lock_guard<std::mutex> held(lock_);
  if (spare_.size() < window_) spare_.push_back(std::move(printed));
}

bool VolumeRowsAhead::take(std::size_t v, std::int64_t rows_before, Taken& taken) {
  std::unique_lock<std::mutex> held(lock_);
  if (!rows_before_[v]) {
    rows_before_[v] = rows_before;
    number_on(v);
  }
  changed_.notify_all();
  changed_.wait(held, [&] { return made_[v]->finished; });
  std::unique_ptr<Made> made = std::move(made_[v]);
  if (made->failure) std::rethrow_exception(made->failure);
  taken_ = v + 1;
  held.unlock();
  changed_.notify_all();
  if (!made->ready || made->rows_before != rows_before) return false;
  taken.printed = std::move(made->printed);
  taken.report = made->report;
  taken.lines = made->lines;
  taken.warnings = std::move(made->warnings);
  return true;
}

namespace {

// Whether the line of every row is one plain_line takes: then no excerpt is the program's
// own make_excerpt's to cut, and no line's text is other than its 72 characters.
bool lines_all_plain(std::string_view text, const std::vector<Entry>& rows) {
  int last = 0;
  for (const Entry entry : rows) {
    const int line = std::max(1, entry_line(entry));  // read_text_line's rule
    if (line == last) continue;
    last = line;
    LineBits bits;
    if (plain_line(text, line, bits).empty()) return false;
  }
  return true;
}

}  // namespace

bool direct_rows(const MappedBase& base, const ParsedQuery& parsed, std::int64_t rows_before, std::int64_t lines_before,
                 const DirectRowSink& sink, DirectFindReport& report) {
  report = DirectFindReport{};
  WalkedQuery walked;
  if (walk_query(base, parsed, walked) != Walk::kWalked) return false;
  std::vector<Entry> rows;
  RowEntries collect(rows);
  list_rows(walked, collect);
  const std::string_view text = base.text.bytes();
  if (!lines_all_plain(text, rows)) return false;
  report.taken = true;
  RunningNumber number;  // within the base, as the page builder's rows show it
  char row[tb::kRowCharacters];
  for (const Entry entry : rows) {
    const int line_value = entry_line(entry);
    LineBits bits;
    const std::string_view characters = plain_line(text, std::max(1, line_value), bits);
    number.count_up();
    char shown_line[kPieceBytes];
    const std::uint64_t shown = shown_digits(entry);
    std::memcpy(shown_line, &shown, kPieceBytes);
    put_row(row, number.shown(), shown_line, cut_excerpt(characters, bits, entry_word(entry)));
    QueryRow q;
    q.id = rows_before + ++report.rows;
    q.line = line_value;
    q.set_line = lines_before + line_value;
    q.row = std::string_view(row, tb::kRowCharacters);
    std::string_view line_text = characters;
    while (!line_text.empty() && line_text.back() == ' ') line_text.remove_suffix(1);
    if (!sink(q, line_text)) break;
  }
  return true;
}

bool one_word_row_lines(const MappedBase& base, const ParsedQuery& query, std::vector<int>& lines, bool& listed) {
  lines.clear();
  if (query.op != tb::kOneWord || query.extended()) return false;
  WalkedQuery walked;
  const Walk walk = walk_query(base, query, walked);
  listed = walk == Walk::kWalked;
  if (walk == Walk::kNotPlain) return false;
  if (!listed) return true;
  lines.resize(walked.chain1.count);
  for (std::size_t i = 0; i < walked.chain1.count; ++i) lines[i] = entry_line(walked.chain1.entries[i]);
  return true;
}

bool find_direct(const MappedBase& base, const ParsedQuery& parsed, bool raw, std::ostream& out,
                 DirectFindReport& report) {
  report = DirectFindReport{};
  WalkedQuery walked;
  if (walk_query(base, parsed, walked) != Walk::kWalked) return false;
  report.taken = true;
  DirectListing listing(base, raw, out, report);
  list_rows(walked, listing);
  return true;
}

bool find_direct_in_volume(const MappedBase& base, const ParsedQuery& parsed, bool raw, const VolumeRows& volume,
                           std::ostream& out, DirectFindReport& report) {
  report = DirectFindReport{};
  WalkedQuery walked;
  if (walk_query(base, parsed, walked) != Walk::kWalked) return false;
  report.taken = true;
  if (volume.count_only) {
    RowCount count(report);
    list_rows(walked, count);
  } else {
    VolumeListing listing(base, volume, raw, &out, report);
    list_rows(walked, listing);
  }
  return true;
}

}  // namespace quaridex::tools
