#pragma once
// The engine's reader of plain bytes: a base's three files as they stand in memory (a
// mapping, an image), read in place, with none of the text-mode copying of the record
// operations. Most bytes of a base are plain: no byte that a text-mode read changes or stops
// at (NUL, LF, CR, Ctrl-Z) where they are read, and every number field blanks around a run
// of digits. Over such bytes each operation here gives exactly what the text-mode read of a
// file of the same bytes gives (lookup_word, read_occurrence and its fields, make_excerpt,
// format_row, the merge); where they are not plain it declines (returns false) and the
// caller takes the text-mode path, which reads them as the program does. Nothing here keeps
// any state: the bytes and what was read from them are the caller's values.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "textbase/letter_bits.hpp"
#include "textbase/merge.hpp"
#include "textbase/query_parser.hpp"
#include "textbase/result_page.hpp"
#include "textbase/row_writer.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::textbase {

// The bytes of a base's three files, whole, as they stand.
struct BaseBytes {
  std::string_view text;
  std::string_view list;
  std::string_view index;
};

// The bytes a text-mode read changes or stops at: taken from memory as they stand, they
// would not be what the program reads.
constexpr bool is_odd_byte(char c) { return c == '\0' || c == '\n' || c == '\r' || c == kCtrlZ; }

inline bool has_odd_byte(std::string_view bytes) {
  for (const char c : bytes) {
    if (is_odd_byte(c)) return true;
  }
  return false;
}

// --- The word list ---

// The entry number (from 1) of `word` (1 to 14 capital letters) in the word list `list`, by
// the binary search of lookup_word over the bytes as they stand: the same entries probed in
// the same order, compared as unsigned bytes. 0 when it is not listed. `odd`, when given, is
// set when a probed word field held a byte a text-mode read changes or stops at (the
// program's own search would have compared other bytes there), and left alone otherwise.
int word_entry(std::string_view list, std::string_view word, bool* odd = nullptr);

// lookup_word over the bytes in place: the chain head of `word` in `head`, 0 when it is not
// listed. False when an entry the search reads holds an odd byte or a head field that is not
// a plain number.
bool plain_lookup(std::string_view list, std::string_view word, int& head);

// --- The index ---

// chain_step_limit() of an index of these bytes: its whole records, at most kMostRecords.
int plain_record_limit(std::string_view index);

// A record's numbers, as occurrence_line, occurrence_word and occurrence_next read them,
// and how many digits its line field holds (format_row shows the field without its blanks:
// those digits).
struct PlainRecord {
  int line = 0;
  int word = 0;
  int next = 0;
  int line_digits = 0;
};

// Record `record` of `index`, when it is from 1 to plain_record_limit(index) and plain: no
// odd byte in it and each of its three number fields blanks, then digits, then blanks (no
// digits read 0, as the decimal read rule reads an empty field). False otherwise.
bool read_plain_record(std::string_view index, int record, PlainRecord& read);

// What a row and the merge take from a record, in 32 bits: the line (17 bits: up to
// 99,999), the word number (7 bits: up to 99) and how many digits the line field shows (3
// bits), which with the line gives them back, zeros and all.
using ChainEntry = std::uint32_t;
inline constexpr int kEntryWordShift = 17;
inline constexpr int kEntryDigitsShift = 24;
inline constexpr ChainEntry kEntryLineMask = (ChainEntry{1} << kEntryWordShift) - 1;
inline constexpr ChainEntry kEntryWordMask = 0x7F;
static_assert(kLargestFiveDigit <= kEntryLineMask && kLargestWordNumber <= kEntryWordMask);
static_assert(kLineNumberWidth < 8);  // the digits' count leaves the high bits 0

constexpr ChainEntry chain_entry(int line, int word, int line_digits) {
  return static_cast<ChainEntry>(line) | static_cast<ChainEntry>(word) << kEntryWordShift |
         static_cast<ChainEntry>(line_digits) << kEntryDigitsShift;
}
constexpr int entry_line(ChainEntry e) { return static_cast<int>(e & kEntryLineMask); }
constexpr int entry_word(ChainEntry e) { return static_cast<int>(e >> kEntryWordShift & kEntryWordMask); }
constexpr int entry_digits(ChainEntry e) { return static_cast<int>(e >> kEntryDigitsShift); }
// The entry without its word number: equal for the rows of one line field.
constexpr ChainEntry entry_line_key(ChainEntry e) { return e & ~(kEntryWordMask << kEntryWordShift); }

// "00" to "99", two characters each.
inline constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The line field of `e` as format_row shows it, kShownBytes characters (row_writer.hpp):
// the line's last entry_digits(e) digits, zeros and all, then blanks. The five digits of
// the line are put together from two pairs and one digit, then shifted down to the ones
// shown.
inline std::uint64_t shown_line_digits(ChainEntry e) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
  const auto line = static_cast<unsigned>(entry_line(e));
  const auto digits = static_cast<unsigned>(entry_digits(e));
  std::uint16_t middle = 0;
  std::uint16_t last = 0;
  std::memcpy(&middle, &kDigitPairs[2 * (line / 100 % 100)], 2);
  std::memcpy(&last, &kDigitPairs[2 * (line % 100)], 2);
  const std::uint64_t five = ('0' + line / 10000 % 10) | std::uint64_t{middle} << 8 | std::uint64_t{last} << 24;
  // digits is 0 to 5: the shifts stay below 64.
  return (five << 8 >> (8 * (6 - digits))) | kBlanks << (8 * digits);
}

// A chain's entries in the order of its records. The room is for the longest chain and is
// left unwritten until a record comes, so that only the pages written to are ever touched.
struct ChainEntries {
  std::unique_ptr<ChainEntry[]> entries;
  std::size_t count = 0;
};

// The chain of `index` from `head` on, when it is plain: each record plain, every successor
// 0 or from 1 to plain_record_limit(index), and no more records than that limit (the
// program's walk takes no more steps). Each record is read once. False otherwise: the
// text-mode walk then reads it as the program does.
bool walk_plain_chain(std::string_view index, int head, ChainEntries& chain);

// A chain walked into memory as a cursor of the merge (merge.hpp): moving past its last
// record is the successor of 0 that ends it.
class WalkedChain {
 public:
  explicit WalkedChain(const ChainEntries& chain) : entries_(chain.entries.get()), count_(chain.count) {}
  std::int64_t line() const { return entry_line(entries_[at_]); }
  bool reload() const { return true; }
  bool step_on() { return advance(); }
  bool advance() { return ++at_ < count_; }
  ChainEntry current() const { return entries_[at_]; }

 private:
  const ChainEntry* entries_;
  std::size_t count_;
  std::size_t at_ = 0;
};

// A query's chains walked into memory, as the result page starts them (query_chains).
struct WalkedQuery {
  QueryOperator mode = kOneWord;
  ChainEntries chain1;
  ChainEntries chain2;
};

// How walk_plain_query went: the chains walked, a word of the query absent (the result page
// lists no row), or the bytes not plain for the query.
enum class PlainWalk { kWalked, kAbsent, kNotPlain };

// Looks the words of the query `op` up as the result page does (the second only where the
// first leaves it to be asked) and walks the chains it starts.
PlainWalk walk_plain_query(const BaseBytes& base, std::string_view word1, std::string_view word2, QueryOperator op,
                           WalkedQuery& walked);

// Hands the entries of the walked query's rows, in the result page's order and merged by
// merge_step, to `listing`: bool listing.list(ChainEntry) until it returns false, then
// listing.flush() when every row was taken.
template <typename Listing>
void list_walked_rows(const WalkedQuery& walked, Listing& listing) {
  bool writing = true;
  if (walked.mode == kOneWord) {
    const ChainEntry* entries = walked.chain1.entries.get();
    for (std::size_t i = 0; i < walked.chain1.count && writing; ++i) writing = listing.list(entries[i]);
  } else {
    WalkedChain chains[2] = {WalkedChain(walked.chain1), WalkedChain(walked.chain2)};
    MergeProgress merge;
    for (int source = merge_step(merge, chains, walked.mode); source != 0 && writing;
         source = merge_step(merge, chains, walked.mode)) {
      writing = listing.list(chains[source - 1].current());
    }
  }
  if (writing) listing.flush();
}

// --- The text ---

// The 72 characters of line `line` (from 1) before its CR LF, as they stand in the slot;
// null when the slot is not whole or does not end in CR LF, or the line is past the text.
inline const char* line_characters(std::string_view text, int line) {
  const std::size_t slot = (static_cast<std::size_t>(line) - 1) * kTextSlotBytes;
  if (line < 1 || slot + kTextSlotBytes > text.size()) return nullptr;
  const char* field = text.data() + slot + kTextPrefixBytes;
  if (field[kTextCharacters] != '\r' || field[kTextCharacters + 1] != '\n') return nullptr;
  return field;
}

// The 72 characters of line `line` (from 1), when the text-mode read of its text field
// (read_text_line) delivers exactly them and an LF, with what line_bits finds in them;
// empty otherwise (a slot that is not whole or does not end in CR LF, a line past the
// text, an odd byte among them).
inline std::string_view plain_line(std::string_view text, int line, LineBits& bits) {
  const char* characters = line_characters(text, line);
  if (characters == nullptr) return {};
  bits = line_bits(characters);
  const std::string_view plain(characters, kTextCharacters);
  if (!bits.printable && has_odd_byte(plain)) return {};
  return plain;
}

// make_excerpt's cut of a line plain_line took, around its `word`-th word: the text-mode
// read delivers `characters` and an LF, at which the excerpt stops. A word number past the
// line's words places the excerpt at column 46 whether the search ends at the LF or before
// it.
inline std::string_view cut_plain_excerpt(std::string_view characters, const LineBits& bits, int word) {
  std::size_t at = 0;
  std::size_t letters = 0;
  find_word(bits, word, at, letters);
  const int start = excerpt_start(static_cast<int>(at) + 1, static_cast<int>(letters));
  return characters.substr(static_cast<std::size_t>(start - 1), kExcerptCharacters);
}

}  // namespace quaridex::textbase
