#pragma once
// Runs a shell command line and keeps what it wrote and how it ended.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace quaridex::testing {

inline std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct CommandRun {
  int status = -1;  // the exit status; 128 + the signal when one ended it; -1 when it did not run
  std::string out;
  std::string err;
};

// Runs `command` with /bin/sh; its standard error is kept in a file of `dir` meanwhile.
inline CommandRun run_command(const ScopedTempDir& dir, const std::string& command) {
  const std::string err_file = dir.file(".stderr");
  CommandRun run;
  FILE* pipe = ::popen((command + " 2>" + shell_quoted(err_file)).c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
  const int status = ::pclose(pipe);
  if (status != -1) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.err = read_file(err_file);
  std::filesystem::remove(err_file);
  return run;
}

// The least address space, in whole megabytes, in which `program --version` starts: the
// image of a static program (ICU's data is most of it) is mapped whole before it runs, so a
// limit on its memory is only a limit on what it does beyond this.
inline int megabytes_to_start(const ScopedTempDir& dir, const std::string& program) {
  int low = 0, high = 1024;  // starts in `high`, not in `low`
  while (high - low > 1) {
    const int middle = (low + high) / 2;
    const CommandRun run = run_command(dir, "ulimit -v " + std::to_string(middle * 1024) + "; exec " +
                                                shell_quoted(program) + " --version >/dev/null");
    (run.status == 0 ? high : low) = middle;
  }
  return high;
}

}  // namespace quaridex::testing
