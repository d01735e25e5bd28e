/*
 * Reads fixed-width index records and text lines through the base's files and turns their column
 * fields into numbers. Records, lines and columns count from 1. Each read closes the caller's
 * buffer with a NUL after the bytes delivered, and the field readers stop there, so a field past
 * the end of a short record reads as 0. The file position is shared: read_next_text_line goes on
 * from where seek_text_line or an earlier read left it.
 */
#include "textbase/records.hpp"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "textbase/textbase_format.hpp"

namespace quaridex::textbase {

namespace {

constexpr int kWidestNumberField = kLineNumberWidth;
static_assert(kNextRecordWidth <= kWidestNumberField && kWordNumberWidth <= kWidestNumberField);

bool is_blank_class(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The field as copy_field would take it (from the column on, up to a NUL or an LF), read
// in place.
int field_value(const char* record, int column, int width) {
  int from = 0;
  while (from < column - 1 && record[from] != '\0') ++from;
  // With 6 bytes delivered, the field at column 11 is never reached: from stops at 6, short of 10.
  if (from < column - 1) return 0;
  int length = 0;
  while (length < width && record[from + length] != '\0' && record[from + length] != '\n') ++length;
  return read_decimal(std::string_view(record + from, static_cast<std::size_t>(length)));
}

}  // namespace

// Skips blanks and tabs, takes at most one sign, then stops at the first byte that is no digit: "
// 42 7" gives 42, an empty field 0.
int read_decimal(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  // Held in 32 bits; a longer run of digits than any field holds stays at the bound.
  std::int64_t value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = value * 10 + (field[i] - '0');
    // Clamped at every digit, so the next multiplication cannot overflow 64 bits and the negated
    // value still fits an int.
    if (value > INT_MAX) value = INT_MAX;
  }
  return static_cast<int>(negative ? -value : value);
}

// The destination needs length + 1 bytes, the last for the NUL.
void copy_field(char* destination, const char* source, int start_column, int length) {
  // A source that ends before the start column gives the empty field: the bytes behind its
  // terminator were never read.
  int from = 0;
  while (from < start_column - 1 && source[from] != '\0') ++from;
  int copied = 0;
  if (from == start_column - 1) {
    for (const char* p = source + from; copied < length && *p != '\0' && *p != '\n'; ++p) destination[copied++] = *p;
  }
  destination[copied] = '\0';
}

// May run in place, as occurrence_word does: out never gets ahead of p.
void strip_blanks(char* destination, const char* source) {
  char* out = destination;
  for (const char* p = source; *p != '\0'; ++p) {
    if (!is_blank_class(static_cast<unsigned char>(*p))) *out++ = *p;
  }
  *out = '\0';
}

int index_record_count(const TextBase& base) {
  const std::int64_t length = base.index.length();
  if (length < 0) return 0;
  // An incomplete record at the end is not counted: 31 bytes hold 2 records.
  const std::int64_t records = length / kOccurrenceBytes;
  return records > INT_MAX ? INT_MAX : static_cast<int>(records);
}

// A chain that visits no record twice cannot be longer than the record count, so this bounds a
// walk even when successors form a loop.
int chain_step_limit(const TextBase& base) { return std::min(index_record_count(base), kMostRecords); }

int read_occurrence(TextBase& base, int record, char* buffer) {
  int delivered = 0;
  if (record >= 1) {
    base.index.seek((static_cast<std::int64_t>(record) - 1) * kOccurrenceBytes);
    delivered = base.index.read(buffer, kOccurrenceBytes);
  }
  buffer[delivered] = '\0';
  return delivered;
}

int occurrence_line(const char* record) { return field_value(record, kLineNumberColumn, kLineNumberWidth); }

int occurrence_next(const char* record) { return field_value(record, kNextRecordColumn, kNextRecordWidth); }

int occurrence_word(const char* record) {
  char field[kWordNumberWidth + 1];
  copy_field(field, record, kWordNumberColumn, kWordNumberWidth);
  // Also drops a CR ahead of the digit, at which read_decimal would stop and give 0.
  strip_blanks(field, field);
  return read_decimal(field);
}

int read_text_line(TextBase& base, int line, char* buffer) {
  seek_text_line(base, line);
  const int delivered = base.text.read(buffer, kTextFieldBytes);
  buffer[delivered] = '\0';
  return delivered;
}

void seek_text_line(TextBase& base, int line) {
  if (line < 1) line = 1;
  base.text.seek((static_cast<std::int64_t>(line) - 1) * kTextSlotBytes + kTextPrefixBytes);
}

int read_next_text_line(TextBase& base, char* buffer) {
  TextModeFile& text = base.text;
  const int delivered = text.read(buffer, kTextFieldBytes);
  buffer[delivered] = '\0';
  // Passes the following slot's prefix, so that the next call starts at a text field.
  if (delivered > 0) text.skip(kTextPrefixBytes);
  return delivered;
}

}  // namespace quaridex::textbase
