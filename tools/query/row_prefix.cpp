#include "tools/query/row_prefix.hpp"

#include <charconv>

namespace quaridex::tools {

namespace {

// A running number of up to 6 digits and VOLUME:LINE keep their columns.
constexpr std::size_t kVolumeIdColumns = 7;

void pad_to(std::string& s, std::size_t from, std::size_t columns) {
  const std::size_t used = s.size() - from;
  s.append(used < columns ? columns - used : 1, ' ');
}

void append_number(std::string& out, std::int64_t n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

}  // namespace

void append_volume_row_prefix(std::string& out, std::int64_t id, std::string_view shown_label, std::int64_t line) {
  const std::size_t from = out.size();
  append_number(out, id);
  pad_to(out, from, kVolumeIdColumns);
  const std::size_t at = out.size();
  out += shown_label;
  out += ':';
  append_number(out, line);
  pad_to(out, at, shown_label.size() + 7);  // ":" and five digits, then a blank
}

}  // namespace quaridex::tools
