// One DOSBox session on the drives of the simulated PC: the host folders are mounted as the
// same drive letters (or the user's configuration mounts them), a list of DOS commands is
// run at its prompt, then a headless session is told to exit. DOSBox passes no exit code of a DOS
// program out, so the result of a session is only whether it ended by itself within its time bound,
// and its log.
//
// Each session has its own temporary folder (configuration file, HOME, log), removed
// afterwards, so that no user configuration of DOSBox is read. Video and sound are the
// SDL dummy drivers (headless); the configuration turns sound and serial ports off (unless
// the request gives serial settings) and runs at cycles=max. A write-protected drive ("ro" in
// TELKARO_DRIVES) is mounted as a CD-ROM drive, the read-only drive kind DOSBox has; a
// writable one with the free space and size the installer sees (dosbox_geometry.h).
#pragma once

#include <string>
#include <vector>

#include "platform/files/drive_mapping.h"

namespace telkaro::tools {

// How DOSBox meets the person at the host.
enum class DosboxDisplay {
  // A child command: SDL dummy drivers, a HOME of its own, its output in the session's log,
  // started in its session folder, told to exit after the commands.
  kHeadless,
  // For a person: our display, HOME, standard output and error, started in our current
  // folder (where the user's configuration resolves its relative folders). It is the
  // terminal's foreground job while it runs (as a shell runs a job), so that it may use the
  // terminal; the terminal and its modes are taken back afterwards.
  kWindow,
  // A server for callers where there is no display: the SDL dummy drivers, our HOME, started
  // in our current folder, its output in `log_path` (kept), told to exit after the commands.
  kServer,
};

struct DosboxRequest {
  std::vector<DriveMapping> drives;
  // DOS commands in order, e.g. {"C:", "CD \\BOX", "CALL MEN.BAT"}. A batch file must be
  // started with CALL: started plainly it would replace the session's own command list.
  std::vector<std::string> commands;
  int timeout_seconds = 120;   // 0: no bound
  std::string dosbox_program;  // host path; "" = TELKARO_DOSBOX, else dosbox on PATH
  // The user's DOSBox configuration, which mounts the drives itself; "" = a generated one
  // that mounts `drives`.
  std::string configuration;
  DosboxDisplay display = DosboxDisplay::kHeadless;
  std::string log_path;  // kServer: where DOSBox's output goes
  // The [serial] section of the session (dosbox_lines.h); "" = every port disabled in a
  // generated configuration, the user's own settings in theirs. With the user's
  // configuration it goes with the commands into a second configuration file, read after
  // theirs.
  std::string serial_section;
};

enum class DosboxOutcome {
  kEnded,        // DOSBox ran the commands and ended by itself
  kTimedOut,     // stopped at the time bound (a DOS program waited for a key or looped)
  kFailed,       // DOSBox ended with an error status
  kInterrupted,  // SIGINT, SIGTERM or SIGHUP arrived while it ran; it was ended
  kNotStarted,   // bad request, no DOSBox, or no temporary folder
};

struct DosboxResult {
  DosboxOutcome outcome = DosboxOutcome::kNotStarted;
  std::string message;  // what went wrong, for the user; "" when it ended
  std::string log;      // DOSBox's own standard output and error
  int signal = 0;       // the signal that ended DOSBox, or the stop signal noted; 0: none
};

// The host path of the DOSBox program to use: TELKARO_DOSBOX when set, else "dosbox"
// found on PATH; "" when there is none.
std::string FindDosbox();

// Checks the drives for a session: letters A to Y (Z is DOSBox's own drive), host folders
// that exist and whose names DOSBox's mount command can take. "" when they can be used.
std::string CheckDrives(const std::vector<DriveMapping>& drives);

// The commands that make `dos_directory` ("C:\BOX") current: {"C:", "CD \BOX"}. Returns
// false when it is not an existing directory on one of `drives` made of plain ASCII DOS
// names.
bool DirectoryCommands(const std::vector<DriveMapping>& drives, const std::string& dos_directory,
                       std::vector<std::string>& commands, std::string& error);
// The bytes of the file `name` (upper case: "AUTOEXEC.BAT") in the DOS directory
// `dos_directory` ("C:\") on `drives`, its name found as the installer finds names; ""
// when it is not there or cannot be read.
std::string DosFileText(const std::vector<DriveMapping>& drives, const std::string& dos_directory,
                        const std::string& name);

// While one lives, SIGINT, SIGTERM and SIGHUP are noted instead of ending the program, and
// the waits of DOSBox sessions end on them (their DOSBox is ended); one we were started
// ignoring stays ignored.
class DosboxStopSignals {
 public:
  DosboxStopSignals();
  ~DosboxStopSignals();
  DosboxStopSignals(const DosboxStopSignals&) = delete;
  DosboxStopSignals& operator=(const DosboxStopSignals&) = delete;
  static int Noted();  // the signal noted, 0 for none
};

// "DOSBox was ended (Control-C)": the message for a DOSBox ended by that stop signal.
std::string DosboxEndedMessage(int signal_number);

// One started DOSBox. It runs in a process group of its own and dies with this process
// (killed outright, we could not end it). Destroying the session ends a DOSBox that still
// runs, gives the terminal back and removes the session folder.
class DosboxSession {
 public:
  DosboxSession();
  ~DosboxSession();
  DosboxSession(const DosboxSession&) = delete;
  DosboxSession& operator=(const DosboxSession&) = delete;

  // Starts DOSBox; false with `failure` saying why (kNotStarted, or kFailed with the status
  // of a start that failed once the child existed).
  bool Start(const DosboxRequest& request, DosboxResult& failure);
  // Waits until DOSBox ends, the request's time bound passes or a stop signal is noted
  // (within a DosboxStopSignals); then it is ended, first politely.
  DosboxResult Wait();
  // Ends DOSBox (SIGTERM, SIGKILL after 2 s) when it still runs.
  void End();
  bool HasEnded() const;

 private:
  struct State;
  State* state_;
};

// Starts the session and waits for it, at most `timeout_seconds`, within a
// DosboxStopSignals: SIGINT, SIGTERM and SIGHUP end DOSBox instead of leaving it behind.
DosboxResult RunDosbox(const DosboxRequest& request);

}  // namespace telkaro::tools
