// The installer program: the host platform around one installation run, and for
// --reboot=dosbox the start of DOSBox on the installed PC.
#include "dosbox/dosbox_reboot.h"
#include "host/host_platform.h"
#include "installer/install_run.h"
#include "installer/installation_run.h"

namespace {

// The reboot's view of the run: where AUTOEXEC.BAT and the BBS went, and the lines.
telkaro::tools::RebootRequest RebootOf(const telkaro::InstallRun& run,
                                       const telkaro::HostConfig& config) {
  telkaro::tools::RebootRequest request;
  request.drives = config.named_drives;  // images as image files, for DOSBox
  request.dosbox_conf = config.options.dosbox_conf;
  request.autoexec_dir = run.settings.AutoexecDir;
  request.box_path = run.settings.BoxPath;
  request.listen_port = config.options.listen_port;
  for (int number = 1; number <= run.settings.LineCount; ++number) {
    const telkaro::LineConfig& line = telkaro::SelectLine(run.lines, number);
    request.lines.push_back({number, line.ComPort, line.IoBase, line.Irq});
  }
  return request;
}

}  // namespace

int main(int argc, char** argv) {
  // The program's one run; the reboot after it reads where AUTOEXEC.BAT went.
  telkaro::InstallRun run;
  return telkaro::RunOnHost(
      argc, argv, [&run] { telkaro::RunInstallation(run); },
      [&run](const telkaro::HostConfig& config) {
        telkaro::tools::RebootIntoDosbox(RebootOf(run, config));
      });
}
