#include "tools/query/row_prefix.hpp"

#include <array>
#include <cstring>

namespace quaridex::tools {

namespace {

// Eight blanks, stored at once after a number: most numbers are shorter than their columns.
constexpr std::array<char, 8> kEightBlanks = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// A running number of up to 6 digits and VOLUME:LINE keep their columns.
constexpr std::size_t kVolumeIdColumns = 7;
// After the label, ":" and five digits, then a blank.
constexpr std::size_t kLineColumns = 7;

// The digits of 0 to 99 in pairs: a set's every row writes two numbers, and two digits at a
// time halve the divisions.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr std::size_t kMostDigits = 20;

// The digits of `n` ending at `end`; returns their start.
template <typename Unsigned>
char* put_digits_before(char* end, Unsigned n) {
  char* p = end;
  while (n >= 100) {
    const auto pair = static_cast<std::size_t>(n % 100) * 2;
    n /= 100;
    p -= 2;
    std::memcpy(p, kDigitPairs + pair, 2);
  }
  if (n >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + static_cast<std::size_t>(n) * 2, 2);
  } else {
    *--p = static_cast<char>('0' + n);
  }
  return p;
}

// `n` in decimal at `at`; returns the end. REQUIRES: room for 21 bytes from `at`, of which
// those after the digits may be overwritten.
char* put_decimal(char* at, std::int64_t value) {
  std::uint64_t n = static_cast<std::uint64_t>(value);
  if (value < 0) {
    *at++ = '-';
    n = 0 - n;
  }
  // Made backwards from the end of a piece of room, then copied whole: a copy of one length
  // is a few stores, where counting the digits first would take a division a digit.
  char made[2 * kMostDigits] = {};
  char* const made_end = made + kMostDigits;
  // Numbers of 32 bits, all a set's lines and nearly all its rows, divide faster as such.
  char* p =
      n <= 0xffffffffU ? put_digits_before(made_end, static_cast<std::uint32_t>(n)) : put_digits_before(made_end, n);
  std::memcpy(at, p, kMostDigits);
  return at + (made_end - p);
}

// `n` in decimal at `at`, then blanks up to `columns` characters from `start` (at least one);
// returns the end. REQUIRES: room for 29 bytes from `at`, columns <= 8.
char* put_padded_number(char* start, char* at, std::int64_t n, std::size_t columns) {
  char* end = put_decimal(at, n);
  // Eight blanks in one store: most numbers are shorter than their columns.
  std::memcpy(end, kEightBlanks.data(), kEightBlanks.size());
  if (static_cast<std::size_t>(end - start) < columns) return start + columns;
  return end + 1;
}

}  // namespace

RunningDigits::RunningDigits(std::int64_t first) {
  length_ = static_cast<std::size_t>(put_decimal(digits_, first) - digits_);
  std::memset(digits_ + length_, 0, kRoom - length_);
}

void RunningDigits::count_up() {
  std::size_t at = length_;
  while (at > 0 && digits_[at - 1] == '9') digits_[--at] = '0';
  if (at > 0) {
    ++digits_[at - 1];
    return;
  }
  // All nines: one digit more, a 1 before the zeros.
  digits_[length_++] = '0';
  digits_[0] = '1';
}

namespace {

// The rest of a row's prefix after the running number and its blanks.
char* put_label_and_line(char* at, std::string_view shown_label, std::int64_t line) {
  if (!shown_label.empty()) std::memcpy(at, shown_label.data(), shown_label.size());
  at += shown_label.size();
  // The label's characters count towards its columns: only ":" and the digits are here.
  *at = ':';
  return put_padded_number(at, at + 1, line, kLineColumns);
}

}  // namespace

char* put_volume_row_prefix(char* at, const RunningDigits& id, std::string_view shown_label, std::int64_t line) {
  std::memcpy(at, id.digits_, kMostDigits);
  char* end = at + id.length_;
  std::memcpy(end, kEightBlanks.data(), kEightBlanks.size());
  end = id.length_ < kVolumeIdColumns ? at + kVolumeIdColumns : end + 1;
  return put_label_and_line(end, shown_label, line);
}

char* put_volume_row_prefix(char* at, std::int64_t id, std::string_view shown_label, std::int64_t line) {
  at = put_padded_number(at, at, id, kVolumeIdColumns);
  return put_label_and_line(at, shown_label, line);
}

void append_volume_row_prefix(std::string& out, std::int64_t id, std::string_view shown_label, std::int64_t line) {
  const std::size_t was = out.size();
  out.resize(was + shown_label.size() + kRowPrefixRoom);
  char* end = put_volume_row_prefix(out.data() + was, id, shown_label, line);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace quaridex::tools
