#pragma once
// Start-up: the names of the three files from the command line, namecont or the start
// screen prompt, and their opening.
#include <string>
#include <string_view>
#include <vector>

#include "textbase/base_names.hpp"

namespace quaridex::control {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

// The file in the current folder whose first line names the base when the command line
// names none, and the most of that line that is taken.
inline constexpr std::string_view kNamecontFile = "namecont";
inline constexpr int kNamecontCharacters = 39;

// The names of the three files come from the rule both the program and quaridex-base use.
using textbase::BaseNames;
using textbase::find_name_any_case;
using textbase::names_from_arguments;
using textbase::names_from_line;

// The first line of namecont in the current folder: characters up to a CR or LF, the end
// of the file, a Ctrl-Z or 39 of them, blanks kept. False when there is no namecont.
bool read_namecont(std::string& line);

// Opens the three files named in the text base (each through find_name_any_case); on
// failure shows message code 1, closes what it opened and returns 0.
int open_text_base();

// The whole program after the platform is in place: start-up, the query loop; returns the
// exit status.
int run_program(int argc, char** argv);

void reset_control_state();

}  // namespace quaridex::control
