// Child processes for the process-level tests, with pipes for their output.
#include "tests/support/run_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/process/child_process.h"
#include "tests/support/program_request.h"

namespace telkaro::test {

ProcessResult RunProcess(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         const std::filesystem::path& working_folder) {
  ProcessResult result;
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  SpawnRequest request = ProgramRequest(program, arguments, environment, working_folder);
  request.output = out_pipe[1];
  request.error = err_pipe[1];
  request.group = ChildGroup::kOurs;
  SpawnFailure failure;
  ChildProcess child = SpawnChild(request, failure);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (child.Started()) {
    ChildWait wait;
    wait.inputs = {{out_pipe[0], [&](int fd) { return ReadInto(fd, result.out); }},
                   {err_pipe[0], [&](int fd) { return ReadInto(fd, result.err); }}};
    // A process the program left behind may hold its output open; what it writes within
    // a second of the program's end is still collected.
    wait.drain = std::chrono::seconds(1);
    WaitForChild(child, wait);
    const int status = child.Reap();
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } else {
    result.exit_status = 127;
  }
  close(out_pipe[0]);
  close(err_pipe[0]);
  return result;
}

bool ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (true) {
    const std::size_t end = std::min(rest.find(':'), rest.size());
    const std::filesystem::path folder(rest.substr(0, end).empty() ? "." : rest.substr(0, end));
    const std::filesystem::path program = folder / name;
    std::error_code error;
    if (std::filesystem::is_regular_file(program, error) && access(program.c_str(), X_OK) == 0) {
      return true;
    }
    if (end == rest.size()) return false;
    rest.remove_prefix(end + 1);
  }
}

}  // namespace telkaro::test
