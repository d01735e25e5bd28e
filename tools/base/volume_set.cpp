#include "tools/base/volume_set.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "textbase/records.hpp"
#include "tools/base/file_names.hpp"
#include "tools/base/files.hpp"
#include "tools/base/side_files.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/messages.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool exists_unfollowed(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

std::string volume_listing_for(const std::string& name) {
  if (ends_with(name, kVolumeListingExtension)) return name;
  const std::string listing = name + std::string(kVolumeListingExtension);
  return exists_unfollowed(listing) ? listing : std::string();
}

std::string set_name_of_listing(const std::string& listing) {
  return listing.substr(0, listing.size() - std::min(listing.size(), kVolumeListingExtension.size()));
}

uid_t owner_of_set(const std::string& listing) {
  const std::string name = set_name_of_listing(listing);
  return owner_of_base(names_of_base(tb::folder_of(name) + volume_label(tb::last_part(name), 1)).text_name);
}

bool parse_volume_listing(std::string_view content, const std::string& listing, const std::string& folder,
                          std::vector<Volume>& volumes, std::string& error) {
  volumes.clear();
  const std::string stem = tb::last_part(set_name_of_listing(listing));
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
    const std::string place = "line " + std::to_string(line_number);
    // No build makes more volumes, so a longer listing is not of this tool's making.
    if (volumes.size() == static_cast<std::size_t>(kMostVolumesOfASet)) {
      error = tool_message(
          listing, place,
          "a volume past the " + with_commas(kMostVolumesOfASet) + " that a set holds at most: not acted on");
      return false;
    }
    const std::size_t blank = line.find(' ');
    const std::string_view label = line.substr(0, blank);
    const std::string_view number = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    const std::size_t digits = number.find_first_not_of(' ');
    const bool sound =
        digits != std::string_view::npos && number.find_first_not_of("0123456789 ", digits) == std::string_view::npos;
    if (!sound || textbase::read_decimal(number) < 1) {
      error = tool_message(listing, place, "not VOLUME SOURCE-LINE");
      return false;
    }
    // The k-th volume is the set's NAMEk and no other file: a listing names nothing outside
    // the set, and no volume twice.
    const std::string expected = volume_label(stem, static_cast<int>(volumes.size()) + 1);
    if (label != expected) {
      error = tool_message(listing, place,
                           "volume '" + escape_name(label) + "' where the set's volume " + escape_name(expected) +
                               " belongs: not acted on");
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
  bool exists = false;
  std::string content;
  if (!read_trusted_side_file(listing, "a listing of volumes", owner_of_set(listing), exists, content, error)) {
    return false;
  }
  if (!exists) {
    error = tool_message(listing, "", "cannot open: No such file or directory");
    return false;
  }
  target.is_set = true;
  target.listing = listing;
  return parse_volume_listing(content, listing, tb::folder_of(listing), target.volumes, error);
}

std::string volume_listing_text(const std::vector<Volume>& volumes) {
  std::string text = "# volume and the line of the source it starts at\n";
  for (const Volume& v : volumes) text += v.label + ' ' + std::to_string(v.source_line) + '\n';
  return text;
}

}  // namespace quaridex::tools
