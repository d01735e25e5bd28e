#include "tools/query/row_prefix.hpp"

#include <charconv>
#include <cstring>

namespace quaridex::tools {

namespace {

// A running number of up to 6 digits and VOLUME:LINE keep their columns.
constexpr std::size_t kVolumeIdColumns = 7;
// After the label, ":" and five digits, then a blank.
constexpr std::size_t kLineColumns = 7;

// `n` in decimal at `at`, then blanks up to `columns` characters from `start` (at least one);
// returns the end. REQUIRES: room for 20 digits and `columns` blanks from `at`.
char* put_padded_number(char* start, char* at, std::int64_t n, std::size_t columns) {
  char* end = std::to_chars(at, at + 20, n).ptr;
  const auto used = static_cast<std::size_t>(end - start);
  const std::size_t blanks = used < columns ? columns - used : 1;
  std::memset(end, ' ', blanks);
  return end + blanks;
}

}  // namespace

void append_volume_row_prefix(std::string& out, std::int64_t id, std::string_view shown_label, std::int64_t line) {
  // Each piece is made in place and appended at once, as the prefix is made for every row.
  char head[20 + kVolumeIdColumns];
  out.append(head, put_padded_number(head, head, id, kVolumeIdColumns));
  out += shown_label;
  // The label's characters count towards its columns: only ":" and the digits are here.
  char tail[1 + 20 + kLineColumns];
  tail[0] = ':';
  out.append(tail, put_padded_number(tail, tail + 1, line, kLineColumns));
}

}  // namespace quaridex::tools
