#pragma once
// `quaridex-base build`: a plain text becomes the three files of a text base.
//
// The source is taken as UTF-8 when the whole of it is valid UTF-8 (characters without a
// code-page-437 form become '?'), otherwise as code-page-437 bytes. CR LF, LF and CR end a
// line; a tab moves to the next multiple of 8 columns; control bytes (below 32, and 127)
// and Ctrl-Z are dropped. A line longer than 72 characters is wrapped after its last blank
// within the 72; a word longer than that is cut at 72. Numbers are written right-aligned and
// padded with blanks; the prefix of every text slot, the gap of every word entry and the
// first three columns of every occurrence record are blanks.
#include <iosfwd>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quaridex::tools {

// The source's characters as code-page-437 bytes (see above); a leading byte-order mark
// is dropped.
std::string source_to_cp437(std::string_view source);

// The cp437 text cut into the lines of the text file, each at most 72 characters, with
// tabs expanded, control bytes dropped and trailing blanks removed.
std::vector<std::string> split_into_lines(std::string_view cp437_text);

// The keys of a stopword file: its runs of letters in capitals, cut to 14.
std::set<std::string> read_stopword_keys(std::string_view content);

struct BaseFiles {
  std::string text;   // NAME.TXT
  std::string list;   // NAME.LST
  std::string index;  // NAME.IDX
};

// Lays the lines out as a base. Returns true, or false with `error` saying why (a text
// beyond the 5-digit fields or a line beyond the 2-digit word number); `source_name`
// names the text in the message.
bool make_base_files(const std::vector<std::string>& lines, const std::set<std::string>& stopwords,
                     std::string_view source_name, BaseFiles& files, std::string& error);

// The same files as make_base_files(split_into_lines(source_to_cp437(source)), ...), made in
// one pass over the source without a copy of its lines.
bool build_base_files(std::string_view source, const std::set<std::string>& stopwords, std::string_view source_name,
                      BaseFiles& files, std::string& error);

// Writes NAME.TXT, NAME.LST and NAME.IDX to temporary files in the target folder and renames
// them into place only when all three are complete. On failure nothing of the new base and
// no temporary file is left, and `error` names the file and the fault.
bool write_base_files(const std::string& name, const BaseFiles& files, std::string& error);

// The whole subcommand: build SOURCE NAME [--stopwords FILE]. Exit status 0 or 2.
int run_build(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quaridex::tools
