#pragma once
// A text base read whole into memory, for the subcommands that go over all of it (check,
// words). The program itself never does this; it reads one record at a time.
#include <cstddef>
#include <string>
#include <string_view>

#include "textbase/textbase_format.hpp"
#include "tools/tool_files.hpp"

namespace quaridex::tools {

// The largest file of each kind that a sound base has: 99,999 slots, entries or records.
struct LargestFileBytes {
  static constexpr auto kMost = static_cast<std::size_t>(textbase::kLargestFiveDigit);
  static constexpr std::size_t kText = kMost * textbase::kTextSlotBytes;
  static constexpr std::size_t kList = kMost * textbase::kWordEntryBytes;
  static constexpr std::size_t kIndex = kMost * textbase::kOccurrenceBytes;
};

struct BaseImage {
  BaseFileNames names;
  std::string text;
  std::string list;
  std::string index;
  // The files' whole lengths; each is read only as far as the largest base's file of its
  // kind (kLargestFileBytes), so a longer one holds more than was read.
  std::size_t text_length = 0;
  std::size_t list_length = 0;
  std::size_t index_length = 0;

  // Whole records only; a shorter piece at the end is not counted.
  int entry_count() const;
  int record_count() const;
  // The lines a text-mode read of a line's text field delivers bytes for.
  int line_count() const;

  // REQUIRES: 1 <= i <= entry_count().
  std::string_view entry(int i) const;
  std::string_view entry_word_field(int i) const;  // 14 bytes
  std::string_view entry_head_field(int i) const;  // 5 bytes
  // The word with its padding blanks removed.
  std::string_view entry_word(int i) const;

  // REQUIRES: 1 <= r <= record_count().
  std::string_view record(int r) const;
  std::string_view record_line_field(int r) const;
  std::string_view record_word_field(int r) const;
  std::string_view record_next_field(int r) const;

  // The bytes of line n's text field that a text-mode read delivers words from: cut at a
  // Ctrl-Z and at the end of the file (CR and LF only separate words).
  std::string_view line_text(int n) const;
};

// Reads the files of base `name`, each as far as LargestFileBytes allows; `with_text` false
// leaves NAME.TXT unread. Returns false with `error` (naming the file) when one cannot be
// read or is not a regular file.
bool read_base_image(const std::string& name, bool with_text, BaseImage& image, std::string& error);

// The field read by the decimal read rule.
int field_value(std::string_view field);
// True when the field is digits with blanks only before or after them.
bool is_number_field(std::string_view field);

}  // namespace quaridex::tools
