/*
 * Loads a base's list, index and, on request, text into strings, then cuts fixed-width fields out
 * of them by 1-based number. read_base_image comes first; the accessors only compute offsets and
 * return views into those strings, so a view must not outlive the image or a change to it. Fields
 * stay raw bytes until is_number_field tests their form or field_value converts them.
 */
#include "tools/base_image.hpp"

#include "textbase/records.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// A start past the end makes substr throw std::out_of_range; a piece that runs over the end comes
// back shorter.
std::string_view piece(const std::string& bytes, std::size_t at, std::size_t length) {
  return std::string_view(bytes).substr(at, length);
}

}  // namespace

int BaseImage::entry_count() const { return static_cast<int>(list.size() / tb::kWordEntryBytes); }
int BaseImage::record_count() const { return static_cast<int>(index.size() / tb::kOccurrenceBytes); }

int BaseImage::line_count() const {
  const auto length = static_cast<long>(text.size());
  if (length <= tb::kTextPrefixBytes) return 0;
  // Rounds up, so a last slot counts from its first byte after the prefix: prefix + 1 bytes give 1
  // line, prefix + one slot still 1, one byte more gives 2.
  return static_cast<int>((length - tb::kTextPrefixBytes - 1) / tb::kTextSlotBytes + 1);
}

std::string_view BaseImage::entry(int i) const {
  return piece(list, static_cast<std::size_t>(i - 1) * tb::kWordEntryBytes, tb::kWordEntryBytes);
}
std::string_view BaseImage::entry_word_field(int i) const { return entry(i).substr(0, tb::kWordFieldBytes); }
std::string_view BaseImage::entry_head_field(int i) const {
  return entry(i).substr(tb::kWordFieldBytes + tb::kWordGapBytes, tb::kChainHeadBytes);
}
std::string_view BaseImage::entry_word(int i) const {
  std::string_view word = entry_word_field(i);
  while (!word.empty() && word.back() == ' ') word.remove_suffix(1);
  return word;
}

std::string_view BaseImage::record(int r) const {
  return piece(index, static_cast<std::size_t>(r - 1) * tb::kOccurrenceBytes, tb::kOccurrenceBytes);
}
std::string_view BaseImage::record_line_field(int r) const {
  return record(r).substr(tb::kLineNumberColumn - 1, tb::kLineNumberWidth);
}
std::string_view BaseImage::record_word_field(int r) const {
  return record(r).substr(tb::kWordNumberColumn - 1, tb::kWordNumberWidth);
}
std::string_view BaseImage::record_next_field(int r) const {
  return record(r).substr(tb::kNextRecordColumn - 1, tb::kNextRecordWidth);
}

std::string_view BaseImage::line_text(int n) const {
  const std::size_t at = static_cast<std::size_t>(n - 1) * tb::kTextSlotBytes + tb::kTextPrefixBytes;
  // An n below 1 wraps the unsigned offset, so n needs its own test.
  if (n < 1 || at >= text.size()) return {};
  std::string_view field = piece(text, at, tb::kTextFieldBytes);
  const std::size_t end = field.find(tb::kCtrlZ);
  return end == std::string_view::npos ? field : field.substr(0, end);
}

bool read_base_image(const std::string& name, bool with_text, BaseImage& image, std::string& error) {
  image.names = base_file_names(name);
  // The first failure ends the chain, so `error` speaks of that file and the later ones stay
  // unread.
  return (!with_text ||
          read_regular_file(image.names.text, LargestFileBytes::kText, image.text, image.text_length, error)) &&
         read_regular_file(image.names.list, LargestFileBytes::kList, image.list, image.list_length, error) &&
         read_regular_file(image.names.index, LargestFileBytes::kIndex, image.index, image.index_length, error);
}

int field_value(std::string_view field) { return tb::read_decimal(field); }

bool is_number_field(std::string_view field) {
  const std::size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  std::size_t end = first;
  while (end < field.size() && field[end] >= '0' && field[end] <= '9') ++end;
  // " 12 " passes with first = 1 and end = 3; "1 2" stops at end = 1 and fails on the 2.
  return end > first && field.find_first_not_of(' ', end) == std::string_view::npos;
}

}  // namespace quaridex::tools
