#pragma once
// `quaridex-base plot`: a dispersion plot of queries over the text. The text's lines are
// spread over a row of cells, each cell covering an equal share of them, and each cell shows
// how many of a query's rows fall on its lines: blank for none, then eight heights (or, in
// ASCII, four marks), scaled to the fullest cell of the whole plot, so that rows compare.
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "tools/base/volume_set.hpp"
#include "tools/query/query.hpp"
#include "tools/query/query_rows.hpp"
#include "tools/stats/dispersion.hpp"

namespace quaridex::tools {

// The rows on each cell; a line past `lines` counts in the last cell.
std::vector<std::int64_t> count_cells(std::span<const int> row_lines, int lines, int cells);

// The glyph of a cell holding `count` where the fullest cell holds `most`: a blank for 0,
// else one of ▁▂▃▄▅▆▇█ (ASCII: .:|#) by the share of `most`, rounded up.
std::string cell_glyph(std::int64_t count, std::int64_t most, bool ascii);

// The width of the terminal: COLUMNS when it holds a positive number, else the width of the
// terminal on standard output, else 80.
int terminal_columns();

// The lines of the query's rows in each volume (lines[v], in the rows' order), read by the one
// route of every query, `jobs` volumes at once, the text read for its length only; what the
// volumes said of the query in the outcome.
QueryOutcome query_row_lines(const QueryTarget& target, const ParsedQuery& query, int jobs,
                             std::vector<std::vector<int>>& lines);

// The whole subcommand: plot NAME QUERY [QUERY ...] [--width N] [--ascii] [--dispersion]
// [--parts K] [--json]. With --dispersion each row's labels gain its range and DP over the
// parts of the text (tools/stats/dispersion.hpp), under a heading; --json gives each query's
// cells, range and DP as one object.
int run_plot_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quaridex::tools
