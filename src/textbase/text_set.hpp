#pragma once
// A text read as one whether it is kept in one base or in a set of volumes: NAME1, NAME2, ...
// beside their listing NAME.volumes, the k-th listed line naming NAMEk. Its lines are
// numbered on through the volumes in order (a volume's line 1 follows the last line of the
// volume before it), so that the program's screens read a set exactly as they read one
// base. A TextSet always holds at least one volume; a single base is a set of one, read
// through exactly the calls (and so the reads) that read it alone.
//
// A set holds at most 9,999 volumes of at most 99,999 lines, so a line through it is below
// 10^9 and fits an int.
//
// The listing is hostile input, as every file beside a base is: it is read only as a regular
// file (never through a symbolic link, never a named pipe) of the caller or of the set's
// owner, and only the first field of each line is taken, which must name the set's own
// volume in its place. Nothing is ever written.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "textbase/text_base.hpp"

namespace quaridex::textbase {

inline constexpr int kMostVolumes = 9999;
// No listing of a set of kMostVolumes volumes, however long its texts' names, comes near
// this; a longer file is not a listing.
inline constexpr long long kMostListingBytes = 16LL * 1024 * 1024;

struct TextSet {
  // One volume for a single base; the first volume's names are those of the last open.
  std::vector<TextBase> volumes = std::vector<TextBase>(1);
  // For a set of more than one volume: the line through the set that each volume's line 1
  // is, and one past the set's last line at the end. Empty for a single base.
  std::vector<int> first_lines;
  // Where a run of lines read one after another stands: its volume and the lines that
  // volume has left.
  std::size_t run_volume = 0;
  int run_left = 0;
};

// The listing that `name` stands for: `name` itself when it ends in ".volumes" (either way
// found without regard to case, as the names of a base are), else
// NAME.volumes (found without regard to case) when something of that name exists; empty
// when `name` names no set.
std::string volume_listing_of(const std::string& name);

// Reads the listing `listing` of the set it ends, and gives the base names of its volumes in
// order (dir/KJV1, dir/KJV2, ... for dir/KJV.volumes). False when the listing is not a
// regular file of the caller or of the set's owner, is longer than a listing is, lists no
// volume or more than kMostVolumes, or has a line whose first field is not the set's volume
// of that place. Blank lines and lines that begin with '#' are passed over.
bool read_volume_names(const std::string& listing, std::vector<std::string>& volumes);
// The same over the listing's bytes, `stem` being the set's name without its folder.
bool parse_volume_names(std::string_view content, const std::string& folder, const std::string& stem,
                        std::vector<std::string>& volumes);

// Opens every volume of `volumes` (base names) into `set`, each as open_whole_text_base
// opens a base and each with its text in slot form, and numbers their lines. 1 when all are
// open; else 0, with none left open. `patience_ms` and `before_waiting` are those of
// open_whole_text_base, for each volume.
int open_text_set(TextSet& set, const std::vector<std::string>& volumes, int patience_ms,
                  const std::function<void()>& before_waiting = {});

// Reads the listing and opens the volumes it names, as the two above; a listing replaced
// while the volumes were opened (a build of the set ran meanwhile) is read again, so that
// the volumes are those of one listing. 1 when the set is open, else 0 with nothing open.
int open_listed_set(TextSet& set, const std::string& listing, int patience_ms,
                    const std::function<void()>& before_waiting = {});

// Closes every volume; the first volume's names stay, the others go.
void close_text_set(TextSet& set);

// The number of lines of a set of more than one volume; 0 for a single base, whose lines
// are not counted.
int set_line_count(const TextSet& set);

// read_text_line over the set: line `line` through the set (below 1 read as line 1), 0 past
// its last line.
int read_set_line(TextSet& set, int line, char* buffer);

// seek_text_line and read_next_text_line over the set: a run of lines goes on from a
// volume's last line to the next volume's first.
void seek_set_line(TextSet& set, int line);
int read_next_set_line(TextSet& set, char* buffer);

// The line through the set that line `line` of volume `volume` (0-based) is.
int line_through_set(const TextSet& set, std::size_t volume, int line);

}  // namespace quaridex::textbase
