#include "tools/commands/find.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <ostream>
#include <utility>

#include "textbase/result_page.hpp"
#include "tools/base/base_image.hpp"
#include "tools/base/reading.hpp"
#include "tools/base/side_files.hpp"
#include "tools/base/source_map.hpp"
#include "tools/base/volume_jobs.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"
#include "tools/cli/options.hpp"
#include "tools/output/json_output.hpp"
#include "tools/output/kwic.hpp"
#include "tools/output/made.hpp"
#include "tools/output/rows.hpp"
#include "tools/output/source_lines.hpp"
#include "tools/output/table.hpp"
#include "tools/output/terminal.hpp"
#include "tools/query/query_rows.hpp"

namespace quaridex::tools {

namespace {

// Rows as data are JSON, TSV or CSV as `form` says.
enum class Output { kPlain, kData, kCount };

struct FindRequest {
  ParsedQuery query;
  Output output = Output::kPlain;
  bool raw = false;
  bool kwic = false;
  int width = 0;  // a --kwic row's columns
  std::vector<SortKey> sort;
  bool color = false;
  bool source = false;   // rows as FILE:LINE:COLUMN: text
  int jobs = 1;          // a set's volumes whose rows are made at once
  bool by_text = false;  // with a count: the rows of each text of a set of texts
  std::string by_field;  // or of each value of this field of the texts' metadata
  // Data: find's rows (Output::kData), its --kwic rows, or the counts of texts as a table.
  TableForm form = TableForm::kPlain;
  // What the summary of data says made the rows, as given.
  std::string name;
  std::string texts;
  std::string where;
  std::string sort_keys;
};

// The maps of source places of the bases a query reads, each read at its base's first row:
// the volumes of a set come one after the other, so only the current one is kept.
class SourcePlaces {
 public:
  // Where `row`'s line starts in its source; false when the base keeps no map or its map
  // cannot be read or does not fit the base, `base_lines` lines long (`error` then says so,
  // once for each base).
  bool place_of(const Volume& volume, std::int64_t base_lines, const QueryRow& row, RowSource& source,
                std::string& error) {
    if (volume.name != name_ || !read_) read(volume, base_lines);
    error = std::exchange(error_, std::string());
    if (!exists_ || row.line < 1 || row.line > map_.lines) return false;
    source.file = shown_file_;
    source.place = map_.place_of(row.line);
    return true;
  }
  // The base the last place was asked of keeps no map (and its map was not refused).
  bool none_kept() const { return read_ && !exists_ && !refused_; }
  // What the map of the base the last place was asked of says of its source.
  const SourceFacts& facts() const { return map_.source; }

  // The source's own lines, read once for all the bases built from it; nothing when it is
  // not the file the base was built from any more (`warning` says so, once).
  const SourceLines* source_lines(std::string& warning) {
    if (!exists_) return nullptr;
    if (lines_file_ != map_.source.file || lines_hash_ != map_.source.hash) {
      lines_file_ = map_.source.file;
      lines_hash_ = map_.source.hash;
      lines_ = SourceLines();
      std::string why;
      lines_read_ = lines_.read(map_.source, why);
      // The fault may quote the map's ENCODING.
      if (!lines_read_) warning = tool_message(map_.source.file, "", escape_name(why) + ": rows show the base's text");
    }
    return lines_read_ ? &lines_ : nullptr;
  }

 private:
  void read(const Volume& volume, std::int64_t base_lines) {
    name_ = volume.name;
    read_ = true;
    const TextBaseNames names = resolve_base_names(volume.name);
    // The map stands beside the text file: NAME.sources for NAME.TXT in any case.
    std::string stem = names.text_name;
    if (stem.size() > textbase::kTextExtension.size()) stem.resize(stem.size() - textbase::kTextExtension.size());
    refused_ = !read_source_map(stem, owner_of_base(names.text_name), exists_, map_, error_);
    // A base read from its files has not had its lines counted.
    std::string ignored;
    if (base_lines <= 0) {
      int lines = 0;
      if (text_line_count(volume.name, lines, ignored)) base_lines = lines;
    }
    // A map of another number of lines than the base was not written with it: the places it
    // gives are another text's (and with fewer, the lines past it have none).
    if (!refused_ && exists_ && base_lines > 0 && map_.lines != base_lines) {
      error_ =
          tool_message(source_map_file_name(stem), "",
                       "maps " + counted(static_cast<long>(map_.lines), "line", "lines") + ", but " +
                           escape_name(textbase::last_part(names.text_name)) + " has " + std::to_string(base_lines) +
                           ": it does not fit the base (build the base again from its source)");
      refused_ = true;
    }
    if (refused_) exists_ = false;
    if (exists_) shown_file_ = shown_source_file(map_.source.file);
  }

  std::string name_;
  bool read_ = false;
  bool exists_ = false;
  bool refused_ = false;
  SourceMap map_;
  std::string shown_file_;
  std::string error_;
  SourceLines lines_;
  std::string lines_file_;
  std::string lines_hash_;
  bool lines_read_ = false;
};

std::string no_places_message(const Volume& volume) {
  return tool_message(volume.name, "",
                      "keeps no places in its source (built from standard input or a pipe, or before builds kept "
                      "them): build it again from its source file for --source");
}

// Where a row stands, as its data gives it: its number, its volume and line, its text and the
// place in its source where the base keeps one.
struct RowPlace {
  std::int64_t id = 0;
  std::int64_t line = 0;
  std::int64_t set_line = 0;
  const Volume* volume = nullptr;
  bool placed = false;
  RowSource source;
};

// A --kwic row waiting for its place: its columns before the context, the context and its
// sort words; as data, where it stands.
struct KwicRow {
  std::string prefix;
  HitContext context;
  std::vector<std::string> keys;
  RowPlace place;
};

// The columns of find's rows as data, the keys of its JSON rows (json_row) in their order: the
// same for every row of a run, so that a table's columns stay put (a row without a source
// place has those cells empty). A --kwic row has the place, then the text left of the hit,
// the hit and the text right of it.
std::vector<Column> row_columns(const QueryTarget& target, bool kwic) {
  std::vector<Column> columns = {{"id", "", 0, -1, false}};
  if (target.is_set) columns.push_back({"volume", "", 0, -1, true});
  columns.push_back({"line", "", 0, -1, false});
  if (target.is_set) columns.push_back({"set_line", "", 0, -1, false});
  if (target.has_texts()) {
    columns.push_back({"text_name", "", 0, -1, true});
    columns.push_back({"text_line", "", 0, -1, false});
  }
  if (!kwic) {
    columns.push_back({"excerpt", "", 0, -1, true});
    columns.push_back({"text", "", 0, -1, true});
  }
  columns.push_back({"source_file", "", 0, -1, true});
  columns.push_back({"source_line", "", 0, -1, false});
  columns.push_back({"source_column", "", 0, -1, false});
  if (kwic) {
    columns.push_back({"left", "", 0, -1, true});
    columns.push_back({"hit", "", 0, -1, true});
    columns.push_back({"right", "", 0, -1, true});
  } else {
    columns.push_back({"source_text", "", 0, -1, true});
  }
  return columns;
}

// The cells of a row's place, in row_columns' order up to its source's place.
void append_place_cells(const QueryTarget& target, const RowPlace& place, std::vector<Cell>& cells) {
  cells.push_back(Cell::whole_number(place.id));
  if (target.is_set) cells.push_back(Cell::base_text(place.volume->label));
  cells.push_back(Cell::whole_number(place.line));
  if (target.is_set) cells.push_back(Cell::whole_number(place.set_line));
  if (target.has_texts()) {
    cells.push_back(Cell::utf8_text(place.volume->text));
    cells.push_back(Cell::whole_number(row_line(*place.volume, place.line)));
  }
}

void append_source_cells(const RowPlace& place, std::vector<Cell>& cells) {
  if (!place.placed) {
    cells.insert(cells.end(), 3, Cell::none());
    return;
  }
  cells.push_back(Cell::utf8_text(place.source.file));
  cells.push_back(Cell::whole_number(place.source.place.line));
  cells.push_back(Cell::whole_number(place.source.place.column));
}

// A --kwic row as data: its place, then left, hit and right (kwic_sides) in `width`.
void append_kwic_data(std::string& out, const FindRequest& request, const QueryTarget& target,
                      std::span<const Column> columns, const KwicRow& k, std::size_t width) {
  const KwicSides sides = kwic_sides(k.context, width);
  std::vector<Cell> cells;
  append_place_cells(target, k.place, cells);
  append_source_cells(k.place, cells);
  for (const std::string* side : {&sides.left, &sides.hit, &sides.right}) {
    cells.push_back(k.context.utf8 ? Cell::utf8_text(*side) : Cell::base_text(*side));
  }
  append_table_row(out, request.form, columns, cells);
}

// How the rows of data were made, for their summary: the tool's version, the base or set as
// named and its lines, the query as it was read and the options that shape the rows. The
// strings stay in `request` and `query`.
std::vector<std::pair<std::string, Cell>> made_of(const FindRequest& request, const std::string& query,
                                                  const QueryOutcome& outcome, bool of_a_set) {
  std::vector<std::pair<std::string, Cell>> made = {
      {"version", Cell::utf8_text(tool_version())},
      {of_a_set ? "set" : "base", Cell::utf8_text(request.name)},
      {"lines", Cell::whole_number(outcome.lines)},
      {"query", Cell::base_text(query)},
      {"case_sensitive", Cell::truth(request.query.case_sensitive())},
  };
  if (request.query.within > 0) made.emplace_back("within", Cell::whole_number(request.query.within));
  if (!request.texts.empty()) made.emplace_back("texts", Cell::utf8_text(request.texts));
  if (!request.where.empty()) made.emplace_back("where", Cell::utf8_text(request.where));
  if (request.kwic) {
    made.emplace_back("width", Cell::whole_number(request.width));
    if (!request.sort_keys.empty()) made.emplace_back("sort", Cell::utf8_text(request.sort_keys));
  }
  if (request.by_text) {
    made.emplace_back("by", Cell::utf8_text(request.by_field.empty() ? std::string_view("text") : request.by_field));
  }
  return made;
}

// The running number and the line of a row, as the plain rows show them.
std::string row_prefix(const QueryRow& row, const Volume& volume, bool is_set, bool raw) {
  if (is_set) return volume_row_prefix(row, volume);
  std::string prefix;
  append_bytes(prefix, row.row.substr(0, static_cast<std::size_t>(textbase::kIdColumns + textbase::kLineColumns)), raw);
  return prefix;
}

// The columns a --kwic row's context has: the row's width less its prefix, never under 20.
std::size_t context_width(const FindRequest& request, const std::string& prefix) {
  const auto width = static_cast<std::size_t>(request.width);
  return width > prefix.size() + 20 ? width - prefix.size() : 20;
}

// The rows of each text, from the rows of its volumes: "  count  text" and a line a text
// ("     45  GPL-3"), every text of the target with its count, none left out for having no
// rows; in JSON {"text":"GPL-3","count":45} a text, then {"texts":T,"total":N}. With a field
// to group by, a line for each of its values, in the order the texts first have them
// ("  count  genre", "     45  law"; JSON {"genre":"law","count":45}). As TSV or CSV the
// same columns, the last object on standard error (`noted`). False with the message said
// when the metadata or its field is not there.
bool text_counts(const QueryTarget& target, const std::vector<VolumeReport>& reports, const FindRequest& request,
                 const QueryOutcome& outcome, std::string& printed, std::string& noted, std::ostream& err) {
  const bool json = request.form != TableForm::kPlain;
  const std::vector<TextSpan> texts = texts_of(target);
  std::vector<std::string> keys;  // each text's: its name, or its value of the field
  std::string error;
  if (!text_labels(target, request.by_field, keys, error)) {
    err << error << '\n';
    return false;
  }
  const std::string heading = request.by_field.empty() ? "text" : request.by_field;
  std::vector<std::string> groups;
  std::vector<std::int64_t> counts;
  std::int64_t total = 0;
  for (std::size_t t = 0; t < texts.size(); ++t) {
    std::int64_t rows = 0;
    for (std::size_t v = texts[t].first; v < texts[t].end && v < reports.size(); ++v) rows += reports[v].rows;
    total += rows;
    const auto at = std::find(groups.begin(), groups.end(), keys[t]);
    if (at == groups.end()) {
      groups.push_back(keys[t]);
      counts.push_back(rows);
    } else {
      counts[static_cast<std::size_t>(at - groups.begin())] += rows;
    }
  }
  if (json) {
    const Column columns[] = {{heading, "", 0, -1, true}, {"count", "", 0, -1, false}};
    append_table_header(printed, request.form, columns);
    for (std::size_t g = 0; g < groups.size(); ++g) {
      const Cell cells[] = {Cell::utf8_text(groups[g]), Cell::whole_number(counts[g])};
      append_table_row(printed, request.form, columns, cells);
    }
    const std::string query = query_as_spelt(request.query);
    TableSummary summary;
    summary.totals = {
        {request.by_field.empty() ? "texts" : "groups", Cell::whole_number(static_cast<std::int64_t>(groups.size()))},
        {"total", Cell::whole_number(total)}};
    summary.made = made_of(request, query, outcome, target.is_set);
    append_table_summary(printed, noted, request.form, summary);
    return true;
  }
  printed = "  count  " + escape_name(heading) + "\n";
  for (std::size_t g = 0; g < groups.size(); ++g) {
    char count[32];
    const int n = std::snprintf(count, sizeof count, "%7lld  ", static_cast<long long>(counts[g]));
    printed.append(count, static_cast<std::size_t>(n));
    printed += escape_name(groups[g]) + '\n';
  }
  return true;
}

// What every way of finding says once the rows are out: the faults met, and why nothing was
// found. The exit status.
int finish(const QueryTarget& target, const ParsedQuery& query, const QueryOutcome& outcome, std::ostream& err) {
  for (const std::string& note : pattern_notes(outcome)) err << note << '\n';
  for (const std::string& note : long_word_notes(target, query)) err << note << '\n';
  for (const std::string& file : outcome.changed_files)
    err << tool_message(file, "", "changed while it was read") << '\n';
  if (!outcome.changed_files.empty()) return kExitTrouble;
  for (const std::string& index : outcome.read_faults) err << damaged_chain_message(index) << '\n';
  if (outcome.rows == 0) {
    err << nothing_found_message(target, query, outcome) << '\n';
    return kExitNothing;
  }
  return kExitSuccess;
}

// The rows of a query over a base or a set, printed as `request` says. Plain rows and counts,
// which each volume makes alone, are made several volumes at once; the other forms keep what
// one volume's rows leave for the next (the source lines read, the rows waiting to be sorted)
// and go volume after volume.
int find_in_target(const FindRequest& request, const QueryTarget& target, BaseReading reading, std::ostream& out,
                   std::ostream& err, std::vector<VolumeReport>* reports = nullptr) {
  if (request.by_text && !target.has_texts()) {
    err << not_texts_message(target, "--by-text") << '\n';
    return kExitTrouble;
  }
  // The rows of each text are its volumes' rows, as the run reports them volume by volume.
  std::vector<VolumeReport> volume_reports;
  if (request.by_text && reports == nullptr) reports = &volume_reports;
  QueryRun run;
  run.reading = reading;
  run.reports = reports;
  run.count_only = request.output == Output::kCount;
  const bool plain_rows = request.output == Output::kPlain && !request.kwic && !request.color && !request.source;
  if (run.count_only || plain_rows) run.jobs = request.jobs;
  std::vector<KwicRow> waiting;  // --sort: every row, sorted once all are in
  SourcePlaces places;
  bool places_missing = false;  // --source over a base that keeps none: stopped there
  const bool data = request.form != TableForm::kPlain && !request.by_text;
  const std::vector<Column> columns = row_columns(target, request.kwic);
  // The header goes before the first row, or alone once a base was read and nothing found.
  bool header_due = data;
  const auto header_first = [&](std::string& printed) {
    if (!std::exchange(header_due, false)) return;
    append_table_header(printed, request.form, columns);
  };
  JsonRowNames json_names;  // the volume's and source file's, escaped once for their rows
  // Appends `row` as `request` prints it to `printed`; false where it cannot be printed.
  const auto print_row = [&](const Volume& v, std::int64_t base_lines, const QueryRow& row, const LineReader& text_of,
                             std::string& printed) {
    RowSource source;
    bool placed = false;
    // A KWIC row shows the source's own text where it is at hand; --raw keeps the base's bytes.
    const bool kwic_from_source = request.kwic && !request.raw;
    if (request.output == Output::kData || request.source || kwic_from_source) {
      std::string fault;
      placed = places.place_of(v, base_lines, row, source, fault);
      // A plain KWIC row looks for the map only for the source's text: without it, it is the
      // row it was, and says nothing.
      if (!fault.empty() && (request.output == Output::kData || request.source)) err << fault << '\n';
      if (request.source && !placed) {
        if (places.none_kept()) err << no_places_message(v) << '\n';
        places_missing = true;
        return false;
      }
    }
    // The place a row names is its hit's: found in the source's own line where the source is
    // read; where it is not, where its line starts.
    const auto place_hit = [&](const SourceLines* own) {
      const std::int64_t found = own == nullptr ? 0 : own->hit_column(source.place.line, source.place.column, row.word);
      if (found > 0) {
        source.place.column = found;
        return;
      }
      // Without the source, the base's line cannot tell what stood before the hit there (a
      // tab, a letter folded, a character of another encoding): the row keeps its line's start.
    };
    if (request.output == Output::kData) {
      // Why the source is not read is said by --source; a JSON row of it simply has no text of
      // the source.
      std::string unsaid;
      const SourceLines* own = placed ? places.source_lines(unsaid) : nullptr;
      std::optional<std::string_view> own_text;
      if (own != nullptr) own_text = own->line(source.place.line);
      if (placed) place_hit(own);
      if (request.form == TableForm::kJson) {
        append_json_row(printed, json_names, row, &v, text_of(row.line), placed ? &source : nullptr, own_text);
      } else {
        // The same values as json_row's, a cell a key.
        const RowPlace place{row.id, row.line, row.set_line, &v, placed, source};
        header_first(printed);
        std::vector<Cell> cells;
        append_place_cells(target, place, cells);
        std::string_view excerpt = row.excerpt();
        while (!excerpt.empty() && excerpt.back() == ' ') excerpt.remove_suffix(1);
        const std::string text = text_of(row.line);
        cells.push_back(Cell::base_text(excerpt));
        cells.push_back(Cell::base_text(text));
        append_source_cells(place, cells);
        cells.push_back(own_text ? Cell::utf8_text(*own_text) : Cell::none());
        append_table_row(printed, request.form, columns, cells);
        return true;
      }
    } else if (request.kwic) {
      // The source is read for the hit's column even where the row shows the base's bytes
      // (--raw); only a row that would have shown the source's text says it could not.
      std::string warning;
      const SourceLines* own = placed && (kwic_from_source || request.source) ? places.source_lines(warning) : nullptr;
      if (!warning.empty() && request.source && kwic_from_source) err << warning << '\n';
      const auto reach = static_cast<std::size_t>(request.width);
      KwicRow k{{}, hit_context(row, text_of, reach), {}, {}};
      // Rows sort by the base's words, the same whichever text they show.
      for (const SortKey key : request.sort) k.keys.push_back(sort_word(k.context, key));
      // The context first: it reads the lines before the hit's, and the source is read on
      // from one line to the next.
      if (own != nullptr && kwic_from_source) {
        source_hit_context(*own, source.place.line, source.place.column, row.word, row.hit_words, reach, k.context);
      }
      if (request.source || (data && placed)) place_hit(own);
      k.prefix = request.source ? source_row(source, "", request.raw) : row_prefix(row, v, target.is_set, request.raw);
      k.place = {row.id, row.line, row.set_line, &v, placed, source};
      if (!request.sort.empty()) {
        waiting.push_back(std::move(k));
        return true;
      }
      if (data) {
        header_first(printed);
        append_kwic_data(printed, request, target, columns, k, context_width(request, k.prefix));
        return true;
      }
      printed += k.prefix;
      append_kwic(printed, k.context, context_width(request, k.prefix), request.raw, request.color);
    } else if (request.source) {
      std::string warning;
      const SourceLines* own = places.source_lines(warning);
      // --raw shows the base's bytes, and reads the source only for the hit's column.
      if (!warning.empty() && !request.raw) err << warning << '\n';
      const std::int64_t line_column = source.place.column;
      place_hit(own);
      HitMark hit;
      if (own != nullptr && !request.raw) {
        // The source's own line, as it is written there.
        if (request.color) hit = own->hit(source.place.line, line_column, row.word, row.hit_words);
        printed += source_row_utf8(source, own->line(source.place.line), hit);
      } else {
        if (request.color) hit_in_line(row, text_of, hit.at, hit.length);
        printed += source_row(source, text_of(row.line), request.raw, hit);
      }
    } else {
      HitMark hit;
      if (request.color) hit_in_excerpt(row, text_of, hit.at, hit.length);
      if (target.is_set) {
        printed += volume_row(row, v, request.raw, hit);
      } else {
        append_printed_row(printed, row.row, request.raw, hit);
      }
    }
    printed += '\n';
    return true;
  };
  const VolumeLister lister = [&](OpenedVolume& opened, std::int64_t rows_before, std::int64_t lines_before,
                                  PrintedRows& printed, std::int64_t& rows) {
    if (plain_rows) {
      return target.is_set ? print_volume_rows(opened, rows_before, request.raw, printed, rows)
                           : print_base_rows(opened, request.raw, printed, rows);
    }
    const Volume& v = *opened.volume;
    return hand_rows_on(opened, rows_before, lines_before, [&](const QueryRow& row, const LineReader& text_of) {
      ++rows;
      return print_row(v, opened.outcome.lines, row, text_of, printed.bytes) && printed.flush_if_full();
    });
  };
  const QueryOutcome outcome = run_query(target, request.query, run, lister, out);
  // Sorted by the keys in their order, equal rows in the order they came.
  std::stable_sort(waiting.begin(), waiting.end(), [](const KwicRow& a, const KwicRow& b) { return a.keys < b.keys; });
  PrintedRows printed;
  printed.out = &out;
  for (const KwicRow& k : waiting) {
    if (data) {
      header_first(printed.bytes);
      append_kwic_data(printed.bytes, request, target, columns, k, context_width(request, k.prefix));
      printed.flush_if_full();
      continue;
    }
    printed.bytes += k.prefix;
    append_kwic(printed.bytes, k.context, context_width(request, k.prefix), request.raw, request.color);
    printed.bytes += '\n';
    printed.flush_if_full();
  }
  for (const std::string& warning : outcome.warnings) err << warning << '\n';
  if (places_missing) {
    printed.flush();
    return kExitTrouble;
  }
  if (outcome.result == kBaseNotOpened) {
    printed.flush();
    err << outcome.failed_message << '\n';
    return kExitTrouble;
  }
  std::string noted;  // a TSV or CSV summary, on standard error once the table is out
  if (data) {
    header_first(printed.bytes);
    const std::string query = query_as_spelt(request.query);
    TableSummary summary;
    summary.totals = {{"total", Cell::whole_number(outcome.rows)}};
    // A program that only asks for JSON rows (list_json_rows) has them as they always were.
    if (!request.name.empty()) summary.made = made_of(request, query, outcome, target.is_set);
    append_table_summary(printed.bytes, noted, request.form, summary);
  } else if (request.by_text) {
    std::string grouped;
    if (!text_counts(target, *reports, request, outcome, grouped, noted, err)) return kExitTrouble;
    printed.bytes += grouped;
  } else if (request.output == Output::kCount) {
    printed.bytes += std::to_string(outcome.rows) + '\n';
  }
  printed.flush();
  err << noted;
  return finish(target, request.query, outcome, err);
}

}  // namespace

int list_plain_rows(const std::string& name, const ParsedQuery& query, bool raw, BaseReading reading, std::ostream& out,
                    std::ostream& err, VolumeReport* report) {
  QueryTarget one;
  one.volumes.push_back({"", name, 1, {}, 1});
  FindRequest request;
  request.query = query;
  request.raw = raw;
  std::vector<VolumeReport> reports;
  const int status = find_in_target(request, one, reading, out, err, &reports);
  if (report != nullptr && !reports.empty()) *report = reports.front();
  return status;
}

int list_set_rows(const QueryTarget& target, const ParsedQuery& query, bool raw, bool count, BaseReading reading,
                  int jobs, std::ostream& out, std::ostream& err, std::vector<VolumeReport>* reports) {
  FindRequest request;
  request.query = query;
  request.raw = raw;
  request.jobs = jobs;
  request.output = count ? Output::kCount : Output::kPlain;
  return find_in_target(request, target, reading, out, err, reports);
}

int list_json_rows(const QueryTarget& target, const ParsedQuery& query, BaseReading reading, std::ostream& out,
                   std::ostream& err, std::vector<VolumeReport>* reports) {
  FindRequest request;
  request.query = query;
  request.output = Output::kData;
  request.form = TableForm::kJson;
  return find_in_target(request, target, reading, out, err, reports);
}

int run_find_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const Subcommand& command = subcommand_named("find");
  Arguments given;
  if (!parse_arguments(command, arguments, given, err)) return kExitTrouble;
  FindRequest request;
  request.raw = given.has("--raw");
  std::string error;
  if (!table_form_of(given.has("--json"), given.has("--tsv"), given.has("--csv"), request.form, error)) {
    usage_error(command, error, err);
    return kExitTrouble;
  }
  const std::string form_option = request.form == TableForm::kJson  ? "--json"
                                  : request.form == TableForm::kTsv ? "--tsv"
                                                                    : "--csv";
  bool json = request.form != TableForm::kPlain;  // rows as data
  const bool count = given.has("--count");
  request.kwic = given.has("--kwic");
  request.by_text = given.has("--by-text");
  if (const std::string* field = given.value("--by")) {
    request.by_field = *field;
    request.by_text = true;
  }
  if (request.by_text && !count) {
    usage_error(command, std::string(given.has("--by") ? "--by" : "--by-text") + " goes with --count", err);
    return kExitTrouble;
  }
  // The counts of texts come as data as well: the form then shapes the counts, not rows.
  if (request.by_text) json = false;
  if ((json && count) || (request.kwic && count)) {
    usage_error(command, (json ? form_option : std::string("--kwic")) + " and --count do not go together", err);
    return kExitTrouble;
  }
  // --raw shapes rows alone: counts of texts take it as they always did.
  if (json && request.raw) {
    const std::string form_name = form_option.substr(2);
    std::string upper;
    for (const char c : form_name) upper += static_cast<char>(c - 'a' + 'A');
    usage_error(command, upper + " is UTF-8: --raw does not go with " + form_option, err);
    return kExitTrouble;
  }
  // A --kwic row as data is made as the plain one, its place and its sides in cells.
  request.output = json && !request.kwic ? Output::kData : count ? Output::kCount : Output::kPlain;
  request.source = given.has("--source");
  if (request.source && (request.output == Output::kData || count)) {
    usage_error(command,
                request.output == Output::kData ? "--source does not go with " + form_option + " (" +
                                                      (request.form == TableForm::kJson ? "JSON rows" : "its rows") +
                                                      " carry source_line and source_column)"
                                                : std::string("--source and --count do not go together"),
                err);
    return kExitTrouble;
  }
  if (!request.kwic && (given.has("--width") || given.has("--sort"))) {
    usage_error(command, std::string(given.has("--width") ? "--width" : "--sort") + " goes with --kwic", err);
    return kExitTrouble;
  }
  // Only a --kwic row has a width: the terminal is asked for none otherwise.
  if (request.kwic) request.width = layout_columns();
  if (const std::string* columns = given.value("--width");
      columns != nullptr && (!read_width(*columns, request.width) || request.width < 20)) {
    usage_error(command, needs_message(option_named(command, "--width")), err);
    return kExitTrouble;
  }
  if (const std::string* keys = given.value("--sort"); keys != nullptr) {
    if (!read_sort_keys(*keys, request.sort)) {
      usage_error(command, needs_message(option_named(command, "--sort")), err);
      return kExitTrouble;
    }
    request.sort_keys = *keys;
  }
  ColorWhen when = ColorWhen::kAuto;
  if (const std::string* w = given.value("--color"); w != nullptr && !w->empty() && !read_color_when(*w, when)) {
    usage_error(command, needs_message(option_named(command, "--color")), err);
    return kExitTrouble;
  }
  request.color = request.output == Output::kPlain && !json && !count && use_color(when);
  request.jobs = default_jobs();
  if (const std::string* jobs = given.value("--jobs"); jobs != nullptr && !read_jobs(*jobs, request.jobs)) {
    usage_error(command, needs_message(option_named(command, "--jobs")), err);
    return kExitTrouble;
  }
  int within = 0;
  if (const std::string* words = given.value("--within"); words != nullptr && !read_within(*words, within)) {
    usage_error(command, needs_message(option_named(command, "--within")), err);
    return kExitTrouble;
  }
  const std::vector<std::string>& positional = given.positional;
  if (positional.size() < 2) {
    usage_error(command, "needs NAME and QUERY", err);
    return kExitTrouble;
  }
  // The words after the name are one query: find NAME free software runs "free software".
  std::string query = positional[1];
  for (std::size_t i = 2; i < positional.size(); ++i) query += ' ' + positional[i];
  if (!parse_query_argument(query, request.query, error)) {
    err << error << '\n';
    return kExitTrouble;
  }
  request.query.within = within;
  if (within > 0 && !within_fits(request.query, error)) {
    err << error << '\n';
    return kExitTrouble;
  }
  if (given.has("--case-sensitive")) make_case_sensitive(request.query);
  TextSelection texts;
  if (!read_texts_option(given, command, texts, err)) return kExitTrouble;
  request.name = positional[0];
  if (const std::string* list = given.value("--texts")) request.texts = *list;
  for (const auto& [option, value] : given.options) {
    if (option == "--where") request.where += (request.where.empty() ? "" : " and ") + value;
  }
  return read_target(
      positional[0], out, err,
      [&](const QueryTarget& target, std::ostream& o, std::ostream& e) {
        return find_in_target(request, target, BaseReading::kMapped, o, e);
      },
      texts);
}

}  // namespace quaridex::tools
