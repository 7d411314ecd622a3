// One DOS command line as the host command interpreter takes it: blank-separated words
// and the only redirection it supports, ">NUL". Other redirections (">FILE", ">>", "<")
// and pipes are refused, so a command line can never send output to a file or feed one
// command into another.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace telkaro::tools {

struct CommandLine {
  std::vector<std::string> words;  // code page 437, as written
  bool output_to_nul = false;
};

// False with `error` set for an unsupported redirection or a pipe.
bool ParseCommandLine(std::string_view text, CommandLine& command, std::string& error);

}  // namespace telkaro::tools
