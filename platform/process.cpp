// Start parameters, environment, child programs and the ways a run ends.
//
// A child program is the host command interpreter, started without a shell (execve) with
// the DOS command line as its one argument, in the host folder of the current DOS
// directory, with TELKARO_DRIVES and TELKARO_DOSDIR in its environment and an empty
// standard input. Its standard output and error come back through a pipe and are put on
// the screen at the cursor, as a DOS program writes to the console; host line ends (a
// lone LF) become CR LF there. Afterwards the host folders may have changed: listings and
// measured drive bytes are forgotten.
#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

[[noreturn]] void ChildFailed(int output, const char* what, const std::string& program) {
  const std::string message =
      "telkaro: cannot " + std::string(what) + " " + program + ": " + std::strerror(errno) + "\n";
  [[maybe_unused]] const ssize_t ignored = write(output, message.data(), message.size());
  _exit(127);
}

}  // namespace

void SetProcessConfig(const HostConfig& config) {
  process_config = config;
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

  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    return;
  }
  if (child == 0) {
    const int output = pipe_ends[1];
    const int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, 0) < 0) ChildFailed(output, "open /dev/null for", program);
    if (dup2(output, 1) < 0 || dup2(output, 2) < 0) ChildFailed(output, "redirect", program);
    if (!folder.empty() && chdir(folder.c_str()) != 0)
      ChildFailed(2, "enter the folder of", program);
    execve(program.c_str(), argv.data(), envp.data());
    ChildFailed(2, "start the command interpreter", program);
  }
  close(pipe_ends[1]);
  std::string pending;
  std::uint8_t previous = 0;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(pipe_ends[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    pending.append(chunk, static_cast<std::size_t>(got));
    const std::size_t complete = CompleteUtf8Prefix(pending);
    ShowChildOutput(std::string_view(pending).substr(0, complete), previous);
    pending.erase(0, complete);
  }
  ShowChildOutput(pending, previous);
  close(pipe_ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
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
