// Child processes with a time bound: the child runs in its own process group, so that a
// run that overstays its limit is killed together with the programs it started.
#include "tests/support/bounded_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/process/child_process.h"
#include "tests/support/program_request.h"
#include "tests/support/pseudo_terminal.h"

namespace telkaro::test {

namespace {

SpawnRequest RequestFor(const BoundedRun& run) {
  SpawnRequest request =
      ProgramRequest(run.program, run.arguments, run.environment, run.working_folder, run.unset);
  request.search_path = true;
  request.group = ChildGroup::kOwn;
  return request;
}

int ExitStatus(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

BoundedResult RunBounded(const BoundedRun& run) {
  BoundedResult result;
  int out_pipe[2];
  int err_pipe[2];
  int in_pipe[2] = {-1, -1};
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  SpawnRequest request = RequestFor(run);
  int input = -1;
  if (run.input.empty()) {
    if (pipe2(in_pipe, O_CLOEXEC) == 0) input = in_pipe[0];
  } else {
    input = open(run.input.c_str(), O_RDONLY | O_CLOEXEC);
  }
  request.input = input;
  request.output = out_pipe[1];
  request.error = err_pipe[1];
  SpawnFailure failure;
  ChildProcess child;
  if (input >= 0) child = SpawnChild(request, failure);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (input >= 0) close(input);
  if (child.Started()) {
    ChildWait wait;
    wait.deadline = ChildWait::Clock::now() + run.limit;
    wait.inputs = {{out_pipe[0], [&](int fd) { return ReadInto(fd, result.out); }},
                   {err_pipe[0], [&](int fd) { return ReadInto(fd, result.err); }}};
    if (run.send_when) {
      wait.tick = std::chrono::milliseconds(5);
      wait.on_tick = [&] {
        if (!result.signal_sent && run.send_when()) {
          kill(child.Pid(), run.signal_number);
          result.signal_sent = true;
        }
      };
    }
    // What the child wrote just before it ended (its own children may still hold the pipes).
    wait.drain = std::chrono::milliseconds(200);
    result.timed_out = WaitForChild(child, wait) == WaitEnd::kTimedOut;
    result.exit_status = ExitStatus(child.Reap());
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  return result;
}

BoundedResult RunCommand(const std::vector<std::string>& argv,
                         const std::map<std::string, std::string>& environment,
                         std::chrono::milliseconds limit) {
  BoundedRun run;
  run.program = argv.at(0);
  run.arguments.assign(argv.begin() + 1, argv.end());
  run.environment = environment;
  run.input = "/dev/null";
  run.limit = limit;
  return RunBounded(run);
}

int RunOnTerminal(const BoundedRun& run, std::string& output,
                  const std::function<void(int& master)>& act) {
  PseudoTerminal terminal = OpenPseudoTerminal(25, 80);
  if (terminal.master < 0) return -2;
  SpawnRequest request = RequestFor(run);
  request.terminal = terminal.child_side;
  SpawnFailure failure;
  ChildProcess child = SpawnChild(request, failure);
  if (!child.Started()) {
    close(terminal.master);
    return -2;
  }
  int master = terminal.master;
  ChildWait wait;
  wait.deadline = ChildWait::Clock::now() + run.limit;
  wait.inputs = {{master, [&](int fd) { return master >= 0 && ReadInto(fd, output); }}};
  wait.tick = std::chrono::milliseconds(10);
  wait.on_tick = [&] { act(master); };
  const bool timed_out = WaitForChild(child, wait) == WaitEnd::kTimedOut;
  const int status = child.Reap();
  if (master >= 0) close(master);
  return timed_out ? -1 : ExitStatus(status);
}

bool SanitizerReport(const std::string& err) {
  for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer",
                           "runtime error:", "SUMMARY: "}) {
    if (err.find(mark) != std::string::npos) return true;
  }
  return false;
}

}  // namespace telkaro::test
