// The configuration the running process was started with: start parameters, start
// directory, COMSPEC and the drive map text passed on to child programs. Set by
// StartPlatform; internal to platform/.
#pragma once

#include "platform/host_platform.h"

namespace telkaro {

void SetProcessConfig(const HostConfig& config);
const HostConfig& ProcessConfig();

}  // namespace telkaro
