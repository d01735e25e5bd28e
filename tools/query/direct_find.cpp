#include "tools/query/direct_find.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <ostream>
#include <string_view>
#include <thread>
#include <vector>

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

// Rows are gathered up to this many bytes and then written at once.
constexpr std::size_t kWriteBytes = std::size_t{1} << 13;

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
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// "00" to "99", two characters each.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The high bits of eight bytes gathered into one byte, byte i's at bit i: a multiplication
// moves byte i's high bit to bit 56 + i, and no two of the products meet.
unsigned gather_highs(std::uint64_t highs) {
  constexpr std::uint64_t kGather = 0x0102040810204080ULL;
  return static_cast<unsigned>(((highs >> 7) * kGather) >> 56);
}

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

Entry entry_of(const Link& link) {
  return static_cast<Entry>(link.line) | static_cast<Entry>(link.word) << kWordShift |
         static_cast<Entry>(link.line_digits) << kDigitsShift;
}
int entry_line(Entry e) { return static_cast<int>(e & kLineMask); }
int entry_word(Entry e) { return static_cast<int>(e >> kWordShift & kWordMask); }
int entry_digits(Entry e) { return static_cast<int>(e >> kDigitsShift); }

// The chain from `head` on, when it is plain: each record plain, every successor 0 or from
// 1 to `limit`, and no more than `limit` records. False otherwise: the page builder then
// walks it. Each record is read once; the listing and the merge take the entries.
bool walk_chain(std::string_view index, int head, int limit, std::vector<Entry>& entries) {
  entries.clear();
  // Room for the longest chain, so that the entries are never moved; only the pages
  // written to are ever touched.
  entries.reserve(static_cast<std::size_t>(limit));
  Link link;
  link.next = head;
  while (link.next != 0) {
    if (static_cast<int>(entries.size()) >= limit || !read_plain_record(index, link.next, limit, link)) return false;
    entries.push_back(entry_of(link));
  }
  return true;
}

// A chain walked into memory as a cursor of the program's merge (textbase/merge.hpp): moving
// past its last record is the successor of 0 that ends it.
class WalkedChain {
 public:
  explicit WalkedChain(const std::vector<Entry>& entries) : entries_(entries) {}
  std::int64_t line() const { return entry_line(entries_[at_]); }
  bool reload() const { return true; }
  bool step_on() { return advance(); }
  bool advance() { return ++at_ < entries_.size(); }
  Entry current() const { return entries_[at_]; }

 private:
  const std::vector<Entry>& entries_;
  std::size_t at_ = 0;
};

// True when no byte of the 72 is below blank: then none is one a text-mode read changes.
// Eight bytes at a time: a byte below 32 borrows into its high bit, which it did not have.
bool no_control_byte(const char* bytes) {
  std::uint64_t below = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(tb::kTextCharacters); i += kPieceBytes) {
    std::uint64_t x = 0;
    std::memcpy(&x, bytes + i, kPieceBytes);
    below |= (x - kOnes * ' ') & ~x;
  }
  return (below & kHighs) == 0;
}

// True when no byte of `bytes` (8 to 32 of them) is above tilde: a byte of 127 carries into
// its high bit, one above has it.
bool below_delete(std::string_view bytes) {
  const std::size_t pieces[] = {0, kPieceBytes, 2 * kPieceBytes, bytes.size() - kPieceBytes};
  std::uint64_t above = 0;
  for (const std::size_t at : pieces) {
    std::uint64_t x = 0;
    std::memcpy(&x, bytes.data() + std::min(at, bytes.size() - kPieceBytes), kPieceBytes);
    above |= (x + kOnes) | x;
  }
  return (above & kHighs) == 0;
}

bool has_odd_byte(std::string_view text) {
  for (const char c : text) {
    if (is_odd_byte(c)) return true;
  }
  return false;
}

// The 72 characters of line `line` before its CR LF, when the text-mode read of its text
// field delivers exactly them and the LF; empty otherwise (a slot that is not whole or does
// not end in CR LF, a line past the text, a NUL, LF, CR or Ctrl-Z in it). `no_controls`
// says whether no character is below blank.
std::string_view plain_line(std::string_view text, int line, bool& no_controls) {
  const std::size_t slot = (static_cast<std::size_t>(line) - 1) * tb::kTextSlotBytes;
  if (slot + tb::kTextSlotBytes > text.size()) return {};
  const char* field = text.data() + slot + tb::kTextPrefixBytes;
  if (field[tb::kTextCharacters] != '\r' || field[tb::kTextCharacters + 1] != '\n') return {};
  const std::string_view characters(field, tb::kTextCharacters);
  no_controls = no_control_byte(field);
  if (!no_controls && has_odd_byte(characters)) return {};
  return characters;
}

// Bit i set when byte i of the 8 at `bytes` is a letter (A-Z, a-z), as word_rule.hpp has
// it: a byte with its 32 bit set is from a to z exactly when the byte is a letter.
unsigned letter_bits(const char* bytes) {
  std::uint64_t x = 0;
  std::memcpy(&x, bytes, kPieceBytes);
  const std::uint64_t folded = x | (kOnes * 0x20);
  const std::uint64_t low = folded & ~kHighs;
  const std::uint64_t from_a = low + kOnes * (0x80 - 'a');
  const std::uint64_t past_z = low + kOnes * (0x80 - 'z' - 1);
  return gather_highs(from_a & ~past_z & ~folded & kHighs);
}

// find_word_column over the 72 characters, eight at a time: the 0-based place of the
// `word`-th word (word 0 or below is the first) in `at` and its letters in `length`; `at`
// is 72 and `length` 0 when the line has fewer words.
void find_word(const char* characters, int word, std::size_t& at, std::size_t& length) {
  int wanted = word < 1 ? 1 : word;
  unsigned before = 0;  // 1 when the byte before this piece is a letter
  constexpr auto kLast = static_cast<std::size_t>(tb::kTextCharacters);
  for (std::size_t piece = 0; piece < kLast; piece += kPieceBytes) {
    const unsigned letters = letter_bits(characters + piece);
    unsigned starts = letters & ~((letters << 1) | before) & 0xFFU;
    before = (letters >> 7) & 1U;
    while (starts != 0 && wanted > 1) {
      starts &= starts - 1;
      --wanted;
    }
    if (starts == 0) continue;
    const int offset = std::countr_zero(starts);
    at = piece + static_cast<std::size_t>(offset);
    length = static_cast<std::size_t>(std::countr_one(letters >> offset));
    for (std::size_t next = piece + kPieceBytes; at + length == next && next < kLast; next += kPieceBytes) {
      length += static_cast<std::size_t>(std::countr_one(letter_bits(characters + next)));
    }
    return;
  }
  at = kLast;
  length = 0;
}

// make_excerpt's cut of a plain line: the text-mode read would deliver `characters` and an
// LF, at which the excerpt stops. A word number past the line's words places the excerpt at
// column 46 whether the search ends at the LF or before it.
std::string_view cut_excerpt(std::string_view characters, int word) {
  std::size_t at = 0;
  std::size_t letters = 0;
  find_word(characters.data(), word, at, letters);
  const int start = tb::excerpt_start(static_cast<int>(at) + 1, static_cast<int>(letters));
  return characters.substr(static_cast<std::size_t>(start - 1), tb::kExcerptCharacters);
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
  std::size_t length = tb::kRowCharacters;
  while (length > 0 && row[length - 1] == ' ') --length;
  return length;
}

// Walks and lists one query whose chains were found plain.
class DirectListing {
 public:
  DirectListing(const MappedBase& base, bool raw, std::ostream& out, DirectFindReport& report)
      : text_(base.text.bytes()), raw_(raw), out_(out), report_(report) {}

  // Lists the row of `entry`; false once the output has failed.
  bool list(Entry entry) {
    const int line_value = entry_line(entry);
    const int word = entry_word(entry);
    // The line field's digits as the row shows them: its value with as many digits as the
    // field holds, zeros and all.
    char shown_line[kPieceBytes];
    std::memset(shown_line, ' ', kPieceBytes);
    int place = entry_digits(entry);
    int n = line_value;
    for (; place >= 2; n /= 100) {
      place -= 2;
      std::memcpy(shown_line + place, &kDigitPairs[static_cast<std::size_t>(2 * (n % 100))], 2);
    }
    if (place == 1) shown_line[0] = static_cast<char>('0' + n % 10);
    ++report_.rows;
    number_.count_up();
    bool no_controls = false;
    const int line = line_value < 1 ? 1 : line_value;  // read_text_line's rule
    const std::string_view characters = plain_line(text_, line, no_controls);
    const std::string_view excerpt = characters.empty() ? std::string_view() : cut_excerpt(characters, word);
    // As append_printed_row: a row of blank to tilde is its own UTF-8, and goes in place.
    if (!characters.empty() && (raw_ || (no_controls && below_delete(excerpt)))) {
      char* row = buffer_ + used_;
      const std::size_t length = put_row(row, number_.shown(), shown_line, excerpt);
      row[length] = '\n';
      used_ += length + 1;
    } else {
      char row[tb::kRowCharacters];
      std::size_t length = 0;
      if (!characters.empty()) {
        length = put_row(row, number_.shown(), shown_line, excerpt);
      } else {
        char cut[tb::kExcerptCharacters + 1];
        tb::make_excerpt(line_value, word, cut);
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
    return used_ < kWriteBytes || flush();
  }

  bool flush() {
    out_.write(buffer_, static_cast<std::streamsize>(used_));
    used_ = 0;
    return out_.good();
  }

 private:
  // A row in UTF-8 takes up to three bytes a character.
  static constexpr std::size_t kRowRoom = 3 * tb::kRowCharacters + 1;

  std::string_view text_;
  bool raw_;
  std::ostream& out_;
  DirectFindReport& report_;
  RunningNumber number_;
  char buffer_[kWriteBytes + kRowRoom];
  std::size_t used_ = 0;
  std::string converted_;
};

// Lists one volume of a set as volume_row prints its rows: the running number through the
// set, VOLUME:LINE and the excerpt. Without `out` the rows are kept in printed() instead, and
// a line whose excerpt only the program's make_excerpt can cut stops the listing there
// (needs_program()): the program's reading operations serve one base, on one thread.
class VolumeListing {
 public:
  VolumeListing(const MappedBase& base, const VolumeRows& volume, bool raw, std::ostream* out, DirectFindReport& report)
      : text_(base.text.bytes()),
        label_(escape_name(volume.label)),
        rows_before_(volume.rows_before),
        raw_(raw),
        out_(out),
        report_(report) {
    if (out_ != nullptr) printed_.reserve(kWriteBytes + 2 * kRowRoom + label_.size());
  }

  bool list(Entry entry) {
    const int line_value = entry_line(entry);
    const int word = entry_word(entry);
    bool no_controls = false;
    const int line = line_value < 1 ? 1 : line_value;  // read_text_line's rule
    const std::string_view characters = plain_line(text_, line, no_controls);
    if (characters.empty() && out_ == nullptr) {
      needs_program_ = true;
      return false;
    }
    ++report_.rows;
    append_volume_row_prefix(printed_, rows_before_ + report_.rows, label_, line_value);
    char cut[tb::kExcerptCharacters + 1];
    std::string_view excerpt;
    if (!characters.empty()) {
      excerpt = cut_excerpt(characters, word);
    } else {
      tb::make_excerpt(line_value, word, cut);
      ++report_.rows_cut_by_program;
      excerpt = std::string_view(cut);
    }
    // A 28-character excerpt of blank to tilde is its own UTF-8.
    const bool as_it_stands =
        raw_ || (!characters.empty() && no_controls && excerpt.size() >= kPieceBytes && below_delete(excerpt));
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
  std::string label_;  // escaped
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
  std::vector<Entry> chain1;
  std::vector<Entry> chain2;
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
    for (std::size_t i = 0; i < walked.chain1.size() && writing; ++i) writing = listing.list(walked.chain1[i]);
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
  if (map_base(target_.volumes[v].name, base, error)) {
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
  made.lines = base.image().line_count();
  made.warnings = base.warnings;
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
