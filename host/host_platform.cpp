// Setting up the installer's host platform from the environment: the drive map
// (TELKARO_DRIVES or a DOSBox configuration), the key source, the screen dump, the clock
// and the terminal; and the life of the process.
#include "host/host_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "dosbox/dosbox_conf.h"
#include "host/media_images.h"
#include "platform/files/drive_lock.h"
#include "platform/files/drive_map.h"
#include "platform/files/signal_takeover.h"
#include "platform/names/cp437.h"
#include "platform/names/dos_names.h"
#include "platform/names/dos_path_text.h"
#include "platform/process/process.h"
#include "preview/change_watch.h"

namespace telkaro {

namespace {

constexpr const char* kRebootLine =
    "Die Installation ist abgeschlossen; der PC würde jetzt neu gestartet.";

std::string GetHostEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The exit status of --help and --version: 0 once `text` is written out, 2 with a message
// when it could not be (a full disk, say), so that a caller never takes a lost text for a
// written one.
int PrintOnStandardOutput(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "telkaro: cannot write to standard output: %s\n", std::strerror(errno));
  return 2;
}

// False when the file cannot be opened or read (a folder, say), never throwing.
bool ReadWholeFile(const std::string& path, std::string& text) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  text.clear();
  char chunk[65536];
  ssize_t got = 0;
  while ((got = read(file, chunk, sizeof chunk)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  close(file);
  return got == 0;
}

// Before the console's own handlers are in place (while a piped key script is still being
// read), a hang-up or Control-C already ends the run with its documented status. Nothing
// has been drawn yet, so there is nothing to restore.
void EndEarlyOnSignal(int signal_number) {
  if (signal_number == SIGHUP) {
    static constexpr char kMessage[] = "telkaro: the terminal closed while keys were read\n";
    [[maybe_unused]] const ssize_t written = write(2, kMessage, sizeof kMessage - 1);
    _exit(4);
  }
  _exit(130);
}

void EndEarlyOnHangUpOrBreak() {
  struct sigaction action {};
  action.sa_handler = EndEarlyOnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGHUP, SIGINT}) {
    struct sigaction before {};
    TakeOverSignal(signal_number, action, before);
  }
}

// A key script is read whole before the run starts; far above any installation's keys, the
// limit keeps /dev/zero or an endless pipe from eating the memory.
constexpr std::size_t kMaxKeyScriptBytes = 1024 * 1024;
constexpr const char* kKeyScriptLimitText = "1 MiB (1048576 bytes)";

// Reads at most kMaxKeyScriptBytes + 1 bytes of `fd` into `text`; false on a read error.
bool ReadBounded(int fd, std::string& text) {
  text.clear();
  char chunk[65536];
  while (text.size() <= kMaxKeyScriptBytes) {
    const std::size_t want = std::min(sizeof chunk, kMaxKeyScriptBytes + 1 - text.size());
    const ssize_t got = read(fd, chunk, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

// The key script TELKARO_KEYS names: a regular file of at most kMaxKeyScriptBytes. A FIFO
// is opened without waiting for a writer and refused, as are devices and folders.
bool ReadKeyScriptFile(const std::string& path, std::string& script, std::string& error) {
  const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) {
    error = "telkaro: TELKARO_KEYS names a key script that cannot be read: " + path;
    return false;
  }
  struct stat status {};
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
    const char* kind = S_ISDIR(status.st_mode)    ? "a folder"
                       : S_ISFIFO(status.st_mode) ? "a FIFO"
                       : S_ISSOCK(status.st_mode) ? "a socket"
                                                  : "a device";
    error = "telkaro: TELKARO_KEYS names " + std::string(kind) + ", not a key script file: " + path;
    close(file);
    return false;
  }
  const bool read_ok = ReadBounded(file, script);
  close(file);
  if (!read_ok) {
    error = "telkaro: TELKARO_KEYS names a key script that cannot be read: " + path;
    return false;
  }
  if (script.size() > kMaxKeyScriptBytes) {
    error = "telkaro: the key script " + path + " is larger than " + kKeyScriptLimitText +
            ", the most a key script may hold";
    return false;
  }
  return true;
}

// Keys piped on standard input (`yes '' | telkaro BATCH` accepts every default): at most
// kMaxKeyScriptBytes are taken; more is refused rather than read without end.
bool ReadStandardInput(std::string& script, std::string& error) {
  if (!ReadBounded(0, script)) {
    error =
        std::string("telkaro: the keys on standard input cannot be read: ") + std::strerror(errno);
    return false;
  }
  if (script.size() > kMaxKeyScriptBytes) {
    error = std::string("telkaro: the keys on standard input come to more than ") +
            kKeyScriptLimitText +
            ", the most a key script may hold; give fewer keys or a key script file "
            "(TELKARO_KEYS)";
    return false;
  }
  return true;
}

// The drives from the DOSBox configuration that --dosbox-conf (or TELKARO_DOSBOX_CONF)
// names, in place of TELKARO_DRIVES.
bool LoadDosboxDrives(const std::string& conf, std::vector<DriveMapping>& drives,
                      std::string& error) {
  if (DrivesInEnvironment()) {
    error =
        "telkaro: both TELKARO_DRIVES and a DOSBox configuration (--dosbox-conf or "
        "TELKARO_DOSBOX_CONF) name the drives; give only one of them";
    return false;
  }
  // A configuration is a small text file; a device or a huge file is refused, not read.
  constexpr std::uintmax_t kMaxConfigurationBytes = 1024 * 1024;
  std::string text;
  std::error_code fs_error;
  if (!std::filesystem::is_regular_file(conf, fs_error)) {
    error = "telkaro: the DOSBox configuration " + conf + " is not a file that can be read";
    return false;
  }
  if (std::filesystem::file_size(conf, fs_error) > kMaxConfigurationBytes || fs_error) {
    error = "telkaro: the DOSBox configuration " + conf + " is larger than 1 MByte";
    return false;
  }
  if (!ReadWholeFile(conf, text)) {
    error = "telkaro: the DOSBox configuration " + conf + " cannot be read";
    return false;
  }
  const std::filesystem::path cwd = std::filesystem::current_path(fs_error);
  std::string fault;
  if (fs_error || !DrivesFromDosboxConf(text, cwd, GetHostEnvironment("HOME"), drives, fault)) {
    error = "telkaro: the DOSBox configuration " + conf + " cannot give the drives: " + fault +
            "\nChange these lines, or name the drives with TELKARO_DRIVES instead, for "
            "example:\n  " +
            std::string(kDriveMapExample);
    return false;
  }
  return true;
}

// Drive map from TELKARO_DRIVES or a DOSBox configuration, with the messages of an unusable
// one.
bool LoadDriveMap(const std::string& dosbox_conf, std::vector<DriveMapping>& drives,
                  std::string& map_text, std::string& error) {
  if (!dosbox_conf.empty()) {
    if (!LoadDosboxDrives(dosbox_conf, drives, error)) return false;
    map_text = DriveMapText(drives);
    return true;
  }
  return DrivesFromEnvironment(drives, map_text, error);
}

}  // namespace

bool LoadHostConfig(const HostOptions& options, HostConfig& config, std::string& error) {
  config = HostConfig{};
  config.options = options;
  if (!LoadDriveMap(options.dosbox_conf, config.drives, config.drive_map_text, error)) {
    return false;
  }
  config.named_drives = config.drives;
  if (!PrepareImageMedia(
          config.drives,
          options.dosbox_conf.empty() ? "TELKARO_DRIVES" : "the DOSBox configuration", error)) {
    return false;
  }
  for (std::size_t i = 0; i < config.drives.size(); ++i) {
    const DriveMapping& now = config.drives[i];
    const DriveMapping& named = config.named_drives[i];
    if (now.host_folder != named.host_folder || now.other_media != named.other_media ||
        now.read_only != named.read_only) {
      config.drive_map_text = DriveMapText(config.drives);  // images unpacked or made ro
      break;
    }
  }

  std::error_code fs_error;
  const std::filesystem::path cwd = std::filesystem::current_path(fs_error);
  if (!options.start.empty()) {
    // A DOS path of its own: the file services check that it names a folder.
    std::string start = FoldedPath(UpcasedGerman(Cp437(options.start)));
    const bool on_drive =
        start.size() >= 2 && start[1] == ':' &&
        std::any_of(config.drives.begin(), config.drives.end(),
                    [&](const DriveMapping& drive) { return drive.letter == start[0]; });
    if (!on_drive) {
      error = "telkaro: --start (TELKARO_START) " + options.start +
              " is no DOS path on a drive of " +
              (options.dosbox_conf.empty() ? "TELKARO_DRIVES" : "the DOSBox configuration") +
              "; name the installer's directory with its drive, for example --start 'A:\\'";
      return false;
    }
    if (start.size() == 2) start += '\\';
    config.process.start_directory = start;
  } else if (fs_error || !DosFormOfHostFolder(config.drives, cwd, config.process.start_directory)) {
    error = "telkaro: the current folder " + cwd.string() + " lies on no drive of " +
            (options.dosbox_conf.empty() ? "TELKARO_DRIVES" : "the DOSBox configuration") +
            " (or a part of its name is not a DOS 8.3 "
            "name). Start the installer from the folder that holds the distribution, for "
            "example:\n  cd $HOME/pc/a && " +
            std::string(kDriveMapExample) + " telkaro BATCH";
    return false;
  }

  for (const std::string& parameter : options.parameters) {
    config.process.parameters.push_back(Cp437(parameter));
  }

  const std::string keys = GetHostEnvironment("TELKARO_KEYS");
  if (!keys.empty()) {
    std::string script;
    if (!ReadKeyScriptFile(keys, script, error)) return false;
    config.console.key_script = std::move(script);
  } else if (!isatty(0)) {
    EndEarlyOnHangUpOrBreak();
    std::string script;
    if (!ReadStandardInput(script, error)) return false;
    config.console.key_script = std::move(script);
  }
  config.console.record_path = GetHostEnvironment("TELKARO_RECORD");
  config.console.screen_dump_path = GetHostEnvironment("TELKARO_SCREEN");
  if (const std::string clock = GetHostEnvironment("TELKARO_CLOCK"); !clock.empty()) {
    config.console.clock = clock;
  }
  config.console.no_delay = GetHostEnvironment("TELKARO_NODELAY") == "1";
  config.console.use_terminal = isatty(1) != 0;
  config.process.comspec = GetHostEnvironment("COMSPEC");
  return true;
}

namespace {

// A message about the drives names where they came from: the file services call them
// TELKARO_DRIVES, whichever gave them.
std::string NamingTheDrives(std::string message, const HostOptions& options) {
  if (options.dosbox_conf.empty()) return message;
  const std::string source = "the DOSBox configuration " + options.dosbox_conf;
  for (std::size_t at = message.find("TELKARO_DRIVES"); at != std::string::npos;
       at = message.find("TELKARO_DRIVES", at + source.size())) {
    message.replace(at, std::strlen("TELKARO_DRIVES"), source);
  }
  return message;
}

// For the reboot after a complete run: a drive with free= starts DOSBox with the free
// space the run left on it, as a child program of the run is told.
void NoteFreeSpaceLeft(std::vector<DriveMapping>& named_drives) {
  std::vector<DriveMapping> now;
  std::string error;
  if (!ParseDriveMap(DriveMapTextNow(), now, error, DriveMapFrom::kInstaller)) return;
  for (DriveMapping& drive : named_drives) {
    for (const DriveMapping& left : now) {
      if (left.letter == drive.letter && drive.free && !drive.read_only) drive.free = left.free;
    }
  }
}

// The simulated PC around the run: started, the run, ended, the reboot line. `started` is
// called once the PC is up. Returns the exit status.
int RunOnSimulatedPc(HostConfig& config, const std::function<void()>& run,
                     const std::function<void()>& started) {
  std::string error;
  std::optional<SimulatedPc> pc(std::in_place, config.pc);
  if (!pc->Start(config, error)) {
    pc.reset();
    std::fprintf(stderr, "%s\n", NamingTheDrives(error, config.options).c_str());
    return 2;
  }
  WatchUnpackedMedia();
  if (started) started();
  int exit_code = 0;
  try {
    run();
  } catch (const RunEnded& end) {
    exit_code = end.exit_code;
  } catch (const std::exception& fault) {
    pc.reset();
    std::fprintf(stderr, "telkaro: internal error: %s\n", fault.what());
    return 1;
  }
  if (exit_code == 3) NoteFreeSpaceLeft(config.named_drives);
  pc.reset();
  if (exit_code == 3) std::printf("%s\n", kRebootLine);
  // A transcript into a file that filled its disk or met the file size limit (ulimit -f)
  // lost its end: said, not left for the reader to find out.
  const bool flushed = std::fflush(stdout) == 0;
  const int flush_error = errno;
  if (!flushed || std::ferror(stdout)) {
    const std::string reason = flushed ? "" : std::string(" (") + std::strerror(flush_error) + ")";
    std::fprintf(stderr,
                 "telkaro: standard output could not be written in full%s; the transcript "
                 "there is cut short\n",
                 reason.c_str());
  }
  return exit_code;
}

}  // namespace

int RunOnHost(int argc, char** argv, const std::function<void()>& run,
              const std::function<void(const HostConfig& config)>& reboot_into_dosbox) {
  // A write beyond the file size limit (ulimit -f) fails with EFBIG instead of ending the
  // program, and the file services take it as a full disk; the children started keep it
  // so.
  signal(SIGXFSZ, SIG_IGN);
  HostOptions options;
  std::string error;
  switch (ParseHostOptions(argc, argv, options, error)) {
    case HostOptionsResult::kHelp:
      return PrintOnStandardOutput(HostUsage());
    case HostOptionsResult::kVersion:
      return PrintOnStandardOutput(HostVersion());
    case HostOptionsResult::kRefused:
      std::fprintf(stderr, "%s\n\n%s", error.c_str(), HostUsage().c_str());
      return 2;
    case HostOptionsResult::kRun:
      break;
  }
  HostConfig config;
  if (!LoadHostConfig(options, config, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (!LockDriveFolders(config.drives, error)) {
    std::fprintf(stderr, "%s\n", NamingTheDrives(error, options).c_str());
    return 2;
  }
  // Before the platform starts any thread: a preview moves into its own mount namespace.
  ChangeWatch watch;
  ChangeWatchOptions watch_options{options.preview, options.plan, options.changes, {}};
  watch_options.run_outputs = {{"screen dump (TELKARO_SCREEN)", config.console.screen_dump_path},
                               {"recording (TELKARO_RECORD)", config.console.record_path}};
  if (!StartChangeWatch(watch_options, config.drives, config.drive_map_text, watch, error)) {
    std::fprintf(stderr, "%s\n", NamingTheDrives(error, options).c_str());
    return 2;
  }
  // With --reboot=dosbox DOSBox follows a complete installation (the exit status stays 3).
  const auto reboot = [&](int exit_code) {
    if (exit_code != 3 || config.options.reboot != "dosbox") return exit_code;
    if (options.preview) {
      // DOSBox would run on the drives themselves (a --dosbox-conf names them).
      std::fprintf(stderr, "telkaro: a preview does not restart into DOSBox (--reboot=dosbox)\n");
    } else if (reboot_into_dosbox) {
      reboot_into_dosbox(config);
    } else {
      std::fprintf(stderr, "telkaro: this program cannot start DOSBox (--reboot=dosbox)\n");
    }
    return exit_code;
  };
  if (!watch.Active()) return reboot(RunOnSimulatedPc(config, run, nullptr));
  // The run in a child process, so that the record is written however it ends.
  const WatchedEnd end = RunWatched(
      [&](const std::function<void()>& started) { return RunOnSimulatedPc(config, run, started); },
      [&](const WatchedEnd& run_end) { FinishChangeWatch(watch, run_end); }, reboot);
  if (end.signal != 0) {
    // Ended as the run was ended.
    std::fflush(nullptr);
    signal(end.signal, SIG_DFL);
    raise(end.signal);
  }
  return end.exit_status;
}

}  // namespace telkaro
