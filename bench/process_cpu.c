/* The CPU time of two commands, run alternately so that a machine's drift lands on both:
 *
 *   process_cpu OUT BATCH PAIRS COMMAND_A... :: COMMAND_B...
 *
 * prints PAIRS lines "A B", each the mean user and system microseconds of one batch of BATCH
 * runs of A and then of BATCH runs of B. Each run writes its output and errors to OUT, a real
 * file, emptied first. The time is the child's own, from wait4, so neither this program's
 * start nor its fork is counted. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

static long long run_once(const char* out, char** command) {
  pid_t child = fork();
  if (child < 0) {
    perror("process_cpu: fork");
    exit(2);
  }
  if (child == 0) {
    int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(127);
    close(fd);
    execvp(command[0], command);
    _exit(127);
  }
  int status = 0;
  struct rusage use;
  if (wait4(child, &status, 0, &use) != child) {
    perror("process_cpu: wait4");
    exit(2);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    fprintf(stderr, "process_cpu: cannot run %s\n", command[0]);
    exit(2);
  }
  return (long long)(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000000 + use.ru_utime.tv_usec + use.ru_stime.tv_usec;
}

static double batch_us(const char* out, long batch, char** command) {
  long long total = 0;
  for (long i = 0; i < batch; ++i) total += run_once(out, command);
  return (double)total / (double)batch;
}

int main(int argc, char** argv) {
  int split = 0;
  for (int i = 4; i < argc; ++i)
    if (strcmp(argv[i], "::") == 0) split = i;
  long batch = argc > 3 ? strtol(argv[2], NULL, 10) : 0;
  long pairs = argc > 3 ? strtol(argv[3], NULL, 10) : 0;
  if (split <= 4 || split + 1 >= argc || batch <= 0 || pairs <= 0) {
    fputs("usage: process_cpu OUT BATCH PAIRS COMMAND_A... :: COMMAND_B...\n", stderr);
    return 2;
  }
  argv[split] = NULL;
  for (long i = 0; i < pairs; ++i) {
    double a = batch_us(argv[1], batch, argv + 4);
    double b = batch_us(argv[1], batch, argv + split + 1);
    printf("%.1f %.1f\n", a, b);
  }
  return 0;
}
