#pragma once
// `quaridex-base find NAME QUERY... [--json | --count] [--raw]`: arguments, then the base or
// set held still for reading (tools/base/reading.hpp), then the query's rows
// (the one route of tools/query/query_rows.hpp), printed as plain rows, volume rows, KWIC,
// source rows, JSON or a count (tools/output/rows.hpp, kwic.hpp).
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/base/volume_set.hpp"
#include "tools/query/query.hpp"
#include "tools/query/query_rows.hpp"

namespace quaridex::tools {

// One base's plain rows, as find prints them, with find's messages and exit status, the base
// read as `reading` says (the commands read kMapped; the other two are kept to show that all
// three print the same); `report`, when given, says how its rows were made. The base is the
// caller's to hold still.
int list_plain_rows(const std::string& name, const ParsedQuery& query, bool raw, BaseReading reading, std::ostream& out,
                    std::ostream& err, VolumeReport* report = nullptr);

// The plain rows of a set (or the count of a base's or a set's rows, with `count`), as find
// prints them, with its messages and exit status, `jobs` volumes at a time; `reports`, when
// given, gets one a volume. A lone base's plain rows are list_plain_rows'. The target is the
// caller's to hold still.
int list_set_rows(const QueryTarget& target, const ParsedQuery& query, bool raw, bool count, BaseReading reading,
                  int jobs, std::ostream& out, std::ostream& err, std::vector<VolumeReport>* reports = nullptr);

// The JSON rows of a base or a set, as find --json prints them, with its messages and exit
// status. The target is the caller's to hold still.
int list_json_rows(const QueryTarget& target, const ParsedQuery& query, BaseReading reading, std::ostream& out,
                   std::ostream& err, std::vector<VolumeReport>* reports = nullptr);

// The whole subcommand: find NAME QUERY... with its options.
int run_find_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quaridex::tools
