// Benchmark driver: starts a program COUNT times, one after the other, each waited for, so
// that the processor time of many short starts can be measured at once. Uses no telkaro
// code. Usage: start_programs COUNT PROGRAM [ARG...]
// Exit status 0 when every run ended with 0, 1 otherwise, 2 on bad use.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: start_programs COUNT PROGRAM [ARG...]\n");
    return 2;
  }
  const long count = std::strtol(argv[1], nullptr, 10);
  for (long i = 0; i < count; ++i) {
    pid_t child = 0;
    if (posix_spawn(&child, argv[2], nullptr, nullptr, argv + 2, environ) != 0) return 1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      return 1;
    }
  }
  return 0;
}
