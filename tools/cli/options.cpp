#include "tools/cli/options.hpp"

#include <algorithm>
#include <ostream>

#include "tools/cli/escaped_text.hpp"
#include "tools/cli/messages.hpp"

namespace quaridex::tools {

namespace {

// The column an option's help starts at, after "  --stopwords FILE".
constexpr std::size_t kHelpColumn = 20;

const Option* find_option(const Subcommand& command, std::string_view argument) {
  for (const Option& o : command.options) {
    if (argument == o.name || (!o.alias.empty() && argument == o.alias)) return &o;
  }
  return nullptr;
}

std::string spelled(const Option& o) {
  std::string text = o.alias.empty() ? std::string(o.name) : std::string(o.alias) + ", " + std::string(o.name);
  if (!o.value.empty()) text += " " + std::string(o.value);
  return text;
}

}  // namespace

bool Arguments::has(std::string_view option) const { return value(option) != nullptr; }

const std::string* Arguments::value(std::string_view option) const {
  const std::string* found = nullptr;
  for (const auto& [name, value] : options) {
    if (name == option) found = &value;
  }
  return found;
}

std::string usage_line(const Subcommand& command) {
  return "usage: " + std::string(kToolName) + " " + std::string(command.name) + " " + std::string(command.arguments);
}

void usage_error(const Subcommand& command, std::string_view message, std::ostream& err) {
  err << kToolName << ": " << command.name << ": " << message << '\n' << usage_line(command) << '\n';
}

const Option& option_named(const Subcommand& command, std::string_view name) { return *find_option(command, name); }

std::string needs_message(const Option& option) { return std::string(option.name) + " needs " + std::string(option.needs); }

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
    const Option* o = find_option(command, a);
    if (o == nullptr) {
      usage_error(command, "unknown option '" + escape_name(a) + "'", err);
      return false;
    }
    std::string value;
    if (!o->value.empty()) {
      if (i + 1 == arguments.size()) {
        usage_error(command, needs_message(*o), err);
        return false;
      }
      value = arguments[++i];
    }
    parsed.options.emplace_back(std::string(o->name), value);
  }
  return true;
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

}  // namespace quaridex::tools
