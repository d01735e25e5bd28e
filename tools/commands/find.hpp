#pragma once
// `quaridex-base find NAME QUERY... [--json | --count] [--raw]`: arguments, then the base or
// set held still for reading (tools/base/reading.hpp), then the query's rows
// (tools/query/query_rows.hpp; for one base's plain rows the faster find_direct first),
// printed as plain rows, volume rows, JSON or a count (tools/output/rows.hpp).
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/base/volume_set.hpp"
#include "tools/query/direct_find.hpp"
#include "tools/query/query.hpp"

namespace quaridex::tools {

// Which way one base's plain rows are made: find_direct where the base is plain for the
// query and the page builder otherwise (what find does), the page builder over the mapped
// base, or the page builder over the files read one record at a time. The last two are
// kept to show that all three print the same.
enum class PlainRows { kDirect, kPageBuilder, kFromFiles };

// One base's plain rows, as find prints them, with find's messages and exit status. The base
// is the caller's to hold still.
int list_plain_rows(const std::string& name, const ParsedQuery& query, bool raw, PlainRows way, std::ostream& out,
                    std::ostream& err, DirectFindReport* direct = nullptr);

// The plain rows of a set (or the count of a base's or a set's rows, with `count`), as find
// prints them, with its messages and exit status. With kDirect each volume that
// find_direct_in_volume takes is listed or counted by it and `direct` gets a report for each
// volume offered to it; kPageBuilder and kFromFiles leave every volume to the page builder,
// as find did before. With kDirect and more than one of `jobs`, the rows of that many volumes
// at a time are made at once (VolumeRowsAhead). A lone base's plain rows are
// list_plain_rows'. The target is the caller's to hold still.
int list_set_rows(const QueryTarget& target, const ParsedQuery& query, bool raw, bool count, PlainRows way, int jobs,
                  std::ostream& out, std::ostream& err, std::vector<DirectFindReport>* direct = nullptr);

// The JSON rows of a base or a set, as find --json prints them, with its messages and exit
// status. With kDirect each volume that direct_rows takes is made by it and `direct` gets a
// report for each volume offered to it; kPageBuilder and kFromFiles leave every volume to
// the page builder. The target is the caller's to hold still.
int list_json_rows(const QueryTarget& target, const ParsedQuery& query, PlainRows way, std::ostream& out,
                   std::ostream& err, std::vector<DirectFindReport>* direct = nullptr);

// The whole subcommand: find NAME QUERY... with its options.
int run_find_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quaridex::tools
