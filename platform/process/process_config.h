// What the process functions are started with: the start parameters, the directory the
// program's own path is made from, and the command interpreter for child programs.
#pragma once

#include <string>
#include <vector>

namespace telkaro {

struct ProcessConfig {
  std::string start_directory;          // DOS form, e.g. "A:\" (from the host cwd)
  std::vector<std::string> parameters;  // start parameters 1..n
  std::string comspec;                  // host path of the command interpreter
};

}  // namespace telkaro
