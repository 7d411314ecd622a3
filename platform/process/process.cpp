// Start parameters, environment, child programs and the ways a run ends.
//
// A child program is the host command interpreter, started without a shell, with
// the DOS command line as its one argument, in the host folder of the current DOS
// directory, with TELKARO_DRIVES and TELKARO_DOSDIR in its environment and an empty
// standard input. Its standard output and error come back through a pipe and are put on
// the screen at the cursor, as a DOS program writes to the console; host line ends (a
// lone LF) become CR LF there. Afterwards the host folders may have changed: listings and
// measured drive bytes are forgotten.
//
// The child runs in a session and process group of its own, without the terminal. The
// installer waits for the child itself, not for the end of its output (a background
// process it left may hold that open), and ends the child's whole group once the child has
// ended, or when the installer is ended by a signal while the child runs; the child dies
// with the installer even when that is killed outright.
#include "platform/process/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/files/dos_files.h"
#include "platform/files/drive_map.h"
#include "platform/files/file_services.h"
#include "platform/files/signal_takeover.h"
#include "platform/names/cp437.h"
#include "platform/process/child_process.h"
#include "platform/process/process_state.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/ending_signals.h"
#include "platform/terminal/terminal.h"

namespace telkaro {

namespace {

ProcessState no_owner_state;
ProcessState* in_use = &no_owner_state;

// Why `path` cannot be started as a program; "" when it can.
std::string WhyNotExecutable(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return "does not exist";
  if (S_ISDIR(info.st_mode)) return "is a folder";
  if (!S_ISREG(info.st_mode) || access(path.c_str(), X_OK) != 0) return "is not executable";
  return "";
}

// The project's own interpreter, installed beside the running executable (looked up once:
// a memo of where this program lies, no state of the PC).
const std::string& OwnInterpreter() {
  static const std::string interpreter = [] {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::string("telkaro-command");
    return (self.parent_path() / "telkaro-command").string();
  }();
  return interpreter;
}

// COMSPEC when it names a host executable, else the own interpreter; a COMSPEC that is set
// but cannot be used is named once (on standard error, after the screen while it is drawn).
std::string InterpreterPath() {
  ProcessState& process = TheProcess();
  const std::string& comspec = process.config.comspec;
  if (comspec.empty()) return OwnInterpreter();
  const std::string why = WhyNotExecutable(comspec);
  if (why.empty()) return comspec;
  if (!process.comspec_refusal_reported) {
    process.comspec_refusal_reported = true;
    ReportProblem("telkaro: COMSPEC=" + comspec + " " + why +
                  "; the child programs run with telkaro's own command interpreter " +
                  OwnInterpreter());
  }
  return OwnInterpreter();
}

// Environment of the child: ours, with the drive map and the DOS directory set.
std::vector<std::string> ChildEnvironment() {
  return EnvironmentWith({{"TELKARO_DRIVES", ChildDriveMapText()},
                          {"TELKARO_DOSDIR", Utf8OfCp437(CurrentDirectory())}});
}

// Length of the longest prefix of `bytes` that ends on a UTF-8 character boundary.
std::size_t CompleteUtf8Prefix(std::string_view bytes) {
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;
}

// Puts the child's output on the screen; `previous` carries the last byte between calls.
void ShowChildOutput(std::string_view utf8, std::uint8_t& previous) {
  for (const char c : Cp437(utf8)) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == '\n' && previous != '\r') PutChar('\r');
    PutChar(byte);
    previous = byte;
  }
}

// The process group of the child that runs now (0: none), for the signal handlers. A plain
// static, not a field of the record: the handlers read it, and a handler can reach no record.
volatile sig_atomic_t child_group = 0;

// Signals that end the installer (ending_signals.h): while a child runs, each first ends
// the child's group, so that no process the child started outlives the run, then does what
// it did before. The actions before are plain statics for the same reason, by signal number.
std::array<struct sigaction, NSIG> actions_before{};
// Which signals the watch took over, by number.
using HandledSignals = std::array<bool, NSIG>;

void EndChildGroupOnSignal(int signal_number) {
  const pid_t group = child_group;
  if (group > 0) {
    kill(-group, SIGKILL);
    kill(group, SIGKILL);  // a child that has not yet made its own session
  }
  sigaction(signal_number, &actions_before[signal_number], nullptr);
  raise(signal_number);  // delivered to the earlier action once this handler returns
}

HandledSignals WatchEndingSignals() {
  struct sigaction action {};
  action.sa_handler = EndChildGroupOnSignal;
  sigemptyset(&action.sa_mask);
  HandledSignals handled{};
  for (const int signal_number : EndingSignals()) {
    handled[signal_number] = TakeOverSignal(signal_number, action, actions_before[signal_number]);
  }
  return handled;
}

void StopWatchingEndingSignals(const HandledSignals& handled) {
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (handled[signal_number]) sigaction(signal_number, &actions_before[signal_number], nullptr);
  }
}

// Puts the child's output on the screen as it comes, until the child has ended; then
// what is left in the pipe. Never waits for the output's end once the child has ended.
void ShowOutputUntilEnd(ChildProcess& child, int output) {
  std::string pending;
  std::uint8_t previous = 0;
  ChildWait wait;
  wait.inputs.push_back({output, [&](int fd) {
                           char chunk[4096];
                           const ssize_t got = read(fd, chunk, sizeof chunk);
                           if (got < 0) return errno == EINTR || errno == EAGAIN;
                           if (got == 0) return false;
                           pending.append(chunk, static_cast<std::size_t>(got));
                           const std::size_t complete = CompleteUtf8Prefix(pending);
                           ShowChildOutput(std::string_view(pending).substr(0, complete), previous);
                           pending.erase(0, complete);
                           return true;
                         }});
  WaitForChild(child, wait);
  ShowChildOutput(pending, previous);
}

// What a child that could not be started shows in place of its output.
std::string StartFailure(const SpawnFailure& failure, const std::string& program,
                         const std::string& folder) {
  std::string what;
  switch (failure.step) {
    case SpawnStep::kInput:
      what = "telkaro: cannot give " + program + " an empty input: ";
      break;
    case SpawnStep::kOutput:
      what = "telkaro: cannot pass on the output of " + program + ": ";
      break;
    case SpawnStep::kFolder:
      what = "telkaro: cannot enter the folder " + folder + " to run " + program + ": ";
      break;
    default:
      what = "telkaro: cannot start the command interpreter " + program + ": ";
      break;
  }
  return what + std::strerror(failure.error) + "\n";
}

// The report of a child killed by `signal_number`.
std::string KilledChild(const std::string& program, std::string_view command_line,
                        int signal_number) {
  const char* abbreviation = sigabbrev_np(signal_number);
  const std::string name = abbreviation != nullptr ? "SIG" + std::string(abbreviation)
                                                   : "signal " + std::to_string(signal_number);
  return "telkaro: the command interpreter " + program + " was killed by " + name +
         " while it ran \"" + Utf8OfCp437(command_line) +
         "\"; the installation stops here and is incomplete";
}

}  // namespace

ProcessState& TheProcess() {
  return *in_use;
}

ProcessServices::ProcessServices() : previous_(in_use) {
  in_use = &state_;
}

ProcessServices::~ProcessServices() {
  in_use = previous_;
}

void ProcessServices::Start(const ProcessConfig& config) {
  state_.config = config;
  // A relative COMSPEC names a file from the start folder; children start in other folders.
  std::string& comspec = state_.config.comspec;
  if (!comspec.empty() && comspec.front() != '/') {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(comspec, error);
    if (!error) comspec = absolute.string();
  }
}

int ParamCount() {
  return static_cast<int>(TheProcess().config.parameters.size());
}

std::string ParamStr(int index) {
  const ProcessConfig& config = TheProcess().config;
  if (index == 0) {
    std::string path = config.start_directory;
    if (path.empty() || path.back() != '\\') path += '\\';
    return path + "TELKARO.EXE";
  }
  if (index < 0 || index > ParamCount()) return "";
  return config.parameters[static_cast<std::size_t>(index - 1)];
}

std::string GetEnvironment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : Cp437(value);
}

std::int32_t MaxAvail() {
  return 0x10000000;
}

void RunCommandInterpreter(std::string_view command_line) {
  SpawnRequest request;
  request.argv = {InterpreterPath(), Utf8OfCp437(command_line)};
  request.own_environment = true;
  request.environment = ChildEnvironment();
  request.folder = HostPathOf(CurrentDirectory());
  // Nothing below a CD image is a host folder: a child started there starts beside it.
  if (const DriveState* drive = MappedDrive(CurrentDrive());
      drive != nullptr && std::filesystem::is_regular_file(drive->host_folder)) {
    request.folder = drive->host_folder.parent_path().string();
  }
  request.group = ChildGroup::kSession;  // its own session and process group, no terminal
  request.dies_with_parent = true;
  request.publish_pid = &child_group;

  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    std::uint8_t previous = 0;
    ShowChildOutput(StartFailure({SpawnStep::kOutput, errno}, request.argv[0], request.folder),
                    previous);
    return;
  }
  request.output = pipe_ends[1];
  request.error = pipe_ends[1];
  std::fflush(nullptr);
  const HandledSignals handled = WatchEndingSignals();
  BreakAsSignal(true);
  SpawnFailure failure;
  ChildProcess child = SpawnChild(request, failure);
  close(pipe_ends[1]);
  int status = 0;
  if (child.Started()) {
    ShowOutputUntilEnd(child, pipe_ends[0]);
    child_group = 0;
    status = child.Reap();
  } else {
    std::uint8_t previous = 0;
    ShowChildOutput(StartFailure(failure, request.argv[0], request.folder), previous);
  }
  close(pipe_ends[0]);
  BreakAsSignal(false);
  StopWatchingEndingSignals(handled);
  ForgetHostState();
  // A DOS program ends with an exit code, which is not examined; one killed by a signal
  // (from outside, by the memory limit) did not finish its work, and the installation
  // cannot go on as if it had.
  if (child.Started() && WIFSIGNALED(status)) {
    ReportProblem(KilledChild(request.argv[0], command_line, WTERMSIG(status)));
    EndRun(1);
  }
}

[[noreturn]] void Reboot() {
  SetTextAttribute(7);
  EndRun(3);
}

}  // namespace telkaro
