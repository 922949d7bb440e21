/* Counts the instructions a program executes on the real processor, by
 * single-stepping it under ptrace: every instruction set the processor has
 * counts (AVX-512 among them, which valgrind cannot run), and no hardware
 * counters are needed. A rep string instruction counts once per iteration.
 * About ten thousand to a million steps a second, by the kernel: use
 * inputs of a few hundred KiB.
 *
 *   stepcount PROGRAM [ARG...] < input | ...
 *
 * Writes "steps N" to standard error when the program ends, and exits with
 * its status. Only the first process is followed. Built by bench.py. */
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 2) {
    fputs("usage: stepcount PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    perror("stepcount: fork");
    return 2;
  }
  if (child == 0) {
    ptrace(PTRACE_TRACEME, 0, NULL, NULL);
    execvp(argv[1], argv + 1); /* stops with SIGTRAP once the image is in */
    perror("stepcount: exec");
    _exit(127);
  }
  int status;
  if (waitpid(child, &status, 0) < 0 || !WIFSTOPPED(status)) {
    fputs("stepcount: the program did not start\n", stderr);
    return 2;
  }
  ptrace(PTRACE_SETOPTIONS, child, NULL, (void *)PTRACE_O_EXITKILL);
  unsigned long long steps = 0;
  int signal_to_pass = 0;
  for (;;) {
    if (ptrace(PTRACE_SINGLESTEP, child, NULL, (void *)(long)signal_to_pass) < 0) {
      perror("stepcount: ptrace");
      return 2;
    }
    if (waitpid(child, &status, 0) < 0) {
      perror("stepcount: waitpid");
      return 2;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    /* A trap is one step; any other signal is the program's own, passed on
     * with the next step. */
    const int sig = WSTOPSIG(status);
    signal_to_pass = sig == SIGTRAP ? 0 : sig;
    if (sig == SIGTRAP) ++steps;
  }
  fprintf(stderr, "steps %llu\n", steps);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
