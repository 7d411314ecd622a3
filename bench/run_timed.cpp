// Benchmark driver: runs a program once (input empty, output discarded) and writes its
// wall-clock and processor nanoseconds (user and system, its child programs included) to
// a file, to the microsecond: the shell's `times` gives whole milliseconds, too coarse for
// runs of a few milliseconds. A third figure is the processor time of the program's own
// process alone, its children left out (the scheduler's count in /proc/PID/schedstat, read
// once it has ended and before it is reaped; -1 where it cannot be read). Uses no telkaro
// code.
// Usage: run_timed OUT [-C DIR] [-s STATUS] PROGRAM [ARG...]
// Exit status 0 when the program ended with STATUS (default 0), 1 otherwise, 2 on bad use.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

long long Nanoseconds(const timeval& time) {
  return static_cast<long long>(time.tv_sec) * 1000000000LL +
         static_cast<long long>(time.tv_usec) * 1000LL;
}

long long Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: run_timed OUT [-C DIR] [-s STATUS] PROGRAM [ARG...]\n");
    return 2;
  }
  const char* out = argv[1];
  const char* folder = nullptr;
  int expected = 0;
  int at = 2;
  for (; at + 1 < argc && argv[at][0] == '-'; at += 2) {
    if (std::strcmp(argv[at], "-C") == 0) {
      folder = argv[at + 1];
    } else if (std::strcmp(argv[at], "-s") == 0) {
      expected = std::atoi(argv[at + 1]);
    } else {
      std::fprintf(stderr, "run_timed: unknown option %s\n", argv[at]);
      return 2;
    }
  }
  if (at >= argc) return 2;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (folder != nullptr) posix_spawn_file_actions_addchdir_np(&actions, folder);
  const long long start = Now();
  pid_t child = 0;
  if (posix_spawn(&child, argv[at], &actions, nullptr, argv + at, environ) != 0) return 1;
  int status = 0;
  rusage usage{};
  siginfo_t ended{};
  if (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) != 0) return 1;
  const long long wall = Now() - start;
  long long own = -1;
  const std::string schedstat = "/proc/" + std::to_string(child) + "/schedstat";
  if (FILE* stat = std::fopen(schedstat.c_str(), "r")) {
    if (std::fscanf(stat, "%lld", &own) != 1) own = -1;
    std::fclose(stat);
  }
  if (wait4(child, &status, 0, &usage) != child) return 1;
  const long long cpu = Nanoseconds(usage.ru_utime) + Nanoseconds(usage.ru_stime);
  FILE* file = std::fopen(out, "w");
  if (file == nullptr) return 1;
  std::fprintf(file, "%lld %lld %lld\n", wall, cpu, own);
  std::fclose(file);
  return WIFEXITED(status) && WEXITSTATUS(status) == expected ? 0 : 1;
}
