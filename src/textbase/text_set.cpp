#include "textbase/text_set.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "textbase/base_guard.hpp"
#include "textbase/base_names.hpp"
#include "textbase/records.hpp"
#include "textbase/textbase_format.hpp"

namespace quaridex::textbase {

namespace {

// The names of a base's files are found without regard to case, and so is a listing's: the
// start screen's field may hand the name over in capitals.
bool ends_with_any_case(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [&](char a, char b) { return lower(a) == lower(b); });
}

std::string set_name_of(const std::string& listing) {
  return listing.substr(0, listing.size() - std::min(listing.size(), kVolumeListingExtension.size()));
}

// The bytes of a side file opened by open_side_file, at most kMostListingBytes; false when
// it holds more or cannot be read.
bool read_whole(int fd, std::string& content) {
  content.clear();
  char chunk[8192];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) return false;
    if (got == 0) return true;
    content.append(chunk, static_cast<std::size_t>(got));
    if (static_cast<long long>(content.size()) > kMostListingBytes) return false;
  }
}

// Three files a volume: a set of many volumes may need more open files than a process is
// first allowed, and as many as its hard limit may be had for the asking.
void allow_open_files(std::size_t volumes) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = static_cast<rlim_t>(volumes) * 3 + 64;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

// The lines of a volume's text: one a slot, a last slot cut short counted, never more than a
// base holds (no record names a later line).
int lines_of(const TextBase& base) {
  const std::int64_t length = base.text.length();
  if (length <= 0) return 0;
  return static_cast<int>(std::min<std::int64_t>((length + kTextSlotBytes - 1) / kTextSlotBytes, kMostLines));
}

bool single(const TextSet& set) { return set.first_lines.empty(); }

// The volume that holds line `line` through a set of several volumes (1 <= line < the end).
std::size_t volume_of_line(const TextSet& set, int line) {
  const auto after = std::upper_bound(set.first_lines.begin(), set.first_lines.end() - 1, line);
  return static_cast<std::size_t>(after - set.first_lines.begin()) - 1;
}

}  // namespace

std::string volume_listing_of(const std::string& name) {
  if (name.empty()) return {};
  if (ends_with_any_case(name, kVolumeListingExtension)) return find_name_any_case(name);
  const std::string listing = find_name_any_case(name + std::string(kVolumeListingExtension));
  return file_owner(listing) != static_cast<uid_t>(-1) ? listing : std::string();
}

bool parse_volume_names(std::string_view content, const std::string& folder, const std::string& stem,
                        std::vector<std::string>& volumes) {
  volumes.clear();
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos || line[first] == '#') continue;
    line.remove_prefix(first);
    // The first field names the volume; what follows it (where the volume starts in its
    // source, and the text it holds part of) the screens do not show.
    const std::string_view label = line.substr(0, line.find(' '));
    if (volumes.size() == static_cast<std::size_t>(kMostVolumes)) return false;
    // The k-th volume is NAMEk and no other file: a listing names nothing outside its set.
    if (label != stem + std::to_string(volumes.size() + 1)) return false;
    volumes.push_back(folder + std::string(label));
  }
  return !volumes.empty();
}

bool read_volume_names(const std::string& listing, std::vector<std::string>& volumes) {
  volumes.clear();
  const std::string name = set_name_of(listing);
  const std::string stem = last_part(name);
  if (stem.empty()) return false;
  const SideFile file = open_side_file(listing);
  if (file.kind != SideFileKind::kRegular) return false;
  // A listing planted by another user names no set of the owner's.
  const uid_t set_owner = file_owner(names_of_base(name + "1").text_name);
  std::string content;
  const bool read = trusted_owner(file.owner, set_owner) && read_whole(file.fd, content);
  ::close(file.fd);
  return read && parse_volume_names(content, folder_of(listing), stem, volumes);
}

int open_text_set(TextSet& set, const std::vector<std::string>& volumes, int patience_ms,
                  const std::function<void()>& before_waiting) {
  close_text_set(set);
  if (volumes.empty()) return 0;
  allow_open_files(volumes.size());
  std::vector<TextBase> opened(volumes.size());
  std::vector<int> first_lines{1};
  for (std::size_t v = 0; v < volumes.size(); ++v) {
    TextBase& base = opened[v];
    const TextBaseNames names = find_names_any_case(names_of_base(volumes[v]));
    if (open_whole_text_base(base, names, patience_ms, before_waiting) != 1 || !text_in_slot_form(base)) {
      for (TextBase& b : opened) close_text_base(b);
      set.volumes.front().names = names;
      return 0;
    }
    first_lines.push_back(first_lines.back() + lines_of(base));
  }
  set.volumes = std::move(opened);
  if (set.volumes.size() > 1) set.first_lines = std::move(first_lines);
  return 1;
}

int open_listed_set(TextSet& set, const std::string& listing, int patience_ms,
                    const std::function<void()>& before_waiting) {
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const FileIdentity before = identity_of(listing);
    std::vector<std::string> volumes;
    if (!read_volume_names(listing, volumes)) return 0;
    if (open_text_set(set, volumes, patience_ms, before_waiting) != 1) return 0;
    if (identity_of(listing) == before) return 1;
    close_text_set(set);
  }
  return 0;
}

void close_text_set(TextSet& set) {
  if (set.volumes.empty()) set.volumes.resize(1);
  for (TextBase& base : set.volumes) close_text_base(base);
  set.volumes.resize(1);
  set.first_lines.clear();
  set.run_volume = 0;
  set.run_left = 0;
}

int set_line_count(const TextSet& set) { return single(set) ? 0 : set.first_lines.back() - 1; }

int line_through_set(const TextSet& set, std::size_t volume, int line) {
  if (single(set) || volume >= set.volumes.size()) return line;
  return set.first_lines[volume] - 1 + line;
}

int read_set_line(TextSet& set, int line, char* buffer) {
  if (single(set)) return read_text_line(set.volumes.front(), line, buffer);
  if (line < 1) line = 1;
  if (line >= set.first_lines.back()) {
    buffer[0] = '\0';
    return 0;
  }
  const std::size_t v = volume_of_line(set, line);
  return read_text_line(set.volumes[v], line - set.first_lines[v] + 1, buffer);
}

void seek_set_line(TextSet& set, int line) {
  if (single(set)) {
    seek_text_line(set.volumes.front(), line);
    return;
  }
  if (line < 1) line = 1;
  if (line >= set.first_lines.back()) {
    set.run_volume = set.volumes.size();
    set.run_left = 0;
    return;
  }
  const std::size_t v = volume_of_line(set, line);
  set.run_volume = v;
  set.run_left = set.first_lines[v + 1] - line;
  seek_text_line(set.volumes[v], line - set.first_lines[v] + 1);
}

int read_next_set_line(TextSet& set, char* buffer) {
  if (single(set)) return read_next_text_line(set.volumes.front(), buffer);
  // A volume of no lines is passed over as a text of none would be.
  while (set.run_left == 0 && set.run_volume < set.volumes.size()) {
    if (++set.run_volume == set.volumes.size()) break;
    set.run_left = set.first_lines[set.run_volume + 1] - set.first_lines[set.run_volume];
    seek_text_line(set.volumes[set.run_volume], 1);
  }
  if (set.run_volume >= set.volumes.size()) {
    buffer[0] = '\0';
    return 0;
  }
  --set.run_left;
  return read_next_text_line(set.volumes[set.run_volume], buffer);
}

}  // namespace quaridex::textbase
