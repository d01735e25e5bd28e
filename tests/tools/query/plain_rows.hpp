#pragma once
// find's plain rows of one base made one given way, from find's own arguments (NAME, the
// query's words, --raw), for the tests that compare the ways.
#include <ostream>
#include <string>
#include <vector>

#include "tools/cli/exit_codes.hpp"
#include "tools/commands/find.hpp"

namespace quaridex::tools {

inline int find_by(BaseReading way, const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                   VolumeReport* report = nullptr) {
  bool raw = false;
  std::string query;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == "--raw") {
      raw = true;
    } else {
      query += (query.empty() ? "" : " ") + arguments[i];
    }
  }
  ParsedQuery parsed;
  std::string error;
  if (!parse_query_argument(query, parsed, error)) {
    err << error << '\n';
    return kExitTrouble;
  }
  return list_plain_rows(arguments[0], parsed, raw, way, out, err, report);
}

}  // namespace quaridex::tools
