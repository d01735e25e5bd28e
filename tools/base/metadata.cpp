/*
 * Turns a tab-separated table into a lookup from a text's name to its values, and tests such
 * values against conditions written as a field, an operator and a value. read_metadata fetches the
 * file beside the set and hands its content to parse_metadata, which takes the first non-blank
 * line as the header and checks every later row against it. Conditions are handled apart from the
 * table: parse_condition splits one up, and condition_holds compares it with a value the caller
 * has looked up, through field_index and value for instance.
 */
#include "tools/base/metadata.hpp"

#include <charconv>
#include <set>

#include "textbase/base_guard.hpp"
#include "tools/base/files.hpp"
#include "tools/base/side_files.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/messages.hpp"

namespace quaridex::tools {

namespace {

// Empty cells are kept, so positions stay aligned with the header: "a<TAB><TAB>b" gives three
// fields, the middle one empty. The result has at least one field, even for an empty line, which
// front() and begin() + 1 in parse_metadata rely on.
std::vector<std::string> fields_of(std::string_view line) {
  std::vector<std::string> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.emplace_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// A number as a value holds one: an optional sign, digits, an optional point and digits.
bool number_of(std::string_view text, double& number) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [at, fault] = std::from_chars(text.data(), end, number);
  return fault == std::errc() && at == end;
}

}  // namespace

// The reference points into the map or at the shared empty string, so it must not be held across a
// change to the metadata. Rows are stored as short as they were written, hence the check of the
// row's own size.
const std::string& TextMetadata::value(const std::string& text, std::size_t field) const {
  static const std::string kNone;
  const auto found = values.find(text);
  if (found == values.end() || field >= found->second.size()) return kNone;
  return found->second[field];
}

int TextMetadata::field_index(std::string_view name) const {
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (fields[f] == name) return static_cast<int>(f);
  }
  return -1;
}

bool parse_metadata(std::string_view content, const std::string& shown, TextMetadata& metadata, std::string& error) {
  // Cleared first, so nothing of an earlier table survives; after a failure it may hold the rows
  // read before the bad line.
  metadata = TextMetadata{};
  int line_number = 0;
  bool headed = false;
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines are skipped but already counted, so the line numbers in messages match the file.
    if (line.empty()) continue;
    const std::string place = "line " + std::to_string(line_number);
    std::vector<std::string> fields = fields_of(line);
    if (!headed) {
      headed = true;
      std::set<std::string> named;
      // Starts at 1 because the first column holds the texts' names: its heading is neither
      // checked nor kept.
      for (std::size_t f = 1; f < fields.size(); ++f) {
        if (fields[f].empty() || !named.insert(fields[f]).second) {
          error = tool_message(
              shown, place,
              fields[f].empty() ? "a field without a name" : "the field '" + escape_name(fields[f]) + "' named twice");
          return false;
        }
      }
      metadata.fields.assign(fields.begin() + 1, fields.end());
      continue;
    }
    // The extra one is the text's name: under a header of two fields, a row of four cells is
    // refused as having 3 values.
    if (fields.size() > metadata.fields.size() + 1) {
      error = tool_message(shown, place,
                           std::to_string(fields.size() - 1) + " values, more than the header's " +
                               std::to_string(metadata.fields.size()) + " fields");
      return false;
    }
    const std::string text = fields.front();
    if (text.empty()) {
      error = tool_message(shown, place, "a line that names no text");
      return false;
    }
    fields.erase(fields.begin());
    if (!metadata.values.emplace(text, std::move(fields)).second) {
      error = tool_message(shown, place, "the text '" + escape_name(text) + "' named twice");
      return false;
    }
  }
  if (!headed) {
    error = tool_message(shown, "", "no header line naming the fields");
    return false;
  }
  return true;
}

std::string metadata_file_name(const std::string& set_name) { return set_name + std::string(kMetadataExtension); }

bool read_metadata(const std::string& set_name, uid_t owner, bool& exists, TextMetadata& metadata, std::string& error) {
  const std::string path = metadata_file_name(set_name);
  std::string content;
  if (!read_trusted_side_file(path, "a table of the texts' metadata", owner, exists, content, error,
                              kLargestMetadata)) {
    return false;
  }
  // Without a file this succeeds and leaves the metadata as the caller passed it.
  return !exists || parse_metadata(content, path, metadata, error);
}

bool parse_condition(std::string_view text, FieldCondition& condition) {
  // The first operator character ends the field's name, so later ones belong to the value: "a=b<c"
  // asks for the value "b<c". An empty value is allowed after = and !=.
  const std::size_t at = text.find_first_of("=!<>");
  if (at == 0 || at == std::string_view::npos) return false;
  condition.field = std::string(text.substr(0, at));
  std::string_view rest = text.substr(at);
  if (rest.substr(0, 2) == "!=") {
    condition.op = FieldCondition::Op::kDiffers;
    rest.remove_prefix(2);
  } else if (rest.front() == '=') {
    condition.op = FieldCondition::Op::kEquals;
    rest.remove_prefix(1);
  } else if (rest.front() == '<' || rest.front() == '>') {
    condition.op = rest.front() == '<' ? FieldCondition::Op::kBelow : FieldCondition::Op::kAbove;
    rest.remove_prefix(1);
    double number = 0;
    // The number is only checked here; the text is what is stored, and condition_holds parses it
    // again. "year<=5" fails at this point, since "=5" is no number.
    if (!number_of(rest, number)) return false;
  } else {
    return false;
  }
  condition.value = std::string(rest);
  return true;
}

// Equality compares text, so "1.0" does not equal "1". An empty value meets != against any
// non-empty one, but neither < nor >.
bool condition_holds(const FieldCondition& condition, const std::string& value) {
  switch (condition.op) {
    case FieldCondition::Op::kEquals: return value == condition.value;
    case FieldCondition::Op::kDiffers: return value != condition.value;
    case FieldCondition::Op::kBelow:
    case FieldCondition::Op::kAbove: {
      double have = 0, bound = 0;
      if (!number_of(value, have) || !number_of(condition.value, bound)) return false;
      return condition.op == FieldCondition::Op::kBelow ? have < bound : have > bound;
    }
  }
  return false;
}

}  // namespace quaridex::tools
