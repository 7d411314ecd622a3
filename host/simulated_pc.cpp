// The record of what the simulated PC holds (see simulated_pc.h).
#include "host/simulated_pc.h"

#include "host/host_platform.h"

namespace telkaro {

SimulatedPc::SimulatedPc(const PcOptions& options) : files_(options.files) {}

SimulatedPc::~SimulatedPc() = default;

bool SimulatedPc::Start(const HostConfig& config, std::string& error) {
  process_.Start(config.process);
  if (!files_.Start(config.drives, config.process.start_directory, error)) {
    error = "telkaro: " + error;
    return false;
  }
  return console_.Start(config.console, error);
}

}  // namespace telkaro
