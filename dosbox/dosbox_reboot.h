// "Rebooting" the simulated PC into DOSBox after a completed installation (--reboot=dosbox):
// DOSBox on the same drives, the new AUTOEXEC.BAT run in it as at a real start, so that the
// BBS variables and PATH are in effect and BOX starts the BBS.
//
// The lines answer calls: plain DOS runs one program at a time, so a BBS of several lines is
// one DOSBox per line on the same drives (as it was one PC per line), each with the line's
// COM port as DOSBox's modem on a TCP port (dosbox_lines.h). The first such line's DOSBox is
// the PC itself; every further one runs without a window and starts its line's start batch
// (BOX.BAT with its line number) after the SET and PATH lines of AUTOEXEC.BAT: the
// environment of the booted PC, without the sysop's own commands, which run on the PC only.
//
// With a display (DISPLAY, WAYLAND_DISPLAY, or an SDL_VIDEODRIVER of the user's) the PC is a
// DOSBox window, the terminal's foreground job; the run ends when it is closed, and the
// other lines with it. Without one the PC runs without a window too, as a server for
// callers: AUTOEXEC.BAT, then its line's start batch, then it exits; the run ends when every
// line's DOSBox has ended. Such a DOSBox's own output goes into a log file that the messages
// name. SIGINT, SIGTERM and SIGHUP end every DOSBox.
#pragma once

#include <string>
#include <vector>

#include "dosbox/dosbox_lines.h"
#include "platform/files/drive_mapping.h"

namespace telkaro::tools {

struct RebootRequest {
  std::vector<DriveMapping> drives;
  // The user's configuration when the drives came from one (--dosbox-conf), else "": a
  // generated one mounts the same drives.
  std::string dosbox_conf;
  std::string autoexec_dir;  // "C:" for C:\AUTOEXEC.BAT
  std::string box_path;      // the BBS directory ("C:\BOX"), which holds the start batch
  std::vector<DosboxLine> lines;
  int listen_port = kDefaultListenPort;  // the TCP port of line 1; 0: no line takes calls
};

// Starts DOSBox as described above and waits until it has ended. What cannot be done (no
// DOSBox, a port in use, a line that DOSBox cannot host) is said on standard error, which
// line answers on which port on standard output. Returns true when DOSBox ran and ended by
// itself.
bool RebootIntoDosbox(const RebootRequest& request);

}  // namespace telkaro::tools
