// Setting up the host platform from the environment: the drive map (TELKARO_DRIVES), the
// key source, the screen dump, the clock and the terminal; and the life of the process.
#include "platform/host_platform.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <limits>
#include <sstream>
#include <utility>

#include "platform/change_watch.h"
#include "platform/cp437.h"
#include "platform/dosbox_conf.h"
#include "platform/drive_lock.h"
#include "platform/drive_map.h"
#include "platform/file_services.h"
#include "platform/host_console.h"
#include "platform/process.h"
#include "platform/process_state.h"

namespace telkaro {

namespace {

constexpr const char* kDriveMapExample =
    "TELKARO_DRIVES=\"A=$HOME/pc/a,ro;C=$HOME/pc/c,size=40M;D=$HOME/pc/ramdisk,size=1M\"";
constexpr const char* kRebootLine =
    "Die Installation ist abgeschlossen; der PC würde jetzt neu gestartet.";

std::string GetHostEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// A byte count with an optional K, M or G suffix (units of 1024).
bool ParseByteCount(std::string_view text, std::int64_t& bytes) {
  if (text.empty()) return false;
  std::int64_t unit = 1;
  switch (std::toupper(static_cast<unsigned char>(text.back()))) {
    case 'K':
      unit = 1024;
      break;
    case 'M':
      unit = 1024 * 1024;
      break;
    case 'G':
      unit = 1024 * 1024 * 1024;
      break;
    default:
      break;
  }
  if (unit != 1) text.remove_suffix(1);
  if (text.empty()) return false;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    if (value > (std::numeric_limits<std::int64_t>::max() / unit - (c - '0')) / 10) return false;
    value = value * 10 + (c - '0');
  }
  bytes = value * unit;
  return true;
}

bool DriveSpaceFits(const DriveMapping& drive, const std::string& where, std::string& error) {
  for (const auto& [name, value] : {std::pair{"size", drive.size}, std::pair{"free", drive.free}}) {
    if (value && *value > kMaxSimulatedBytes) {
      error = where + ": " + name + "=" + std::to_string(*value) +
              " is more than a simulated drive can hold (at most " +
              std::to_string(kMaxSimulatedBytes) + " bytes, 1048576G)";
      return false;
    }
  }
  if (drive.size && drive.free && *drive.free > *drive.size) {
    error = where + ": free=" + std::to_string(*drive.free) +
            " is more than size=" + std::to_string(*drive.size);
    return false;
  }
  return true;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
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
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

std::string ReadStandardInput() {
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(0, chunk, sizeof chunk);
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

// The TELKARO_DRIVES text of a parsed map.
std::string DriveMapText(const std::vector<DriveMapping>& drives) {
  std::string text;
  for (const DriveMapping& drive : drives) {
    if (!text.empty()) text += ';';
    text += std::string(1, drive.letter) + "=" + drive.host_folder;
    for (const std::string& medium : drive.other_media) text += "+" + medium;
    if (drive.read_only) text += ",ro";
    if (drive.size) text += ",size=" + std::to_string(*drive.size);
    if (drive.free) text += ",free=" + std::to_string(*drive.free);
  }
  return text;
}

// The drives from the DOSBox configuration that --dosbox-conf (or TELKARO_DOSBOX_CONF)
// names, in place of TELKARO_DRIVES.
bool LoadDosboxDrives(const std::string& conf, std::vector<DriveMapping>& drives,
                      std::string& error) {
  if (!Trimmed(GetHostEnvironment("TELKARO_DRIVES")).empty()) {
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
  map_text = GetHostEnvironment("TELKARO_DRIVES");
  if (Trimmed(map_text).empty()) {
    error =
        "telkaro: TELKARO_DRIVES is not set. It names the drives of the simulated PC, "
        "for example:\n  " +
        std::string(kDriveMapExample);
    return false;
  }
  std::string fault;
  if (!ParseDriveMap(map_text, drives, fault)) {
    error = "telkaro: TELKARO_DRIVES is malformed: " + fault + ". Example:\n  " +
            std::string(kDriveMapExample);
    return false;
  }
  // Child programs run in other folders: they get the map with absolute folders.
  bool rewritten = false;
  for (DriveMapping& drive : drives) {
    const std::size_t count = 1 + drive.other_media.size();
    for (std::size_t i = 0; i < count; ++i) {
      std::string& folder = i == 0 ? drive.host_folder : drive.other_media[i - 1];
      std::error_code fs_error;
      if (std::filesystem::path(folder).is_relative()) {
        folder = std::filesystem::absolute(folder, fs_error).string();
        rewritten = true;
      }
      if (!std::filesystem::is_directory(folder, fs_error)) {
        const std::string which =
            count == 1 ? std::string()
                       : " (medium " + std::to_string(i + 1) + " of " + std::to_string(count) + ")";
        error = "telkaro: TELKARO_DRIVES names a folder that does not exist for drive " +
                std::string(1, drive.letter) + ":" + which + ": " + folder +
                ". Create it or change the map, for example:\n  " + std::string(kDriveMapExample);
        return false;
      }
    }
  }
  if (rewritten) map_text = DriveMapText(drives);
  return true;
}

// Folders whose names hold a "+" were mapped before drives had sets of media: when the
// whole text names an existing folder and not every member does, it stays one folder.
bool IsFolderNamedWithPlus(std::string_view whole, const std::vector<std::string_view>& media) {
  std::error_code fs_error;
  if (!std::filesystem::is_directory(std::string(whole), fs_error)) return false;
  return !std::all_of(media.begin(), media.end(), [&](std::string_view medium) {
    return !medium.empty() && std::filesystem::is_directory(std::string(medium), fs_error);
  });
}

}  // namespace

bool ParseDriveMap(std::string_view text, std::vector<DriveMapping>& drives, std::string& error) {
  drives.clear();
  bool seen[26] = {};
  int number = 0;
  for (const std::string_view raw_entry : Split(text, ';')) {
    ++number;
    const std::string_view entry = Trimmed(raw_entry);
    if (entry.empty()) continue;  // a trailing or doubled ';'
    const std::string where = "entry " + std::to_string(number) + " \"" + std::string(entry) + "\"";
    const std::vector<std::string_view> items = Split(entry, ',');
    const std::string_view head = Trimmed(items[0]);
    if (head.size() < 3 || head[1] != '=' || !std::isalpha(static_cast<unsigned char>(head[0]))) {
      error = where + " is not of the form X=HOSTDIR";
      return false;
    }
    DriveMapping drive;
    drive.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(head[0])));
    if (drive.letter < 'A' || drive.letter > 'Z') {
      error = where + " does not start with a drive letter A-Z";
      return false;
    }
    if (seen[drive.letter - 'A']) {
      error = where + " maps drive " + std::string(1, drive.letter) + ": a second time";
      return false;
    }
    seen[drive.letter - 'A'] = true;
    // A set of media: folders joined by "+", the first one in.
    std::vector<std::string_view> media = Split(head.substr(2), '+');
    if (media.size() > 1 && IsFolderNamedWithPlus(head.substr(2), media)) {
      media = {head.substr(2)};
    }
    for (std::size_t i = 0; i < media.size(); ++i) {
      if (media[i].empty()) {
        error = where + " has an empty medium (number " + std::to_string(i + 1) +
                ") in its set of media; write X=DIR1+DIR2+...";
        return false;
      }
      if (i == 0) {
        drive.host_folder = std::string(media[i]);
      } else {
        drive.other_media.emplace_back(media[i]);
      }
    }
    for (std::size_t i = 1; i < items.size(); ++i) {
      const std::string_view option = Trimmed(items[i]);
      std::int64_t bytes = 0;
      if (option == "ro") {
        drive.read_only = true;
      } else if (option.starts_with("size=") && ParseByteCount(option.substr(5), bytes)) {
        drive.size = bytes;
      } else if (option.starts_with("free=") && ParseByteCount(option.substr(5), bytes)) {
        drive.free = bytes;
      } else {
        error = where + " has an unknown option \"" + std::string(option) +
                "\" (known: ro, size=N, free=N with N in bytes or with K, M, G)";
        return false;
      }
    }
    if (!DriveSpaceFits(drive, where, error)) return false;
    drives.push_back(std::move(drive));
  }
  if (drives.empty()) {
    error = "it names no drive";
    return false;
  }
  return true;
}

bool LoadHostConfig(const HostOptions& options, HostConfig& config, std::string& error) {
  config = HostConfig{};
  config.options = options;
  if (!LoadDriveMap(options.dosbox_conf, config.drives, config.drive_map_text, error)) {
    return false;
  }

  std::error_code fs_error;
  const std::filesystem::path cwd = std::filesystem::current_path(fs_error);
  if (fs_error || !DosFormOfHostFolder(config.drives, cwd, config.start_directory)) {
    error = "telkaro: the current folder " + cwd.string() + " lies on no drive of " +
            (options.dosbox_conf.empty() ? "TELKARO_DRIVES" : "the DOSBox configuration") +
            " (or a part of its name is not a DOS 8.3 "
            "name). Start the installer from the folder that holds the distribution, for "
            "example:\n  cd $HOME/pc/a && " +
            std::string(kDriveMapExample) + " telkaro BATCH";
    return false;
  }

  for (const std::string& parameter : options.parameters) {
    config.parameters.push_back(Cp437(parameter));
  }

  const std::string keys = GetHostEnvironment("TELKARO_KEYS");
  if (!keys.empty()) {
    std::string script;
    if (!ReadWholeFile(keys, script)) {
      error = "telkaro: TELKARO_KEYS names a key script that cannot be read: " + keys;
      return false;
    }
    config.key_script = std::move(script);
  } else if (!isatty(0)) {
    EndEarlyOnHangUpOrBreak();
    config.key_script = ReadStandardInput();
  }
  config.record_path = GetHostEnvironment("TELKARO_RECORD");
  config.screen_dump_path = GetHostEnvironment("TELKARO_SCREEN");
  if (const std::string clock = GetHostEnvironment("TELKARO_CLOCK"); !clock.empty()) {
    config.clock = clock;
  }
  config.no_delay = GetHostEnvironment("TELKARO_NODELAY") == "1";
  config.use_terminal = isatty(1) != 0;
  config.comspec = GetHostEnvironment("COMSPEC");
  return true;
}

bool StartPlatform(const HostConfig& config, std::string& error) {
  SetProcessConfig(config);
  if (!StartFileServices(config.drives, config.start_directory, error)) {
    error = "telkaro: " + error;
    return false;
  }
  return StartHostConsole(config, error);
}

void StopPlatform() {
  StopHostConsole();
  StopFileServices();
}

int RunOnHost(int argc, char** argv, void (*run)(),
              void (*reboot_into_dosbox)(const HostConfig& config)) {
  HostOptions options;
  std::string error;
  switch (ParseHostOptions(argc, argv, options, error)) {
    case HostOptionsResult::kHelp:
      std::fputs(HostUsage().c_str(), stdout);
      return 0;
    case HostOptionsResult::kVersion:
      std::fputs(HostVersion().c_str(), stdout);
      return 0;
    case HostOptionsResult::kRefused:
      std::fprintf(stderr, "%s\n\n%s", error.c_str(), HostUsage().c_str());
      return 2;
    case HostOptionsResult::kRun:
      break;
  }
  HostConfig config;
  if (!LoadHostConfig(options, config, error) || !LockDriveFolders(config.drives, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  // Before the platform starts any thread: a preview moves into its own mount namespace.
  ChangeWatch watch;
  if (!StartChangeWatch({options.preview, options.plan, options.changes}, config, watch, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (!StartPlatform(config, error)) {
    StopPlatform();
    std::fprintf(stderr, "%s\n", error.c_str());
    StopPreviewOverlay(watch.overlay);
    return 2;
  }
  int exit_code = 0;
  try {
    run();
  } catch (const RunEnded& end) {
    exit_code = end.exit_code;
  } catch (const std::exception& fault) {
    StopPlatform();
    std::fprintf(stderr, "telkaro: internal error: %s\n", fault.what());
    FinishChangeWatch(watch, 1);
    return 1;
  }
  StopPlatform();
  if (exit_code == 3) std::printf("%s\n", kRebootLine);
  std::fflush(stdout);
  FinishChangeWatch(watch, exit_code);
  if (exit_code == 3 && config.options.reboot == "dosbox") {
    if (options.preview) {
      // DOSBox would run on the drives themselves (a --dosbox-conf names them).
      std::fprintf(stderr, "telkaro: a preview does not restart into DOSBox (--reboot=dosbox)\n");
    } else if (reboot_into_dosbox != nullptr) {
      reboot_into_dosbox(config);
    } else {
      std::fprintf(stderr, "telkaro: this program cannot start DOSBox (--reboot=dosbox)\n");
    }
  }
  return exit_code;
}

bool StartToolPlatform(std::string& error) {
  HostConfig config;
  if (!LoadDriveMap("", config.drives, config.drive_map_text, error)) return false;
  const std::string dos_directory = GetHostEnvironment("TELKARO_DOSDIR");
  if (!dos_directory.empty()) {
    config.start_directory = Cp437(dos_directory);
  } else {
    std::error_code fs_error;
    const std::filesystem::path cwd = std::filesystem::current_path(fs_error);
    if (fs_error || !DosFormOfHostFolder(config.drives, cwd, config.start_directory)) {
      error =
          "telkaro: TELKARO_DOSDIR is not set and the current folder lies on no drive of "
          "TELKARO_DRIVES";
      return false;
    }
  }
  config.key_script = std::string();  // tools read no keys
  if (const std::string clock = GetHostEnvironment("TELKARO_CLOCK"); !clock.empty()) {
    config.clock = clock;
  }
  config.no_delay = GetHostEnvironment("TELKARO_NODELAY") == "1";
  config.use_terminal = false;
  config.comspec = GetHostEnvironment("COMSPEC");
  return StartPlatform(config, error);
}

}  // namespace telkaro
