/*
 * Turns the name a command is given into the volumes it is to read, and writes and reads back the
 * listing that holds a set together. resolve_query_target looks for a listing, has it read against
 * the set's owner and passes its content to parse_volume_listing, which takes only the form
 * volume_listing_text writes, give or take comments, blank lines and leading blanks. What parsing
 * guarantees, at least one volume, one form throughout and each text's volumes side by side, is
 * what texts_of and the functions built on it rest on. select_texts then narrows a resolved target
 * to the texts asked for. What fails returns false with the whole message in `error`.
 */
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

// The sizes are compared first, since the subtraction would wrap round for an `s` shorter than
// `end`.
bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The next field of a listing's line, up to a blank; `rest` goes on after the blank.
std::string_view next_field(std::string_view& rest) {
  // Without a blank the whole of `rest` is the field and `rest` ends empty, so a field that is not
  // there comes out as an empty one, which the caller tests for.
  const std::size_t blank = rest.find(' ');
  const std::string_view field = rest.substr(0, blank);
  rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
  return field;
}

// A number of 1 or more, of digits only, not so long that it could overflow.
bool is_count(std::string_view field) {
  // Eighteen digits reach at most 999999999999999999, which a 64-bit integer holds. Leading zeros
  // pass ("007" is 7), zeros alone do not.
  return !field.empty() && field.size() <= 18 && field.find_first_not_of("0123456789") == std::string_view::npos &&
         field.find_first_not_of('0') != std::string_view::npos;
}

// REQUIRES: `digits` has passed is_count; neither other characters nor overflow are looked for
// here. "407" goes 4, 40, 407.
std::int64_t decimal_of(std::string_view digits) {
  std::int64_t value = 0;
  for (const char c : digits) value = value * 10 + (c - '0');
  return value;
}

// A text's name as a listing writes it: a backslash as "\\", a line end as "\n".
std::string written_text_name(std::string_view name) {
  // Blanks stay as they are: the name is the last thing on its line, so the parser takes all that
  // is left as the name.
  std::string written;
  for (const char c : name) {
    if (c == '\\') {
      written += "\\\\";
    } else if (c == '\n') {
      written += "\\n";
    } else {
      written += c;
    }
  }
  return written;
}

// Undoes written_text_name. An empty name is refused because an empty text is how a volume without
// one is told. On false `name` may hold the part read so far.
bool read_text_name(std::string_view written, std::string& name) {
  name.clear();
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (written[i] != '\\') {
      name += written[i];
      continue;
    }
    if (i + 1 == written.size() || (written[i + 1] != '\\' && written[i + 1] != 'n')) return false;
    // The step past the backslash takes both characters at once, so an escaped backslash followed
    // by an n gives a backslash and an n, not a line end.
    name += written[++i] == 'n' ? '\n' : '\\';
  }
  return !name.empty();
}

// lstat looks at a link itself, so a link that leads nowhere still counts as there. Any failure of
// the call counts as absent.
bool exists_unfollowed(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

// An empty result means a plain base. A name that already ends as a listing does is returned
// without looking for the file, so that resolve_query_target can report a missing one instead of
// taking the name for a base.
std::string volume_listing_for(const std::string& name) {
  if (ends_with(name, kVolumeListingExtension)) return name;
  const std::string listing = name + std::string(kVolumeListingExtension);
  return exists_unfollowed(listing) ? listing : std::string();
}

// Cuts by length alone, without checking the ending; the min keeps a shorter name from wrapping
// the subtraction.
std::string set_name_of_listing(const std::string& listing) {
  return listing.substr(0, listing.size() - std::min(listing.size(), kVolumeListingExtension.size()));
}

// The owner comes from the set's first volume, its name worked out from the listing's name alone.
// It is therefore known before the listing is read, and nothing in the listing can sway it.
uid_t owner_of_set(const std::string& listing) {
  const std::string name = set_name_of_listing(listing);
  return owner_of_base(names_of_base(tb::folder_of(name) + volume_label(tb::last_part(name), 1)).text_name);
}

// `folder` is put straight before each label, so it must bring its own separator. On false
// `volumes` may hold those read before the faulty line.
bool parse_volume_listing(std::string_view content, const std::string& listing, const std::string& folder,
                          std::vector<Volume>& volumes, std::string& error) {
  volumes.clear();
  const std::string stem = tb::last_part(set_name_of_listing(listing));
  int line_number = 0;
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
    // Counted before blank and comment lines are skipped, so the number in a message is the line's
    // place in the file.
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
    // In "kjv2 4012 1 King James" the three fields are kjv2, 4012 and 1, and `rest` is left as
    // "King James", blanks and all.
    std::string_view rest = line;
    const std::string_view label = next_field(rest);
    const std::string_view number = next_field(rest);
    const std::string_view text_line = next_field(rest);
    const bool of_a_text = !text_line.empty();
    if (!is_count(number) || (of_a_text && (!is_count(text_line) || rest.empty()))) {
      error =
          tool_message(listing, place, of_a_text ? "not VOLUME SOURCE-LINE TEXT-LINE TEXT" : "not VOLUME SOURCE-LINE");
      return false;
    }
    // The first volume settles the form for all: volume_listing_text looks only at the front
    // volume to choose what it writes.
    if (!volumes.empty() && of_a_text != !volumes.front().text.empty()) {
      error = tool_message(listing, place, "a volume with a text's name in a set of volumes without, or the other way");
      return false;
    }
    std::string text;
    if (of_a_text && !read_text_name(rest, text)) {
      error = tool_message(listing, place, "a text's name with a backslash that is not \\\\ or \\n");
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
    // A text's volumes follow one another: its name once more after another text's would make
    // two texts of one name.
    if (of_a_text && !volumes.empty() && volumes.back().text != text) {
      for (const Volume& v : volumes) {
        if (v.text == text) {
          error = tool_message(listing, place,
                               "the text '" + escape_name(text) + "' again, after another text: not acted on");
          return false;
        }
      }
    }
    Volume v{std::string(label), folder + std::string(label), decimal_of(number), text,
             of_a_text ? decimal_of(text_line) : 1};
    volumes.push_back(std::move(v));
  }
  // A listing of comments alone ends here, so a parsed set has a front volume to ask.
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
    target.volumes.push_back({"", name, 1, {}, 1});
    return true;
  }
  bool exists = false;
  std::string content;
  if (!read_trusted_side_file(listing, "a listing of volumes", owner_of_set(listing), exists, content, error,
                              kLargestListing)) {
    return false;
  }
  if (!exists) {
    error = tool_message(listing, "", "cannot open: No such file or directory");
    return false;
  }
  // Set before the parse, so a target is only to be used when true is returned.
  target.is_set = true;
  target.listing = listing;
  return parse_volume_listing(content, listing, tb::folder_of(listing), target.volumes, error);
}

std::string volume_listing_text(const std::vector<Volume>& volumes) {
  const bool texts = !volumes.empty() && !volumes.front().text.empty();
  std::string text =
      texts ? "# volume, the line of its text's source and the line of its text it starts at, and its text\n"
            : "# volume and the line of the source it starts at\n";
  for (const Volume& v : volumes) {
    text += v.label + ' ' + std::to_string(v.source_line);
    if (texts) text += ' ' + std::to_string(v.text_line) + ' ' + written_text_name(v.text);
    text += '\n';
  }
  return text;
}

// Spans are half-open: volumes of A, A, B give A from 0 to 2 and B from 2 to 3. Comparing with the
// last span alone is enough because a text's volumes are adjacent.
std::vector<TextSpan> texts_of(const QueryTarget& target) {
  std::vector<TextSpan> texts;
  if (!target.has_texts()) return texts;
  for (std::size_t v = 0; v < target.volumes.size(); ++v) {
    if (texts.empty() || texts.back().name != target.volumes[v].text) texts.push_back({target.volumes[v].text, v, v});
    texts.back().end = v + 1;
  }
  return texts;
}

bool text_labels(const QueryTarget& target, const std::string& field, std::vector<std::string>& labels,
                 std::string& error) {
  const std::vector<TextSpan> texts = texts_of(target);
  labels.clear();
  for (const TextSpan& t : texts) labels.push_back(t.name);
  if (field.empty()) return true;
  const std::string set_name = set_name_of_listing(target.listing);
  TextMetadata metadata;
  bool exists = false;
  if (!read_metadata(set_name, owner_of_set(target.listing), exists, metadata, error)) return false;
  // No metadata and no such field both end as -1; `exists` then picks the message.
  const int at = exists ? metadata.field_index(field) : -1;
  if (at < 0) {
    error = tool_message(metadata_file_name(set_name), "",
                         exists ? "--by: no field '" + escape_name(field) + "'"
                                : "--by: the set keeps no metadata of its texts (build it with --metadata FILE)");
    return false;
  }
  // Each label is still the text's name when it is looked up, and is then overwritten by the
  // value. The order stays that of texts_of.
  for (std::string& label : labels) label = metadata.value(label, static_cast<std::size_t>(at));
  return true;
}

std::string not_texts_message(const QueryTarget& target, std::string_view option) {
  return tool_message(
      target.is_set ? target.listing : target.volumes.front().name, "",
      std::string(option) + ": not a set of texts (a set of texts is built from several sources or a folder)");
}

// Spreads the spans out again: A from 0 to 2 and B from 2 to 3 give 0, 0, 1. Without texts the
// result is empty.
std::vector<int> text_of_each_volume(const QueryTarget& target) {
  std::vector<int> texts;
  const std::vector<TextSpan> spans = texts_of(target);
  for (std::size_t t = 0; t < spans.size(); ++t)
    texts.insert(texts.end(), spans[t].end - spans[t].first, static_cast<int>(t));
  return texts;
}

// Every comma parts two names, so an empty list, "a,,b" and "a," are all refused. A name that
// itself holds a comma can be reached only by a pattern with '*' in its place.
bool parse_text_selection(std::string_view list, TextSelection& selection, std::string& error) {
  selection.names.clear();
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    if (name.empty()) {
      error = tool_message("--texts", "", "'" + escape_name(list) + "': a text's name or pattern is empty");
      return false;
    }
    selection.names.emplace_back(name);
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

bool text_matches(std::string_view pattern, std::string_view name) {
  // '*' takes as little as it can, and more when what follows it does not match there.
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // Gives the last '*' one character more and tries again behind it. For "a*bc" on "abbc", the
      // c fails against the second b, so matching resumes there and succeeds. Earlier stars need
      // no second try, since the last can take up whatever they would have.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// `target` is changed only once every check has passed; on false it is as it was.
bool select_texts(QueryTarget& target, const TextSelection& selection, const std::string& shown, std::string& error) {
  if (selection.all()) return true;
  if (!target.has_texts()) {
    error = tool_message(shown, "",
                         std::string(selection.names.empty() ? "--where" : "--texts") +
                             ": not a set of texts (a set of texts is built from several sources or a folder)");
    return false;
  }
  const std::vector<TextSpan> texts = texts_of(target);
  // Without names every text starts out kept, for the conditions to narrow; with names none is,
  // and each pattern adds its own.
  std::vector<bool> kept(texts.size(), selection.names.empty());
  for (const std::string& wanted : selection.names) {
    bool any = false;
    for (std::size_t t = 0; t < texts.size(); ++t) {
      if (text_matches(wanted, texts[t].name)) kept[t] = any = true;
    }
    // Each pattern must match some text, even where the others do.
    if (!any) {
      error = tool_message(shown, "", "--texts: '" + escape_name(wanted) + "' names none of its texts");
      return false;
    }
  }
  if (!selection.where.empty()) {
    TextMetadata metadata;
    bool exists = false;
    if (!read_metadata(set_name_of_listing(target.listing), owner_of_set(target.listing), exists, metadata, error)) {
      return false;
    }
    if (!exists) {
      error =
          tool_message(shown, "", "--where: the set keeps no metadata of its texts (build it with --metadata FILE)");
      return false;
    }
    for (const FieldCondition& condition : selection.where) {
      const int field = metadata.field_index(condition.field);
      if (field < 0) {
        error = tool_message(metadata_file_name(set_name_of_listing(target.listing)), "",
                             "--where: no field '" + escape_name(condition.field) + "'");
        return false;
      }
      for (std::size_t t = 0; t < texts.size(); ++t) {
        // Conditions are joined by "and": a text dropped by one, or never named, is not brought
        // back by a later one.
        kept[t] = kept[t] && condition_holds(condition, metadata.value(texts[t].name, static_cast<std::size_t>(field)));
      }
    }
  }
  bool any_kept = false;
  for (const bool k : kept) any_kept = any_kept || k;
  // Names and conditions that each fit some text may still have none in common.
  if (!any_kept) {
    error = tool_message(shown, "", "no text is selected");
    return false;
  }
  // Kept volumes keep their order, labels and starting lines, so each text's volumes stay adjacent
  // and texts_of works on the narrowed target too.
  std::vector<Volume> volumes;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    if (!kept[t]) continue;
    for (std::size_t v = texts[t].first; v < texts[t].end; ++v) volumes.push_back(std::move(target.volumes[v]));
  }
  target.volumes = std::move(volumes);
  return true;
}

}  // namespace quaridex::tools
