// Setting up the installer's host platform: the drive map, the key source, the screen dump,
// the clock and the terminal, from the environment (main) or from a test; the SimulatedPc
// (simulated_pc.h) is started on it. The host tools
// start on the file services alone (tool_platform.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/host_options.h"
#include "host/simulated_pc.h"
#include "platform/files/drive_mapping.h"
#include "platform/process/process_config.h"
#include "platform/terminal/console_config.h"

namespace telkaro {

struct HostConfig {
  HostOptions options;  // the host command line and its environment twins
  // The drives the file services get: a diskette image stands there as the private folder
  // it was unpacked into (media_images.h).
  std::vector<DriveMapping> drives;
  // The drives as the map or the DOSBox configuration named them, images as image files
  // (what DOSBox is handed; after a complete run a drive with free= has the free space the
  // run left).
  std::vector<DriveMapping> named_drives;
  // The drive map as TELKARO_DRIVES text with absolute folders (also when the drives come
  // from a DOSBox configuration; in a preview it names the overlays), for starting a host
  // tool on the same drives. The installer's own children get the drive table's map of the
  // moment instead (ChildDriveMapText), with the free space that is left.
  std::string drive_map_text;
  ConsoleConfig console;
  ProcessConfig process;
  PcOptions pc;  // the parts' own options (tests change them)
};

// Builds the configuration from the parsed host options and the process environment. On
// error returns false with a message for standard error (the caller exits with 2).
bool LoadHostConfig(const HostOptions& options, HostConfig& config, std::string& error);

// The whole life of the installer process: ParseHostOptions (--help and --version print
// and exit 0, a refused option prints the usage on standard error and exits 2),
// LoadHostConfig and the locks on the writable drive folders (exit 2 with the message on
// standard error when either fails), the SimulatedPc started (likewise), `run`, catching
// RunEnded, the SimulatedPc's end, then for exit 3 the one line saying the installation is
// complete and the PC would now restart, and with --reboot=dosbox `reboot_into_dosbox` (the
// exit status stays 3). Returns the exit status for main. Without `reboot_into_dosbox`,
// --reboot=dosbox is refused with a message after the run. A run with --preview, --plan or
// --changes is watched: the SimulatedPc and the run in a child process, the record and the
// plan written here however it ends (RunWatched), and a run ended by a signal ends this
// process by the same signal.
int RunOnHost(int argc, char** argv, const std::function<void()>& run,
              const std::function<void(const HostConfig& config)>& reboot_into_dosbox = {});

}  // namespace telkaro
