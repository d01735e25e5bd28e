#include "tools/base_builder.hpp"

#include <fcntl.h>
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
#include "tools/tool_files.hpp"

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

// The pieces of one line at most 72 characters each: broken after the last blank that
// keeps the piece within 72, or, when a word alone is longer, cut at 72.
void wrap_line(std::string_view line, std::vector<std::string>& lines) {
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
    lines.emplace_back(piece);
    const std::size_t start = line.find_first_not_of(' ');
    line.remove_prefix(start == std::string_view::npos ? line.size() : start);
  }
  lines.emplace_back(line);
}

// `value` (0 to the field's largest) right-aligned in the `width` blanks at `field`.
void put_number(char* field, int width, int value) {
  char* at = field + width;
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && at > field);
}

// The capital of each letter byte, 0 for every other byte.
constexpr std::array<char, 256> kCapitals = [] {
  std::array<char, 256> capitals{};
  for (int c = 'A'; c <= 'Z'; ++c) capitals[static_cast<std::size_t>(c)] = static_cast<char>(c);
  for (int c = 'a'; c <= 'z'; ++c) capitals[static_cast<std::size_t>(c)] = static_cast<char>(c - 'a' + 'A');
  return capitals;
}();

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
      for (int b = 7; b >= 0 && n < static_cast<std::size_t>(tb::kWordFieldBytes); --b) {
        const auto c = static_cast<char>((part >> (8 * b)) & 0xFFu);
        if (c == 0) return n;
        out[n++] = c;
      }
    }
    return n;
  }
};

// The words by key, each given a number in order of first sight: open addressing in a
// power-of-two table of word numbers, kept at most half full, over a dense list of keys.
// The builder looks up every word of the text here.
class KeyTable {
 public:
  KeyTable() : slots_(1 << 12, kFree) {}

  int find_or_add(const Key& key) {
    if (2 * (keys_.size() + 1) > slots_.size()) grow();
    int& slot = slots_[probe(slots_, key)];
    if (slot == kFree) {
      slot = static_cast<int>(keys_.size());
      keys_.push_back(key);
    }
    return slot;
  }
  const std::vector<Key>& keys() const { return keys_; }

 private:
  static constexpr int kFree = -1;

  std::size_t probe(const std::vector<int>& slots, const Key& key) const {
    const std::size_t mask = slots.size() - 1;
    std::uint64_t h = key.high * 0x9E3779B97F4A7C15u + key.low;
    h = (h ^ (h >> 31)) * 0xC2B2AE3D27D4EB4Fu;
    std::size_t at = static_cast<std::size_t>(h ^ (h >> 29)) & mask;
    while (slots[at] != kFree && !(keys_[static_cast<std::size_t>(slots[at])] == key)) at = (at + 1) & mask;
    return at;
  }
  void grow() {
    std::vector<int> bigger(slots_.size() * 2, kFree);
    for (std::size_t id = 0; id < keys_.size(); ++id) bigger[probe(bigger, keys_[id])] = static_cast<int>(id);
    slots_.swap(bigger);
  }

  std::vector<int> slots_;
  std::vector<Key> keys_;
};

// One occurrence in text order: its line, its place among the line's words, its word.
struct Occurrence {
  int line;
  int word;
  int id;
};

// A temporary file beside its target, removed again unless it was renamed into place.
struct TemporaryFile {
  std::string target;
  std::string path;
  bool placed = false;
  ~TemporaryFile() {
    if (!path.empty() && !placed) ::unlink(path.c_str());
  }
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

bool write_temporary(TemporaryFile& file, std::string_view bytes, std::string& error) {
  std::string pattern = file.target + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error = tool_message(file.target, "", std::string("cannot create: ") + std::strerror(errno));
    return false;
  }
  file.path = pattern;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  bool sound = ::fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, bytes);
  if (!sound) error = tool_message(file.target, "", std::string("cannot write: ") + std::strerror(errno));
  if (::close(fd) != 0 && sound) {
    error = tool_message(file.target, "", std::string("cannot write: ") + std::strerror(errno));
    sound = false;
  }
  return sound;
}

constexpr std::string_view kBuildUsage = "usage: quaridex-base build SOURCE NAME [--stopwords FILE]";

}  // namespace

std::string source_to_cp437(std::string_view source) {
  std::string out;
  const bool ascii = std::all_of(source.begin(), source.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80u) == 0; });
  if (ascii || !is_utf8(source)) {
    out.assign(source);
    return out;
  }
  std::size_t at = 0;
  if (source.substr(0, 3) == "\xEF\xBB\xBF") at = 3;
  while (at < source.size()) {
    const char32_t cp = *decode_utf8(source, at);
    const std::optional<std::uint8_t> b = platform::unicode_to_cp437(cp);
    out += b ? static_cast<char>(*b) : '?';
  }
  return out;
}

std::vector<std::string> split_into_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  bool open_line = false;  // characters or a line end have been met since the last line end
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      wrap_line(line, lines);
      line.clear();
      open_line = false;
      continue;
    }
    open_line = true;
    if (c == '\t') {
      line.append(kTabStop - line.size() % kTabStop, ' ');
    } else if (c >= 32 && c != 127) {
      line += static_cast<char>(c);
    }
  }
  if (open_line) wrap_line(line, lines);
  return lines;
}

std::set<std::string> read_stopword_keys(std::string_view content) {
  std::set<std::string> keys;
  std::string key;
  for (std::size_t i = 0; i <= content.size(); ++i) {
    const char capital = i < content.size() ? kCapitals[static_cast<unsigned char>(content[i])] : '\0';
    if (capital != 0) {
      if (key.size() < static_cast<std::size_t>(tb::kWordFieldBytes)) key += capital;
    } else if (!key.empty()) {
      keys.insert(key);
      key.clear();
    }
  }
  return keys;
}

bool make_base_files(const std::vector<std::string>& lines, const std::set<std::string>& stopwords,
                     std::string_view source_name, BaseFiles& files, std::string& error) {
  KeyTable words;
  std::vector<Occurrence> occurrences;
  long widest_line = 0;
  long widest_line_number = 0;
  char letters[16];
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& text = lines[n];
    int word = 0;
    for (std::size_t i = 0; i < text.size();) {
      if (kCapitals[static_cast<unsigned char>(text[i])] == 0) {
        ++i;
        continue;
      }
      ++word;
      Key key;
      std::size_t count = 0;
      for (char c; i < text.size() && (c = kCapitals[static_cast<unsigned char>(text[i])]) != 0; ++i) {
        if (count < static_cast<std::size_t>(tb::kWordFieldBytes)) key.add(count++, c);
      }
      if (!stopwords.empty() && stopwords.count(std::string(letters, key.write(letters))) != 0) continue;
      occurrences.push_back({static_cast<int>(n + 1), word, words.find_or_add(key)});
    }
    if (word > widest_line) widest_line = word, widest_line_number = static_cast<long>(n + 1);
  }

  const long line_count = static_cast<long>(lines.size());
  const long occurrence_count = static_cast<long>(occurrences.size());
  const long word_count = static_cast<long>(words.keys().size());
  if (line_count > tb::kLargestFiveDigit || occurrence_count > tb::kLargestFiveDigit ||
      word_count > tb::kLargestFiveDigit) {
    error = tool_message(source_name, "",
                         "too large for a text base: " + std::to_string(line_count) + " lines, " +
                             std::to_string(occurrence_count) + " occurrences, " + std::to_string(word_count) +
                             " words; a base holds at most " + std::to_string(tb::kLargestFiveDigit) + " of each");
    return false;
  }
  if (widest_line > tb::kLargestWordNumber) {
    error = tool_message(source_name, "line " + std::to_string(widest_line_number),
                         std::to_string(widest_line) + " words; a line holds at most " +
                             std::to_string(tb::kLargestWordNumber));
    return false;
  }

  // From the last occurrence back to the first: each record's next record is the one its
  // word's chain began with so far, and when all are done the chain heads are the first
  // occurrences.
  std::vector<int> heads(words.keys().size(), 0);
  files.index.assign(occurrences.size() * tb::kOccurrenceBytes, ' ');
  for (std::size_t r = occurrences.size(); r-- > 0;) {
    const Occurrence& o = occurrences[r];
    char* at = files.index.data() + r * tb::kOccurrenceBytes;
    put_number(at + tb::kLineNumberColumn - 1, tb::kLineNumberWidth, o.line);
    put_number(at + tb::kWordNumberColumn - 1, tb::kWordNumberWidth, o.word);
    int& head = heads[static_cast<std::size_t>(o.id)];
    put_number(at + tb::kNextRecordColumn - 1, tb::kNextRecordWidth, head);
    head = static_cast<int>(r + 1);
  }

  // Every file is laid out in place: its size is known, and every byte is written once.
  files.text.assign(lines.size() * tb::kTextSlotBytes, ' ');
  char* slot = files.text.data();
  for (const std::string& text : lines) {
    std::memcpy(slot + tb::kTextPrefixBytes, text.data(), text.size());
    slot[tb::kTextSlotBytes - 2] = '\r';
    slot[tb::kTextSlotBytes - 1] = '\n';
    slot += tb::kTextSlotBytes;
  }

  std::vector<std::pair<Key, int>> entries;
  entries.reserve(words.keys().size());
  for (std::size_t id = 0; id < words.keys().size(); ++id) entries.emplace_back(words.keys()[id], heads[id]);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  files.list.assign(entries.size() * tb::kWordEntryBytes, ' ');
  char* entry = files.list.data();
  for (const auto& [key, head] : entries) {
    key.write(entry);
    put_number(entry + tb::kWordFieldBytes + tb::kWordGapBytes, tb::kChainHeadBytes, head);
    entry += tb::kWordEntryBytes;
  }
  return true;
}

bool write_base_files(const std::string& name, const BaseFiles& files, std::string& error) {
  const BaseFileNames names = base_file_names(name);
  std::array<TemporaryFile, 3> temporaries;
  temporaries[0].target = names.text;
  temporaries[1].target = names.list;
  temporaries[2].target = names.index;
  const std::array<const std::string*, 3> contents{&files.text, &files.list, &files.index};
  for (std::size_t i = 0; i < temporaries.size(); ++i) {
    if (!write_temporary(temporaries[i], *contents[i], error)) return false;
  }
  // A rename can still fail where a target is a folder; find that out before any file of
  // the base is replaced.
  for (const TemporaryFile& t : temporaries) {
    struct stat status {};
    if (::stat(t.target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      error = tool_message(t.target, "", "exists and is not a regular file");
      return false;
    }
  }
  for (TemporaryFile& t : temporaries) {
    if (::rename(t.path.c_str(), t.target.c_str()) != 0) {
      error = tool_message(t.target, "", std::string("cannot rename into place: ") + std::strerror(errno));
      return false;
    }
    t.placed = true;
  }
  return true;
}

int run_build(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  (void)out;
  std::vector<std::string> positional;
  std::optional<std::string> stopword_file;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--stopwords") {
      if (i + 1 == arguments.size()) {
        err << kToolName << ": build: --stopwords needs a file\n" << kBuildUsage << '\n';
        return 2;
      }
      stopword_file = arguments[++i];
    } else if (arguments[i].size() > 1 && arguments[i][0] == '-' && arguments[i] != "-") {
      err << kToolName << ": build: unknown option " << arguments[i] << '\n' << kBuildUsage << '\n';
      return 2;
    } else {
      positional.push_back(arguments[i]);
    }
  }
  if (positional.size() != 2) {
    err << kToolName << ": build: needs SOURCE and NAME\n" << kBuildUsage << '\n';
    return 2;
  }
  const std::string& source_path = positional[0];
  const std::string& name = positional[1];
  std::string error;
  std::set<std::string> stopwords;
  if (stopword_file) {
    std::string content;
    if (!read_whole_file(*stopword_file, content, error)) {
      err << error << '\n';
      return 2;
    }
    stopwords = read_stopword_keys(content);
  }
  std::string source;
  if (!read_whole_file(source_path, source, error)) {
    err << error << '\n';
    return 2;
  }
  BaseFiles files;
  const std::string shown = source_path == "-" ? "standard input" : source_path;
  if (!make_base_files(split_into_lines(source_to_cp437(source)), stopwords, shown, files, error) ||
      !write_base_files(name, files, error)) {
    err << error << '\n';
    return 2;
  }
  return 0;
}

}  // namespace quaridex::tools
