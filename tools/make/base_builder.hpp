#pragma once
// `quaridex-base build`: a plain text becomes the three files of a text base. The source's
// decoding is in tools/text/source_text.hpp, its layout in tools/make/layout.hpp, the
// replace of the base's files in tools/make/replace.hpp. A source file cut short while the
// build reads it is said to have changed, and the old base is left as it was.
//
// For the project's tests only: QUARIDEX_BASE_TEST_STOP set to "source-mapped" stops the
// build with SIGSTOP once a source file (or a stop-word list) is mapped, before it is read;
// set to "line-wrapped", at the first line of the text file that goes on from its source
// line (the middle of a long line's layout), in a build and in a build --volumes alike.
#include <sys/stat.h>

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/make/layout.hpp"
#include "tools/text/source_text.hpp"

namespace quaridex::tools {

// The most bytes of a source that are read: four bytes of UTF-8 for each of the 72
// characters of 99,999 lines, with their line ends. A longer source is refused.
inline constexpr std::size_t kLargestSourceBytes = 99999u * (72u * 4u + 2u);

// The base name that a build's NAME argument means: NAME.TXT (also .LST or .IDX, in any
// case) means NAME. Returns false with `error` for a name that names no file: empty, a
// folder alone ("dir/"), "." or "..".
bool target_base_name(const std::string& argument, std::string& name, std::string& error);

// `path` as an absolute path, from the current folder, with "." and ".." taken out and
// links left as they stand.
std::string absolute_path(const std::string& path);

// Whether a source given as `path` can be gone back to by a later command, so that a build
// from it keeps a map of source places: a regular file named by its own path, not "-" nor a
// name of one of the process's descriptors (/dev/stdin, /dev/fd/N, /proc/self/fd/N and the
// like, or a link to one), which a later process reads as its own descriptor, not this
// source. `status` is the source as opened.
bool source_can_be_read_again(const std::string& path, const struct stat& status);

// Writes the base's files as one replace (see tools/build/replace.hpp). On failure
// nothing of the new base and no temporary file is left, and `error` names the file and the
// fault.
bool write_base_files(const std::string& name, const BaseFiles& files, std::string& error);

// What build is asked to make: a base (or with --volumes a set) NAME from SOURCE.
struct BuildRequest {
  std::string source;                    // a file, a named pipe, or "-" for standard input
  std::string name;                      // the base or set
  std::optional<std::string> stopwords;  // the stop-word list's file
  std::string encoding;                  // the source's, by name; empty: found (encodings.hpp)
  bool fold = true;                      // letters outside A-Z written as A-Z letters
  bool quiet = false;
  int jobs = 1;                         // build --volumes: volumes laid out at once
  std::optional<std::string> metadata;  // a set of texts: the file of its texts' metadata
};

// The base NAME built from SOURCE as `request` says, with build's messages on `err`; the
// exit status (0, or 2 on failure).
int build_base(const BuildRequest& request, std::ostream& err);

}  // namespace quaridex::tools
