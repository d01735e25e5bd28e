#pragma once
// A text too large for one base is kept as volumes NAME1, NAME2, ..., each a whole base, and
// a listing NAME.volumes: one line a volume, in order, "VOLUME SOURCE-LINE", the volume
// named as a base beside the listing and the source line being the line of the source text
// it starts at. Lines that begin with '#' are comments.
//
// The query subcommands take either a base or a set: a NAME that ends in ".volumes", or a
// NAME for which NAME.volumes exists, names the set; any other NAME is one base.
#include <string>
#include <string_view>
#include <vector>

namespace quaridex::tools {

inline constexpr std::string_view kVolumeListingExtension = ".volumes";

struct Volume {
  std::string label;  // as rows name it: the volume's name in the listing ("BIBLE3"); empty for a lone base
  std::string name;   // the base's path without extension, as the commands open it
  int source_line = 0;
};

// What a NAME argument stands for: one base, or every volume of a set in order.
struct QueryTarget {
  bool is_set = false;
  std::string listing;  // the set's listing file
  std::vector<Volume> volumes;
};

// The listing file NAME stands for, or empty when it names no set.
std::string volume_listing_for(const std::string& name);

// Resolves NAME. False with `error` (the whole message) when a listing cannot be read or
// holds a line that is not "VOLUME SOURCE-LINE".
bool resolve_query_target(const std::string& name, QueryTarget& target, std::string& error);

// Parses a listing's content; the volumes are named relative to `folder` (empty: the
// current folder). False with `error` naming the listing and the line.
bool parse_volume_listing(std::string_view content, const std::string& listing, const std::string& folder,
                          std::vector<Volume>& volumes, std::string& error);

// The listing's content for these volumes.
std::string volume_listing_text(const std::vector<Volume>& volumes);

}  // namespace quaridex::tools
