#pragma once
// The names of a base's three files: derived from one name the way the program derives
// them, and found on disk without regard to case. The program and quaridex-base both name
// files through these functions, so that they open the same files for the same name.
#include <string>
#include <string_view>
#include <vector>

#include "textbase/text_base.hpp"

namespace quaridex::textbase {

// The names from the first one to three arguments. A name not given is made from the
// first with its extension (the last point of its file-name part on) replaced by ".LST" or
// ".IDX": texts/BIBLE.TXT gives texts/BIBLE.LST and texts/BIBLE.IDX.
// REQUIRES: 1 <= arguments.size().
TextBaseNames names_from_arguments(const std::vector<std::string>& arguments);

// The names from a line typed at the start screen prompt or read from namecont. Only the
// file-name part (after the last '/') is looked at for a point: without one the line is a
// base name and gets ".TXT", ".LST" and ".IDX" (../data/BIBLE gives ../data/BIBLE.TXT);
// with one the line names the text file as it stands and the base name ends at that first
// point (A.B.C gives A.B.C, A.LST and A.IDX).
TextBaseNames names_from_line(std::string_view line);

// `path` when a file of that name exists, or none can be found; otherwise, folder by folder
// and for the file itself, the one entry whose name matches without regard to case. A part
// with no such entry, or with several, stays as written.
std::string find_name_any_case(const std::string& path);

// Each of the three names through find_name_any_case.
TextBaseNames find_names_any_case(const TextBaseNames& names);

}  // namespace quaridex::textbase
