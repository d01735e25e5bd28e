#pragma once
// Start-up: the names of the three files from the command line, namecont or the start
// screen prompt, and their opening.
#include <string>
#include <string_view>
#include <vector>

namespace quaridex::control {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;

// The file in the current folder whose first line names the base when the command line
// names none, and the most of that line that is taken.
inline constexpr std::string_view kNamecontFile = "namecont";
inline constexpr int kNamecontCharacters = 39;

struct BaseNames {
  std::string text_name;
  std::string list_name;
  std::string index_name;
  bool operator==(const BaseNames&) const = default;
};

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

// Opens the three files named in the text base (each through find_name_any_case); on
// failure shows message code 1, closes what it opened and returns 0.
int open_text_base();

// The whole program after the platform is in place: start-up, the query loop; returns the
// exit status.
int run_program(int argc, char** argv);

void reset_control_state();

}  // namespace quaridex::control
