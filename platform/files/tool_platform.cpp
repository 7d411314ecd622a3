// Start-up of the host tools on the file services alone (see tool_platform.h).
#include "platform/files/tool_platform.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/files/clock_setting.h"
#include "platform/files/drive_map.h"
#include "platform/files/drive_mapping.h"
#include "platform/files/platform_note.h"
#include "platform/files/signal_takeover.h"
#include "platform/names/cp437.h"

namespace telkaro {
namespace {

// A tool has no terminal of its own to restore: the two signals whose exit statuses the
// host contract names just end it.
void EndOnSignal(int signal_number) {
  _exit(signal_number == SIGINT ? 130 : 4);
}

}  // namespace

bool StartToolPlatform(FileServices& files, std::string& error) {
  std::vector<DriveMapping> drives;
  std::string map_text;
  if (!DrivesFromEnvironment(drives, map_text, error, DriveMapFrom::kInstaller)) return false;
  std::string start_directory;
  if (const char* dos_directory = std::getenv("TELKARO_DOSDIR");
      dos_directory != nullptr && *dos_directory != '\0') {
    start_directory = Cp437(dos_directory);
  } else {
    std::error_code fs_error;
    const std::filesystem::path cwd = std::filesystem::current_path(fs_error);
    if (fs_error || !DosFormOfHostFolder(drives, cwd, start_directory)) {
      error =
          "telkaro: TELKARO_DOSDIR is not set and the current folder lies on no drive of "
          "TELKARO_DRIVES";
      return false;
    }
  }
  if (!files.Start(drives, start_directory, error)) {
    error = "telkaro: " + error;
    return false;
  }
  // A tool reads no clock, but refuses a bad TELKARO_CLOCK as the installer does.
  if (const char* clock = std::getenv("TELKARO_CLOCK"); clock != nullptr && *clock != '\0') {
    FixedClock fixed;
    if (!ParseClockSetting(clock, fixed, error)) return false;
  }
  struct sigaction action {};
  action.sa_handler = EndOnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGHUP}) {
    struct sigaction before {};
    TakeOverSignal(signal_number, action, before);
  }
  // Its output is a transcript: which medium is in a drive with a set comes first.
  if (const std::vector<MediumChange> media = MediaInDrives(); !media.empty()) {
    std::fputs(PlatformNoteLine(MediaNote(media)).c_str(), stdout);
    std::fflush(stdout);
  }
  return true;
}

}  // namespace telkaro
