#pragma once
// A text base mapped whole into memory, one way for every subcommand: its files found as the
// program names them, each taken only when it is a regular file and mapped no further than
// the most a sound base's file holds. The subcommands go over its bytes directly (check,
// words, collocates) or run the program's own lookup, merge and pages over them (find,
// plot). The program itself never does this; it reads one record at a time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textbase/records.hpp"
#include "textbase/text_base.hpp"
#include "tools/base/files.hpp"
#include "tools/base/mapped_file.hpp"
#include "tools/cli/messages.hpp"

namespace quaridex::tools {

// The bytes of a base's three files, wherever they are held: a mapped base's (MappedBase::
// image()), or a test's own.
struct BaseImage {
  TextBaseNames names;
  std::string_view text;
  std::string_view list;
  std::string_view index;
  // One message for each file that was longer than a sound base's file can be; it was read
  // only that far.
  std::vector<std::string> warnings;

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

// The words of the text before each line, counted in its text by the word rule as the build
// numbered them: element n for line n (from 1), element 0 unused and one past the last line
// the text's words. A word's place among the text's words (from 0) is its line's element and
// its word number less one, stop words counted, from the end of a line onto the next.
std::vector<std::int64_t> words_before_lines(const BaseImage& image);

// The files of the base `name`, named as the program names them (NAME gives NAME.TXT,
// NAME.LST and NAME.IDX; NAME.TXT names the text file itself) and found without regard to
// case.
TextBaseNames resolve_base_names(const std::string& name);

// What a command may take of a base file before reading it: it opens (without waiting on a
// named pipe) and is a regular file. `most` is the most bytes a sound base's file of its
// kind has; a longer file gets a warning in `warning` (empty otherwise). False with
// `error` holding the whole message when the file cannot be taken.
bool inspect_base_file(const std::string& path, long long most, std::string& warning, std::string& error);

// A base mapped into memory as its files are, for the program's reading operations: no
// copy, each file up to the most a sound base's file holds (inspect_base_file).
struct MappedBase {
  TextBaseNames names;
  MappedFile text;
  MappedFile list;
  MappedFile index;
  std::vector<std::string> warnings;  // files longer than a base's, as in BaseImage
  // The names of the files that shrank while they were mapped; their lost bytes read as 0.
  std::vector<std::string> changed_files() const;
  // Its bytes, as long as it lives.
  BaseImage image() const;
};

// Which files of a base a command reads: words and collocates need no text.
enum class FilesRead { kAll, kWordsAndIndex };

// The lines of a base's text file, counted as the program finds its end: a line is there
// when a read of its text field delivers bytes. False with `error` (the whole message) when
// the file cannot be taken. With `warning`, the warning of a text longer than a base's goes
// there (empty otherwise), as inspect_base_file gives it.
bool text_line_count(const std::string& name, int& lines, std::string& error, std::string* warning = nullptr);

// The occurrence records of a base's index, by its length, opened as text_line_count opens
// the text (the file a read holds, where it holds one). False with `error` when it cannot be.
bool index_record_count(const std::string& name, std::int64_t& records, std::string& error);

// Maps the files of base `name` (resolve_base_names); the caller holds the base still. False
// with `error` (the whole message) when a file cannot be taken or mapped.
// For the project's tests only: QUARIDEX_BASE_TEST_STOP set to "mapped-NAME" makes the
// thread that has just mapped base NAME (the last part of its name, as "S3") stop the process
// with SIGSTOP before anything of it is read, so that a test can change its files meanwhile.
bool map_base(const std::string& name, MappedBase& base, std::string& error, FilesRead files = FilesRead::kAll);

// Opens `into` over the mapped bytes of `base`, under its names, for the program's reading
// operations (word lookup, merge, result pages, text lines).
// REQUIRES: `base` stays alive until `into` is closed or opened again.
void use_mapped_base(textbase::TextBase& into, const MappedBase& base);

// The field read by the decimal read rule: the common form, blanks and then digits, read in
// place, anything else by the rule's own reader.
inline int field_value(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i < field.size() && (field[i] < '0' || field[i] > '9')) return textbase::read_decimal(field);
  int value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) value = value * 10 + (field[i] - '0');
  return value;
}
// True when the field is digits with blanks only before or after them.
bool is_number_field(std::string_view field);

}  // namespace quaridex::tools
