// Child processes with a time bound: the child runs in its own process group, so that a
// run that overstays its limit is killed together with the programs it started.
#include "bounded_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace telkaro::test {

namespace {

using Clock = std::chrono::steady_clock;

void ReadAvailable(int& fd, std::string& sink, int& open_pipes) {
  char buffer[65536];
  const ssize_t count = read(fd, buffer, sizeof buffer);
  if (count > 0) {
    sink.append(buffer, static_cast<std::size_t>(count));
  } else if (count == 0 || errno != EINTR) {
    close(fd);
    fd = -1;
    --open_pipes;
  }
}

}  // namespace

BoundedResult RunBounded(const BoundedRun& run) {
  BoundedResult result;
  int out_pipe[2];
  int err_pipe[2];
  int in_pipe[2] = {-1, -1};
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
  if (run.input.empty() && pipe(in_pipe) != 0) return result;
  // Everything the child needs is prepared before the fork: the sweep forks from several
  // threads at once, and a child may only make async-signal-safe calls before execve (an
  // allocation there can deadlock on a lock another thread held at the fork).
  std::vector<std::string> args = {run.program.string()};
  args.insert(args.end(), run.arguments.begin(), run.arguments.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string name(text.substr(0, text.find('=')));
    const bool dropped = std::find(run.unset.begin(), run.unset.end(), name) != run.unset.end();
    if (!dropped && run.environment.find(name) == run.environment.end()) {
      variables.emplace_back(text);
    }
  }
  for (const auto& [name, value] : run.environment) variables.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const std::string working_folder = run.working_folder.string();
  const std::string input_path = run.input.string();

  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    const int input = input_path.empty() ? in_pipe[0] : open(input_path.c_str(), O_RDONLY);
    dup2(input, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd = 3; fd < 256; ++fd) close(fd);
    if (chdir(working_folder.c_str()) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  setpgid(child, child);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (in_pipe[0] >= 0) close(in_pipe[0]);
  std::array<pollfd, 2> fds = {pollfd{out_pipe[0], POLLIN, 0}, pollfd{err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_pipes = 2;
  const Clock::time_point deadline = Clock::now() + run.limit;
  int status = 0;
  bool reaped = false;
  while (!reaped) {
    if (open_pipes > 0) {
      if (poll(fds.data(), fds.size(), 5) > 0) {
        for (int i = 0; i < 2; ++i) {
          if (fds[i].fd >= 0 && fds[i].revents != 0)
            ReadAvailable(fds[i].fd, *sinks[i], open_pipes);
        }
      }
    } else {
      usleep(5000);
    }
    if (!result.signal_sent && run.send_when && run.send_when()) {
      kill(child, run.signal_number);
      result.signal_sent = true;
    }
    if (waitpid(child, &status, WNOHANG) == child) reaped = true;
    if (!reaped && Clock::now() > deadline) {
      result.timed_out = true;
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      reaped = true;
    }
  }
  // What the child wrote just before it ended (its own children may still hold the pipes:
  // they were in its process group and are gone after a kill).
  while (open_pipes > 0 && poll(fds.data(), fds.size(), 200) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd >= 0 && fds[i].revents != 0) ReadAvailable(fds[i].fd, *sinks[i], open_pipes);
    }
  }
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool SanitizerReport(const std::string& err) {
  for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer",
                           "runtime error:", "SUMMARY: "}) {
    if (err.find(mark) != std::string::npos) return true;
  }
  return false;
}

}  // namespace telkaro::test
