// Start parameters, environment, child programs and the ways a run ends.
//
// A child program is the host command interpreter, started without a shell (execve) with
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
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

#include "platform/console_io.h"
#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "platform/drive_map.h"
#include "platform/file_services.h"
#include "platform/process_state.h"
#include "platform/terminal.h"

extern char** environ;

namespace telkaro {

namespace {

HostConfig process_config;

bool IsHostExecutable(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// The project's own interpreter, installed beside the running executable.
std::string OwnInterpreter() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "telkaro-command";
  return (self.parent_path() / "telkaro-command").string();
}

std::string InterpreterPath() {
  const std::string& comspec = process_config.comspec;
  return IsHostExecutable(comspec) ? comspec : OwnInterpreter();
}

// Environment of the child: ours, with the drive map and the DOS directory set.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("TELKARO_DRIVES=") || text.starts_with("TELKARO_DOSDIR=")) continue;
    environment.emplace_back(text);
  }
  environment.push_back("TELKARO_DRIVES=" + ChildDriveMapText());
  environment.push_back("TELKARO_DOSDIR=" + Utf8OfCp437(CurrentDirectory()));
  return environment;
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

// In the forked child, before exec: says what failed on the child's output and ends it.
// The text is put together before fork (no allocation here).
[[noreturn]] void ChildFailed(const std::string& what) {
  const char* reason = std::strerror(errno);
  [[maybe_unused]] ssize_t ignored = write(2, what.data(), what.size());
  ignored = write(2, reason, std::strlen(reason));
  ignored = write(2, "\n", 1);
  _exit(127);
}

// The process group of the child that runs now (0: none), for the signal handlers.
volatile sig_atomic_t child_group = 0;

// Signals that end the installer: while a child runs, each first ends the child's group,
// then does what it did before.
constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
std::array<struct sigaction, kEndingSignals.size()> actions_before{};
std::array<bool, kEndingSignals.size()> handled{};

void EndChildGroupOnSignal(int signal_number) {
  const pid_t group = child_group;
  if (group > 0) kill(-group, SIGKILL);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (kEndingSignals[i] == signal_number) sigaction(signal_number, &actions_before[i], nullptr);
  }
  raise(signal_number);  // delivered to the earlier action once this handler returns
}

void WatchEndingSignals() {
  struct sigaction action {};
  action.sa_handler = EndChildGroupOnSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    handled[i] = false;
    if (sigaction(kEndingSignals[i], nullptr, &actions_before[i]) != 0) continue;
    if (actions_before[i].sa_handler == SIG_IGN) continue;  // an ignored signal ends nothing
    handled[i] = sigaction(kEndingSignals[i], &action, nullptr) == 0;
  }
}

void StopWatchingEndingSignals() {
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (handled[i]) sigaction(kEndingSignals[i], &actions_before[i], nullptr);
    handled[i] = false;
  }
}

// True once the child has ended; it is left unreaped, so its process id (the group's)
// cannot be taken by another process until ReapChild.
bool ChildHasEnded(pid_t child) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == child;
}

void ReapChild(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// Puts the child's output on the screen as it comes, until the child has ended; then
// what is left in the pipe. Never waits for the output's end once the child has ended.
void ShowOutputUntilEnd(pid_t child, int output) {
  // A descriptor that becomes readable when the child ends; without one (an old kernel)
  // the end is looked for every 50 ms.
  const int child_fd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  std::string pending;
  std::uint8_t previous = 0;
  char chunk[4096];
  bool output_open = true;
  const auto take = [&](bool& more) {
    const ssize_t got = read(output, chunk, sizeof chunk);
    more = got > 0;
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) output_open = false;
    if (got <= 0) return;
    pending.append(chunk, static_cast<std::size_t>(got));
    const std::size_t complete = CompleteUtf8Prefix(pending);
    ShowChildOutput(std::string_view(pending).substr(0, complete), previous);
    pending.erase(0, complete);
  };
  while (!ChildHasEnded(child)) {
    std::array<pollfd, 2> watched{};
    nfds_t count = 0;
    if (output_open) watched[count++] = {output, POLLIN, 0};
    if (child_fd >= 0) watched[count++] = {child_fd, POLLIN, 0};
    const int ready = poll(watched.data(), count, child_fd >= 0 ? -1 : 50);
    if (ready > 0 && output_open && watched[0].revents != 0) {
      bool more = false;
      take(more);
    }
  }
  // The rest of the group, if any, goes now; what the child wrote before its end is in
  // the pipe.
  kill(-child, SIGKILL);
  fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);
  for (bool more = output_open; more && output_open;) take(more);
  ShowChildOutput(pending, previous);
  if (child_fd >= 0) close(child_fd);
}

}  // namespace

void SetProcessConfig(const HostConfig& config) {
  process_config = config;
  // A relative COMSPEC names a file from the start folder; children start in other folders.
  std::string& comspec = process_config.comspec;
  if (!comspec.empty() && comspec.front() != '/') {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(comspec, error);
    if (!error) comspec = absolute.string();
  }
}
const HostConfig& ProcessConfig() {
  return process_config;
}

int ParamCount() {
  return static_cast<int>(process_config.parameters.size());
}

std::string ParamStr(int index) {
  if (index == 0) {
    std::string path = process_config.start_directory;
    if (path.empty() || path.back() != '\\') path += '\\';
    return path + "TELKARO.EXE";
  }
  if (index < 0 || index > ParamCount()) return "";
  return process_config.parameters[static_cast<std::size_t>(index - 1)];
}

std::string GetEnvironment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : Cp437(value);
}

std::int32_t MaxAvail() {
  return 0x10000000;
}

void RunCommandInterpreter(std::string_view command_line) {
  const std::string program = InterpreterPath();
  const std::string argument = Utf8OfCp437(command_line);
  const std::string folder = HostPathOf(CurrentDirectory());
  const std::vector<std::string> environment = ChildEnvironment();
  // Everything the child needs is prepared before fork.
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()),
                          nullptr};
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const std::string no_input = "telkaro: cannot give " + program + " an empty input: ";
  const std::string no_output = "telkaro: cannot pass on the output of " + program + ": ";
  const std::string no_folder =
      "telkaro: cannot enter the folder " + folder + " to run " + program + ": ";
  const std::string no_start = "telkaro: cannot start the command interpreter " + program + ": ";
  const pid_t installer = getpid();

  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return;
  std::fflush(nullptr);
  WatchEndingSignals();
  BreakAsSignal(true);
  const pid_t child = fork();
  if (child < 0) {
    BreakAsSignal(false);
    StopWatchingEndingSignals();
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    return;
  }
  if (child == 0) {
    setsid();  // its own session and process group, without the terminal
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != installer) _exit(127);  // the installer is already gone
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      if (handled[i]) sigaction(kEndingSignals[i], &actions_before[i], nullptr);
    }
    const int output = pipe_ends[1];
    if (dup2(output, 2) < 0) _exit(127);
    const int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, 0) < 0) ChildFailed(no_input);
    if (dup2(output, 1) < 0) ChildFailed(no_output);
    if (!folder.empty() && chdir(folder.c_str()) != 0) ChildFailed(no_folder);
    execve(program.c_str(), argv.data(), envp.data());
    ChildFailed(no_start);
  }
  child_group = child;
  close(pipe_ends[1]);
  ShowOutputUntilEnd(child, pipe_ends[0]);
  close(pipe_ends[0]);
  child_group = 0;
  ReapChild(child);
  BreakAsSignal(false);
  StopWatchingEndingSignals();
  ForgetHostState();
}

[[noreturn]] void EndRun(int exit_code) {
  throw RunEnded{exit_code};
}

[[noreturn]] void Reboot() {
  SetTextAttribute(7);
  EndRun(3);
}

}  // namespace telkaro
