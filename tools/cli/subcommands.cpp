#include "tools/cli/subcommands.hpp"

#include <algorithm>
#include <new>
#include <ostream>
#include <stdexcept>

#include "tools/cli/escaped_text.hpp"
#include "tools/cli/exit_codes.hpp"
#include "tools/cli/messages.hpp"

namespace quaridex::tools {

namespace {

// The column an option's help starts at, after "  --stopwords FILE".
constexpr std::size_t kHelpColumn = 20;

std::string spelled(const Option& o) {
  std::string text = o.alias.empty() ? std::string(o.name) : std::string(o.alias) + ", " + std::string(o.name);
  if (!o.value.empty()) text += (o.optional_value ? "[=" : " ") + std::string(o.value) + (o.optional_value ? "]" : "");
  return text;
}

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
  for (const Subcommand& s : kSubcommands) {
    if (arguments[0] != s.name) continue;
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    for (const std::string& a : rest) {
      if (a == "--") break;  // the options end here: what follows is the command's own
      if (asks_for_help(a)) {
        print_subcommand_help(s, out);
        return kExitSuccess;
      }
    }
    return s.run(rest, out, err);
  }
  err << kToolName << ": unknown command " << escape_name(arguments[0]) << "\n";
  print_command_help(err);
  return kExitTrouble;
}

}  // namespace

std::string usage_line(const Subcommand& command) {
  return "usage: " + std::string(kToolName) + " " + std::string(command.name) + " " + std::string(command.arguments);
}

void print_subcommand_help(const Subcommand& command, std::ostream& out) {
  out << usage_line(command) << '\n' << command.details;
  if (command.options.empty()) return;
  out << "options:\n";
  for (const Option& o : command.options) {
    const std::string left = "  " + spelled(o);
    out << left << std::string(left.size() < kHelpColumn ? kHelpColumn - left.size() : 2, ' ');
    // The help's further lines stand in the same column.
    std::string_view help = o.help;
    for (std::size_t end = help.find('\n'); end != std::string_view::npos; end = help.find('\n')) {
      out << help.substr(0, end) << '\n' << std::string(kHelpColumn, ' ');
      help.remove_prefix(end + 1);
    }
    out << help << '\n';
  }
}

const Subcommand& subcommand_named(std::string_view name) {
  return *std::find_if(kSubcommands.begin(), kSubcommands.end(), [&](const Subcommand& s) { return s.name == name; });
}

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
