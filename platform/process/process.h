// Start parameters, environment, memory, child programs and the ways a run ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/terminal/run_end.h"

namespace telkaro {

int ParamCount();
// 0 is the program's own path in DOS form (the start directory + "\TELKARO.EXE").
std::string ParamStr(int index);
std::string GetEnvironment(std::string_view name);  // "" when unset
// The largest free heap block in bytes (a large value on the host).
std::int32_t MaxAvail();

// Runs the command interpreter named by COMSPEC with a DOS command line such as
// "/C QVX325_1.EXE -o >NUL", in the current DOS directory, and waits for it. Its output
// goes onto the screen at the cursor; its exit code is not examined. A child killed by a
// signal ends the run (exit 1) with a message on standard error.
void RunCommandInterpreter(std::string_view command_line);

// The reboot that ends a successful installation: attribute 7, then exit 3 with one line
// saying the PC would now restart.
[[noreturn]] void Reboot();

}  // namespace telkaro
