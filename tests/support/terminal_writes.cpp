#include "support/terminal_writes.hpp"

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace quaridex::testing {

bool strace_works() { return std::system("strace -o /dev/null true > /dev/null 2>&1") == 0; }

std::string strace_prefix(const std::string& log) {
  // Strings whole, so that a screen can be told by its bytes; signals left out, so that a
  // resize or a stop adds no lines. A sanitizer's leak check cannot run under ptrace and
  // would fail the program at its end, so it is left to the tests without strace.
  return "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -s 65536 -e trace=openat,write "
         "-e signal=none -o '" +
         log + "' ";
}

std::vector<TerminalWrite> screen_writes(const std::string& log) {
  const std::regex opened(R"re(openat\(AT_FDCWD, "/dev/tty", [^)]*\) = (\d+))re");
  const std::regex wrote(R"re(write\((\d+), "(.*)", (\d+)\) += (-?\d+))re");
  std::vector<TerminalWrite> writes;
  std::string tty_fd;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (tty_fd.empty() && std::regex_search(line, match, opened)) {
      tty_fd = match[1];
    } else if (!tty_fd.empty() && std::regex_search(line, match, wrote) && match[1] == tty_fd) {
      writes.push_back({match[2], std::stol(match[3]), std::stol(match[4])});
    }
  }
  const auto first = std::find_if(writes.begin(), writes.end(), [](const TerminalWrite& write) {
    return write.bytes.find(R"(\33[H\33[J)") != std::string::npos;
  });
  writes.erase(writes.begin(), first);
  return writes;
}

std::string listing(const std::vector<TerminalWrite>& writes) {
  std::string text;
  for (const TerminalWrite& write : writes) {
    text +=
        std::to_string(write.written) + " of " + std::to_string(write.asked) + ": " + write.bytes.substr(0, 100) + "\n";
  }
  return text;
}

}  // namespace quaridex::testing
