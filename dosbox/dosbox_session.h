// One DOSBox session on the drives of the simulated PC: the host folders are mounted as the
// same drive letters (or the user's configuration mounts them), a list of DOS commands is
// run at its prompt, then a headless session is told to exit. DOSBox passes no exit code of a DOS
// program out, so the result of a session is only whether it ended by itself within its time bound,
// and its log.
//
// Each session has its own temporary folder (configuration file, HOME, log), removed
// afterwards, so that no user configuration of DOSBox is read. Video and sound are the
// SDL dummy drivers; the configuration turns sound and serial ports off and runs at
// cycles=max. A write-protected drive ("ro" in TELKARO_DRIVES) is mounted as a CD-ROM
// drive, the read-only drive kind DOSBox has.
#pragma once

#include <string>
#include <vector>

#include "platform/files/drive_mapping.h"

namespace telkaro::tools {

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
  // A session for a person: DOSBox gets our display, HOME and standard output and error and
  // starts in our current folder (where the user's configuration resolves its relative
  // folders). Otherwise it is headless (SDL dummy drivers, a HOME of its own, its output in
  // the log) and starts in its session folder.
  bool interactive = false;
};

enum class DosboxOutcome {
  kEnded,        // DOSBox ran the commands and ended by itself
  kTimedOut,     // stopped at the time bound (a DOS program waited for a key or looped)
  kFailed,       // DOSBox ended with an error status
  kInterrupted,  // SIGINT, SIGTERM or SIGHUP arrived while it ran; it was stopped
  kNotStarted,   // bad request, no DOSBox, or no temporary folder
};

struct DosboxResult {
  DosboxOutcome outcome = DosboxOutcome::kNotStarted;
  std::string message;  // what went wrong, for the user; "" when it ended
  std::string log;      // DOSBox's own standard output and error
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

// Runs the session and waits for it, at most `timeout_seconds`. While it waits, SIGINT,
// SIGTERM and SIGHUP stop DOSBox (which runs in a process group of its own) instead of
// leaving it behind.
DosboxResult RunDosbox(const DosboxRequest& request);

}  // namespace telkaro::tools
