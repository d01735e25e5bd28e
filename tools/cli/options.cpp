/*
 * Turns a subcommand's raw arguments into positionals and pairs of option name and value, steered
 * by that subcommand's option rows. parse_arguments looks each option up with find_option and
 * stores it under the row's name, so that has and value can search the pairs later. A failure goes
 * through usage_error and ends the parse at once.
 */
#include "tools/cli/options.hpp"

#include <algorithm>
#include <ostream>

#include "tools/cli/escaped_text.hpp"
#include "tools/cli/messages.hpp"

namespace quaridex::tools {

namespace {

const Option* find_option(const Subcommand& command, std::string_view argument) {
  for (const Option& o : command.options) {
    if (argument == o.name || (!o.alias.empty() && argument == o.alias)) return &o;
  }
  return nullptr;
}

}  // namespace

bool Arguments::has(std::string_view option) const { return value(option) != nullptr; }

const std::string* Arguments::value(std::string_view option) const {
  const std::string* found = nullptr;
  // No break at a match: the search runs to the end, so "--width 20 --width 40" gives 40.
  for (const auto& [name, value] : options) {
    if (name == option) found = &value;
  }
  return found;
}

void usage_error(const Subcommand& command, std::string_view message, std::ostream& err) {
  err << kToolName << ": " << command.name << ": " << message << '\n' << usage_line(command) << '\n';
}

// REQUIRES: `name` is among the command's options; the lookup's pointer is not tested.
const Option& option_named(const Subcommand& command, std::string_view name) { return *find_option(command, name); }

bool read_count(const std::string& text, std::size_t& value) {
  // Nine digits stay below 10^9, which an unsigned long holds, so stoul cannot throw. "007" gives
  // 7; "+5" is refused and leaves `value` as it was.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = static_cast<std::size_t>(std::stoul(text));
  return true;
}

std::string needs_message(const Option& option) {
  return std::string(option.name) + " needs " + std::string(option.needs);
}

bool parse_arguments(const Subcommand& command, const std::vector<std::string>& arguments, Arguments& parsed,
                     std::ostream& err) {
  parsed = Arguments{};
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (options_ended || a.size() < 2 || a[0] != '-') {
      parsed.positional.push_back(a);
      continue;
    }
    if (a == "--") {
      options_ended = true;
      continue;
    }
    // --name=VALUE gives an option its value in the same argument.
    const std::size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
    const Option* o = find_option(command, a.substr(0, equals));
    if (o == nullptr) {
      usage_error(command, "unknown option '" + escape_name(a.substr(0, equals)) + "'", err);
      return false;
    }
    std::string value;
    if (equals != std::string::npos) {
      if (o->value.empty()) {
        usage_error(command, std::string(o->name) + " takes no value", err);
        return false;
      }
      value = a.substr(equals + 1);
    } else if (!o->value.empty() && !o->optional_value) {
      if (i + 1 == arguments.size()) {
        usage_error(command, needs_message(*o), err);
        return false;
      }
      // Taken whatever it begins with: "--top -5" stores "-5", and judging it is left to the
      // caller.
      value = arguments[++i];
    }
    parsed.options.emplace_back(std::string(o->name), value);
  }
  return true;
}

}  // namespace quaridex::tools
