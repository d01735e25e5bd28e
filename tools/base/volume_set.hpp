#pragma once
// A text too large for one base is kept as volumes NAME1, NAME2, ..., each a whole base, and
// a listing NAME.volumes: one line a volume, in order, "VOLUME SOURCE-LINE", the volume
// named as a base beside the listing (the k-th line names NAMEk, and nothing else) and the
// source line being the line of the source text it starts at. Lines that begin with '#'
// are comments.
//
// A set of texts (a corpus: a folder of files, or several sources) keeps each text in
// volumes of its own, in the texts' order, and names the text on each volume's line:
// "VOLUME SOURCE-LINE TEXT-LINE TEXT", SOURCE-LINE being the line of that text's own source
// the volume starts at, TEXT-LINE the line of the text (its base lines counted from its
// first volume's) it starts at, and TEXT its name, the rest of the line (a backslash
// written "\\", a line end "\n"). A text larger than a base spans the volumes one after
// another that carry its name; no name stands on two such runs. Every line of a set of texts
// names its text, and no line of a set of one text does.
//
// The query subcommands take either a base or a set: a NAME that ends in ".volumes", or a
// NAME for which NAME.volumes exists (as a file of any kind: anything but a regular file is
// refused when it is read), names the set; any other NAME is one base.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "textbase/base_guard.hpp"
#include "textbase/text_base.hpp"
#include "tools/base/metadata.hpp"

namespace quaridex::tools {

using textbase::kVolumeListingExtension;

// The most volumes a set holds: a build stops before a volume past it, and a listing that
// names more is refused as a whole. A volume's number has at most five digits, as a base's
// fields have; a read holds four files a volume open (tools/base/held_files.hpp), and 99,999
// volumes need some 400,000 descriptors, within what a process may be allowed at most
// (/proc/sys/fs/nr_open, 1,048,576 by default): where its limit stops short, the read holds
// the set still instead. Memory holds one small record a volume, never a volume's files.
inline constexpr int kMostVolumesOfASet = 99999;
// The longest listing read: 99,999 lines of some 670 bytes, names of texts and all. The
// listing is read whole, so this bounds what a hostile one costs.
inline constexpr std::size_t kLargestListing = 64u << 20;

struct Volume {
  std::string label;  // as rows name it: the volume's name in the listing ("BIBLE3"); empty for a lone base
  std::string name;   // the base's path without extension, as the commands open it
  std::int64_t source_line = 0;
  // In a set of texts: the text the volume holds part of ("GPL-3", as built; shown escaped),
  // and the line of that text its first line is (from 1). Empty and 1 otherwise.
  std::string text;
  std::int64_t text_line = 1;
};

// What a NAME argument stands for: one base, or every volume of a set in order.
struct QueryTarget {
  bool is_set = false;
  std::string listing;  // the set's listing file
  std::vector<Volume> volumes;
  // A set of texts: its volumes name their texts.
  bool has_texts() const { return !volumes.empty() && !volumes.front().text.empty(); }
};

// How a row of the volume names its place: its text and the line within the text in a set of
// texts ("GPL-3", 45), else the volume and its line ("KJV3", 1234).
inline const std::string& row_label(const Volume& v) { return v.text.empty() ? v.label : v.text; }
inline std::int64_t row_line(const Volume& v, std::int64_t line) {
  return v.text.empty() ? line : v.text_line - 1 + line;
}

// The texts of a target, in order: each text's name and its volumes (first and one past
// the last, as indexes into target.volumes). None for a target without texts.
struct TextSpan {
  std::string name;
  std::size_t first = 0;
  std::size_t end = 0;
};
std::vector<TextSpan> texts_of(const QueryTarget& target);
// The label each text of `target` is counted under, in the texts' order: its name, or, with a
// `field`, its value of that field of the set's metadata (--by FIELD). False with `error` (the
// whole message) when the set keeps no metadata or it has no such field.
bool text_labels(const QueryTarget& target, const std::string& field, std::vector<std::string>& labels,
                 std::string& error);

// "quaridex-base: S.volumes: --by-text: not a set of texts (...)", for an option that needs
// one.
std::string not_texts_message(const QueryTarget& target, std::string_view option);
// Each volume's text, by its place among the target's texts (from 0); none without texts.
std::vector<int> text_of_each_volume(const QueryTarget& target);

// Which texts of a set of texts a command reads (--texts LIST): each of `names` a text's name,
// or a pattern in which '*' stands for any run of characters; none: every text.
// And (--where FIELD=VALUE, ...) those whose metadata meets every condition
// (tools/base/metadata.hpp).
struct TextSelection {
  std::vector<std::string> names;
  std::vector<FieldCondition> where;
  bool all() const { return names.empty() && where.empty(); }
};

// The selection of --texts LIST: its comma-separated names, in order. False with `error`
// (the whole message) for an empty name.
bool parse_text_selection(std::string_view list, TextSelection& selection, std::string& error);

// True when `name` is the text `pattern` names.
bool text_matches(std::string_view pattern, std::string_view name);

// Keeps of `target` the volumes of the texts `selection` names, in their order. False with
// `error` (the whole message) when `target` is not a set of texts, or a name of the selection
// names none of its texts. `shown` is NAME as given, for the message.
bool select_texts(QueryTarget& target, const TextSelection& selection, const std::string& shown, std::string& error);

// The listing file NAME stands for, or empty when it names no set.
std::string volume_listing_for(const std::string& name);

// The set's name for its listing: dir/KJV for dir/KJV.volumes.
std::string set_name_of_listing(const std::string& listing);

// The owner of a set's files (its first volume's text file), -1 while there is none.
uid_t owner_of_set(const std::string& listing);

// Resolves NAME: for a set, reads the listing (a regular file of the caller or the set's
// owner) and parses it. False with `error` (the whole message) when the listing may not be
// read or holds a line that is not "VOLUME SOURCE-LINE" of the set's own volume.
bool resolve_query_target(const std::string& name, QueryTarget& target, std::string& error);

// Parses a listing's content; the volumes are named relative to `folder` (empty: the
// current folder). False with `error` naming the listing and the line, also for a line past
// the kMostVolumesOfASet-th volume.
bool parse_volume_listing(std::string_view content, const std::string& listing, const std::string& folder,
                          std::vector<Volume>& volumes, std::string& error);

// The listing's content for these volumes.
std::string volume_listing_text(const std::vector<Volume>& volumes);

}  // namespace quaridex::tools
