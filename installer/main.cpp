// The installer program: the host platform around one installation run, and for
// --reboot=dosbox the start of DOSBox on the installed PC.
#include "installer/install_run.h"
#include "installer/installation_run.h"
#include "host/host_platform.h"
#include "dosbox/dosbox_reboot.h"

int main(int argc, char** argv) {
  // The program's one run; the reboot after it reads where AUTOEXEC.BAT went.
  static telkaro::InstallRun run;
  return telkaro::RunOnHost(
      argc, argv, [] { telkaro::RunInstallation(run); },
      [](const telkaro::HostConfig& config) {
        telkaro::tools::RebootIntoDosbox(config.drives, config.options.dosbox_conf,
                                         run.settings.AutoexecDir);
      });
}
