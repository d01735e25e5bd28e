#pragma once
// How a table's numbers were made, for the "made" object of its summary: the tool's version,
// the base or set they were counted over with its size, and the selection of its texts. Each
// command adds the settings of its own after these.
#include <string>
#include <string_view>

#include "tools/base/volume_set.hpp"
#include "tools/cli/options.hpp"
#include "tools/output/table.hpp"

namespace quaridex::tools {

// The version `quaridex-base --version` prints.
std::string_view tool_version();

// "version", then "base" (or "set" for a set of volumes) as `name` was given, "lines" and
// "occurrences" summed over the target's volumes (those the texts selected), each read from
// its files' sizes; a figure whose file cannot be read is left out. With a `prefix`
// ("reference_") the three are the other side's ("reference", "reference_lines",
// "reference_occurrences"), and the version is not repeated.
void add_made_target(TableSummary& summary, const std::string& name, const QueryTarget& target,
                     std::string_view prefix = "");

// "texts" (--texts as given) and "where" (every --where, joined by " and "), where given.
void add_made_selection(TableSummary& summary, const Arguments& given);

// "ignore": the --ignore file as given, where given.
void add_made_ignore(TableSummary& summary, const Arguments& given);

}  // namespace quaridex::tools
