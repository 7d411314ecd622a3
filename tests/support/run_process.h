// Running a built program as a child process for the process-level tests: arguments,
// extra environment variables, a working folder; standard output and error collected.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/host_file.h"

namespace telkaro::test {

struct ProcessResult {
  int exit_status = -1;  // the exit code, or 128 + signal
  std::string out;
  std::string err;
};

ProcessResult RunProcess(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         const std::filesystem::path& working_folder);

// True when a program `name` is found on PATH, as a shell looks it up.
bool ProgramOnPath(const std::string& name);

}  // namespace telkaro::test
