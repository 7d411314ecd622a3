// "Rebooting" the simulated PC into DOSBox after a completed installation (--reboot=dosbox):
// DOSBox on the same drives, the new AUTOEXEC.BAT run in it as at a real start, so that the
// BBS variables and PATH are in effect and BOX starts the BBS.
#pragma once

#include <string>
#include <vector>

#include "platform/files/drive_mapping.h"

namespace telkaro::tools {

// Starts DOSBox for a person and waits until it ends: the user's configuration `dosbox_conf`
// when the drives came from one (--dosbox-conf), otherwise a generated one that mounts the same
// drives; then in it `autoexec_dir`'s drive, its root, and CALL `autoexec_dir`\AUTOEXEC.BAT
// ("C:" gives C:\AUTOEXEC.BAT). Where DOSBox is missing or cannot be started it says so on
// standard error. Returns true when DOSBox ran and ended by itself.
bool RebootIntoDosbox(const std::vector<DriveMapping>& drives, const std::string& dosbox_conf,
                      const std::string& autoexec_dir);

}  // namespace telkaro::tools
