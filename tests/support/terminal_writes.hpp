#pragma once
// What a program wrote to its terminal, read from the log of strace: for the tests that a
// screen reaches the terminal in one write.
#include <cstddef>
#include <string>
#include <vector>

namespace quaridex::testing {

// True when strace is installed and may trace a child here (ptrace can be forbidden).
bool strace_works();

// Put in front of a command in a shell, runs it under strace with the calls that
// screen_writes reads logged to `log`.
std::string strace_prefix(const std::string& log);

struct TerminalWrite {
  std::string bytes;  // as strace shows them: ESC as \33, and so on
  long asked = 0;
  long written = 0;
};

// The writes of the log to the descriptor that the opening of /dev/tty returned, from the
// first that clears the screen (the first screen; what sets the terminal up comes before
// it), in order.
std::vector<TerminalWrite> screen_writes(const std::string& log);

// The writes one to a line, cut short, for a failure message.
std::string listing(const std::vector<TerminalWrite>& writes);

}  // namespace quaridex::testing
