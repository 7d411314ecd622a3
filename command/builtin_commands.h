// The internal commands of the host command interpreter: exactly those the generated
// batches of the installation use.
//
//   COPY SOURCE [DEST]   one file or a mask; DEST a file name or a directory (default:
//                        the current directory). No switches, no "+" concatenation.
//   DEL NAME             one file or a mask ("*.*" is refused: DOS would ask first).
//   ECHO OFF | ON | text
//   REM text
#pragma once

#include <string>
#include <vector>

namespace telkaro::tools {

// True when `word` (any case) names one of the internal commands.
bool IsBuiltinCommand(const std::string& word);

// Runs the internal command words[0] with its arguments; `echo_on` is the batch's echo
// state (ECHO OFF/ON changes it). Returns the exit status (0 done, 1 failed).
int RunBuiltinCommand(const std::vector<std::string>& words, bool& echo_on);

}  // namespace telkaro::tools
