#pragma once
// What a set of texts knows of its texts beyond their words: NAME.metadata beside its
// listing, a table of tab-separated values that build --metadata copies in with the set. Its
// first line names the fields; each other line gives a text's values, the first naming the
// text by its name in the set (its file's name), the others in the fields' order:
//
//   file<TAB>year<TAB>genre
//   genesis.txt<TAB>-950<TAB>law
//
// A line with fewer values leaves the rest empty; a text without a line has every field
// empty. The file is hostile input as every file beside a set is (tools/base/side_files.hpp).
// Texts are chosen by their values (--where FIELD=VALUE, also !=, < and > on numbers) and
// tables of texts grouped by a field's values (--by FIELD).
#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quaridex::tools {

inline constexpr std::string_view kMetadataExtension = ".metadata";
// The largest table read, the table given to a build and the one kept beside a set alike: a
// line a text, for a set of as many texts as a listing of the most volumes names, each line
// of some 670 bytes. It is read whole, so this bounds what a hostile one costs.
inline constexpr std::size_t kLargestMetadata = 64u << 20;

struct TextMetadata {
  std::vector<std::string> fields;                         // the fields after the first column's
  std::map<std::string, std::vector<std::string>> values;  // by text name, one a field
  // The value of `field` (an index into fields) for `text`; empty where it has none.
  const std::string& value(const std::string& text, std::size_t field) const;
  // The index of the field named `name`, or -1.
  int field_index(std::string_view name) const;
};

// The table in `content` (`shown` names it in messages). False with `error` (the whole
// message, with the line) when it is not one: no header, a field named twice or unnamed, a
// text named twice, a line of more values than fields.
bool parse_metadata(std::string_view content, const std::string& shown, TextMetadata& metadata, std::string& error);

// NAME.metadata for the set NAME.
std::string metadata_file_name(const std::string& set_name);

// The metadata of the set NAME (`set_name`), read as a file beside its listing. True with
// `exists` false when it keeps none.
bool read_metadata(const std::string& set_name, uid_t owner, bool& exists, TextMetadata& metadata, std::string& error);

// A choice of texts by a field: FIELD=VALUE, FIELD!=VALUE, FIELD<NUMBER, FIELD>NUMBER.
struct FieldCondition {
  enum class Op { kEquals, kDiffers, kBelow, kAbove };
  std::string field;
  Op op = Op::kEquals;
  std::string value;
};

// The condition of --where TEXT; false when TEXT is not one (or < and > meet no number).
bool parse_condition(std::string_view text, FieldCondition& condition);

// True when a text whose value of the field is `value` meets `condition`: < and > compare
// numbers, and a value that is no number meets neither.
bool condition_holds(const FieldCondition& condition, const std::string& value);

}  // namespace quaridex::tools
