// Running commands in the host command interpreter: internal commands, batch files and
// programs, found by a DOS path or by a name in the current directory (".COM", ".EXE" and
// ".BAT" tried in this order when the name has no extension). Programs are recognised by
// their content (program_kind.h). Nothing else runs: an unknown command or program is
// refused with a message and exit status 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace telkaro::tools {

struct CommandResult {
  int status = 0;        // 0 done, 1 failed or refused
  bool refused = false;  // the command could not be run at all (a batch stops there)
};

// Runs one command line (without the interpreter's "/C"). In a batch file `echo_on` is
// the batch's echo state and `in_batch` is true; a batch file cannot start another one.
CommandResult RunCommandText(std::string_view text, bool in_batch, bool& echo_on);

// Runs a batch file line by line with its parameters (%0 the batch's name, %1.. the
// parameters). Returns the exit status: 0 when every line ran, 1 otherwise.
int RunBatchFile(const std::string& path, const std::vector<std::string>& parameters);

}  // namespace telkaro::tools
