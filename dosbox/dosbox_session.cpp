// A headless DOSBox session on the simulated PC's drives, with a time bound.
//
// DOSBox runs as a child in its own process group, without a shell, with standard input
// from /dev/null and its standard output and error in a log file of the session folder:
// its chatter must not reach the installer's screen. The wait lasts until DOSBox ends, the
// time bound passes or a stop signal arrives; then the whole group is ended, first politely.
#include "dosbox/dosbox_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

#include "platform/files/dos_names.h"
#include "platform/files/dos_path.h"
#include "platform/files/dos_path_text.h"
#include "platform/files/drive_map.h"
#include "platform/files/media_image.h"
#include "platform/process/child_process.h"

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

std::string MountCommand(const DriveMapping& drive) {
  std::error_code error;
  std::string fault;
  const MediumKind kind = MediumKindOfPath(drive.host_folder, fault);
  if (kind == MediumKind::kIsoImage || kind == MediumKind::kDisketteImage) {
    // Images go to DOSBox as they are, a set of them in order (Ctrl-F4 changes them there).
    std::string command = std::string("IMGMOUNT ") + drive.letter;
    command += " \"" + fs::absolute(drive.host_folder, error).string() + "\"";
    for (const std::string& medium : drive.other_media) {
      command += " \"" + fs::absolute(medium, error).string() + "\"";
    }
    return command + (kind == MediumKind::kIsoImage ? " -t iso" : " -t floppy");
  }
  const fs::path folder = fs::absolute(drive.host_folder, error);
  std::string command = std::string("MOUNT ") + drive.letter + " \"" + folder.string() + "\"";
  if (drive.read_only) return command + " -t cdrom";
  if (const std::optional<std::int64_t> free = SimulatedFreeAtStart(drive)) {
    command += " -freesize " + std::to_string(*free / (1024 * 1024));
  }
  return command;
}

std::string ReadLog(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (log.size() > kLogLimit) log.erase(0, log.size() - kLogLimit);
  return log;
}

// Environment of DOSBox: ours, with its own HOME and the SDL dummy drivers.
std::vector<std::string> SessionEnvironment(const fs::path& home) {
  return EnvironmentWith(
      {{"HOME", home.string()}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}},
      {"XDG_CONFIG_HOME"});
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
    std::vector<std::string> members = {drive.host_folder};
    members.insert(members.end(), drive.other_media.begin(), drive.other_media.end());
    for (const std::string& member : members) {
      for (const char c : member) {
        if (c == '"' || static_cast<unsigned char>(c) < ' ') {
          return "the folder or image of drive " + name +
                 " has a double quote or a control character in its name, which DOSBox's "
                 "mount command cannot take";
        }
      }
      std::error_code error;
      if (!fs::is_directory(member, error) && !fs::is_regular_file(member, error)) {
        return "the folder " + member + " of drive " + name + " does not exist";
      }
    }
  }
  return "";
}

bool DirectoryCommands(const std::vector<DriveMapping>& drives, const std::string& dos_directory,
                       std::vector<std::string>& commands, std::string& error) {
  const std::string& text = dos_directory;
  const int number = DriveOfPath(text);
  const DriveMapping* mapped = nullptr;
  for (const DriveMapping& drive : drives) {
    if (number != 0 && drive.letter == DriveLetter(number)) mapped = &drive;
  }
  if (mapped == nullptr || text.size() < 3 || text[2] != '\\') {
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
    components.push_back(UpcasedGerman(name));
    start = end + 1;
  }
  // DOSBox would run the command in the drive's root after a failing CD. The directory is
  // looked up as the installer looks it up.
  DriveState drive;
  std::error_code fs_error;
  drive.host_folder = fs::canonical(mapped->host_folder, fs_error);
  fs::path folder;
  // On an image DOSBox reads the directory itself.
  if (fs::is_regular_file(drive.host_folder, fs_error)) {
    commands = {std::string(1, DriveLetter(number)) + ":", "CD \\" + rest};
    return true;
  }
  if (fs_error || !HostFolderOf(drive, components, folder)) {
    error = "the DOS directory \"" + text + "\" does not exist";
    return false;
  }
  commands = {std::string(1, DriveLetter(number)) + ":", "CD \\" + rest};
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
  std::error_code cwd_error;
  SpawnRequest spawn;
  spawn.argv = arguments;
  spawn.own_environment = !request.interactive;
  if (!request.interactive) spawn.environment = SessionEnvironment(home);
  spawn.folder = request.interactive ? fs::current_path(cwd_error).string() : session.path.string();
  spawn.group = ChildGroup::kOwn;
  // Killed outright, we could not end DOSBox, which would run on (a DOS program that waits
  // for a key never ends).
  spawn.dies_with_parent = true;
  int log_fd = -1;
  if (!request.interactive) {
    log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    spawn.output = log_fd;
    spawn.error = log_fd;
  }

  const StopSignals stop_signals;
  ChildWait wait;
  if (request.timeout_seconds > 0) {
    wait.deadline = Clock::now() + std::chrono::seconds(request.timeout_seconds);
  }
  wait.grace = std::chrono::seconds(2);
  wait.stop = &stop_signal;
  SpawnFailure failure{SpawnStep::kOutput, errno};
  ChildProcess child;
  if (request.interactive || log_fd >= 0) child = SpawnChild(spawn, failure);
  if (log_fd >= 0) close(log_fd);
  if (!child.Started() && failure.step == SpawnStep::kSystem) {
    result.message = std::string("cannot start DOSBox: ") + std::strerror(failure.error);
    return result;
  }
  bool ended = true;
  int status = 0;
  if (child.Started()) {
    ended = WaitForChild(child, wait) == WaitEnd::kEnded;
    status = child.Reap();
  } else {
    // A start that failed before DOSBox ran ends as such a child ends: 127 when the program
    // cannot be run, 126 when its folder or log cannot be set up.
    status = W_EXITCODE(failure.step == SpawnStep::kStart ? 127 : 126, 0);
  }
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
