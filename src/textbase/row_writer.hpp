#pragma once
// The one layout of a result row, "%-5s%-6s%-28s": running number, line field, excerpt. The
// result page (format_row) and the readers of plain bytes both lay their rows out here, so
// that a row is the same bytes whichever read made it. It is inlined into the loops that
// write a row for every occurrence of a long listing.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quaridex::textbase {

inline constexpr int kRowCharacters = 39;
inline constexpr int kExcerptCharacters = 28;
// The columns of a row: running number 1-5, line number 6-11, excerpt 12-39. From the
// 100,000th row on the running number shows its last five digits, zeros and all.
inline constexpr int kIdColumns = 5;
inline constexpr int kLineColumns = 6;
inline constexpr std::int64_t kIdModulus = 100000;
static_assert(kIdColumns + kLineColumns + kExcerptCharacters == kRowCharacters);

// The running number and the line field are handed over as eight characters each, their
// characters then blanks, so that each goes into the row as one copy.
inline constexpr std::size_t kShownBytes = 8;
static_assert(kIdColumns < static_cast<int>(kShownBytes) && kLineColumns < static_cast<int>(kShownBytes));

// `running_number` as the row shows it, into `shown` (kShownBytes): its decimal digits, or
// from the 100,000th row on its last five digits with their zeros, then blanks.
inline void shown_running_number(std::int64_t running_number, char* shown) {
  const bool wrapped = running_number >= kIdModulus;
  std::int64_t n = running_number % kIdModulus;
  char digits[kIdColumns];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  if (wrapped) {
    while (count < kIdColumns) digits[count++] = '0';
  }
  std::memset(shown, ' ', kShownBytes);
  for (int i = 0; count > 0; ++i) shown[i] = digits[--count];
}

// The running number as shown_running_number shows it, counted up a row at a time from 0
// without a division.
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
  // kShownBytes characters: the number, then blanks.
  const char* shown() const { return shown_; }

 private:
  char shown_[kShownBytes] = {'0', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  int length_ = 1;  // the running number before the first row is 0
};

// The row of running number, line field and excerpt into `row` (kRowCharacters; nothing
// after them is written); returns its length without the trailing blanks. `number` and
// `line` are kShownBytes characters each, blank after what is shown; `excerpt` is at most
// kExcerptCharacters.
inline std::size_t put_row(char* row, const char* number, const char* line, std::string_view excerpt) {
  constexpr std::uint64_t kBlanks = 0x2020202020202020ULL;
  std::memcpy(row, number, kShownBytes);
  std::memcpy(row + kIdColumns, line, kShownBytes);
  char* excerpt_at = row + kIdColumns + kLineColumns;
  if (excerpt.size() == static_cast<std::size_t>(kExcerptCharacters)) {
    std::memcpy(excerpt_at, excerpt.data(), kExcerptCharacters);
  } else {
    std::memset(excerpt_at, ' ', kExcerptCharacters);
    std::memcpy(excerpt_at, excerpt.data(), excerpt.size());
  }
  // The trailing blanks, eight at a time: the last byte that is not a blank is the highest
  // byte of the eight that differs from one.
  std::size_t length = kRowCharacters;
  while (length >= kShownBytes) {
    std::uint64_t tail = 0;
    std::memcpy(&tail, row + length - kShownBytes, kShownBytes);
    const std::uint64_t differs = tail ^ kBlanks;
    if (differs != 0) return length - static_cast<std::size_t>(std::countl_zero(differs) / 8);
    length -= kShownBytes;
  }
  while (length > 0 && row[length - 1] == ' ') --length;
  return length;
}

}  // namespace quaridex::textbase
