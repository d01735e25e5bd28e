#include "textbase/plain_bytes.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "textbase/letter_bits.hpp"
#include "textbase/result_page.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::textbase {

namespace {

// The number field of `Width` bytes at `field`, when it is blanks, then digits, then
// blanks: its digits' count in `count` and their value in `value` (0 when there are none,
// as the decimal read rule reads an empty field). False for any other byte, which the
// text-mode read would deliver otherwise or the decimal read rule read in its own way (a
// sign, a tab, a digit after a blank).
// Inlined, as read_record_within is, for the chain walk's sake.
template <int Width>
[[gnu::always_inline]] inline bool plain_number(const char* field, int& count, int& value) {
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

// read_plain_record with the limit already known. Inlined into the chain walk, where it is
// the way out for a record build did not write: a call there would cost the walk's loop the
// registers it keeps its constants in.
// REQUIRES: the index holds `limit` records whole.
[[gnu::always_inline]] inline bool read_record_within(std::string_view index, int record, int limit,
                                                      PlainRecord& read) {
  static_assert(kUnusedWidth == 3);
  if (record < 1 || record > limit) return false;
  const char* bytes = index.data() + (static_cast<std::size_t>(record) - 1) * kOccurrenceBytes;
  if (is_odd_byte(bytes[0]) || is_odd_byte(bytes[1]) || is_odd_byte(bytes[2])) return false;
  int count = 0;
  return plain_number<kLineNumberWidth>(bytes + kLineNumberColumn - 1, read.line_digits, read.line) &&
         plain_number<kWordNumberWidth>(bytes + kWordNumberColumn - 1, count, read.word) &&
         plain_number<kNextRecordWidth>(bytes + kNextRecordColumn - 1, count, read.next);
}

// The value of eight digits of 0 to 9 a byte, the first byte's the most significant: pairs,
// then fours, then all eight, none of the sums reaching past its lane.
std::uint32_t eight_digits(std::uint64_t v) {
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
  return static_cast<std::uint32_t>((v * 10000 + (v >> 32)) & 0xFFFFFFFFULL);
}

// Record `bytes` as build writes it: the unused field blank and each number right-aligned,
// blanks then digits, with at least one digit in the line field. Such a record is plain,
// and read_record_within reads the same values from it; any other record is left to
// read_record_within. Its bytes 0-7 (the unused and line fields) and 7-14 (the line's last
// digit, the word and the next fields) are read as two halves of sixteen bytes.
// REQUIRES: `bytes` is the record's first byte and 15 bytes may be read from there.
bool read_built_record(const char* bytes, ChainEntry& entry, int& next) {
  static_assert(kUnusedWidth == 3 && kLineNumberColumn == 4 && kLineNumberWidth == 5 && kWordNumberColumn == 9 &&
                kWordNumberWidth == 2 && kNextRecordColumn == 11 && kNextRecordWidth == 5 && kOccurrenceBytes == 15);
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
  entry = chain_entry(line, word, line_digits);
  return true;
}

// walk_plain_chain with the limit already known.
bool walk_within(std::string_view index, int head, int limit, ChainEntries& chain) {
  const auto most = static_cast<std::size_t>(limit);
  chain.entries = std::make_unique_for_overwrite<ChainEntry[]>(most);
  chain.count = 0;
  ChainEntry* const entries = chain.entries.get();
  std::size_t count = 0;
  // A built base's chains go on to later records, most of them near: two lines of bytes a
  // few records on are asked for before the walk comes to them, since it cannot know where
  // it goes next before it has read the record in hand. Asking changes nothing that is read.
  constexpr std::size_t kAheadBytes = 448;
  constexpr std::size_t kCacheLineBytes = 64;
  const std::size_t last_byte = index.size() - 1;  // only read when a record is there
  int next = head;
  while (next != 0) {
    // next from 1 to limit, as one unsigned comparison: one register fewer in the loop.
    if (count >= most || static_cast<std::size_t>(next) - 1 >= most) return false;
    const std::size_t at = (static_cast<std::size_t>(next) - 1) * kOccurrenceBytes;
    __builtin_prefetch(index.data() + std::min(at + kAheadBytes, last_byte));
    __builtin_prefetch(index.data() + std::min(at + kAheadBytes + kCacheLineBytes, last_byte));
    if (!read_built_record(index.data() + at, entries[count], next)) {
      PlainRecord read;
      if (!read_record_within(index, next, limit, read)) return false;
      entries[count] = chain_entry(read.line, read.word, read.line_digits);
      next = read.next;
    }
    ++count;
  }
  chain.count = count;
  return true;
}

}  // namespace

int word_entry(std::string_view list, std::string_view word, bool* odd) {
  static_assert(kWordFieldBytes + kWordGapBytes + kChainHeadBytes == kWordEntryBytes);
  std::string key(word.substr(0, kWordFieldBytes));
  key.resize(kWordFieldBytes, ' ');
  std::int64_t low = 1;
  // As lookup_word: an incomplete tail is never probed, nor an entry past the most a list
  // holds.
  std::int64_t high =
      std::min<std::int64_t>(static_cast<std::int64_t>(list.size()) / kWordEntryBytes, kMostWordEntries);
  while (low <= high) {
    const std::int64_t mid = (low + high) / 2;
    const std::string_view probe =
        list.substr(static_cast<std::size_t>(mid - 1) * kWordEntryBytes, static_cast<std::size_t>(kWordFieldBytes));
    if (odd != nullptr && has_odd_byte(probe)) *odd = true;
    // Compared as unsigned bytes, as strcmp does: a blank sorts before every letter.
    const int order = std::string_view(key).compare(probe);
    if (order < 0) {
      high = mid - 1;
    } else if (order > 0) {
      low = mid + 1;
    } else {
      return static_cast<int>(mid);
    }
  }
  return 0;
}

bool plain_lookup(std::string_view list, std::string_view word, int& head) {
  head = 0;
  bool odd = false;
  const int entry = word_entry(list, word, &odd);
  if (odd) return false;
  if (entry == 0) return true;
  const char* field =
      list.data() + (static_cast<std::size_t>(entry) - 1) * kWordEntryBytes + kWordFieldBytes + kWordGapBytes;
  int digits = 0;
  return plain_number<kChainHeadBytes>(field, digits, head);
}

int plain_record_limit(std::string_view index) {
  return static_cast<int>(std::min<std::size_t>(index.size() / kOccurrenceBytes, kMostRecords));
}

bool read_plain_record(std::string_view index, int record, PlainRecord& read) {
  return read_record_within(index, record, plain_record_limit(index), read);
}

bool walk_plain_chain(std::string_view index, int head, ChainEntries& chain) {
  return walk_within(index, head, plain_record_limit(index), chain);
}

PlainWalk walk_plain_query(const BaseBytes& base, std::string_view word1, std::string_view word2, QueryOperator op,
                           WalkedQuery& walked) {
  int head1 = 0;
  int head2 = 0;
  if (!plain_lookup(base.list, word1, head1)) return PlainWalk::kNotPlain;
  // An absent first word ends a query other than OR before the second is looked up.
  if (op != kOneWord && (head1 != 0 || op == kOr) && !plain_lookup(base.list, word2, head2)) {
    return PlainWalk::kNotPlain;
  }
  QueryChains query;
  if (!query_chains(head1, head2, op, query)) return PlainWalk::kAbsent;
  walked.mode = query.mode;
  const bool plain = walk_plain_chain(base.index, query.head1, walked.chain1) &&
                     (walked.mode == kOneWord || walk_plain_chain(base.index, query.head2, walked.chain2));
  return plain ? PlainWalk::kWalked : PlainWalk::kNotPlain;
}

}  // namespace quaridex::textbase
