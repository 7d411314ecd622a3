// What the process functions (process.h) keep of the host configuration: the start
// parameters and start directory that ParamCount and ParamStr answer with, and COMSPEC,
// made absolute, for RunCommandInterpreter. The SimulatedPc hands it over; only the platform's
// start includes this header.
#pragma once

#include "platform/process/process_config.h"

namespace telkaro {

void SetProcessConfig(const ProcessConfig& config);

}  // namespace telkaro
