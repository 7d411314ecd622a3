// A DOSBox session on the simulated PC's drives, with a time bound.
//
// DOSBox runs as a child in its own process group, without a shell, with standard input
// from /dev/null; headless, its standard output and error go to a log file (of the session
// folder, or the server's own): its chatter must not reach the installer's screen or the
// transcript. The wait lasts until DOSBox ends, the time bound passes or a stop signal
// arrives; then the whole group is ended, first politely.
#include "dosbox/dosbox_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dosbox/dosbox_geometry.h"
#include "dosbox/dosbox_lines.h"
#include "platform/files/dos_path.h"
#include "platform/files/drive_map.h"
#include "platform/files/signal_takeover.h"
#include "platform/media/media_image.h"
#include "platform/names/cp437.h"
#include "platform/names/dos_names.h"
#include "platform/names/dos_path_text.h"
#include "platform/process/child_process.h"

namespace telkaro::tools {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Sound and joystick off. The processor section, the serial ports and the [autoexec]
// section follow.
constexpr const char* kConfiguration =
    "[sdl]\nfullscreen=false\noutput=surface\n"
    "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
    "[mixer]\nnosound=true\n"
    "[sblaster]\nsbtype=none\n"
    "[gus]\ngus=false\n"
    "[speaker]\npcspeaker=false\ntandy=off\n"
    "[midi]\nmpu401=none\n"
    "[joystick]\njoysticktype=none\n";

constexpr std::size_t kLogLimit = 64 * 1024;  // the end of a longer log is kept

volatile sig_atomic_t stop_signal = 0;

void NoteStopSignal(int signal_number) {
  stop_signal = signal_number;
}

constexpr int kStopSignals[3] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous_actions[3];
int stop_scopes = 0;  // DosboxStopSignals alive

std::string SignalName(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "Control-C";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP, the terminal closed";
    default:
      return "signal " + std::to_string(signal_number);
  }
}

// The terminal of a window session while DOSBox is its foreground job: our standard input
// when it is the terminal whose foreground we are.
struct Foreground {
  int terminal = -1;
  termios modes{};
  struct sigaction tty_output {};

  // Hands the terminal to the process group `group`; SIGTTOU is ignored meanwhile, so that
  // taking it back from the background later does not stop us.
  void HandTo(pid_t group) {
    if (isatty(0) == 0 || tcgetpgrp(0) != getpgrp() || tcgetattr(0, &modes) != 0) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTTOU, &ignore, &tty_output);
    terminal = 0;
    tcsetpgrp(terminal, group);
    // A DOSBox that touched the terminal before it had it was stopped; it goes on now.
    kill(-group, SIGCONT);
  }
  void TakeBack() {
    if (terminal < 0) return;
    tcsetpgrp(terminal, getpgrp());
    tcsetattr(terminal, TCSADRAIN, &modes);
    sigaction(SIGTTOU, &tty_output, nullptr);
    terminal = -1;
  }
};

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
  // The free space as the installer sees it (DOSBox's own figure, about 250 MBytes, is
  // not the drive's), to the cluster.
  if (const std::optional<DriveSpace> space = DriveSpaceAtStart(drive)) {
    command += " -size " + DosboxSizeText(DosboxGeometryFor(space->size, space->free));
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

namespace {

// The DOS directory `dos_directory` on `drives`: its drive's number and its path below the
// root ("BOX\MENUES"); `folder` is its host folder, empty on an image (which DOSBox reads
// itself). False with `error` when it is not an existing directory of plain ASCII DOS names.
bool FindDosDirectory(const std::vector<DriveMapping>& drives, const std::string& dos_directory,
                      int& number, std::string& rest, fs::path& folder, std::string& error) {
  const std::string& text = dos_directory;
  number = DriveOfPath(text);
  const DriveMapping* mapped = nullptr;
  for (const DriveMapping& drive : drives) {
    if (number != 0 && drive.letter == DriveLetter(number)) mapped = &drive;
  }
  if (mapped == nullptr || text.size() < 3 || text[2] != '\\') {
    error = "the DOS directory \"" + text + "\" is not an absolute path on a mapped drive";
    return false;
  }
  rest = text.substr(3);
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
  folder.clear();
  // On an image DOSBox reads the directory itself.
  if (fs::is_regular_file(drive.host_folder, fs_error)) return true;
  if (fs_error || !HostFolderOf(drive, components, folder)) {
    error = "the DOS directory \"" + text + "\" does not exist";
    return false;
  }
  return true;
}

}  // namespace

bool DirectoryCommands(const std::vector<DriveMapping>& drives, const std::string& dos_directory,
                       std::vector<std::string>& commands, std::string& error) {
  int number = 0;
  std::string rest;
  fs::path folder;
  if (!FindDosDirectory(drives, dos_directory, number, rest, folder, error)) return false;
  commands = {std::string(1, DriveLetter(number)) + ":", "CD \\" + rest};
  return true;
}

std::string DosFileText(const std::vector<DriveMapping>& drives, const std::string& dos_directory,
                        const std::string& name) {
  int number = 0;
  std::string rest;
  fs::path folder;
  std::string error;
  if (!FindDosDirectory(drives, dos_directory, number, rest, folder, error) || folder.empty()) {
    return "";
  }
  std::error_code fs_error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, fs_error)) {
    if (UpcasedGerman(Cp437(entry.path().filename().string())) != name) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return "";
}

DosboxStopSignals::DosboxStopSignals() {
  if (stop_scopes++ > 0) return;
  stop_signal = 0;
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i) {
    TakeOverSignal(kStopSignals[i], action, previous_actions[i]);  // for DOSBox too
  }
}

DosboxStopSignals::~DosboxStopSignals() {
  if (--stop_scopes > 0) return;
  for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &previous_actions[i], nullptr);
}

int DosboxStopSignals::Noted() {
  return stop_signal;
}

std::string DosboxEndedMessage(int signal_number) {
  return "DOSBox was ended (" + SignalName(signal_number) + ")";
}

struct DosboxSession::State {
  DosboxRequest request;
  SessionFolder session;
  fs::path log;  // the session's log, or the kept one of a server
  ChildProcess child;
  Foreground foreground;
  bool waited = false;
};

DosboxSession::DosboxSession() : state_(new State) {}

DosboxSession::~DosboxSession() {
  End();
  state_->foreground.TakeBack();
  delete state_;
}

bool DosboxSession::HasEnded() const {
  return !state_->child.Started() || state_->child.HasEnded();
}

void DosboxSession::End() {
  ChildProcess& child = state_->child;
  if (!child.Started() || state_->waited) return;
  ChildWait wait;
  wait.deadline = Clock::now();
  wait.grace = std::chrono::seconds(2);
  WaitForChild(child, wait);
  child.Reap();
  state_->waited = true;
}

bool DosboxSession::Start(const DosboxRequest& request, DosboxResult& result) {
  result = DosboxResult{};
  State& state = *state_;
  state.request = request;
  const std::string program =
      request.dosbox_program.empty() ? FindDosbox() : request.dosbox_program;
  if (!IsExecutableFile(program)) {
    result.message = std::getenv("TELKARO_DOSBOX") != nullptr && request.dosbox_program.empty()
                         ? "TELKARO_DOSBOX does not name an executable DOSBox program"
                         : "DOSBox is not installed (Debian package dosbox), or set TELKARO_DOSBOX";
    return false;
  }
  if (std::string fault = CheckDrives(request.drives); !fault.empty()) {
    result.message = fault;
    return false;
  }
  if (state.session.path.empty()) {
    result.message = std::string("no temporary folder for DOSBox: ") + std::strerror(errno);
    return false;
  }
  const bool headless = request.display == DosboxDisplay::kHeadless;
  const bool server = request.display == DosboxDisplay::kServer;
  const fs::path home = state.session.path / "home";
  state.log = server ? fs::path(request.log_path) : state.session.path / "dosbox.log";
  std::error_code error;
  fs::create_directory(home, error);

  // A generated configuration takes the mounts and commands in its [autoexec] section; the
  // user's gets the serial settings and the commands in a second configuration file, which
  // DOSBox reads after theirs, its [autoexec] lines after theirs (-c takes only a few).
  std::vector<std::string> arguments = {program, "-conf"};
  std::vector<std::string> commands = request.commands;
  if (request.display != DosboxDisplay::kWindow) commands.push_back("EXIT");
  const bool own = request.configuration.empty();
  const fs::path configuration = state.session.path / (own ? "dosbox.conf" : "session.conf");
  std::ofstream file(configuration);
  if (own) {
    // A child command runs as fast as the host allows, and ends. The rebooted PC runs for as
    // long as its user keeps it, mostly a DOS program waiting for a key or a call: at
    // DOSBox's own speed setting it sleeps between its ticks (about 3 % of a processor core
    // against 90 % at the fastest, measured with a program waiting for a key).
    file << kConfiguration << "[cpu]\ncore=auto\ncycles=" << (headless ? "max" : "auto") << '\n'
         << (request.serial_section.empty() ? SerialsDisabled() : request.serial_section)
         << "[autoexec]\n";
    for (const DriveMapping& drive : request.drives) file << MountCommand(drive) << '\n';
  } else {
    file << request.serial_section << "[autoexec]\n";
    arguments.insert(arguments.end(), {request.configuration, "-conf"});
  }
  for (const std::string& command : commands) file << command << '\n';
  file.close();
  arguments.push_back(configuration.string());
  std::error_code cwd_error;
  SpawnRequest spawn;
  spawn.argv = arguments;
  if (headless) {
    spawn.own_environment = true;
    spawn.environment = SessionEnvironment(home);
  } else if (server) {
    spawn.own_environment = true;
    spawn.environment =
        EnvironmentWith({{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}});
  }
  spawn.folder = headless ? state.session.path.string() : fs::current_path(cwd_error).string();
  spawn.group = ChildGroup::kOwn;
  // Killed outright, we could not end DOSBox, which would run on (a DOS program that waits
  // for a key never ends).
  spawn.dies_with_parent = true;
  int log_fd = -1;
  if (request.display != DosboxDisplay::kWindow) {
    log_fd = open(state.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log_fd < 0 && server) {
      result.message =
          "cannot write DOSBox's log " + state.log.string() + ": " + std::strerror(errno);
      return false;
    }
    spawn.output = log_fd;
    spawn.error = log_fd;
  }
  SpawnFailure failure{SpawnStep::kOutput, errno};
  if (request.display == DosboxDisplay::kWindow || log_fd >= 0) {
    state.child = SpawnChild(spawn, failure);
  }
  if (log_fd >= 0) close(log_fd);
  if (state.child.Started()) {
    if (request.display == DosboxDisplay::kWindow) state.foreground.HandTo(state.child.Pid());
    return true;
  }
  if (failure.step == SpawnStep::kSystem) {
    result.message = std::string("cannot start DOSBox: ") + std::strerror(failure.error);
    return false;
  }
  // A start that failed before DOSBox ran ends as such a child ends: 127 when the program
  // cannot be run, 126 when its folder or log cannot be set up.
  result.outcome = DosboxOutcome::kFailed;
  const int status = failure.step == SpawnStep::kStart ? 127 : 126;
  result.message = "DOSBox ended with status " + std::to_string(status);
  result.log = ReadLog(state.log);
  return false;
}

DosboxResult DosboxSession::Wait() {
  State& state = *state_;
  DosboxResult result;
  ChildWait wait;
  if (state.request.timeout_seconds > 0) {
    wait.deadline = Clock::now() + std::chrono::seconds(state.request.timeout_seconds);
  }
  wait.grace = std::chrono::seconds(2);
  wait.stop = &stop_signal;
  bool ended = true;
  int status = 0;
  if (!state.waited) {
    ended = WaitForChild(state.child, wait) == WaitEnd::kEnded;
    status = state.child.Reap();
    state.waited = true;
  }
  state.foreground.TakeBack();
  if (state.request.display != DosboxDisplay::kServer) result.log = ReadLog(state.log);

  if (!ended && stop_signal != 0) {
    result.outcome = DosboxOutcome::kInterrupted;
    result.message = DosboxEndedMessage(stop_signal);
    result.signal = stop_signal;
  } else if (!ended) {
    result.outcome = DosboxOutcome::kTimedOut;
    result.message = "DOSBox did not end within " + std::to_string(state.request.timeout_seconds) +
                     " s (a DOS program waits for a key or loops); it was stopped";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    result.outcome = DosboxOutcome::kEnded;
  } else if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGTERM ||
                                     WTERMSIG(status) == SIGHUP)) {
    // A window session's DOSBox gets the terminal's Control-C itself.
    result.outcome = DosboxOutcome::kInterrupted;
    result.message = DosboxEndedMessage(WTERMSIG(status));
    result.signal = WTERMSIG(status);
  } else {
    result.outcome = DosboxOutcome::kFailed;
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.message = WIFEXITED(status)
                         ? "DOSBox ended with status " + std::to_string(WEXITSTATUS(status))
                         : "DOSBox ended by signal " + std::to_string(WTERMSIG(status));
  }
  return result;
}

DosboxResult RunDosbox(const DosboxRequest& request) {
  const DosboxStopSignals stop_signals;
  DosboxSession session;
  DosboxResult result;
  if (!session.Start(request, result)) return result;
  return session.Wait();
}

}  // namespace telkaro::tools
