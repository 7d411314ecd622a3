// What every process runner of the tests starts from: the request for a program with its
// arguments, environment and folder, and the reading of its output as it comes.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/process/child_process.h"

namespace telkaro::test {

// `program` with `arguments`, in `folder`, with our environment and `environment` put in
// (`unset` taken out), every signal at its default. The caller sets the descriptors and
// the process group.
inline SpawnRequest ProgramRequest(const std::filesystem::path& program,
                                   const std::vector<std::string>& arguments,
                                   const std::map<std::string, std::string>& environment,
                                   const std::filesystem::path& folder,
                                   const std::vector<std::string>& unset = {}) {
  SpawnRequest request;
  request.argv = {program.string()};
  request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
  request.own_environment = true;
  request.environment = EnvironmentWith(
      std::vector<std::pair<std::string, std::string>>(environment.begin(), environment.end()),
      unset);
  request.folder = folder.string();
  request.default_signals = true;  // the tests signal it as from an interactive shell
  return request;
}

// Reads what is there into `sink`; false at the end of the output.
inline bool ReadInto(int fd, std::string& sink) {
  char buffer[65536];
  const ssize_t count = read(fd, buffer, sizeof buffer);
  if (count > 0) sink.append(buffer, static_cast<std::size_t>(count));
  return count > 0 || (count < 0 && (errno == EINTR || errno == EAGAIN));
}

}  // namespace telkaro::test
