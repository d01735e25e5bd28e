// A test-only stand-in for a job-control shell: runs a command as a job of its own, in the
// foreground of the terminal, and waits for it to end. The job's process group has its
// parent here, in the same session, so it is not orphaned and the stop signals really stop
// it (the kernel drops SIGTSTP for an orphaned group, which is what a program run straight
// in a tmux pane is). Unlike a shell it never takes the terminal back while the job is
// stopped, so that a test can stop and continue the job from outside as often as it likes.
//
// usage: foreground_job PROGRAM [ARGUMENT...]
// The exit status is the job's, or 128 + n when signal n ended it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: foreground_job PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
  // Handing the terminal to a group is asked from outside the foreground.
  signal(SIGTTOU, SIG_IGN);
  const pid_t child = fork();
  if (child < 0) {
    std::perror("foreground_job: fork");
    return 2;
  }
  if (child == 0) {
    setpgid(0, 0);
    if (tty >= 0) tcsetpgrp(tty, getpid());
    signal(SIGTTOU, SIG_DFL);
    execvp(argv[1], argv + 1);
    std::perror("foreground_job: exec");
    _exit(127);
  }
  setpgid(child, child);
  if (tty >= 0) tcsetpgrp(tty, child);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 2;
  }
  if (tty >= 0) tcsetpgrp(tty, getpgrp());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
