#pragma once
// Start-up: the names of the three files from the command line, namecont or the start
// screen prompt, and their opening.
#include <string>
#include <string_view>
#include <vector>

#include "textbase/base_names.hpp"
#include "textbase/result_page.hpp"
#include "textbase/set_result_page.hpp"
#include "textbase/text_base.hpp"
#include "textbase/text_set.hpp"

namespace quaridex::control {

// The file in the current folder whose first line names the base when the command line
// names none, and the most of that line that is taken.
inline constexpr std::string_view kNamecontFile = "namecont";
inline constexpr int kNamecontCharacters = 39;

// The names of the three files come from the rule both the program and quaridex-base use.
using textbase::find_name_any_case;
using textbase::names_from_arguments;
using textbase::names_from_line;
using textbase::TextBaseNames;

// The first line of namecont in the current folder: characters up to a CR or LF, the end
// of the file, a Ctrl-Z or 39 of them, blanks kept. False when there is no namecont, or
// what has its name is not a regular file (a named pipe, a device, a folder).
bool read_namecont(std::string& line);

// The program's one base and the pager of its queries, held by control for the whole run
// and handed down to browse: open_text_base fills the base, the query loop reads it and
// closes it. The names given to its last open stay in program_base().names.
// A single base is the program's text of one volume: program_base() is that volume, and
// the first volume of a set.
textbase::TextBase& program_base();
textbase::ResultPager& program_pager();
textbase::TextSet& program_text();
textbase::SetPager& program_set_pager();

// The listing of the set that a name given on the command line (the only one), typed at the
// prompt or read from namecont stands for: NAME.volumes beside it, or the name itself when
// it ends in ".volumes"; empty when it names no set, and the name is then a base's.
std::string set_listing_of(const std::string& name);

// Opens the set of `listing` as the program's text, every volume as open_text_base opens a
// base; returns 1. On failure (a listing that is not a regular file of the user or of the
// set's owner, or does not list the set's own volumes; a volume that does not open as a
// whole base in slot form) shows message code 1, closes what it opened and returns 0.
int open_volume_set(const std::string& listing);

// Opens the program's base from the three names, each taken through find_name_any_case;
// returns 1. On failure (a name that cannot be opened or names no regular file, a base
// whose replace is under way or was interrupted, or a text file not in slot form) shows
// message code 1, closes what it opened and returns 0.
int open_text_base(const TextBaseNames& names);

// Test support: closes the program's base and forgets its names and its pager.
void reset_control_state();

}  // namespace quaridex::control
