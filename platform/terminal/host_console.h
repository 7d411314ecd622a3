// The console half of the host platform (screen, terminal, keyboard, clock), started
// and stopped by the SimulatedPc (host/simulated_pc.h). Started by the host start alone.
#pragma once

#include <string>

#include "platform/terminal/console_config.h"

namespace telkaro {

// Screen model reset, terminal (when config.use_terminal) taken over lazily, key source,
// key recording, screen dump, clock and delays set up from the config.
bool StartHostConsole(const ConsoleConfig& config, std::string& error);
// Final screen dump, terminal restored. Safe to call more than once.
void StopHostConsole();

}  // namespace telkaro
