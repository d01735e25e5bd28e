#pragma once
// A subcommand of quaridex-base run in the test's own process: its exit status and what it
// wrote to standard output and standard error.
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace quaridex::testing {

struct CommandOutcome {
  int status;
  std::string out;
  std::string err;
};

using Command = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);

inline CommandOutcome run_command(Command command, const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  const int status = command(arguments, out, err);
  return {status, out.str(), err.str()};
}

// The lines of `text`, each without its line feed.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace quaridex::testing
