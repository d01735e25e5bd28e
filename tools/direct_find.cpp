#include "tools/direct_find.hpp"

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>

#include "platform/cp437.hpp"
#include "textbase/records.hpp"
#include "textbase/result_page.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_lookup.hpp"
#include "textbase/word_rule.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// The row's columns, as the page builder lays them out: running number 1-5, line 6-11,
// excerpt 12-39. From the 100,000th row on the running number shows its last five digits.
constexpr int kIdColumns = 5;
constexpr int kLineColumns = 6;
static_assert(kIdColumns + kLineColumns + tb::kExcerptCharacters == tb::kRowCharacters);

// Excerpts as make_excerpt places them: the word's middle at place 15, never starting after
// column 46 of the line.
constexpr int kWordPlaceInExcerpt = 14;
constexpr int kLastExcerptStart = tb::kTextFieldBytes - tb::kExcerptCharacters;
constexpr int kLateWordColumn = tb::kTextFieldBytes - kWordPlaceInExcerpt;

// Rows are gathered up to this many bytes and then written at once.
constexpr std::size_t kWriteBytes = std::size_t{1} << 13;

// The text of a slot before its CR LF is read in words of 8 bytes.
constexpr std::size_t kWordBytes = 8;
static_assert(tb::kTextCharacters % kWordBytes == 0);

// One record of a chain, with what its row and the merge take from it: the decimal read
// rule's values of its three numbers, and where the line's digits stand in the record, as
// the row shows them (the field with its blanks stripped).
struct Link {
  int record = 0;
  int line = 0;
  int word = 0;
  int next = 0;
  int line_digits_at = 0;
  int line_digits_length = 0;
};

// The bytes a text-mode read changes or stops at: taken from memory as they stand, they
// would not be what the program reads.
constexpr bool is_odd_byte(char c) { return c == '\0' || c == '\n' || c == '\r' || c == tb::kCtrlZ; }

// The field of `Width` bytes at `field`, when it is blanks, then digits, then blanks: the
// digits' place in `digits_at`, their count in `digits` and their value in `value` (0 when
// there are none, as the decimal read rule reads an empty field). False for any other byte,
// which the page builder would strip or stop at in its own way.
template <int Width>
bool plain_number(const char* field, int& digits_at, int& digits, int& value) {
  const char* p = field;
  const char* const end = field + Width;
  while (p != end && *p == ' ') ++p;
  const char* const first = p;
  int v = 0;
  for (unsigned digit = 0; p != end && (digit = static_cast<unsigned char>(*p) - '0') <= 9; ++p) {
    v = v * 10 + static_cast<int>(digit);
  }
  digits_at = static_cast<int>(first - field);
  digits = static_cast<int>(p - first);
  value = v;
  while (p != end && *p == ' ') ++p;
  return p == end;
}

// Record `record` as a Link, when it is whole and plain; false when it is not, or when
// `record` is not from 1 to `limit`.
// REQUIRES: the index holds `limit` records whole.
bool read_plain_record(std::string_view index, int record, int limit, Link& link) {
  if (record < 1 || record > limit) return false;
  const char* bytes = index.data() + (static_cast<std::size_t>(record) - 1) * tb::kOccurrenceBytes;
  if (is_odd_byte(bytes[0]) || is_odd_byte(bytes[1]) || is_odd_byte(bytes[2])) return false;
  static_assert(tb::kUnusedWidth == 3);
  constexpr int kLineAt = tb::kLineNumberColumn - 1;
  int at = 0;
  int digits = 0;
  if (!plain_number<tb::kLineNumberWidth>(bytes + kLineAt, at, digits, link.line)) return false;
  link.line_digits_at = kLineAt + at;
  link.line_digits_length = digits;
  link.record = record;
  return plain_number<tb::kWordNumberWidth>(bytes + tb::kWordNumberColumn - 1, at, digits, link.word) &&
         plain_number<tb::kNextRecordWidth>(bytes + tb::kNextRecordColumn - 1, at, digits, link.next);
}

// True when the chain from `head` on is plain: each record plain, every successor 0 or
// from 1 to `limit`, and no more than `limit` records. Otherwise the page builder walks it.
bool plain_chain(std::string_view index, int head, int limit) {
  Link link;
  link.next = head;
  for (int records = 0; link.next != 0; ++records) {
    if (records >= limit || !read_plain_record(index, link.next, limit, link)) return false;
  }
  return true;
}

// One chain as the listing walks it again: its current record, read once when the cursor
// comes to it. A walk that does not go as the check found it (a file changed meanwhile)
// ends the chain; the command then says that the file changed.
struct ChainCursor {
  std::string_view index;
  int limit = 0;
  int records = 0;  // records the cursor has come to
  Link link;

  bool start(int head) {
    records = 1;
    return read_plain_record(index, head, limit, link);
  }
  bool advance() {
    if (link.next == 0 || records >= limit) return false;
    ++records;
    return read_plain_record(index, link.next, limit, link);
  }
};

// next_merged_occurrence over two chains: moving a cursor past its chain's last record is
// the successor of 0 that ends it.
struct ChainMerge {
  ChainCursor chain[2];
  bool ended[2] = {false, false};
  int last_source = 0;  // 0 before the first step; 1 or 2: the chain to advance next
  bool finished = false;
  tb::QueryOperator op = tb::kAnd;
};

int line_of(const ChainMerge& m, int c) { return m.chain[c].link.line; }

bool advance(ChainMerge& m, int c) { return m.chain[c].advance(); }

const Link* yield(ChainMerge& m, int source) {
  m.last_source = source;
  return &m.chain[source - 1].link;
}

const Link* finish(ChainMerge& m) {
  m.finished = true;
  return nullptr;
}

const Link* merge_and(ChainMerge& m) {
  if (m.ended[0] || m.ended[1]) return finish(m);
  for (;;) {
    const std::int64_t line1 = line_of(m, 0), line2 = line_of(m, 1);
    if (line1 - line2 > 2) {
      if (!advance(m, 1)) return finish(m);
    } else if (line2 - line1 > 2) {
      if (!advance(m, 0)) return finish(m);
    } else {
      return yield(m, 1);
    }
  }
}

const Link* merge_or(ChainMerge& m) {
  if (m.ended[0] && m.ended[1]) return finish(m);
  if (m.ended[0]) return yield(m, 2);
  if (m.ended[1]) return yield(m, 1);
  return line_of(m, 0) <= line_of(m, 1) ? yield(m, 1) : yield(m, 2);
}

const Link* merge_not(ChainMerge& m) {
  if (m.ended[0]) return finish(m);
  for (;;) {
    if (m.ended[1]) return yield(m, 1);
    const std::int64_t line1 = line_of(m, 0), line2 = line_of(m, 1);
    if (line1 - line2 > 2) {
      if (!advance(m, 1)) m.ended[1] = true;
    } else if (line2 - line1 > 2) {
      return yield(m, 1);
    } else if (!advance(m, 0)) {
      m.ended[0] = true;
      return finish(m);
    }
  }
}

// The next occurrence of the merged list, nullptr when it has ended.
const Link* next_merged(ChainMerge& m) {
  if (m.finished) return nullptr;
  if (m.last_source != 0) {
    const int c = m.last_source - 1;
    if (!advance(m, c)) {
      m.ended[c] = true;
      if (c == 0 && m.op != tb::kOr) return finish(m);
      if (c == 1 && m.op == tb::kAnd) return finish(m);
    }
  }
  switch (m.op) {
    case tb::kAnd: return merge_and(m);
    case tb::kOr: return merge_or(m);
    default: return merge_not(m);
  }
}

// True when every byte of the 72 is from blank to tilde: each stands for itself in UTF-8 as
// in the stored bytes, and none is one a text-mode read changes. Eight bytes at a time: a
// byte below 32 borrows into its high bit, one above 126 carries into it or has it set.
bool all_printable(const char* bytes) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  std::uint64_t outside = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(tb::kTextCharacters); i += kWordBytes) {
    std::uint64_t x = 0;
    std::memcpy(&x, bytes + i, kWordBytes);
    outside |= ((x - kOnes * 0x20) & ~x) | (x + kOnes) | x;
  }
  return (outside & kHighs) == 0;
}

bool has_odd_byte(std::string_view text) {
  for (const char c : text) {
    if (is_odd_byte(c)) return true;
  }
  return false;
}

// The 72 characters of line `line` before its CR LF, when the text-mode read of its text
// field delivers exactly them and the LF; empty otherwise (a slot that is not whole or does
// not end in CR LF, a line past the text, a NUL, LF, CR or Ctrl-Z in it). `printable` says
// whether every character is from blank to tilde.
std::string_view plain_line(std::string_view text, int line, bool& printable) {
  const std::size_t slot = (static_cast<std::size_t>(line) - 1) * tb::kTextSlotBytes;
  if (slot + tb::kTextSlotBytes > text.size()) return {};
  const char* field = text.data() + slot + tb::kTextPrefixBytes;
  if (field[tb::kTextCharacters] != '\r' || field[tb::kTextCharacters + 1] != '\n') return {};
  const std::string_view characters(field, tb::kTextCharacters);
  printable = all_printable(field);
  if (!printable && has_odd_byte(characters)) return {};
  return characters;
}

// make_excerpt's cut of a plain line: the text-mode read would deliver `characters` and an
// LF, at which the excerpt stops. A word number past the line's words places the excerpt at
// column 46 whether the search ends at the LF or before it.
std::string_view cut_excerpt(std::string_view characters, int word) {
  std::size_t at = tb::word_start(characters, 0);
  for (int k = 1; k < word && at < characters.size(); ++k) {
    at = tb::word_start(characters, tb::word_end(characters, at));
  }
  const int length = static_cast<int>(tb::word_end(characters, at) - at);
  const int column = static_cast<int>(at) + 1;
  int start = column + length / 2 - kWordPlaceInExcerpt;
  if (column > kLateWordColumn - length / 2) start = kLastExcerptStart;
  if (start < 1) start = 1;
  return characters.substr(static_cast<std::size_t>(start - 1), tb::kExcerptCharacters);
}

// The running number in decimal, counted up a row at a time. Past 99,999 it keeps its last
// five digits, with their zeros, as the page builder shows them.
class RunningNumber {
 public:
  void count_up() {
    int i = kIdColumns - 1;
    while (i >= kIdColumns - length_ && digits_[i] == '9') digits_[i--] = '0';
    if (i < kIdColumns - length_) {
      if (length_ == kIdColumns) return;  // 99,999 + 1 shows 00000
      ++length_;
      digits_[i] = '1';
    } else {
      ++digits_[i];
    }
  }
  std::string_view digits() const { return {digits_ + kIdColumns - length_, static_cast<std::size_t>(length_)}; }

 private:
  char digits_[kIdColumns] = {'0', '0', '0', '0', '0'};
  int length_ = 1;  // the running number before the first row is 0
};

// The row "%-5s%-6s%-28s" of running number, line digits and excerpt into `row` (39
// characters); returns its length without the trailing blanks.
std::size_t put_row(char* row, std::string_view number, std::string_view line_digits, std::string_view excerpt) {
  std::memset(row, ' ', tb::kRowCharacters);
  std::memcpy(row, number.data(), number.size());
  std::memcpy(row + kIdColumns, line_digits.data(), line_digits.size());
  char* excerpt_at = row + kIdColumns + kLineColumns;
  if (excerpt.size() == static_cast<std::size_t>(tb::kExcerptCharacters)) {
    std::memcpy(excerpt_at, excerpt.data(), tb::kExcerptCharacters);
  } else {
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
      : index_(base.index.bytes()), text_(base.text.bytes()), raw_(raw), out_(out), report_(report) {
    printed_.reserve(kWriteBytes + 4 * tb::kRowCharacters);
  }

  // Lists the row of `link`; false once the output has failed.
  bool list(const Link& link) {
    const std::string_view line_digits(
        index_.data() + (static_cast<std::size_t>(link.record) - 1) * tb::kOccurrenceBytes + link.line_digits_at,
        link.line_digits_length);
    const int line = link.line < 1 ? 1 : link.line;  // read_text_line's rule
    ++report_.rows;
    number_.count_up();
    char row[tb::kRowCharacters];
    bool printable = false;
    const std::string_view characters = plain_line(text_, line, printable);
    std::size_t length = 0;
    if (!characters.empty()) {
      length = put_row(row, number_.digits(), line_digits, cut_excerpt(characters, link.word));
    } else {
      char excerpt[tb::kExcerptCharacters + 1];
      tb::make_excerpt(link.line, link.word, excerpt);
      ++report_.rows_cut_by_program;
      length = put_row(row, number_.digits(), line_digits, std::string_view(excerpt));
    }
    // As append_printed_row: a row of blank to tilde is its own UTF-8.
    if (raw_ || printable) {
      printed_.append(row, length);
    } else {
      platform::append_cp437_as_utf8(printed_, std::string_view(row, length), false);
    }
    printed_ += '\n';
    return printed_.size() < kWriteBytes || flush();
  }

  bool flush() {
    out_.write(printed_.data(), static_cast<std::streamsize>(printed_.size()));
    printed_.clear();
    return out_.good();
  }

 private:
  std::string_view index_;
  std::string_view text_;
  bool raw_;
  std::ostream& out_;
  DirectFindReport& report_;
  RunningNumber number_;
  std::string printed_;
};

}  // namespace

bool find_direct(const MappedBase& base, const std::string& word1, const std::string& word2, tb::QueryOperator op,
                 bool raw, std::ostream& out, DirectFindReport& report) {
  report = DirectFindReport{};
  // The page builder's start of a query: an absent second word of OR or NOT leaves the
  // first alone, an absent first word of OR the second.
  int head1 = tb::lookup_word(word1);
  if (head1 == 0 && op != tb::kOr) return false;
  int head2 = 0;
  tb::QueryOperator mode = op;
  if (op != tb::kOneWord) {
    head2 = tb::lookup_word(word2);
    if (head2 == 0) {
      if (op == tb::kAnd || head1 == 0) return false;
      mode = tb::kOneWord;
    } else if (head1 == 0) {
      head1 = head2;
      mode = tb::kOneWord;
    }
  }
  const std::string_view index = base.index.bytes();
  const int limit = tb::chain_step_limit();
  if (!plain_chain(index, head1, limit)) return false;
  if (mode != tb::kOneWord && !plain_chain(index, head2, limit)) return false;

  report.taken = true;
  DirectListing listing(base, raw, out, report);
  bool writing = true;
  ChainMerge merge;
  for (ChainCursor& cursor : merge.chain) {
    cursor.index = index;
    cursor.limit = limit;
  }
  if (mode == tb::kOneWord) {
    ChainCursor& chain = merge.chain[0];
    for (bool more = chain.start(head1); more && writing; more = chain.advance()) writing = listing.list(chain.link);
  } else if (merge.chain[0].start(head1) && merge.chain[1].start(head2)) {
    merge.op = mode;
    for (const Link* link = next_merged(merge); link != nullptr && writing; link = next_merged(merge)) {
      writing = listing.list(*link);
    }
  }
  if (writing) listing.flush();
  return true;
}

}  // namespace quaridex::tools
