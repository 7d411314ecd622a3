// A headless DOSBox session on the simulated PC's drives, with a time bound.
//
// DOSBox runs as a child in its own process group, without a shell (execve), with
// standard input from /dev/null and its standard output and error in a log file of the
// session folder: its chatter must not reach the installer's screen. The wait sleeps on
// a pidfd (or in short naps where there is none) until DOSBox ends, the time bound passes
// or a stop signal arrives; then the whole group is ended, first politely.
#include "tools/dosbox-command/dosbox_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/dos_names.h"

extern char** environ;

namespace telkaro::tools {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Sound, serial ports and joystick off; as fast as the host allows.
constexpr const char* kConfiguration =
    "[sdl]\nfullscreen=false\noutput=surface\n"
    "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
    "[cpu]\ncore=auto\ncycles=max\n"
    "[mixer]\nnosound=true\n"
    "[sblaster]\nsbtype=none\n"
    "[gus]\ngus=false\n"
    "[speaker]\npcspeaker=false\ntandy=off\n"
    "[midi]\nmpu401=none\n"
    "[joystick]\njoysticktype=none\n"
    "[serial]\nserial1=disabled\nserial2=disabled\nserial3=disabled\nserial4=disabled\n"
    "[autoexec]\n";

constexpr std::size_t kLogLimit = 64 * 1024;  // the end of a longer log is kept

volatile sig_atomic_t stop_signal = 0;

void NoteStopSignal(int signal_number) {
  stop_signal = signal_number;
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// A DOS name DOSBox can find on the host: valid 8.3 and plain ASCII.
bool IsPlainDosName(const std::string& name) {
  return IsValidDosName(name) &&
         std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
}

// Bytes of the files below `folder`, for a drive with a simulated size only.
std::int64_t FolderBytes(const fs::path& folder) {
  std::int64_t bytes = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code size_error;
    if (it->is_regular_file(size_error)) {
      const std::uintmax_t size = it->file_size(size_error);
      if (!size_error) bytes += static_cast<std::int64_t>(size);
    }
  }
  return bytes;
}

std::string MountCommand(const DriveMapping& drive) {
  std::error_code error;
  const fs::path folder = fs::absolute(drive.host_folder, error);
  std::string command = std::string("MOUNT ") + drive.letter + " \"" + folder.string() + "\"";
  if (drive.read_only) return command + " -t cdrom";
  if (drive.free || drive.size) {
    std::int64_t free = drive.free ? *drive.free : *drive.size - FolderBytes(folder);
    if (free < 0) free = 0;
    command += " -freesize " + std::to_string(free / (1024 * 1024));
  }
  return command;
}

// The host folder of the DOS directory `components` below `root`, matched ignoring case
// as DOSBox matches them; false when one is missing.
bool FindHostFolder(fs::path root, const std::vector<std::string>& components) {
  for (const std::string& component : components) {
    bool found = false;
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end && !found;
         it.increment(error)) {
      std::string name = it->path().filename().string();
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      std::error_code kind_error;
      if (name == component && it->is_directory(kind_error)) {
        root = it->path();
        found = true;
      }
    }
    if (!found) return false;
  }
  return true;
}

std::string ReadLog(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (log.size() > kLogLimit) log.erase(0, log.size() - kLogLimit);
  return log;
}

// Environment of DOSBox: ours, with its own HOME and the SDL dummy drivers.
std::vector<std::string> SessionEnvironment(const fs::path& home) {
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("HOME=") || text.starts_with("SDL_VIDEODRIVER=") ||
        text.starts_with("SDL_AUDIODRIVER=") || text.starts_with("XDG_CONFIG_HOME=")) {
      continue;
    }
    environment.emplace_back(text);
  }
  environment.push_back("HOME=" + home.string());
  environment.push_back("SDL_VIDEODRIVER=dummy");
  environment.push_back("SDL_AUDIODRIVER=dummy");
  return environment;
}

// Ends the process group of `child`: SIGTERM, then SIGKILL after a grace period.
void EndGroup(pid_t child, int& status) {
  kill(-child, SIGTERM);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < deadline) {
    if (waitpid(child, &status, WNOHANG) == child) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(-child, SIGKILL);
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// Waits until the child ends (true), or the deadline passes or a stop signal arrives.
bool WaitForChild(pid_t child, Clock::time_point deadline, int& status) {
#ifdef SYS_pidfd_open
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
#else
  const int pidfd = -1;
#endif
  bool ended = false;
  while (!ended && stop_signal == 0) {
    const pid_t got = waitpid(child, &status, WNOHANG);
    if (got == child || (got < 0 && errno != EINTR)) {
      ended = true;
      break;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    if (pidfd >= 0) {
      pollfd wait_on{pidfd, POLLIN, 0};
      poll(&wait_on, 1, static_cast<int>(std::min<long long>(left, 1000)));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<long long>(left, 20)));
    }
  }
  if (pidfd >= 0) close(pidfd);
  return ended;
}

// Stop signals end the session instead of the program while DOSBox runs.
struct StopSignals {
  struct sigaction previous[3];
  static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
  StopSignals() {
    stop_signal = 0;
    struct sigaction action {};
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &previous[i]);
  }
  ~StopSignals() {
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &previous[i], nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
};

struct SessionFolder {
  fs::path path;
  SessionFolder() {
    std::string pattern = (fs::temp_directory_path() / "telkaro-dosbox-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~SessionFolder() {
    std::error_code error;
    if (!path.empty()) fs::remove_all(path, error);
  }
  SessionFolder(const SessionFolder&) = delete;
  SessionFolder& operator=(const SessionFolder&) = delete;
};

}  // namespace

std::string FindDosbox() {
  if (const char* given = std::getenv("TELKARO_DOSBOX"); given != nullptr && *given != 0) {
    return IsExecutableFile(given) ? std::string(given) : std::string();
  }
  const char* path = std::getenv("PATH");
  const std::string folders = path == nullptr ? "/usr/bin:/bin" : path;
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, end - start);
    start = end + 1;
    const std::string candidate = (folder.empty() ? "." : folder) + "/dosbox";
    if (IsExecutableFile(candidate)) return candidate;
  }
  return "";
}

std::string CheckDrives(const std::vector<DriveMapping>& drives) {
  if (drives.empty()) return "no drive to mount";
  for (const DriveMapping& drive : drives) {
    const std::string name = std::string(1, drive.letter) + ":";
    if (drive.letter < 'A' || drive.letter > 'Y') {
      return "drive " + name + " cannot be mounted: Z: is DOSBox's own drive";
    }
    for (const char c : drive.host_folder) {
      if (c == '"' || static_cast<unsigned char>(c) < ' ') {
        return "the folder of drive " + name +
               " has a double quote or a control character in its name, which DOSBox's "
               "mount command cannot take";
      }
    }
    std::error_code error;
    if (!fs::is_directory(drive.host_folder, error)) {
      return "the folder " + drive.host_folder + " of drive " + name + " does not exist";
    }
  }
  return "";
}

bool DirectoryCommands(const std::vector<DriveMapping>& drives, const std::string& dos_directory,
                       std::vector<std::string>& commands, std::string& error) {
  const std::string& text = dos_directory;
  const char letter =
      text.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  const DriveMapping* mapped = nullptr;
  for (const DriveMapping& drive : drives) {
    if (drive.letter == letter) mapped = &drive;
  }
  if (text.size() < 3 || text[1] != ':' || text[2] != '\\' || mapped == nullptr) {
    error = "the DOS directory \"" + text + "\" is not an absolute path on a mapped drive";
    return false;
  }
  std::string rest = text.substr(3);
  while (!rest.empty() && rest.back() == '\\') rest.pop_back();
  std::vector<std::string> components;
  std::size_t start = 0;
  while (!rest.empty() && start <= rest.size()) {
    const std::size_t end = std::min(rest.find('\\', start), rest.size());
    std::string name = rest.substr(start, end - start);
    if (!IsPlainDosName(name)) {
      error = "the DOS directory \"" + text +
              "\" is not made of plain ASCII DOS names, which DOSBox needs to find it";
      return false;
    }
    components.push_back(UpcasedDos(name));
    start = end + 1;
  }
  // DOSBox would run the command in the drive's root after a failing CD.
  if (!FindHostFolder(mapped->host_folder, components)) {
    error = "the DOS directory \"" + text + "\" does not exist";
    return false;
  }
  commands = {std::string(1, letter) + ":", "CD \\" + rest};
  return true;
}

DosboxResult RunDosbox(const DosboxRequest& request) {
  DosboxResult result;
  const std::string program =
      request.dosbox_program.empty() ? FindDosbox() : request.dosbox_program;
  if (!IsExecutableFile(program)) {
    result.message = std::getenv("TELKARO_DOSBOX") != nullptr && request.dosbox_program.empty()
                         ? "TELKARO_DOSBOX does not name an executable DOSBox program"
                         : "DOSBox is not installed (Debian package dosbox), or set TELKARO_DOSBOX";
    return result;
  }
  if (std::string fault = CheckDrives(request.drives); !fault.empty()) {
    result.message = fault;
    return result;
  }
  const SessionFolder session;
  if (session.path.empty()) {
    result.message = std::string("no temporary folder for DOSBox: ") + std::strerror(errno);
    return result;
  }
  const fs::path home = session.path / "home";
  const fs::path log = session.path / "dosbox.log";
  std::error_code error;
  fs::create_directory(home, error);

  // A generated configuration takes the mounts and commands in its [autoexec] section (the
  // command line holds only a few -c commands); the user's gets them as -c commands.
  std::vector<std::string> arguments = {program, "-conf"};
  std::vector<std::string> commands = request.commands;
  if (!request.interactive) commands.push_back("EXIT");
  if (request.configuration.empty()) {
    const fs::path configuration = session.path / "dosbox.conf";
    std::ofstream file(configuration);
    file << kConfiguration;
    for (const DriveMapping& drive : request.drives) file << MountCommand(drive) << '\n';
    for (const std::string& command : commands) file << command << '\n';
    file.close();
    arguments.push_back(configuration.string());
  } else {
    arguments.push_back(request.configuration);
    for (const std::string& command : commands) arguments.insert(arguments.end(), {"-c", command});
  }
  std::vector<std::string> environment;
  if (request.interactive) {
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      environment.emplace_back(*entry);
    }
  } else {
    environment = SessionEnvironment(home);
  }
  std::error_code cwd_error;
  const std::string start_folder =
      request.interactive ? fs::current_path(cwd_error).string() : session.path.string();
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const std::string log_name = log.string();
  const bool own_output = !request.interactive;

  const StopSignals stop_signals;
  const Clock::time_point deadline =
      request.timeout_seconds > 0 ? Clock::now() + std::chrono::seconds(request.timeout_seconds)
                                  : Clock::time_point::max();
  const pid_t child = fork();
  if (child < 0) {
    result.message = std::string("cannot start DOSBox: ") + std::strerror(errno);
    return result;
  }
  if (child == 0) {
    setpgid(0, 0);
    const int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, 0) < 0 || chdir(start_folder.c_str()) != 0) _exit(126);
    if (own_output) {
      const int output = open(log_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (output < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0) _exit(126);
    }
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  setpgid(child, child);
  int status = 0;
  const bool ended = WaitForChild(child, deadline, status);
  if (!ended) EndGroup(child, status);
  result.log = ReadLog(log);

  if (!ended && stop_signal != 0) {
    result.outcome = DosboxOutcome::kInterrupted;
    result.message = "stopped by signal " + std::to_string(stop_signal);
  } else if (!ended) {
    result.outcome = DosboxOutcome::kTimedOut;
    result.message = "DOSBox did not end within " + std::to_string(request.timeout_seconds) +
                     " s (a DOS program waits for a key or loops); it was stopped";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    result.outcome = DosboxOutcome::kEnded;
  } else {
    result.outcome = DosboxOutcome::kFailed;
    result.message = WIFEXITED(status)
                         ? "DOSBox ended with status " + std::to_string(WEXITSTATUS(status))
                         : "DOSBox ended by signal " + std::to_string(WTERMSIG(status));
  }
  return result;
}

}  // namespace telkaro::tools
