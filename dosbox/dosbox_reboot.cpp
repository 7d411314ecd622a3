// The reboot into DOSBox (see dosbox_reboot.h).
#include "dosbox/dosbox_reboot.h"

#include <cstdio>
#include <vector>

#include "dosbox/dosbox_session.h"
#include "platform/files/cp437.h"

namespace telkaro::tools {

namespace {

void Say(const std::string& message) {
  std::fprintf(stderr, "telkaro: %s\n", message.c_str());
}

}  // namespace

bool RebootIntoDosbox(const std::vector<DriveMapping>& drives, const std::string& dosbox_conf,
                      const std::string& autoexec_dir) {
  const std::string not_started =
      "; the installation is complete, but the PC is not started in DOSBox. Start DOSBox on "
      "the same drives and run " +
      Utf8OfCp437(autoexec_dir) + "\\AUTOEXEC.BAT in it.";
  DosboxRequest request;
  request.drives = drives;
  request.configuration = dosbox_conf;
  request.interactive = true;
  request.timeout_seconds = 0;
  std::string error;
  std::vector<std::string> directory;
  // The AUTOEXEC.BAT's folder must be one DOSBox can reach by its DOS name.
  if (!DirectoryCommands(drives, autoexec_dir + "\\", directory, error)) {
    Say("cannot run the new AUTOEXEC.BAT in DOSBox: " + Utf8OfCp437(error) + not_started);
    return false;
  }
  request.commands = {directory[0], "CD \\", "CALL " + autoexec_dir + "\\AUTOEXEC.BAT"};
  std::fflush(stdout);
  const DosboxResult result = RunDosbox(request);
  switch (result.outcome) {
    case DosboxOutcome::kEnded:
      return true;
    case DosboxOutcome::kNotStarted:
      Say(result.message + not_started);
      return false;
    default:
      Say(result.message);
      return false;
  }
}

}  // namespace telkaro::tools
