// What the process functions (process.h) keep of the host configuration: the start
// parameters and start directory that ParamCount and ParamStr answer with, and COMSPEC,
// made absolute, for RunCommandInterpreter. StartPlatform hands it over; only platform/
// includes this header.
#pragma once

#include "platform/host_platform.h"

namespace telkaro {

void SetProcessConfig(const HostConfig& config);

}  // namespace telkaro
