// The installer program: the host platform around one installation run, and for
// --reboot=dosbox the start of DOSBox on the installed PC.
#include "dosbox/dosbox_reboot.h"
#include "host/host_platform.h"
#include "installer/install_run.h"
#include "installer/installation_run.h"

int main(int argc, char** argv) {
  // The program's one run; the reboot after it reads where AUTOEXEC.BAT went.
  telkaro::InstallRun run;
  return telkaro::RunOnHost(
      argc, argv, [&run] { telkaro::RunInstallation(run); },
      [&run](const telkaro::HostConfig& config) {
        telkaro::tools::RebootIntoDosbox(config.named_drives, config.options.dosbox_conf,
                                         run.settings.AutoexecDir);
      });
}
