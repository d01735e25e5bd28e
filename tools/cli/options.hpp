#pragma once
// The arguments of a subcommand, parsed by its options in the table (tools/cli/subcommands.hpp):
// an option is known by its name or alias, takes the next argument as its value when it has
// one, and "--" ends the options, so that a query may begin with '-'. A lone "-" is an
// argument (standard input, for build). Anything else that begins with '-' is refused by
// name, with the command's usage line.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cli/subcommands.hpp"

namespace quaridex::tools {

struct Arguments {
  std::vector<std::string> positional;
  // The options given, by their names ("--quiet" for -q), each with its value; in order.
  std::vector<std::pair<std::string, std::string>> options;

  bool has(std::string_view option) const;
  // The value the option was last given, or nullptr when it was not given.
  const std::string* value(std::string_view option) const;
};

// Parses `arguments` by the options of `command`. False with the message and the usage line
// written to `err` when an option is unknown or lacks its value.
bool parse_arguments(const Subcommand& command, const std::vector<std::string>& arguments, Arguments& parsed,
                     std::ostream& err);

// "quaridex-base: COMMAND: MESSAGE" and the command's usage line, on `err`.
void usage_error(const Subcommand& command, std::string_view message, std::ostream& err);

// "--width needs a number of cells, 1 to 99,999", the message of an option's missing or bad
// value.
std::string needs_message(const Option& option);
const Option& option_named(const Subcommand& command, std::string_view name);

// A count from a command-line argument (--top, --min): digits only, at most 9 of them.
bool read_count(const std::string& text, std::size_t& value);

}  // namespace quaridex::tools
