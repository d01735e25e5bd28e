#pragma once
// Start-up: the names of the three files from the command line, namecont or the start
// screen prompt, and their opening.
#include <string>
#include <string_view>
#include <vector>

#include "textbase/text_base.hpp"

namespace quaridex::control {

// The file in the current folder whose first line names the base when the command line
// names none, and the most of that line that is taken.
inline constexpr std::string_view kNamecontFile = "namecont";
inline constexpr int kNamecontCharacters = 39;

using BaseNames = textbase::TextBaseNames;

// The names from the first one to three arguments. A name not given is made from the
// first with its extension (the last point of its file-name part on) replaced by ".LST" or
// ".IDX": texts/BIBLE.TXT gives texts/BIBLE.LST and texts/BIBLE.IDX.
// REQUIRES: 1 <= arguments.size().
BaseNames names_from_arguments(const std::vector<std::string>& arguments);

// The names from a line typed at the start screen prompt or read from namecont. Only the
// file-name part (after the last '/') is looked at for a point: without one the line is a
// base name and gets ".TXT", ".LST" and ".IDX" (../data/BIBLE gives ../data/BIBLE.TXT);
// with one the line names the text file as it stands and the base name ends at that first
// point (A.B.C gives A.B.C, A.LST and A.IDX).
BaseNames names_from_line(std::string_view line);

// The first line of namecont in the current folder: characters up to a CR or LF, the end
// of the file, a Ctrl-Z or 39 of them, blanks kept. False when there is no namecont.
bool read_namecont(std::string& line);

// `path` when a file of that name exists, or none can be found; otherwise, folder by folder
// and for the file itself, the one entry whose name matches without regard to case. A part
// with no such entry, or with several, stays as written.
std::string find_name_any_case(const std::string& path);

// Opens the text base of the three names, each taken through find_name_any_case; returns 1.
// On failure (a name that cannot be opened or that names a folder) shows message code 1,
// closes what it opened and returns 0. The names as found stay in text_base_names().
int open_text_base(const BaseNames& names);


void reset_control_state();

}  // namespace quaridex::control
