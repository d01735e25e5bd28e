/*
 * Shows where the rows of one or more queries fall along the lines of a base or set, as text
 * marks, a table, JSON or an SVG picture. The command checks its arguments into one set of options
 * and hands them, through read_target's callback, to the drawing step. That step numbers the
 * volumes' lines as one run from 1, so offsets must be known before a query's lines can be placed.
 * The rows of all queries are gathered before any cell is counted, because the widths of the
 * labels decide how many cells remain and the largest count of all queries scales the marks.
 */
#include "tools/commands/plot.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>

#include "textbase/textbase_format.hpp"
#include "tools/base/base_image.hpp"
#include "tools/base/reading.hpp"
#include "tools/base/volume_jobs.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"
#include "tools/cli/options.hpp"
#include "tools/output/json_output.hpp"
#include "tools/output/made.hpp"
#include "tools/output/plot_svg.hpp"
#include "tools/output/table.hpp"
#include "tools/output/terminal.hpp"
#include "tools/query/query_rows.hpp"
#include "tools/stats/dispersion.hpp"

namespace quaridex::tools {

namespace tb = quaridex::textbase;

namespace {

// Eight heights from lowest to full, indexed by cell_glyph. Each is several bytes in UTF-8, so the
// byte length of a drawn row is not its number of cells.
constexpr std::array<std::string_view, 8> kBlocks{"\u2581", "\u2582", "\u2583", "\u2584",
                                                  "\u2585", "\u2586", "\u2587", "\u2588"};
// The --ascii marks, faintest first. With four levels instead of eight, cell_glyph takes its
// number of levels from the array's size, so a mark can be added here alone.
constexpr std::array<std::string_view, 4> kMarks{".", ":", "|", "#"};

}  // namespace

namespace {

int digits(long long n) { return static_cast<int>(std::to_string(n).size()); }

// One query's share of the plot. The lines are numbered through the whole target, not within a
// volume, and the SVG branch moves them out, so nothing there may read them afterwards. The parts
// stay empty unless plot_target has planned parts.
struct PlotRow {
  std::string label;  // the query as typed, UTF-8
  std::vector<int> lines;
  std::int64_t total = 0;
  PartCounts parts;  // its rows by part, for range and DP
};

// "line" and the first line of a cell every few cells, each number starting at its cell,
// with room for the widest number and two blanks.
std::string line_scale(int lines, int cells, std::size_t label_width) {
  std::string scale = "line";
  scale.resize(label_width, ' ');
  // Ten cells apart until the numbers need more: 12345 lines have 5 digits, so max(10, 7) gives
  // 10, while nine digits give 11. The spacing exceeds the width of a number, which is why the
  // resize below only pads and does not cut the previous one.
  const int step = std::max(10, digits(lines) + 2);
  for (int cell = 0; cell < cells; cell += step) {
    std::string number = std::to_string(first_line_of_cell(cell, lines, cells));
    // A number that would run past the last cell is left out whole, as half a number would read as
    // another line.
    if (cell + static_cast<int>(number.size()) > cells) break;
    scale.resize(label_width + static_cast<std::size_t>(cell), ' ');
    scale += number;
  }
  return scale;
}

// "volume" (or `label`) and each volume's (or text's) number at the cell where it starts,
// when there is room.
std::string volume_scale(const std::vector<int>& starts, int lines, int cells, std::size_t label_width,
                         const char* label = "volume") {
  std::string scale = label;
  scale.resize(label_width, ' ');
  std::size_t free_from = label_width;
  for (std::size_t v = 0; v < starts.size(); ++v) {
    const std::size_t at = label_width + static_cast<std::size_t>(cell_of_line(starts[v], lines, cells));
    // A volume starting under or right beside the previous number goes unlabelled, but keeps its
    // place in the numbering. With starts at cells 0, 1 and 5, "1" is written at 0 and frees from
    // cell 2, "2" is skipped, and "3" stands at 5.
    if (at < free_from) continue;
    scale.resize(at, ' ');
    scale += std::to_string(v + 1);
    free_from = scale.size() + 1;
  }
  return scale;
}

// run_plot_command fills this by position, so a field added, removed or moved here needs the same
// change in its initializer.
struct PlotOptions {
  std::string name;
  std::vector<ParsedQuery> queries;
  bool ascii = false;
  bool dispersion = false;  // range and DP in the labels
  bool json = false;
  TableForm form = TableForm::kPlain;  // --tsv, --csv: the cells as a table
  // Not owned: it is the pointer given.value() returned, so these options are for use only while
  // run_plot_command is running.
  const std::string* svg = nullptr;    // the picture's file, "-" for standard output
  // May also hold kPartsByText, which asks for one part a text and which plot_target accepts only
  // for a target with texts.
  int parts = 0;                       // equal parts asked for, or 0 for the default
  int width = 0;                       // cells, or 0 for the layout's width
  int jobs = 1;
  // What shaped the rows, for the summary's "made".
  bool case_sensitive = false;
  int within = 0;
  std::string texts;  // --texts as given
  std::string where;  // each --where, joined by " and "
};

// Declared ahead because run_plot_command calls it from its callback, while its definition needs
// the helpers further down.
int plot_target(const PlotOptions& options, const QueryTarget& target, std::ostream& out, std::ostream& err);

}  // namespace

// Both `lines` and `cells` must be at least 1: the clamp needs a range that is not empty, and the
// index needs a cell to land in. plot_target returns early on a text without lines and clamps its
// cells to keep this.
std::vector<std::int64_t> count_cells(std::span<const int> row_lines, int lines, int cells) {
  std::vector<std::int64_t> counts(static_cast<std::size_t>(cells), 0);
  for (const int line : row_lines) {
    // A number outside the text counts in the first or last cell rather than indexing outside the
    // vector: with 100 lines, 0 is taken as 1 and 105 as 100.
    const int clamped = std::clamp(line, 1, lines);
    ++counts[static_cast<std::size_t>(cell_of_line(clamped, lines, cells))];
  }
  return counts;
}

namespace {

// count_cells over `jobs` pieces of the lines at once, the pieces' counts summed.
std::vector<std::int64_t> count_cells_at_once(const std::vector<int>& row_lines, int lines, int cells, int jobs) {
  constexpr std::size_t kFewestLines = 1 << 16;  // a piece worth a thread of its own
  // The division rounds down, so a second piece needs 131,072 lines. 200,000 lines make 3 pieces,
  // or 2 when `jobs` is 2, and a `jobs` below 1 is taken as 1.
  const std::size_t pieces =
      std::clamp<std::size_t>(row_lines.size() / kFewestLines, 1, static_cast<std::size_t>(std::max(jobs, 1)));
  if (pieces == 1) return count_cells(row_lines, lines, cells);
  std::vector<std::vector<std::int64_t>> counted(pieces);
  // Rounded up so that the pieces cover every line: 200,000 lines in 3 pieces are 66,667 each, and
  // the last, from 133,334, is cut to 66,666 by the min below.
  const std::size_t each = (row_lines.size() + pieces - 1) / pieces;
  // Each job writes only its own counted[p], and the vector is sized beforehand, so the counting
  // needs no lock. The sums are made after all jobs are done.
  run_volume_jobs(pieces, jobs, [&](std::size_t p) {
    const std::size_t from = std::min(row_lines.size(), p * each);
    const std::size_t to = std::min(row_lines.size(), from + each);
    counted[p] = count_cells(std::span<const int>(row_lines).subspan(from, to - from), lines, cells);
  });
  std::vector<std::int64_t> sum(static_cast<std::size_t>(cells), 0);
  for (const std::vector<std::int64_t>& c : counted) {
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += c[i];
  }
  return sum;
}

}  // namespace

// `most` is the count that earns the highest mark. plot_target passes the largest cell of all
// queries, so the marks of different rows can be compared with each other.
std::string cell_glyph(std::int64_t count, std::int64_t most, bool ascii) {
  if (count <= 0 || most <= 0) return " ";
  const std::int64_t levels =
      ascii ? static_cast<std::int64_t>(kMarks.size()) : static_cast<std::int64_t>(kBlocks.size());
  // Rounded up, so that a cell with a single row still shows and only an empty one is blank. With
  // --ascii and a `most` of 10, a count of 1 gives 13 / 10 = 1, ".", a count of 3 gives 21 / 10 =
  // 2, ":", and 10 gives 49 / 10 = 4, "#". The min keeps a count above `most` at the last mark.
  const auto level = static_cast<std::size_t>(std::min(levels, (count * levels + most - 1) / most) - 1);
  return std::string(ascii ? kMarks[level] : kBlocks[level]);
}

// Runs the query with a lister that stores line numbers instead of printing rows. On return
// `lines` has one vector a volume, in the target's order, empty where the volume had no rows, with
// numbers still counted within the volume.
QueryOutcome query_row_lines(const QueryTarget& target, const ParsedQuery& query, int jobs,
                             std::vector<std::vector<int>>& lines) {
  // Sized before the run, so the lister only fills a slot that exists, and volumes listed at the
  // same time do not touch each other's.
  lines.assign(target.volumes.size(), {});
  QueryRun run;
  run.jobs = jobs;
  run.text_length_only = true;
  const VolumeLister lister = [&](OpenedVolume& opened, std::int64_t, std::int64_t, PrintedRows&, std::int64_t& rows) {
    // The slot comes from the volume's address, so opened.volume must point into target.volumes
    // itself and not at a copy.
    std::vector<int>& own = lines[static_cast<std::size_t>(opened.volume - target.volumes.data())];
    tb::list_found_lines(opened.base, opened.found, own);
    rows = static_cast<std::int64_t>(own.size());
    return true;
  };
  std::ostringstream nothing;  // the lines are kept, nothing printed
  return run_query(target, query, run, lister, nothing);
}

// Each argument is checked before read_target is called, and the first bad one ends the command
// with its message. Options left out keep the defaults set just before their check, where 0 stands
// for "not given" for parts, width and within.
int run_plot_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const Subcommand& command = subcommand_named("plot");
  Arguments given;
  if (!parse_arguments(command, arguments, given, err)) return kExitTrouble;
  const bool ascii = given.has("--ascii");
  int jobs = default_jobs();
  if (const std::string* text = given.value("--jobs"); text != nullptr && !read_jobs(*text, jobs)) {
    usage_error(command, needs_message(option_named(command, "--jobs")), err);
    return kExitTrouble;
  }
  int parts = 0;
  if (const std::string* count = given.value("--parts"); count != nullptr && !read_parts(*count, parts)) {
    usage_error(command, needs_message(option_named(command, "--parts")), err);
    return kExitTrouble;
  }
  int width = 0;
  if (const std::string* cells = given.value("--width"); cells != nullptr && !read_width(*cells, width)) {
    usage_error(command, needs_message(option_named(command, "--width")), err);
    return kExitTrouble;
  }
  int within = 0;
  if (const std::string* words = given.value("--within"); words != nullptr && !read_within(*words, within)) {
    usage_error(command, needs_message(option_named(command, "--within")), err);
    return kExitTrouble;
  }
  const std::vector<std::string>& positional = given.positional;
  // This must come before the queries are sized: with no positional argument, size() - 1 would
  // wrap round to a huge number.
  if (positional.size() < 2) {
    usage_error(command, "needs NAME and a QUERY", err);
    return kExitTrouble;
  }
  std::vector<ParsedQuery> queries(positional.size() - 1);
  for (std::size_t q = 0; q < queries.size(); ++q) {
    std::string error;
    if (!parse_query_argument(positional[q + 1], queries[q], error)) {
      err << error << '\n';
      return kExitTrouble;
    }
    if (given.has("--case-sensitive")) make_case_sensitive(queries[q]);
    // Every query of the plot is measured alike, so each must be one --within can measure.
    queries[q].within = within;
    if (within > 0 && !within_fits(queries[q], error)) {
      err << error << '\n';
      return kExitTrouble;
    }
  }
  TableForm form = TableForm::kPlain;
  if (std::string error; !table_form_of(given.has("--json"), given.has("--tsv"), given.has("--csv"), form, error)) {
    usage_error(command, error, err);
    return kExitTrouble;
  }
  const std::string* svg = given.value("--svg");
  if (svg != nullptr) {
    // An empty file name is refused here, while "-" passes and is later taken by write_svg as
    // standard output.
    if (svg->empty()) {
      usage_error(command, needs_message(option_named(command, "--svg")), err);
      return kExitTrouble;
    }
    // A picture has no cells and no labels of range and DP: each row is drawn where it is.
    for (const char* other : {"--json", "--tsv", "--csv", "--width", "--ascii", "--dispersion", "--parts"}) {
      if (given.has(other)) {
        usage_error(command, std::string(other) + " does not go with --svg", err);
        return kExitTrouble;
      }
    }
  }
  // Parts asked for are there to be shown.
  const bool dispersion = given.has("--dispersion") || parts != 0;
  // In the order of PlotOptions' fields. The two empty strings at the end are filled by the loop
  // below.
  PlotOptions options{positional[0],
                      queries,
                      ascii,
                      dispersion,
                      form == TableForm::kJson,
                      form,
                      svg,
                      parts,
                      width,
                      jobs,
                      given.has("--case-sensitive"),
                      within,
                      "",
                      ""};
  // Walks all options given because --where can be repeated: values x and y become "x and y".
  // These strings only go into the summary; the selection itself is read by read_texts_option.
  for (const auto& [option, value] : given.options) {
    if (option == "--texts") options.texts = value;
    if (option == "--where") options.where += (options.where.empty() ? "" : " and ") + value;
  }
  TextSelection texts;
  if (!read_texts_option(given, command, texts, err)) return kExitTrouble;
  // The callback holds `options` by reference, so it has to run before this function returns.
  return read_target(
      positional[0], out, err,
      [&](const QueryTarget& target, std::ostream& o, std::ostream& e) { return plot_target(options, target, o, e); },
      texts);
}

namespace {

// The occurrences of every volume by part, from each volume's index read once.
bool read_part_sizes(const QueryTarget& target, TextParts& parts, std::ostream& err) {
  for (std::size_t v = 0; v < target.volumes.size(); ++v) {
    MappedBase base;
    std::string error;
    if (!map_base(target.volumes[v].name, base, error, FilesRead::kWordsAndIndex)) {
      err << error << '\n';
      return false;
    }
    const BaseImage image = base.image();
    bool read_fault = false;
    const std::vector<int> lines = occurrence_lines(image, read_fault);
    // A damaged chain is reported but does not stop the plot; the sizes are then made from the
    // occurrences that were returned.
    if (read_fault) err << damaged_chain_message(image.names.index_name) << '\n';
    add_part_sizes(lines, v, parts);
  }
  return true;
}

// The widths of the labels' columns: the query, its total and, with dispersion, its range and
// DP, each with a blank after it.
struct LabelWidths {
  std::size_t query = 0;
  int total = 1;
  int range = 0;  // 0 without dispersion
  std::size_t whole() const {
    // The 7 is the blank after the range, the five characters of kDpWidth and the blank after
    // them, so it must change with kDpWidth. With widths 5, 4 and 5 the label takes 5 + 1 + 4 + 1
    // + 5 + 7 = 23 columns, which is what plot_target prints before the first cell.
    return query + 1 + static_cast<std::size_t>(total) + 1 + (range > 0 ? static_cast<std::size_t>(range) + 7 : 0);
  }
};
constexpr int kDpWidth = 5;  // 0.123

// Text wider than the column is returned whole. The max keeps the difference from going negative,
// which as a size_t would ask for an enormous string.
std::string right_aligned(const std::string& text, int width) {
  return std::string(static_cast<std::size_t>(std::max(0, width - static_cast<int>(text.size()))), ' ') + text;
}

// "query rows range    DP over 10 parts", each name over its column.
std::string dispersion_heading(const LabelWidths& widths, const TextParts& parts) {
  std::string heading = "query";
  heading.resize(widths.query + 1, ' ');
  heading += right_aligned("rows", widths.total) + ' ' + right_aligned("range", widths.range) + ' ' +
             right_aligned("DP", kDpWidth) + " over " + parts_name(parts);
  return heading;
}

std::string dp_text(double dp) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", dp);
  return text;
}

// The last object of --json and the "# " line of --tsv and --csv: the plot's size and how its
// numbers were made.
TableSummary plot_summary(const PlotOptions& options, bool of_a_set, const TextParts& parts, int lines, int cells) {
  // Needs parts already planned and their sizes read, since the total of occurrences is summed
  // from those sizes. plot_target does both for every table form.
  TableSummary summary;
  summary.totals = {{"lines", Cell::whole_number(lines)},
                    {"cells", Cell::whole_number(cells)},
                    {"parts", Cell::whole_number(parts.count)}};
  std::int64_t occurrences = 0;
  for (const std::int64_t size : parts.sizes) occurrences += size;
  summary.made = {{"version", Cell::utf8_text(tool_version())},
                  {of_a_set ? "set" : "base", Cell::utf8_text(options.name)},
                  {"lines", Cell::whole_number(lines)},
                  {"occurrences", Cell::whole_number(occurrences)},
                  {"cells", Cell::whole_number(cells)},
                  // The columns the cells were fitted to, when --width did not give them.
                  {"columns", options.width > 0 ? Cell::none() : Cell::whole_number(layout_columns())},
                  {"parts", Cell::whole_number(parts.count)},
                  {"case_sensitive", Cell::truth(options.case_sensitive)},
                  {"within", options.within > 0 ? Cell::whole_number(options.within) : Cell::none()},
                  {"texts", options.texts.empty() ? Cell::none() : Cell::utf8_text(options.texts)},
                  {"where", options.where.empty() ? Cell::none() : Cell::utf8_text(options.where)}};
  return summary;
}

// The order must match the cells that append_cell_rows builds for each row.
constexpr Column kCellColumns[] = {
    {"query", "", 0, -1, true},      {"cell", "", 0, -1, false}, {"first_line", "", 0, -1, false},
    {"last_line", "", 0, -1, false}, {"rows", "", 0, -1, false},
};

// A row a query and a cell, the long form a data frame reads: the cell's number from 1, the
// lines it covers through the whole text, the query's rows on them.
void append_cell_rows(std::string& printed, TableForm form, const std::vector<PlotRow>& rows,
                      const std::vector<std::vector<std::int64_t>>& counts, int lines, int cells) {
  append_table_header(printed, form, kCellColumns);
  for (std::size_t q = 0; q < rows.size(); ++q) {
    for (int c = 0; c < cells; ++c) {
      // A cell's last line is the line before the next cell's first, so neighbouring cells neither
      // overlap nor leave a gap. For the last cell this asks for the first line of the cell after
      // it.
      const Cell cell[] = {Cell::utf8_text(rows[q].label), Cell::whole_number(c + 1),
                           Cell::whole_number(first_line_of_cell(c, lines, cells)),
                           Cell::whole_number(first_line_of_cell(c + 1, lines, cells) - 1),
                           Cell::whole_number(counts[q][static_cast<std::size_t>(c)])};
      append_table_row(printed, form, kCellColumns, cell);
    }
  }
}

// One object a line for each query, with the plain counts of its cells, zeros included, rather
// than marks. Range and DP are written even without --dispersion, because plot_target plans parts
// for JSON anyway.
void append_json_rows(std::string& printed, const std::vector<PlotRow>& rows,
                      const std::vector<std::vector<std::int64_t>>& counts, const TextParts& parts) {
  for (std::size_t q = 0; q < rows.size(); ++q) {
    printed += '{';
    append_json_key(printed, "query", true);
    append_json_utf8_string(printed, rows[q].label);
    append_json_number(printed, "total", rows[q].total);
    append_json_key(printed, "cells");
    printed += '[';
    for (std::size_t c = 0; c < counts[q].size(); ++c) {
      if (c > 0) printed += ',';
      printed += std::to_string(counts[q][c]);
    }
    printed += ']';
    append_json_number(printed, "range", rows[q].parts.range());
    append_json_real(printed, "dp", dispersion_dp(rows[q].parts, parts));
    printed += "}\n";
  }
}

// The picture to its file, or to `out` for "-". False with the message on `err`.
bool write_svg(const std::string& file, const std::string& svg, std::ostream& out, std::ostream& err) {
  if (file == "-") {
    out << svg;
    return true;
  }
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (f == nullptr) {
    err << tool_message(file, "", reason("cannot create")) << '\n';
    return false;
  }
  const bool written = std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
  // Kept before fclose, which may set errno again and hide why the write failed.
  const int write_error = errno;
  // The file is closed even after a failed write, and a failed close counts as a failure too,
  // since buffered bytes may only reach the disk then. In that case errno is the close's own.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    err << tool_message(file, "", written ? reason("cannot write") : reason("cannot write", write_error)) << '\n';
    return false;
  }
  return true;
}

int plot_target(const PlotOptions& options, const QueryTarget& target, std::ostream& out, std::ostream& err) {
  const std::vector<ParsedQuery>& queries = options.queries;
  const bool ascii = options.ascii;
  const int width = options.width;
  std::string error;
  // The volumes' lines one after the other.
  std::vector<int> offsets;
  std::vector<int> starts;
  std::vector<int> volume_lines;
  int lines = 0;
  {
    // Each volume's lines counted, several at once; a volume that cannot be read is said in
    // its turn.
    const std::size_t volumes = target.volumes.size();
    std::vector<int> counts(volumes, 0);
    std::vector<std::string> errors(volumes);
    // Chars and not bools, because vector<bool> packs its values into shared bytes and the jobs
    // write neighbouring elements at the same time.
    std::vector<char> counted(volumes, 0);
    run_volume_jobs(volumes, options.jobs, [&](std::size_t v) {
      counted[v] = text_line_count(target.volumes[v].name, counts[v], errors[v]) ? 1 : 0;
    });
    for (std::size_t v = 0; v < volumes; ++v) {
      if (counted[v] == 0) {
        err << errors[v] << '\n';
        return kExitTrouble;
      }
      offsets.push_back(lines);
      starts.push_back(lines + 1);
      volume_lines.push_back(counts[v]);
      lines += counts[v];
    }
  }
  const std::string text_file = target.is_set ? target.listing : resolve_base_names(options.name).text_name;
  // Returns before any cell is worked out, because clamping to the range 1 to `lines` needs at
  // least one line.
  if (lines == 0) {
    err << tool_message(text_file, "", "no lines to plot") << '\n';
    return kExitNothing;
  }
  // Wider than options.dispersion: the table forms need parts for their numbers and summary even
  // when the labels do not show them. Further down, options.dispersion alone decides what the
  // labels hold.
  const bool dispersion = options.dispersion || options.form != TableForm::kPlain;
  TextParts parts;
  if (dispersion) {
    if (options.parts == kPartsByText && !target.has_texts()) {
      err << not_texts_message(target, "--parts texts") << '\n';
      return kExitTrouble;
    }
    if (!plan_parts(volume_lines, target.is_set, options.parts, parts, text_of_each_volume(target))) {
      err << too_many_parts_message(text_file, lines, options.parts) << '\n';
      return kExitTrouble;
    }
    if (!read_part_sizes(target, parts, err)) return kExitTrouble;
  }

  std::vector<PlotRow> rows(queries.size());
  bool any_rows = false;
  for (std::size_t q = 0; q < queries.size(); ++q) {
    PlotRow& row = rows[q];
    row.label = query_as_spelt(queries[q]);
    std::vector<std::vector<int>> found;
    const QueryOutcome o = query_row_lines(target, queries[q], options.jobs, found);
    std::size_t total = 0;
    for (const std::vector<int>& own : found) total += own.size();
    row.lines.reserve(total);
    for (std::size_t v = 0; v < found.size(); ++v) {
      for (const int line : found[v]) {
        // The plot takes the line counted through the whole target, while part_of_line takes the
        // volume and the line within it. Mixing the two would put rows of later volumes in the
        // wrong part.
        row.lines.push_back(offsets[v] + line);
        if (dispersion) row.parts.add(part_of_line(parts, v, line));
      }
    }
    // Said for the first query only, so that a plot of several queries does not print warnings
    // once for each.
    if (q == 0) {
      for (const std::string& warning : o.warnings) err << warning << '\n';
    }
    for (const std::string& note : pattern_notes(o)) err << note << '\n';
    for (const std::string& note : long_word_notes(target, queries[q])) err << note << '\n';
    if (o.result == kBaseNotOpened) {
      err << o.failed_message << '\n';
      return kExitTrouble;
    }
    // A damaged chain is only reported and the rows found are still drawn. A file that changed
    // during the reading ends the plot, as its line numbers may no longer fit the lines counted
    // earlier.
    for (const std::string& index : o.read_faults) err << damaged_chain_message(index) << '\n';
    for (const std::string& file : o.changed_files) err << tool_message(file, "", "changed while it was read") << '\n';
    if (!o.changed_files.empty()) return kExitTrouble;
    // A query without rows keeps its empty row in the plot. Only when no query has rows does the
    // exit code become kExitNothing.
    if (o.rows == 0) err << nothing_found_message(target, queries[q], o) << '\n';
    row.total = o.rows;
    any_rows = any_rows || o.rows > 0;
  }

  if (options.svg != nullptr) {
    SvgPlot picture;
    picture.lines = lines;
    // Moves the lines out instead of copying them, which is fine because this branch returns
    // without using the rows' lines again.
    for (PlotRow& row : rows) picture.bands.push_back({row.label, std::move(row.lines)});
    if (target.has_texts()) {
      for (const TextSpan& t : texts_of(target)) picture.texts.push_back({t.name, starts[t.first]});
    }
    if (!write_svg(*options.svg, plot_svg(picture), out, err)) return kExitTrouble;
    return any_rows ? kExitSuccess : kExitNothing;
  }

  LabelWidths widths;
  for (const PlotRow& row : rows) {
    widths.query = std::max(widths.query, row.label.size());
    widths.total = std::max(widths.total, digits(row.total));
  }
  widths.query = std::max<std::size_t>(widths.query, target.is_set ? 6 : 4);  // "volume", "line"
  // The headings set least widths, so that dispersion_heading is not cut by its resize and its
  // names stand over their columns.
  if (options.dispersion) {
    widths.query = std::max<std::size_t>(widths.query, 5);  // "query"
    widths.total = std::max(widths.total, 4);               // "rows"
    widths.range = std::max(5, digits(parts.count));        // "range"
  }
  const std::size_t label_width = widths.whole();
  // --width gives the cells themselves, while the layout's width must also hold the label: 80
  // columns less a label of 23 leave 57 cells. This holds for the tables too, so their number of
  // cells can vary with the labels.
  int cells = width > 0 ? width : layout_columns() - static_cast<int>(label_width);
  // Labels wider than the layout would make this negative, so one cell is the least. More cells
  // than lines would leave cells covering no line, so a text of 30 lines gets at most 30.
  cells = std::clamp(cells, 1, lines);

  std::vector<std::vector<std::int64_t>> counts;
  std::int64_t most = 0;
  for (const PlotRow& row : rows) {
    counts.push_back(count_cells_at_once(row.lines, lines, cells, options.jobs));
    for (const std::int64_t c : counts.back()) most = std::max(most, c);
  }
  std::string printed;
  if (options.form != TableForm::kPlain) {
    if (options.json) {
      append_json_rows(printed, rows, counts, parts);
    } else {
      append_cell_rows(printed, options.form, rows, counts, lines, cells);
    }
    std::string summary;
    append_table_summary(printed, summary, options.form, plot_summary(options, target.is_set, parts, lines, cells));
    out << printed;
    // The summary text goes to the error stream, so that standard output holds only what belongs
    // to the table.
    err << summary;
    return any_rows ? kExitSuccess : kExitNothing;
  }
  if (options.dispersion) printed += dispersion_heading(widths, parts) + '\n';
  for (std::size_t q = 0; q < rows.size(); ++q) {
    printed += rows[q].label;
    // The column is at least as wide as the longest label, so the subtraction cannot wrap below
    // zero.
    printed.append(widths.query - rows[q].label.size() + 1, ' ');
    printed += right_aligned(std::to_string(rows[q].total), widths.total);
    printed += ' ';
    if (options.dispersion) {
      printed += right_aligned(std::to_string(rows[q].parts.range()), widths.range) + ' ';
      printed += right_aligned(dp_text(dispersion_dp(rows[q].parts, parts)), kDpWidth) + ' ';
    }
    for (const std::int64_t c : counts[q]) printed += cell_glyph(c, most, ascii);
    while (!printed.empty() && printed.back() == ' ') printed.pop_back();
    // Added after the trailing blanks are removed; it also stops the next row's trimming from
    // reaching back into this one.
    printed += '\n';
  }
  printed += line_scale(lines, cells, label_width) + '\n';
  if (target.has_texts()) {
    // A set of texts: where each text starts, by its place in the set.
    std::vector<int> text_starts;
    // A text may span several volumes, so its start is that of its first volume, and the numbers
    // on this scale count texts and not volumes.
    for (const TextSpan& t : texts_of(target)) text_starts.push_back(starts[t.first]);
    printed += volume_scale(text_starts, lines, cells, label_width, "text") + '\n';
  } else if (target.is_set) {
    printed += volume_scale(starts, lines, cells, label_width) + '\n';
  }
  out << printed;
  return any_rows ? kExitSuccess : kExitNothing;
}

}  // namespace

}  // namespace quaridex::tools
