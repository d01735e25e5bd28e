#pragma once
// `quaridex-base find` as the command line reaches it: the program's rows as plain rows (the
// base's own find), as JSON objects or as a count, over one base or over a set of volumes.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/query/query_rows.hpp"

namespace quaridex::tools {

// One row as a JSON object: {"id":1,"line":45,"excerpt":"...","text":"..."}, with
// "volume" after "id" when `volume` is not empty. `text` is the line's text.
std::string json_row(const QueryRow& row, const std::string& volume, std::string_view text);

// One row of a set of volumes: the running number, VOLUME:LINE and the excerpt, each
// followed by a blank, trailing blanks removed; UTF-8 unless `raw`.
std::string volume_row(const QueryRow& row, const std::string& volume, bool raw);

// The whole subcommand: find NAME QUERY... [--json | --count] [--raw].
int run_find_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quaridex::tools
