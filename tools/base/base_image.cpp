/*
 * Finds, opens, measures and maps the three files of a text base, and cuts their bytes into
 * fixed-width entries, records and lines. The functions that take a path or a base name get their
 * descriptor from open_base_file, so a file is refused in the same words whichever of them meets
 * it. map_base fills a MappedBase; its image() then lends views into the mappings, and
 * use_mapped_base hands the same bytes to the text base operations, so the MappedBase has to
 * outlive both. Entries, records and lines are numbered from 1, while byte offsets start at 0.
 */
#include "tools/base/base_image.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "textbase/base_guard.hpp"
#include "textbase/base_names.hpp"
#include "textbase/records.hpp"
#include "textbase/text_base.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_rule.hpp"
#include "tools/base/ending_signals.hpp"
#include "tools/base/held_files.hpp"
#include "tools/cli/messages.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// A piece that runs past the end comes back shorter; a start beyond the end makes substr throw
// std::out_of_range.
std::string_view piece(std::string_view bytes, std::size_t at, std::size_t length) { return bytes.substr(at, length); }

// What a file that is not a regular file is, for the message that refuses it.
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Opens `path` for reading without waiting for a writer (a named pipe would block the open)
// and takes it only when it is a regular file. -1 with `error` set otherwise.
int open_base_file(const std::string& path, struct stat& status, std::string& error) {
  // Within a read, the file it opened when it knew the base whole (tools/base/held_files.hpp).
  int fd = -1;
  const HeldOpen held = open_held(path, fd);
  // No open has failed here to set errno, so it is set by hand for the reason() below to report.
  if (held == HeldOpen::kAbsent) errno = ENOENT;
  // O_NONBLOCK is what keeps the open of a named pipe from waiting; reads of a regular file are
  // not changed by it.
  if (held == HeldOpen::kNotHeld) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = tool_message(path, "", reason("cannot open"));
    return -1;
  }
  // Asked of the descriptor, not the path, so that the kind and size belong to the file opened
  // even if the name is given to another meanwhile.
  if (::fstat(fd, &status) != 0) {
    error = tool_message(path, "", reason("cannot read"));
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(status.st_mode)) {
    error = tool_message(path, "", std::string(kind_of(status.st_mode)) + ", not a file of a base");
    ::close(fd);
    return -1;
  }
  // The caller owns the descriptor and closes it; `status` is filled for its size.
  return fd;
}

std::string too_long_warning(const std::string& path, long long size, long long most) {
  return tool_message(path, "",
                      "warning: " + std::to_string(size) + " bytes, more than a base has (" + std::to_string(most) +
                          "); read up to there");
}

}  // namespace

int BaseImage::entry_count() const { return static_cast<int>(list.size() / tb::kWordEntryBytes); }
int BaseImage::record_count() const { return static_cast<int>(index.size() / tb::kOccurrenceBytes); }

int BaseImage::line_count() const {
  const auto length = static_cast<long>(text.size());
  if (length <= tb::kTextPrefixBytes) return 0;
  // Division rounded up, as a last slot cut short still counts: one byte past the prefix gives 0 /
  // slot + 1 = 1, a full slot still 1, and one byte more gives 2.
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
  // The column constants count from 1, substr from 0, hence the less one here and in the two
  // fields below.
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
  // For n below 1 the unsigned offset above has wrapped round, so it must not be used before this
  // test. A line past the end is empty, not an error.
  if (n < 1 || at >= text.size()) return {};
  std::string_view field = piece(text, at, tb::kTextFieldBytes);
  const std::size_t end = field.find(tb::kCtrlZ);
  return end == std::string_view::npos ? field : field.substr(0, end);
}

std::vector<std::int64_t> words_before_lines(const BaseImage& image) {
  const int lines = image.line_count();
  // Two more than the lines: the unused element 0 and the total at the end. Lines of 3, 0 and 5
  // words give 0, 0, 3, 3, 8; a text without lines gives 0, 0.
  std::vector<std::int64_t> before(static_cast<std::size_t>(lines) + 2, 0);
  for (int n = 1; n <= lines; ++n) {
    before[static_cast<std::size_t>(n) + 1] = before[static_cast<std::size_t>(n)] + tb::word_count(image.line_text(n));
  }
  return before;
}

TextBaseNames resolve_base_names(const std::string& name) {
  const tb::TextBaseNames names = tb::find_names_any_case(tb::names_from_line(name));
  return {names.text_name, names.list_name, names.index_name};
}

bool inspect_base_file(const std::string& path, long long most, std::string& warning, std::string& error) {
  struct stat status {};
  const int fd = open_base_file(path, status, error);
  if (fd < 0) return false;
  ::close(fd);
  // Only the length is looked at. `warning` is written once the file is taken, and left as it was
  // on a false return.
  const long long size = static_cast<long long>(status.st_size);
  warning = size > most ? too_long_warning(path, size, most) : std::string();
  return true;
}

bool is_number_field(std::string_view field) {
  const std::size_t first = field.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  std::size_t end = first;
  while (end < field.size() && field[end] >= '0' && field[end] <= '9') ++end;
  // At least one digit, then blanks to the end: "  12 " passes, while "1 2", "-3", an empty field
  // and one all blanks do not.
  return end > first && field.find_first_not_of(' ', end) == std::string_view::npos;
}

}  // namespace quaridex::tools

namespace quaridex::tools {

// The names and warnings are copied, the bytes are not. The order must follow the members of
// BaseImage, as three of them share a type.
BaseImage MappedBase::image() const { return {names, text.bytes(), list.bytes(), index.bytes(), warnings}; }

std::vector<std::string> MappedBase::changed_files() const {
  std::vector<std::string> changed;
  if (text.changed()) changed.push_back(names.text_name);
  if (list.changed()) changed.push_back(names.list_name);
  if (index.changed()) changed.push_back(names.index_name);
  return changed;
}

bool text_line_count(const std::string& name, int& lines, std::string& error, std::string* warning) {
  const std::string path = resolve_base_names(name).text_name;
  struct stat status {};
  const int fd = open_base_file(path, status, error);
  if (fd < 0) return false;
  ::close(fd);
  const auto length = static_cast<long long>(status.st_size);
  if (warning != nullptr)
    *warning = length > tb::kMostTextFileBytes ? too_long_warning(path, length, tb::kMostTextFileBytes) : "";
  // The same rounding as BaseImage::line_count, from the length alone. The cap is applied in long
  // long, before the cast, so that a huge file cannot overflow the int.
  lines = length <= tb::kTextPrefixBytes
              ? 0
              : static_cast<int>(std::min<long long>((length - tb::kTextPrefixBytes - 1) / tb::kTextSlotBytes + 1,
                                                     tb::kLargestFiveDigit));
  return true;
}

bool index_record_count(const std::string& name, std::int64_t& records, std::string& error) {
  struct stat status {};
  const int fd = open_base_file(resolve_base_names(name).index_name, status, error);
  if (fd < 0) return false;
  ::close(fd);
  // A piece of a record at the end is dropped by the division. The count is not capped, hence the
  // 64 bits.
  records = static_cast<std::int64_t>(status.st_size) / tb::kOccurrenceBytes;
  return true;
}

bool map_base(const std::string& name, MappedBase& base, std::string& error, FilesRead files_wanted) {
  base.names = resolve_base_names(name);
  base.warnings.clear();
  // References into `base`: mapping through them fills its members, and the address of `mapping`
  // tells which file it is.
  struct File {
    const std::string& path;
    long long most;
    MappedFile& mapping;
  };
  const File files[] = {
      {base.names.text_name, tb::kMostTextFileBytes, base.text},
      {base.names.list_name, tb::kMostListFileBytes, base.list},
      {base.names.index_name, tb::kMostIndexFileBytes, base.index},
  };
  for (const File& file : files) {
    // The text is not opened at all, so a missing one is no fault here; base.text stays as the
    // caller passed it.
    if (files_wanted == FilesRead::kWordsAndIndex && &file.mapping == &base.text) continue;
    struct stat status {};
    const int fd = open_base_file(file.path, status, error);
    // Files mapped before the failing one stay mapped in `base`, so it is not to be used after a
    // false return.
    if (fd < 0) return false;
    const long long size = static_cast<long long>(status.st_size);
    if (size > file.most) base.warnings.push_back(too_long_warning(file.path, size, file.most));
    // Hides the function reason() for the rest of the loop body.
    std::string reason;
    // The descriptor is closed next, mapped or not, so the mapping cannot count on this one
    // staying open.
    const bool mapped = file.mapping.map(fd, static_cast<std::size_t>(size > file.most ? file.most : size), reason);
    ::close(fd);
    if (!mapped) {
      error = tool_message(file.path, "", "cannot read: " + reason);
      return false;
    }
  }
  stop_if_asked("mapped-" + std::string(tb::last_part(name)));
  return true;
}

void use_mapped_base(tb::TextBase& into, const MappedBase& base) {
  // Bytes go over in the order text, list, index, matching the names. After a map_base with
  // kWordsAndIndex there is no newly mapped text behind them, so operations that show lines need
  // kAll.
  tb::open_text_base_images(into, {base.names.text_name, base.names.list_name, base.names.index_name},
                            base.text.bytes(), base.list.bytes(), base.index.bytes());
}

}  // namespace quaridex::tools
