/*
 * Turns the rows of kSubcommands into usage and help text and finds a row by its name.
 * print_subcommand_help starts with the line of usage_line and lays out each option as spelled
 * writes it.
 */
#include "tools/cli/subcommands.hpp"

#include <algorithm>
#include <ostream>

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
    // "  --stopwords FILE" is 18 characters and gets 2 blanks to reach column 20. A left part of
    // 20 or more also gets 2, since the unsigned subtraction would wrap below zero.
    out << left << std::string(left.size() < kHelpColumn ? kHelpColumn - left.size() : 2, ' ');
    // The help's further lines stand in the same column.
    std::string_view help = o.help;
    // Handles the lines that end in a line break; the last piece is written after the loop.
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

}  // namespace quaridex::tools
