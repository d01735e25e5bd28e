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

// The lines of a one-word query's rows in each volume (lines[v], in text order), read straight
// from the word's chain in each mapped volume, `jobs` volumes at once: a one-word query has a
// row for each occurrence. False, with nothing decided, where the rows are for the page
// builder to make: a query of two words, a pattern or a phrase, a word no volume lists, a
// chain or a file that is not sound, a file longer than a base's.
bool one_word_lines(const QueryTarget& target, const ParsedQuery& query, int jobs,
                    std::vector<std::vector<int>>& lines);

// The whole subcommand: plot NAME QUERY [QUERY ...] [--width N] [--ascii] [--dispersion]
// [--parts K] [--json]. With --dispersion each row's labels gain its range and DP over the
// parts of the text (tools/stats/dispersion.hpp), under a heading; --json gives each query's
// cells, range and DP as one object.
int run_plot_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace quaridex::tools
