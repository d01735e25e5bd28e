#include "tools/commands/find.hpp"

#include <ostream>

#include "textbase/text_base.hpp"
#include "tools/base/base_image.hpp"
#include "tools/base/reading.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"
#include "tools/cli/options.hpp"
#include "tools/output/rows.hpp"
#include "tools/query/query_rows.hpp"

namespace quaridex::tools {

namespace {

enum class Output { kPlain, kJson, kCount };

struct FindRequest {
  ParsedQuery query;
  Output output = Output::kPlain;
  bool raw = false;
};

// Rows are gathered up to this many bytes and then written at once.
constexpr std::size_t kWriteBytes = 65536;

// What every way of finding says once the rows are out: the faults met, and why nothing was
// found. The exit status.
int finish(const QueryTarget& target, const ParsedQuery& query, const QueryOutcome& outcome, std::ostream& err) {
  for (const std::string& note : pattern_notes(outcome)) err << note << '\n';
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

// The rows of a query over a base or a set, printed as `request` says.
int find_in_target(const FindRequest& request, const QueryTarget& target, PlainRows way, std::ostream& out,
                   std::ostream& err) {
  std::string printed;
  const auto flush = [&] {
    out.write(printed.data(), static_cast<std::streamsize>(printed.size()));
    printed.clear();
    return out.good();
  };
  const QueryOutcome outcome = run_query(
      target, request.query,
      [&](const Volume& v, const QueryRow& row, const LineReader& text_of) {
        switch (request.output) {
          case Output::kCount: return true;
          case Output::kJson: printed += json_row(row, v.label, text_of(row.line)); break;
          case Output::kPlain:
            if (target.is_set) {
              printed += volume_row(row, v.label, request.raw);
            } else {
              append_printed_row(printed, row.row, request.raw);
            }
            break;
        }
        printed += '\n';
        return printed.size() < kWriteBytes || flush();
      },
      way == PlainRows::kFromFiles ? BaseReading::kFromFiles : BaseReading::kMapped);
  for (const std::string& warning : outcome.warnings) err << warning << '\n';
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
    use_mapped_base(base);
    DirectFindReport report;
    const bool taken = find_direct(base, query, raw, out, report);
    textbase::close_text_base();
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
  return find_in_target({query, Output::kPlain, raw}, one, way, out, err);
}

int run_find_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const Subcommand& command = subcommand_named("find");
  Arguments given;
  if (!parse_arguments(command, arguments, given, err)) return kExitTrouble;
  FindRequest request;
  request.raw = given.has("--raw");
  const bool json = given.has("--json");
  const bool count = given.has("--count");
  if (json && count) {
    usage_error(command, "--json and --count do not go together", err);
    return kExitTrouble;
  }
  if (json && request.raw) {
    usage_error(command, "JSON is UTF-8: --raw does not go with --json", err);
    return kExitTrouble;
  }
  request.output = json ? Output::kJson : count ? Output::kCount : Output::kPlain;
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
    if (request.output == Output::kPlain && !target.is_set) {
      return list_plain_rows(target.volumes.front().name, request.query, request.raw, PlainRows::kDirect, o, e);
    }
    return find_in_target(request, target, PlainRows::kPageBuilder, o, e);
  });
}

}  // namespace quaridex::tools
