#include "tools/volume_set.hpp"

#include <sys/stat.h>

#include "textbase/records.hpp"
#include "tools/tool_files.hpp"

namespace quaridex::tools {

namespace {

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

std::string volume_listing_for(const std::string& name) {
  if (ends_with(name, kVolumeListingExtension)) return name;
  const std::string listing = name + std::string(kVolumeListingExtension);
  return exists(listing) ? listing : std::string();
}

bool parse_volume_listing(std::string_view content, const std::string& listing, const std::string& folder,
                          std::vector<Volume>& volumes, std::string& error) {
  volumes.clear();
  int line_number = 0;
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos || line[first] == '#') continue;
    line.remove_prefix(first);
    const std::size_t blank = line.find(' ');
    const std::string_view label = line.substr(0, blank);
    const std::string_view number = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    const std::size_t digits = number.find_first_not_of(' ');
    const bool sound = digits != std::string_view::npos && number.find_first_not_of("0123456789 ", digits) ==
                                                              std::string_view::npos;
    if (!sound || label.find('/') != std::string_view::npos || textbase::read_decimal(number) < 1) {
      error = tool_message(listing, "line " + std::to_string(line_number), "not VOLUME SOURCE-LINE");
      return false;
    }
    volumes.push_back({std::string(label), folder + std::string(label), textbase::read_decimal(number)});
  }
  if (volumes.empty()) {
    error = tool_message(listing, "", "lists no volume");
    return false;
  }
  return true;
}

bool resolve_query_target(const std::string& name, QueryTarget& target, std::string& error) {
  target = QueryTarget{};
  const std::string listing = volume_listing_for(name);
  if (listing.empty()) {
    target.volumes.push_back({"", name, 1});
    return true;
  }
  std::string content;
  if (!read_whole_file(listing, content, error)) return false;
  target.is_set = true;
  target.listing = listing;
  return parse_volume_listing(content, listing, folder_of(listing), target.volumes, error);
}

std::string volume_listing_text(const std::vector<Volume>& volumes) {
  std::string text = "# volume and the line of the source it starts at\n";
  for (const Volume& v : volumes) text += v.label + ' ' + std::to_string(v.source_line) + '\n';
  return text;
}

}  // namespace quaridex::tools
