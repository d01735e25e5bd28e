#include "tools/commands/find.hpp"

#include <ostream>

#include "platform/cp437.hpp"
#include "tools/base/reading.hpp"
#include "tools/base/volume_set.hpp"
#include "tools/cli/escaped_text.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"
#include "tools/output/json_output.hpp"
#include "tools/query/find_rows.hpp"

namespace quaridex::tools {

namespace {

constexpr std::string_view kFindCommandUsage = "usage: quaridex-base find NAME QUERY [--json | --count] [--raw]";
// A running number of up to 6 digits and VOLUME:LINE keep their columns.
constexpr std::size_t kVolumeIdColumns = 7;

void pad_to(std::string& s, std::size_t from, std::size_t columns) {
  const std::size_t used = s.size() - from;
  s.append(used < columns ? columns - used : 1, ' ');
}

}  // namespace

std::string json_row(const QueryRow& row, const std::string& volume, std::string_view text) {
  std::string json = "{";
  append_json_number(json, "id", row.id, true);
  if (!volume.empty()) {
    append_json_key(json, "volume");
    append_json_string(json, volume);
  }
  append_json_number(json, "line", row.line);
  append_json_key(json, "excerpt");
  append_json_string(json, row.excerpt);
  append_json_key(json, "text");
  append_json_string(json, text);
  json += '}';
  return json;
}

std::string volume_row(const QueryRow& row, const std::string& volume, bool raw) {
  std::string printed = std::to_string(row.id);
  pad_to(printed, 0, kVolumeIdColumns);
  const std::size_t at = printed.size();
  // A volume's label is a file name: whatever bytes it holds reach the terminal escaped.
  const std::string shown = escape_name(volume);
  printed += shown + ':' + std::to_string(row.line);
  pad_to(printed, at, shown.size() + 7);  // ":" and five digits, then a blank
  if (raw) {
    printed += row.excerpt;
  } else {
    platform::append_cp437_as_utf8(printed, row.excerpt, false);
  }
  while (!printed.empty() && printed.back() == ' ') printed.pop_back();
  return printed;
}

namespace {

struct FindOptions {
  std::vector<std::string> arguments;  // as given, for the plain rows of one base
  bool json = false;
  bool count = false;
  bool raw = false;
  ParsedQuery query;
};

int find_in_target(const FindOptions& options, const QueryTarget& target, std::ostream& out, std::ostream& err) {
  // The base's own find prints plain rows of one base.
  if (!options.json && !options.count && !target.is_set) return run_find(options.arguments, out, err);
  std::string printed;
  const auto flush = [&] {
    out << printed;
    printed.clear();
  };
  const TargetOutcome outcome =
      run_target_query(target, options.query, [&](const Volume& v, const QueryRow& row, const LineReader& text_of) {
        if (options.count) return;
        if (options.json) {
          printed += json_row(row, v.label, text_of(row.line));
        } else {
          printed += volume_row(row, v.label, options.raw);
        }
        printed += '\n';
        if (printed.size() > 65536) flush();
      });
  for (const std::string& warning : outcome.warnings) err << warning << '\n';
  if (outcome.result == kBaseNotOpened) {
    flush();
    err << outcome.failed_message << '\n';
    return kExitTrouble;
  }
  if (options.json) {
    printed += "{\"total\":" + std::to_string(outcome.rows) + "}\n";
  } else if (options.count) {
    printed += std::to_string(outcome.rows) + '\n';
  }
  flush();
  for (const std::string& index : outcome.read_faults) err << damaged_chain_message(index) << '\n';
  if (outcome.rows == 0) {
    err << target_nothing_found_message(target, options.query, outcome) << '\n';
    return kExitNothing;
  }
  return kExitSuccess;
}

}  // namespace

int run_find_command(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  FindOptions options;
  options.arguments = arguments;
  std::vector<std::string> positional;
  for (const std::string& a : arguments) {
    if (a == "--json") {
      options.json = true;
    } else if (a == "--count") {
      options.count = true;
    } else if (a == "--raw") {
      options.raw = true;
    } else {
      positional.push_back(a);
    }
  }
  if (options.json && options.count) {
    err << kToolName << ": find: --json and --count do not go together\n" << kFindCommandUsage << '\n';
    return kExitTrouble;
  }
  if (options.json && options.raw) {
    err << kToolName << ": find: JSON is UTF-8: --raw does not go with --json\n" << kFindCommandUsage << '\n';
    return kExitTrouble;
  }
  if (positional.size() < 2) {
    err << kToolName << ": find: needs NAME and QUERY\n" << kFindCommandUsage << '\n';
    return kExitTrouble;
  }
  std::string query_argument = positional[1];
  for (std::size_t i = 2; i < positional.size(); ++i) query_argument += ' ' + positional[i];
  if (!parse_query_argument(query_argument, options.query)) {
    err << query_grammar_message(query_argument) << '\n';
    return kExitTrouble;
  }
  return read_target(positional[0], out, err, [&](const QueryTarget& target, std::ostream& o, std::ostream& e) {
    return find_in_target(options, target, o, e);
  });
}

}  // namespace quaridex::tools
