#include "tools/commands/find.hpp"

#include <algorithm>
#include <optional>
#include <ostream>
#include <utility>

#include "textbase/result_page.hpp"
#include "textbase/text_base.hpp"
#include "tools/base/base_image.hpp"
#include "tools/base/reading.hpp"
#include "tools/base/side_files.hpp"
#include "tools/base/source_map.hpp"
#include "tools/base/volume_jobs.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"
#include "tools/cli/options.hpp"
#include "tools/output/kwic.hpp"
#include "tools/output/rows.hpp"
#include "tools/output/source_lines.hpp"
#include "tools/output/terminal.hpp"
#include "tools/query/direct_find.hpp"
#include "tools/query/query_rows.hpp"

namespace quaridex::tools {

namespace {

enum class Output { kPlain, kJson, kCount };

struct FindRequest {
  ParsedQuery query;
  Output output = Output::kPlain;
  bool raw = false;
  bool kwic = false;
  int width = 0;  // a --kwic row's columns
  std::vector<SortKey> sort;
  bool color = false;
  bool source = false;  // rows as FILE:LINE:COLUMN: text
  int jobs = 1;         // a set's volumes whose rows are made at once
};

// The maps of source places of the bases a query reads, each read at its base's first row:
// the volumes of a set come one after the other, so only the current one is kept.
class SourcePlaces {
 public:
  // Where `row`'s line starts in its source; false when the base keeps no map or its map
  // cannot be read (`error` then says so, once for each base).
  bool place_of(const Volume& volume, const QueryRow& row, RowSource& source, std::string& error) {
    if (volume.name != name_ || !read_) read(volume);
    error = std::exchange(error_, std::string());
    if (!exists_ || row.line < 1 || row.line > map_.lines) return false;
    source.file = shown_file_;
    source.place = map_.place_of(row.line);
    return true;
  }
  // The base the last place was asked of keeps no map (and its map was not refused).
  bool none_kept() const { return read_ && !exists_ && !refused_; }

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
      if (!lines_read_) warning = tool_message(map_.source.file, "", why + ": rows show the base's text");
    }
    return lines_read_ ? &lines_ : nullptr;
  }

 private:
  void read(const Volume& volume) {
    name_ = volume.name;
    read_ = true;
    const TextBaseNames names = resolve_base_names(volume.name);
    // The map stands beside the text file: NAME.sources for NAME.TXT in any case.
    std::string stem = names.text_name;
    if (stem.size() > textbase::kTextExtension.size()) stem.resize(stem.size() - textbase::kTextExtension.size());
    refused_ = !read_source_map(stem, owner_of_base(names.text_name), exists_, map_, error_);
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
  std::uint64_t lines_hash_ = 0;
  bool lines_read_ = false;
};

std::string no_places_message(const Volume& volume) {
  return tool_message(volume.name, "",
                      "keeps no places in its source (built from standard input or a pipe, or before builds kept "
                      "them): build it again from its source file for --source");
}

// A --kwic row waiting for its place: its columns before the context, the context and its
// sort words.
struct KwicRow {
  std::string prefix;
  HitContext context;
  std::vector<std::string> keys;
};

// The running number and the line of a row, as the plain rows show them.
std::string row_prefix(const QueryRow& row, const Volume& volume, bool is_set, bool raw) {
  if (is_set) return volume_row_prefix(row, volume.label);
  std::string prefix;
  append_bytes(prefix, row.row.substr(0, static_cast<std::size_t>(textbase::kIdColumns + textbase::kLineColumns)), raw);
  return prefix;
}

// The columns a --kwic row's context has: the row's width less its prefix, never under 20.
std::size_t context_width(const FindRequest& request, const std::string& prefix) {
  const auto width = static_cast<std::size_t>(request.width);
  return width > prefix.size() + 20 ? width - prefix.size() : 20;
}

// Rows are gathered up to this many bytes and then written at once.
constexpr std::size_t kWriteBytes = 65536;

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

// Whether find_direct_in_volume can make what `request` asks of `target`: a set's plain
// rows as they stand, or a count of the rows of a base or a set.
bool direct_volumes_serve(const FindRequest& request, const QueryTarget& target) {
  if (request.query.extended() || request.kwic || request.color || request.source) return false;
  return request.output == Output::kCount || (request.output == Output::kPlain && target.is_set);
}

// The rows of a query over a base or a set, printed as `request` says. With kDirect, each
// volume find_direct_in_volume takes is listed by it, the others by the page builder;
// `direct` then gets a report for each volume offered to it.
int find_in_target(const FindRequest& request, const QueryTarget& target, PlainRows way, std::ostream& out,
                   std::ostream& err, std::vector<DirectFindReport>* direct = nullptr) {
  std::string printed;
  const auto flush = [&] {
    out.write(printed.data(), static_cast<std::streamsize>(printed.size()));
    printed.clear();
    return out.good();
  };
  VolumeShortcut shortcut;
  VolumeMadeAhead made_ahead;
  std::optional<VolumeRowsAhead> ahead;
  if (way == PlainRows::kDirect && direct_volumes_serve(request, target)) {
    if (target.is_set && request.jobs > 1) {
      ahead.emplace(target, request.query, request.raw, request.output == Output::kCount, request.jobs);
      made_ahead = [&](const Volume& v, std::int64_t rows_before, QueryOutcome& outcome) {
        flush();  // the rows before this volume's
        VolumeRowsAhead::Taken taken;
        const auto at = static_cast<std::size_t>(&v - target.volumes.data());
        // Once the output has failed the rest is listed as before, which stops at once.
        if (!out.good()) return false;
        if (!ahead->take(at, rows_before, taken)) {
          outcome.changed_files = std::move(taken.changed_files);
          return false;
        }
        out.write(taken.printed.data(), static_cast<std::streamsize>(taken.printed.size()));
        ahead->give_back(std::move(taken.printed));
        if (direct != nullptr) direct->push_back(taken.report);
        outcome.rows = taken.report.rows;
        outcome.lines = taken.lines;
        outcome.warnings = std::move(taken.warnings);
        outcome.changed_files = std::move(taken.changed_files);
        return true;
      };
    }
    shortcut = [&](const Volume& v, const MappedBase& base, std::int64_t rows_before, std::int64_t,
                   std::int64_t& rows) {
      flush();  // the rows before this volume's
      DirectFindReport report;
      const VolumeRows volume{v.label, rows_before, request.output == Output::kCount};
      const bool taken = find_direct_in_volume(base, request.query, request.raw, volume, out, report);
      if (direct != nullptr) direct->push_back(report);
      if (taken) rows = report.rows;
      return taken;
    };
  }
  std::vector<KwicRow> waiting;  // --sort: every row, sorted once all are in
  SourcePlaces places;
  bool places_missing = false;  // --source over a base that keeps none: stopped there
  const RowSink sink = [&](const Volume& v, const QueryRow& row, const LineReader& text_of) {
    RowSource source;
    bool placed = false;
    if (request.output == Output::kJson || request.source) {
      std::string fault;
      placed = places.place_of(v, row, source, fault);
      if (!fault.empty()) err << fault << '\n';
      if (request.source && !placed) {
        if (places.none_kept()) err << no_places_message(v) << '\n';
        places_missing = true;
        return false;
      }
    }
    switch (request.output) {
      case Output::kCount: return true;
      case Output::kJson: printed += json_row(row, v.label, text_of(row.line), placed ? &source : nullptr); break;
      case Output::kPlain:
        if (request.kwic) {
          std::string prefix =
              request.source ? source_row(source, "", request.raw) : row_prefix(row, v, target.is_set, request.raw);
          KwicRow k{std::move(prefix), hit_context(row, text_of, static_cast<std::size_t>(request.width)), {}};
          if (!request.sort.empty()) {
            for (const SortKey key : request.sort) k.keys.push_back(sort_word(k.context, key));
            waiting.push_back(std::move(k));
            return true;
          }
          printed += k.prefix;
          append_kwic(printed, k.context, context_width(request, k.prefix), request.raw, request.color);
        } else if (request.source) {
          std::string warning;
          const SourceLines* own = request.raw ? nullptr : places.source_lines(warning);
          if (!warning.empty()) err << warning << '\n';
          HitMark hit;
          if (own != nullptr) {
            // The source's own line, as it is written there.
            if (request.color) {
              hit = own->hit(source.place.line, source.place.column, hit_word_number(row), row.hit_words);
            }
            printed += source_row_utf8(source, own->line(source.place.line), hit);
          } else {
            if (request.color) hit_in_line(row, text_of, hit.at, hit.length);
            printed += source_row(source, text_of(row.line), request.raw, hit);
          }
        } else {
          HitMark hit;
          if (request.color) hit_in_excerpt(row, text_of, hit.at, hit.length);
          if (target.is_set) {
            printed += volume_row(row, v.label, request.raw, hit);
          } else {
            append_printed_row(printed, row.row, request.raw, hit);
          }
        }
        break;
    }
    printed += '\n';
    return printed.size() < kWriteBytes || flush();
  };
  // JSON takes a row's excerpt and its line's text: rows cut from the mapped bytes serve it.
  if (way == PlainRows::kDirect && request.output == Output::kJson && !request.query.extended()) {
    shortcut = [&](const Volume& v, const MappedBase& base, std::int64_t rows_before, std::int64_t lines_before,
                   std::int64_t& rows) {
      DirectFindReport report;
      const auto hand_on = [&](const QueryRow& row, std::string_view text) {
        const LineReader text_of = [text](int) { return std::string(text); };
        return sink(v, row, text_of);
      };
      const bool taken = direct_rows(base, request.query, rows_before, lines_before, hand_on, report);
      if (direct != nullptr) direct->push_back(report);
      if (taken) rows = report.rows;
      return taken;
    };
  }
  const QueryOutcome outcome =
      run_query(target, request.query, sink,
                way == PlainRows::kFromFiles ? BaseReading::kFromFiles : BaseReading::kMapped, shortcut, made_ahead);
  // Sorted by the keys in their order, equal rows in the order they came.
  std::stable_sort(waiting.begin(), waiting.end(), [](const KwicRow& a, const KwicRow& b) { return a.keys < b.keys; });
  for (const KwicRow& k : waiting) {
    printed += k.prefix;
    append_kwic(printed, k.context, context_width(request, k.prefix), request.raw, request.color);
    printed += '\n';
    if (printed.size() >= kWriteBytes) flush();
  }
  for (const std::string& warning : outcome.warnings) err << warning << '\n';
  if (places_missing) {
    flush();
    return kExitTrouble;
  }
  if (outcome.result == kBaseNotOpened) {
    flush();
    err << outcome.failed_message << '\n';
    return kExitTrouble;
  }
  if (request.output == Output::kJson) {
    printed += "{\"total\":" + std::to_string(outcome.rows) + "}\n";
  } else if (request.output == Output::kCount) {
    printed += std::to_string(outcome.rows) + '\n';
  }
  flush();
  return finish(target, request.query, outcome, err);
}

}  // namespace

int list_plain_rows(const std::string& name, const ParsedQuery& query, bool raw, PlainRows way, std::ostream& out,
                    std::ostream& err, DirectFindReport* direct) {
  QueryTarget one;
  one.volumes.push_back({"", name, 1});
  if (way == PlainRows::kDirect && !query.extended()) {
    MappedBase base;
    std::string error;
    if (!map_base(name, base, error)) {
      err << error << '\n';
      return kExitTrouble;
    }
    DirectFindReport report;
    const bool taken = find_direct(base, query, raw, out, report);
    if (direct != nullptr) *direct = report;
    if (taken) {
      for (const std::string& warning : base.warnings) err << warning << '\n';
      QueryOutcome outcome;
      outcome.rows = report.rows;
      outcome.result = report.rows == 0 ? kNoCombination : kRowsListed;
      outcome.changed_files = base.changed_files();
      return finish(one, query, outcome, err);
    }
  }
  FindRequest request;
  request.query = query;
  request.raw = raw;
  return find_in_target(request, one, way, out, err);
}

int list_set_rows(const QueryTarget& target, const ParsedQuery& query, bool raw, bool count, PlainRows way, int jobs,
                  std::ostream& out, std::ostream& err, std::vector<DirectFindReport>* direct) {
  FindRequest request;
  request.query = query;
  request.raw = raw;
  request.jobs = jobs;
  request.output = count ? Output::kCount : Output::kPlain;
  return find_in_target(request, target, way, out, err, direct);
}

int list_json_rows(const QueryTarget& target, const ParsedQuery& query, PlainRows way, std::ostream& out,
                   std::ostream& err, std::vector<DirectFindReport>* direct) {
  FindRequest request;
  request.query = query;
  request.output = Output::kJson;
  return find_in_target(request, target, way, out, err, direct);
}

int run_find_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const Subcommand& command = subcommand_named("find");
  Arguments given;
  if (!parse_arguments(command, arguments, given, err)) return kExitTrouble;
  FindRequest request;
  request.raw = given.has("--raw");
  const bool json = given.has("--json");
  const bool count = given.has("--count");
  request.kwic = given.has("--kwic");
  request.output = json ? Output::kJson : count ? Output::kCount : Output::kPlain;
  if ((json && count) || (request.kwic && (json || count))) {
    usage_error(command,
                std::string(json && count ? "--json and --count"
                            : json        ? "--kwic and --json"
                                          : "--kwic and --count") +
                    " do not go together",
                err);
    return kExitTrouble;
  }
  if (json && request.raw) {
    usage_error(command, "JSON is UTF-8: --raw does not go with --json", err);
    return kExitTrouble;
  }
  request.source = given.has("--source");
  if (request.source && (json || count)) {
    usage_error(command,
                json ? "--source does not go with --json (JSON rows carry source_line and source_column)"
                     : "--source and --count do not go together",
                err);
    return kExitTrouble;
  }
  if (!request.kwic && (given.has("--width") || given.has("--sort"))) {
    usage_error(command, std::string(given.has("--width") ? "--width" : "--sort") + " goes with --kwic", err);
    return kExitTrouble;
  }
  // Only a --kwic row has a width: the terminal is asked for none otherwise.
  if (request.kwic) request.width = terminal_columns();
  if (const std::string* columns = given.value("--width");
      columns != nullptr && (!read_width(*columns, request.width) || request.width < 20)) {
    usage_error(command, needs_message(option_named(command, "--width")), err);
    return kExitTrouble;
  }
  if (const std::string* keys = given.value("--sort"); keys != nullptr && !read_sort_keys(*keys, request.sort)) {
    usage_error(command, needs_message(option_named(command, "--sort")), err);
    return kExitTrouble;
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
  const std::vector<std::string>& positional = given.positional;
  if (positional.size() < 2) {
    usage_error(command, "needs NAME and QUERY", err);
    return kExitTrouble;
  }
  // The words after the name are one query: find NAME free software runs "free software".
  std::string query = positional[1];
  for (std::size_t i = 2; i < positional.size(); ++i) query += ' ' + positional[i];
  std::string error;
  if (!parse_query_argument(query, request.query, error)) {
    err << error << '\n';
    return kExitTrouble;
  }
  return read_target(positional[0], out, err, [&](const QueryTarget& target, std::ostream& o, std::ostream& e) {
    // One base's plain rows, as they stand, are the direct rows' to make.
    if (request.output == Output::kPlain && !target.is_set && !request.kwic && !request.color && !request.source) {
      return list_plain_rows(target.volumes.front().name, request.query, request.raw, PlainRows::kDirect, o, e);
    }
    return find_in_target(request, target, PlainRows::kDirect, o, e);
  });
}

}  // namespace quaridex::tools
