// telkaro-dosbox-command: a command interpreter for COMSPEC that runs the installer's
// child programs as real DOS programs inside DOSBox, for installing from a medium whose
// parts are DOS programs (self-extracting archive parts, the unzip program, the menu
// converter):
//   COMSPEC=/path/to/telkaro-dosbox-command telkaro BATCH
// The installer starts it with the DOS command line as one argument, e.g.
//   telkaro-dosbox-command "/C QVX325_1.EXE -o >NUL"
// with TELKARO_DRIVES and TELKARO_DOSDIR set. Every drive of TELKARO_DRIVES is mounted
// under its own letter (write-protected ones read-only), the DOS directory is made
// current, the command runs there, and DOSBox ends.
//
// Knobs: TELKARO_DOSBOX (the DOSBox program; default dosbox on PATH) and
// TELKARO_DOSBOX_TIMEOUT (seconds, default 120: a DOS program that waits for a key is
// stopped then). What the DOS program shows stays on DOSBox's invisible screen, and its
// exit code is lost, as DOSBox passes none out; the installer examines neither.
// Exit status: 0 the command ran and DOSBox ended, 1 DOSBox failed or was stopped at the
// time bound, 2 bad use or DOSBox could not be started. DOSBox killed by a signal (or this
// program stopped by one, which ends DOSBox first) ends this program by the same signal
// after its message: the DOS program did not finish, and the installer stops on a child
// killed by a signal.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dosbox/dosbox_session.h"
#include "platform/files/drive_map.h"
#include "platform/files/drive_mapping.h"
#include "platform/names/cp437.h"

namespace {

constexpr const char* kName = "telkaro-dosbox-command";
constexpr int kDefaultTimeoutSeconds = 120;

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kName, message.c_str());
  return status;
}

// Ends this program by `signal_number`, without a core file: the signal came to DOSBox.
void EndBySignal(int signal_number) {
  std::fflush(nullptr);
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal_number);
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The last `count` lines of DOSBox's log, for a failure message.
std::string LogTail(const std::string& log, int count) {
  std::size_t start = log.size();
  while (start > 0 && count >= 0) {
    start = log.rfind('\n', start - 1);
    if (start == std::string::npos) return log;
    --count;
  }
  return log.substr(start == 0 ? 0 : start + 1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace telkaro;
  std::string line;
  // The installer passes the command line as UTF-8; DOS texts are code page 437.
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + Cp437(argv[i]);
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line.size() < start + 2 || line[start] != '/' ||
      (line[start + 1] != 'C' && line[start + 1] != 'c')) {
    return Fail(2, "only \"/C COMMAND\" is supported (there is no interactive shell), e.g. " +
                       std::string(kName) + " \"/C MEN.BAT\"");
  }
  const std::size_t command_start = line.find_first_not_of(" \t", start + 2);
  if (command_start == std::string::npos) return Fail(2, "\"/C\" names no command");
  const std::string command = line.substr(command_start);

  tools::DosboxRequest request;
  std::string error;
  const std::string drive_map = Environment("TELKARO_DRIVES");
  if (!ParseDriveMap(drive_map, request.drives, error, DriveMapFrom::kInstaller)) {
    return Fail(2, "TELKARO_DRIVES: " + error +
                       " (example: TELKARO_DRIVES=\"A=$HOME/pc/a,ro;C=$HOME/pc/c\")");
  }
  std::string dos_directory = Environment("TELKARO_DOSDIR");
  if (dos_directory.empty()) {
    std::error_code fs_error;
    const std::filesystem::path cwd = std::filesystem::current_path(fs_error);
    if (fs_error || !DosFormOfHostFolder(request.drives, cwd, dos_directory)) {
      return Fail(2,
                  "TELKARO_DOSDIR is not set and the current folder lies on no drive of "
                  "TELKARO_DRIVES");
    }
  }
  if (!tools::DirectoryCommands(request.drives, dos_directory, request.commands, error)) {
    return Fail(2, error);
  }
  request.commands.push_back("CALL " + command);

  request.timeout_seconds = kDefaultTimeoutSeconds;
  if (const std::string timeout = Environment("TELKARO_DOSBOX_TIMEOUT"); !timeout.empty()) {
    char* end = nullptr;
    const long seconds = std::strtol(timeout.c_str(), &end, 10);
    if (*end != 0 || seconds < 1 || seconds > 86400) {
      return Fail(2, "TELKARO_DOSBOX_TIMEOUT must be a number of seconds from 1 to 86400");
    }
    request.timeout_seconds = static_cast<int>(seconds);
  }

  const tools::DosboxResult result = tools::RunDosbox(request);
  switch (result.outcome) {
    case tools::DosboxOutcome::kEnded:
      return 0;
    case tools::DosboxOutcome::kNotStarted:
      return Fail(2, result.message);
    default:
      Fail(1, result.message + " while running \"" + Utf8OfCp437(command) +
                  "\"; the end of its log:\n" + LogTail(result.log, 8));
      if (result.signal != 0) EndBySignal(result.signal);
      return 1;
  }
}
