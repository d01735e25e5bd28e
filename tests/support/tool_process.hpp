#pragma once
// The quaridex-base binary run as a child process that a test can stop, signal and wait
// for, with its standard error on a pipe.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace quaridex::tools::testing_process {

inline const std::string kBinary = QUARIDEX_BINARY_DIR "/quaridex-base";

struct ToolProcess {
  pid_t pid = -1;
  int err = -1;  // the read end of the child's standard error
};

// Starts quaridex-base with `arguments`; a non-empty `stop` sets the test-only stopping
// point. Standard input is /dev/null, and so is standard output unless `out` names a file
// for it.
inline ToolProcess start_tool(const std::vector<std::string>& arguments, const std::string& stop = "",
                              const std::string& out = "/dev/null") {
  ToolProcess p;
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return p;
  std::vector<std::string> words{kBinary};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("QUARIDEX_BASE_TEST_STOP=", 0) != 0) environment.emplace_back(*e);
  }
  if (!stop.empty()) environment.push_back("QUARIDEX_BASE_TEST_STOP=" + stop);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  if (::posix_spawn(&p.pid, kBinary.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) p.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  p.err = pipe_fds[0];
  return p;
}

// True once the child has stopped itself (at its stopping point).
inline bool wait_until_stopped(const ToolProcess& p) {
  int status = 0;
  return ::waitpid(p.pid, &status, WUNTRACED) == p.pid && WIFSTOPPED(status);
}

// One line of the child's standard error, without its LF; empty at the end.
inline std::string read_error_line(const ToolProcess& p) {
  std::string line;
  char c;
  while (::read(p.err, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

struct Ending {
  int exit_status = -1;  // when it exited, else -1
  int signal = 0;        // the signal that ended it, else 0
  std::string err;       // what was left of its standard error
};

inline Ending wait_for_end(ToolProcess& p) {
  Ending e;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(p.err, buffer, sizeof buffer)) > 0) e.err.append(buffer, static_cast<std::size_t>(got));
  ::close(p.err);
  p.err = -1;
  int status = 0;
  while (::waitpid(p.pid, &status, 0) == p.pid && WIFSTOPPED(status)) {
  }
  if (WIFEXITED(status)) e.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
  return e;
}

}  // namespace quaridex::tools::testing_process
