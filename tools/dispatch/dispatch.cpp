#include "tools/dispatch/dispatch.hpp"

#include <array>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string_view>

#include "tools/cli/escaped_text.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"
#include "tools/cli/subcommands.hpp"
#include "tools/commands/build.hpp"
#include "tools/commands/check.hpp"
#include "tools/commands/clusters.hpp"
#include "tools/commands/collocates.hpp"
#include "tools/commands/find.hpp"
#include "tools/commands/keywords.hpp"
#include "tools/commands/plot.hpp"
#include "tools/commands/words.hpp"

namespace quaridex::tools {

namespace {

using SubcommandRun = int (*)(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

struct EntryPoint {
  std::string_view name;
  SubcommandRun run;
};

// The table of names, options and help sits below the commands, which parse by it; what
// runs each name sits here, above them, in the table's order.
constexpr std::array kEntryPoints{
    EntryPoint{"build", run_build_command},       EntryPoint{"check", run_check_command},
    EntryPoint{"find", run_find_command},         EntryPoint{"words", run_words_command},
    EntryPoint{"plot", run_plot_command},         EntryPoint{"collocates", run_collocates_command},
    EntryPoint{"keywords", run_keywords_command}, EntryPoint{"clusters", run_clusters_command},
};

constexpr bool entry_points_follow_the_table() {
  if (kEntryPoints.size() != kSubcommands.size()) return false;
  for (std::size_t i = 0; i < kEntryPoints.size(); ++i) {
    if (kEntryPoints[i].name != kSubcommands[i].name) return false;
  }
  return true;
}
static_assert(entry_points_follow_the_table(),
              "every subcommand of the table needs its entry point, in its row's place");

void print_command_help(std::ostream& out) {
  out << "usage: " << kToolName << " COMMAND ARGUMENTS\n"
      << "       " << kToolName << " --help | --version\n"
      << "Makes, checks and queries QUARIDEX text bases: NAME.TXT, NAME.LST and NAME.IDX.\n\ncommands:\n";
  for (const Subcommand& s : kSubcommands) {
    std::string usage(s.name);
    usage += ' ';
    usage += s.arguments;
    // A usage too long for its column puts the summary under it, in the column.
    out << "  " << usage;
    if (usage.size() < 38) {
      out << std::string(38 - usage.size(), ' ');
    } else {
      out << '\n' << std::string(40, ' ');
    }
    out << s.summary << '\n';
  }
  out << "\n'" << kToolName << " COMMAND --help' tells more of one command; -- ends a command's options.\n";
}

bool asks_for_help(const std::string& argument) { return argument == "--help" || argument == "-h"; }

int run_subcommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  if (arguments.empty()) {
    print_command_help(err);
    return kExitTrouble;
  }
  if (asks_for_help(arguments[0]) || arguments[0] == "help") {
    print_command_help(out);
    return kExitSuccess;
  }
  if (arguments[0] == "--version") {
    out << kToolName << ' ' << QUARIDEX_VERSION << '\n';
    return kExitSuccess;
  }
  for (std::size_t i = 0; i < kSubcommands.size(); ++i) {
    const Subcommand& s = kSubcommands[i];
    if (arguments[0] != s.name) continue;
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    for (const std::string& a : rest) {
      if (a == "--") break;  // the options end here: what follows is the command's own
      if (asks_for_help(a)) {
        print_subcommand_help(s, out);
        return kExitSuccess;
      }
    }
    return kEntryPoints[i].run(rest, out, err);
  }
  err << kToolName << ": unknown command " << escape_name(arguments[0]) << "\n";
  print_command_help(err);
  return kExitTrouble;
}

}  // namespace

int run_quaridex_base(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  // The one place where running out of memory is met: whatever a subcommand was doing, it
  // ends with this message and the status of any other failure.
  try {
    return run_subcommand(arguments, out, err);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  out.flush();
  err << kToolName << ": out of memory\n";
  return kExitTrouble;
}

}  // namespace quaridex::tools
