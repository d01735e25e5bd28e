#include "tools/base_builder.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>

#include "platform/cp437.hpp"
#include "textbase/textbase_format.hpp"
#include "textbase/word_rule.hpp"
#include "tools/build/replace.hpp"
#include "tools/tool_files.hpp"
#include "tools/exit_codes.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

constexpr int kTabStop = 8;

// One code point from the UTF-8 at `at`, or nothing when the bytes there are not a
// well-formed sequence (overlong forms and surrogates included).
std::optional<char32_t> decode_utf8(std::string_view s, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  int extra = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, cp = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, cp = lead & 0x07u;
  } else {
    return std::nullopt;
  }
  if (at + static_cast<std::size_t>(extra) >= s.size()) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const unsigned char c = byte(at + static_cast<std::size_t>(i));
    if ((c & 0xC0u) != 0x80u) return std::nullopt;
    cp = (cp << 6) | (c & 0x3Fu);
  }
  constexpr std::array<char32_t, 4> kSmallest{0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[static_cast<std::size_t>(extra)] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return std::nullopt;
  at += static_cast<std::size_t>(extra) + 1;
  return cp;
}

bool is_utf8(std::string_view s) {
  for (std::size_t at = 0; at < s.size();) {
    if (!decode_utf8(s, at)) return false;
  }
  return true;
}

std::string_view trim_trailing_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The pieces of one line at most 72 characters each, handed to `emit`: broken after the
// last blank that keeps the piece within 72, or, when a word alone is longer, cut at 72.
template <typename Emit>
void wrap_line(std::string_view line, Emit& emit) {
  constexpr std::size_t kWidth = tb::kTextCharacters;
  line = trim_trailing_blanks(line);
  while (line.size() > kWidth) {
    std::size_t blank = line.rfind(' ', kWidth);
    const bool only_blanks_before =
        blank == std::string_view::npos || line.find_first_not_of(' ') >= blank;
    std::string_view piece;
    if (only_blanks_before) {
      piece = line.substr(0, kWidth);
      line.remove_prefix(kWidth);
    } else {
      piece = trim_trailing_blanks(line.substr(0, blank));
      line.remove_prefix(blank);
    }
    emit(piece);
    const std::size_t start = line.find_first_not_of(' ');
    line.remove_prefix(start == std::string_view::npos ? line.size() : start);
  }
  emit(line);
}

// What a byte of the source does to the line it is in: it is kept, ends the line, or (the
// special ones) moves to a tab stop or is dropped.
enum ByteClass : std::uint8_t { kKept = 0, kLineEnd = 1, kTab = 2, kDropped = 4 };
constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 32; ++c) classes[static_cast<std::size_t>(c)] = kDropped;
  classes[127] = kDropped;
  classes['\t'] = kTab;
  classes['\r'] = kLineEnd;
  classes['\n'] = kLineEnd;
  return classes;
}();

// Hands each line of the text file made from the cp437 text to `emit`, in order. A source
// line without tabs or control bytes is passed on as it stands; only the others are copied.
template <typename Emit>
void for_each_line(std::string_view text, Emit&& emit) {
  std::string expanded;
  std::size_t at = 0;
  // Each pass takes one source line: there are bytes left, so a line is open, even one of
  // control bytes alone or an empty one before a line end.
  while (at < text.size()) {
    std::size_t end = at;
    unsigned special = 0;  // the classes met, kKept apart
    for (unsigned c; end < text.size() && (c = kByteClasses[static_cast<unsigned char>(text[end])]) != kLineEnd; ++end) {
      special |= c;
    }
    std::string_view line = text.substr(at, end - at);
    if (special != 0) {
      expanded.clear();
      for (const char c : line) {
        const unsigned kind = kByteClasses[static_cast<unsigned char>(c)];
        if (kind == kTab) {
          expanded.append(kTabStop - expanded.size() % kTabStop, ' ');
        } else if (kind == kKept) {
          expanded += c;
        }
      }
      line = expanded;
    }
    wrap_line(line, emit);
    if (end == text.size()) break;
    at = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
}

// `value` (0 to the field's largest) right-aligned in the `width` blanks at `field`.
void put_number(char* field, int width, int value) {
  char* at = field + width;
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && at > field);
}

// A word's key, its first 14 letters in capitals, zero-filled to 16 bytes and held as two
// big-endian numbers, so that comparing the numbers compares the bytes. Zeros sort before
// any letter just as the list's padding blanks do, so keys sort in the list's order.
struct Key {
  std::uint64_t high = 0;  // letters 1 to 8
  std::uint64_t low = 0;   // letters 9 to 14
  bool operator==(const Key&) const = default;
  bool operator<(const Key& other) const { return high != other.high ? high < other.high : low < other.low; }
  void add(std::size_t place, char capital) {
    const auto shift = static_cast<unsigned>(8 * (7 - place % 8));
    (place < 8 ? high : low) |= static_cast<std::uint64_t>(static_cast<unsigned char>(capital)) << shift;
  }
  // The letters, written to `out` (room for 14), their number returned.
  std::size_t write(char* out) const {
    std::size_t n = 0;
    for (const std::uint64_t part : {high, low}) {
      for (int b = 7; b >= 0 && n < static_cast<std::size_t>(tb::kKeyLetters); --b) {
        const auto c = static_cast<char>((part >> (8 * b)) & 0xFFu);
        if (c == 0) return n;
        out[n++] = c;
      }
    }
    return n;
  }
};

// A number as its right-aligned decimal field, counted up in place: the line, word and
// record numbers all go up by one, so each record's fields are copied, never worked out.
template <int Width>
struct FieldCount {
  std::array<char, Width> places = [] {
    std::array<char, Width> zero;
    zero.fill(' ');
    zero.back() = '0';
    return zero;
  }();
  void count_up() {
    for (int i = Width - 1; i >= 0; --i) {
      char& place = places[static_cast<std::size_t>(i)];
      if (place == '9') {
        place = '0';
        continue;
      }
      place = place == ' ' ? '1' : static_cast<char>(place + 1);
      return;
    }
  }
  void reset() { *this = FieldCount(); }
  void put(char* field) const { std::memcpy(field, places.data(), places.size()); }
};

// One listed word: its key, and the first and (so far) last record of its chain.
struct Word {
  Key key;
  int head;
  int last;
};

// The words by key, in order of first sight: open addressing in a power-of-two table of
// word numbers, kept at most half full, over a dense list of words. The builder looks up
// every word of the text here.
class WordTable {
 public:
  explicit WordTable(std::size_t expected_words) : slots_(1 << 12, kFree) { words_.reserve(expected_words); }

  // The word of `key`, added with no records when it is new.
  Word& find_or_add(const Key& key) {
    if (2 * (words_.size() + 1) > slots_.size()) grow();
    int& slot = slots_[probe(slots_, key)];
    if (slot == kFree) {
      slot = static_cast<int>(words_.size());
      words_.push_back({key, 0, 0});
    }
    return words_[static_cast<std::size_t>(slot)];
  }
  std::vector<Word>& words() { return words_; }

 private:
  static constexpr int kFree = -1;

  std::size_t probe(const std::vector<int>& slots, const Key& key) const {
    const std::size_t mask = slots.size() - 1;
    std::uint64_t h = key.high * 0x9E3779B97F4A7C15u + key.low;
    h = (h ^ (h >> 31)) * 0xC2B2AE3D27D4EB4Fu;
    std::size_t at = static_cast<std::size_t>(h ^ (h >> 29)) & mask;
    while (slots[at] != kFree && !(words_[static_cast<std::size_t>(slots[at])].key == key)) at = (at + 1) & mask;
    return at;
  }
  void grow() {
    std::vector<int> bigger(slots_.size() * 2, kFree);
    for (std::size_t id = 0; id < words_.size(); ++id) bigger[probe(bigger, words_[id].key)] = static_cast<int>(id);
    slots_.swap(bigger);
  }

  std::vector<int> slots_;
  std::vector<Word> words_;
};

// A base laid out line by line: each line's slot and the records of its words are written
// as the line comes, and each record is linked from the one its word had before. `finish`
// checks the limits and writes the word list.
class BaseLayout {
 public:
  BaseLayout(const std::set<std::string>& stopwords, std::size_t expected_lines, std::size_t expected_records)
      : stopwords_(stopwords), words_(std::min<std::size_t>(expected_records, tb::kLargestFiveDigit)) {
    // Room for the expected size, at most a full base: pages never written cost nothing,
    // while growing would copy the bytes and touch twice the memory.
    const auto most = static_cast<std::size_t>(tb::kLargestFiveDigit);
    files_.text.reserve(std::min(expected_lines, most) * tb::kTextSlotBytes);
    files_.index.reserve(std::min(expected_records, most) * tb::kOccurrenceBytes);
  }

  void add_line(std::string_view text) {
    ++line_count_;
    line_field_.count_up();
    word_field_.reset();
    const std::size_t slot = files_.text.size();
    files_.text.append(tb::kTextSlotBytes, ' ');
    char* const slot_at = files_.text.data() + slot;
    // Lines handed in by a caller may be longer than a slot; only the words count then.
    std::memcpy(slot_at + tb::kTextPrefixBytes, text.data(), std::min<std::size_t>(text.size(), tb::kTextCharacters));
    slot_at[tb::kTextSlotBytes - 2] = '\r';
    slot_at[tb::kTextSlotBytes - 1] = '\n';

    int word_number = 0;
    for (std::size_t i = 0; i < text.size();) {
      if (tb::kLetterCapitals[static_cast<unsigned char>(text[i])] == 0) {
        ++i;
        continue;
      }
      ++word_number;
      word_field_.count_up();
      Key key;
      std::size_t count = 0;
      for (char c; i < text.size() && (c = tb::kLetterCapitals[static_cast<unsigned char>(text[i])]) != 0; ++i) {
        if (count < static_cast<std::size_t>(tb::kKeyLetters)) key.add(count++, c);
      }
      if (!stopwords_.empty() && is_stopword(key)) continue;
      add_record(words_.find_or_add(key));
    }
    if (word_number > widest_line_) widest_line_ = word_number, widest_line_number_ = static_cast<long>(line_count_);
  }

  // Moves the finished files to `files`, or leaves them and says why in `error`.
  bool finish(std::string_view source_name, BaseFiles& files, std::string& error) {
    std::vector<Word>& words = words_.words();
    const long line_count = static_cast<long>(line_count_);
    const long record_count = static_cast<long>(record_count_);
    const long word_count = static_cast<long>(words.size());
    if (line_count > tb::kLargestFiveDigit || record_count > tb::kLargestFiveDigit ||
        word_count > tb::kLargestFiveDigit) {
      error = tool_message(source_name, "",
                           "too large for a text base: " + std::to_string(line_count) + " lines, " +
                               std::to_string(record_count) + " occurrences, " + std::to_string(word_count) +
                               " words; a base holds at most " + std::to_string(tb::kLargestFiveDigit) + " of each");
      return false;
    }
    if (widest_line_ > tb::kLargestWordNumber) {
      error = tool_message(source_name, "line " + std::to_string(widest_line_number_),
                           std::to_string(widest_line_) + " words; a line holds at most " +
                               std::to_string(tb::kLargestWordNumber));
      return false;
    }
    std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.key < b.key; });
    files_.list.assign(words.size() * tb::kWordEntryBytes, ' ');
    char* entry = files_.list.data();
    for (const Word& w : words) {
      w.key.write(entry);
      put_number(entry + tb::kWordFieldBytes + tb::kWordGapBytes, tb::kChainHeadBytes, w.head);
      entry += tb::kWordEntryBytes;
    }
    files = std::move(files_);
    return true;
  }

 private:
  // Past five digits the fields wrap round; `finish` refuses such a text anyway.
  void add_record(Word& word) {
    const auto record = static_cast<int>(++record_count_);
    record_field_.count_up();
    char fields[tb::kOccurrenceBytes];
    std::memset(fields, ' ', tb::kUnusedWidth);
    line_field_.put(fields + tb::kLineNumberColumn - 1);
    word_field_.put(fields + tb::kWordNumberColumn - 1);
    FieldCount<tb::kNextRecordWidth>().put(fields + tb::kNextRecordColumn - 1);
    files_.index.append(fields, sizeof fields);
    if (word.last == 0) {
      word.head = record;
    } else {
      char* const earlier = files_.index.data() + static_cast<std::size_t>(word.last - 1) * tb::kOccurrenceBytes;
      record_field_.put(earlier + tb::kNextRecordColumn - 1);
    }
    word.last = record;
  }

  bool is_stopword(const Key& key) const {
    char letters[tb::kKeyLetters];
    return stopwords_.count(std::string(letters, key.write(letters))) != 0;
  }

  const std::set<std::string>& stopwords_;
  WordTable words_;
  BaseFiles files_;
  std::size_t line_count_ = 0;
  std::size_t record_count_ = 0;
  FieldCount<tb::kLineNumberWidth> line_field_;
  FieldCount<tb::kWordNumberWidth> word_field_;
  FieldCount<tb::kNextRecordWidth> record_field_;
  int widest_line_ = 0;
  long widest_line_number_ = 0;
};

// Whether the source is UTF-8 with characters beyond ASCII; any other source is taken as
// cp437 bytes as it stands.
bool needs_conversion(std::string_view source) {
  const bool ascii =
      std::all_of(source.begin(), source.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80u) == 0; });
  return !ascii && is_utf8(source);
}

// The cp437 bytes of a UTF-8 source.
std::string converted_to_cp437(std::string_view source) {
  std::string out;
  std::size_t at = 0;
  if (source.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
  while (at < source.size()) {
    const char32_t cp = *decode_utf8(source, at);
    const std::optional<std::uint8_t> b = platform::unicode_to_cp437(cp);
    out += b ? static_cast<char>(*b) : '?';
  }
  return out;
}

// A regular file's bytes mapped into memory: they are read where the system already holds
// them, with no copy and no fresh pages. Anything else (standard input, an empty or odd
// file, a failure) leaves it empty, and the source is read as usual.
struct MappedFile {
  void* bytes = MAP_FAILED;
  std::size_t size = 0;
  explicit MappedFile(const std::string& path) {
    if (path == "-") return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
      size = static_cast<std::size_t>(status.st_size);
      bytes = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (mapped()) ::munmap(bytes, size);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  bool mapped() const { return bytes != MAP_FAILED; }
  std::string_view view() const { return {static_cast<const char*>(bytes), size}; }
};

constexpr std::string_view kBuildUsage = "usage: quaridex-base build SOURCE NAME [--stopwords FILE]";

}  // namespace

std::string source_to_cp437(std::string_view source) {
  return needs_conversion(source) ? converted_to_cp437(source) : std::string(source);
}

std::vector<std::string> split_into_lines(std::string_view text) {
  std::vector<std::string> lines;
  for_each_line(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

std::set<std::string> read_stopword_keys(std::string_view content) {
  std::set<std::string> keys;
  std::string key;
  for (std::size_t i = 0; i <= content.size(); ++i) {
    const char capital = i < content.size() ? tb::kLetterCapitals[static_cast<unsigned char>(content[i])] : '\0';
    if (capital != 0) {
      if (key.size() < static_cast<std::size_t>(tb::kKeyLetters)) key += capital;
    } else if (!key.empty()) {
      keys.insert(key);
      key.clear();
    }
  }
  return keys;
}

bool make_base_files(const std::vector<std::string>& lines, const std::set<std::string>& stopwords,
                     std::string_view source_name, BaseFiles& files, std::string& error) {
  std::size_t bytes = 0;
  for (const std::string& line : lines) bytes += line.size();
  // A record for at most every second byte.
  BaseLayout layout(stopwords, lines.size(), bytes / 2 + lines.size());
  for (const std::string& line : lines) layout.add_line(line);
  return layout.finish(source_name, files, error);
}

bool build_base_files(std::string_view source, const std::set<std::string>& stopwords, std::string_view source_name,
                      BaseFiles& files, std::string& error) {
  const bool convert = needs_conversion(source);
  const std::string converted = convert ? converted_to_cp437(source) : std::string();
  const std::string_view text = convert ? std::string_view(converted) : source;
  // At most a line for each byte, and a record for every second byte.
  BaseLayout layout(stopwords, text.size() + 1, text.size() / 2 + 1);
  for_each_line(text, [&](std::string_view line) { layout.add_line(line); });
  return layout.finish(source_name, files, error);
}

bool write_base_files(const std::string& name, const BaseFiles& files, std::string& error) {
  return replace_base_files(name, {files.text, files.list, files.index}, nullptr, error);
}

int run_build(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  (void)out;
  std::vector<std::string> positional;
  std::optional<std::string> stopword_file;
  bool quiet = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "-q" || arguments[i] == "--quiet") {
      quiet = true;
    } else if (arguments[i] == "--stopwords") {
      if (i + 1 == arguments.size()) {
        err << kToolName << ": build: --stopwords needs a file\n" << kBuildUsage << '\n';
        return kExitTrouble;
      }
      stopword_file = arguments[++i];
    } else if (arguments[i].size() > 1 && arguments[i][0] == '-' && arguments[i] != "-") {
      err << kToolName << ": build: unknown option " << arguments[i] << '\n' << kBuildUsage << '\n';
      return kExitTrouble;
    } else {
      positional.push_back(arguments[i]);
    }
  }
  if (positional.size() != 2) {
    err << kToolName << ": build: needs SOURCE and NAME\n" << kBuildUsage << '\n';
    return kExitTrouble;
  }
  const std::string& source_path = positional[0];
  const std::string& name = positional[1];
  std::string error;
  std::set<std::string> stopwords;
  if (stopword_file) {
    std::string content;
    if (!read_whole_file(*stopword_file, content, error)) {
      err << error << '\n';
      return kExitTrouble;
    }
    stopwords = read_stopword_keys(content);
  }
  const MappedFile mapped(source_path);
  std::string read_source;
  if (!mapped.mapped() && !read_whole_file(source_path, read_source, error)) {
    err << error << '\n';
    return kExitTrouble;
  }
  const std::string_view source = mapped.mapped() ? mapped.view() : std::string_view(read_source);
  BaseFiles files;
  const std::string shown = source_path == "-" ? "standard input" : source_path;
  const auto tell_waiting = [&] {
    if (!quiet) err << tool_message(name, "", "waiting for another build of this base to finish") << std::endl;
  };
  if (!build_base_files(source, stopwords, shown, files, error) ||
      !replace_base_files(name, {files.text, files.list, files.index}, tell_waiting, error)) {
    err << error << '\n';
    return kExitTrouble;
  }
  return kExitSuccess;
}

}  // namespace quaridex::tools
