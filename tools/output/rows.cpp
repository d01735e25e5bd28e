#include "tools/output/rows.hpp"

#include "platform/cp437.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/output/json_output.hpp"

namespace quaridex::tools {

namespace {

// A running number of up to 6 digits and VOLUME:LINE keep their columns.
constexpr std::size_t kVolumeIdColumns = 7;

void pad_to(std::string& s, std::size_t from, std::size_t columns) {
  const std::size_t used = s.size() - from;
  s.append(used < columns ? columns - used : 1, ' ');
}

}  // namespace

void append_printed_row(std::string& out, std::string_view row, bool raw) {
  while (!row.empty() && row.back() == ' ') row.remove_suffix(1);
  if (raw) {
    out += row;
  } else {
    platform::append_cp437_as_utf8(out, row, false);
  }
}

std::string printed_row(std::string_view row, bool raw) {
  std::string printed;
  append_printed_row(printed, row, raw);
  return printed;
}

std::string volume_row(const QueryRow& row, std::string_view volume, bool raw) {
  std::string printed = std::to_string(row.id);
  pad_to(printed, 0, kVolumeIdColumns);
  const std::size_t at = printed.size();
  // A volume's label is a file name: whatever bytes it holds reach the terminal escaped.
  const std::string shown = escape_name(volume);
  printed += shown + ':' + std::to_string(row.line);
  pad_to(printed, at, shown.size() + 7);  // ":" and five digits, then a blank
  append_printed_row(printed, row.excerpt(), raw);
  while (!printed.empty() && printed.back() == ' ') printed.pop_back();
  return printed;
}

std::string json_row(const QueryRow& row, std::string_view volume, std::string_view text) {
  std::string json = "{";
  append_json_number(json, "id", row.id, true);
  if (!volume.empty()) {
    append_json_key(json, "volume");
    append_json_string(json, volume);
  }
  append_json_number(json, "line", row.line);
  if (!volume.empty()) append_json_number(json, "set_line", row.set_line);
  append_json_key(json, "excerpt");
  std::string_view excerpt = row.excerpt();
  while (!excerpt.empty() && excerpt.back() == ' ') excerpt.remove_suffix(1);
  append_json_string(json, excerpt);
  append_json_key(json, "text");
  append_json_string(json, text);
  json += '}';
  return json;
}

}  // namespace quaridex::tools
