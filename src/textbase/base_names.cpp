/*
 * Turns what a user names into the paths of a text base's three files, then matches those paths to
 * what the disk holds. The two naming functions are string work only; find_names_any_case resolves
 * each path on its own through find_name_any_case, which reads a folder only where the name as
 * written does not exist.
 */
#include "textbase/base_names.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "textbase/textbase_format.hpp"

namespace quaridex::textbase {

namespace fs = std::filesystem;

namespace {

// Where the file-name part of a path begins: after its last '/'.
std::size_t file_name_start(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// Only ASCII letters are folded, whatever the locale; other bytes must match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_without_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool exists(const std::string& path) {
  std::error_code error;
  // The error_code overload makes a failed look count as not existing instead of throwing.
  return fs::exists(path, error);
}

// The one entry of `folder` whose name is `part` without regard to case; empty when there is
// none or more than one.
std::string only_match_in(const std::string& folder, std::string_view part) {
  std::error_code error;
  fs::directory_iterator entry(folder, error);
  std::string match;
  int matches = 0;
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (same_without_case(name, part)) {
      match = name;
      ++matches;
    }
  }
  return matches == 1 ? match : std::string();
}

}  // namespace

TextBaseNames names_from_arguments(const std::vector<std::string>& arguments) {
  const std::string& text = arguments[0];
  // The extension starts at the last point of the file name; a point that begins the name
  // (a hidden file) is part of the name.
  std::string base = text;
  const std::size_t name_start = file_name_start(text);
  const std::size_t point = text.rfind('.');
  // In a.b/KJV the last point lies in the folder part, before name_start, so the whole text stays
  // the base.
  if (point != std::string::npos && point > name_start) base = text.substr(0, point);
  TextBaseNames names;
  names.text_name = text;
  names.list_name = arguments.size() >= 2 ? arguments[1] : base + std::string(kListExtension);
  names.index_name = arguments.size() >= 3 ? arguments[2] : base + std::string(kIndexExtension);
  return names;
}

TextBaseNames names_from_line(std::string_view line) {
  // The search starts after the last slash, so the points in ../data/BIBLE are passed over. It
  // finds the first point, where names_from_arguments takes the last: A.B.C gives A.LST here and
  // A.B.LST there.
  const std::size_t point = line.find('.', file_name_start(line));
  TextBaseNames names;
  std::string base(line);
  if (point == std::string_view::npos) {
    names.text_name = base + std::string(kTextExtension);
  } else {
    names.text_name = std::string(line);
    base = std::string(line.substr(0, point));
  }
  names.list_name = base + std::string(kListExtension);
  names.index_name = base + std::string(kIndexExtension);
  return names;
}

std::string find_name_any_case(const std::string& path) {
  if (path.empty() || exists(path)) return path;
  std::string found;
  std::size_t start = 0;
  if (path.front() == '/') {
    found = "/";
    start = 1;
  }
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    std::string next = found + part;
    if (!part.empty() && part != "." && part != ".." && !exists(next)) {
      // An empty found means a relative path still at its first part, which is looked up in the
      // current folder.
      const std::string match = only_match_in(found.empty() ? std::string(".") : found, part);
      if (!match.empty()) next = found + match;
    }
    // Later parts are looked up below the corrected spelling: with Texts/BIBLE.TXT on disk,
    // texts/bible.txt first becomes Texts, then Texts/BIBLE.TXT.
    found = next;
    if (slash == std::string::npos) return found;
    found += '/';
    start = slash + 1;
  }
}

TextBaseNames find_names_any_case(const TextBaseNames& names) {
  return {find_name_any_case(names.text_name), find_name_any_case(names.list_name),
          find_name_any_case(names.index_name)};
}

}  // namespace quaridex::textbase
