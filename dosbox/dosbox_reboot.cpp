// The reboot into DOSBox (see dosbox_reboot.h).
#include "dosbox/dosbox_reboot.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "dosbox/dosbox_session.h"
#include "platform/names/cp437.h"

namespace telkaro::tools {

namespace {

namespace fs = std::filesystem;

void Say(const std::string& message) {
  std::fprintf(stderr, "telkaro: %s\n", message.c_str());
}

void Tell(const std::string& message) {
  std::printf("telkaro: %s\n", message.c_str());
}

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != 0;
}

// SDL opens a window where there is a display, or where the user chose a video driver.
bool HasDisplay() {
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("SDL_VIDEODRIVER");
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fresh log file in the temporary folder, kept after the run; "" when none can be made.
std::string NewLogFile(const std::string& name) {
  std::string pattern =
      (fs::temp_directory_path() / ("telkaro-dosbox-" + name + "-XXXXXX.log")).string();
  const int fd = mkstemps(pattern.data(), 4);
  if (fd < 0) return "";
  close(fd);
  return pattern;
}

std::string LineName(const ListeningLine& line) {
  return "line " + std::to_string(line.number) + " (COM" + std::to_string(line.com_port) + ")";
}

std::string StartBatch(const RebootRequest& request, int line) {
  return "CALL " + request.box_path + "\\BOX.BAT " + std::to_string(line);
}

// The lines of a start-up batch that set the environment: SET NAME=VALUE and PATH with a
// value, '@' or not, in any case; every other line left out.
std::vector<std::string> EnvironmentLines(const std::string& batch) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < batch.size()) {
    std::size_t end = batch.find('\n', start);
    if (end == std::string::npos) end = batch.size();
    std::string line = batch.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    }
    std::string_view text = line;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    if (text.starts_with('@')) text.remove_prefix(1);
    const std::size_t word_end = std::min(text.find_first_of(" \t=;"), text.size());
    std::string word(text.substr(0, word_end));
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string_view rest = text.substr(word_end);
    const bool setting = word == "SET" && rest.find('=') != std::string_view::npos;
    const bool path = word == "PATH" && rest.find_first_not_of(" \t=") != std::string_view::npos;
    if (setting || path) lines.emplace_back(text);
  }
  return lines;
}

}  // namespace

bool RebootIntoDosbox(const RebootRequest& request) {
  const std::string not_started =
      "; the installation is complete, but the PC is not started in DOSBox. Start DOSBox on "
      "the same drives and run " +
      Utf8OfCp437(request.autoexec_dir) + "\\AUTOEXEC.BAT in it.";
  std::string error;
  std::vector<std::string> directory;
  // The AUTOEXEC.BAT's folder must be one DOSBox can reach by its DOS name.
  if (!DirectoryCommands(request.drives, request.autoexec_dir + "\\", directory, error)) {
    Say("cannot run the new AUTOEXEC.BAT in DOSBox: " + Utf8OfCp437(error) + not_started);
    return false;
  }
  const std::vector<std::string> boot = {directory[0], "CD \\",
                                         "CALL " + request.autoexec_dir + "\\AUTOEXEC.BAT"};
  // A further line is another PC (or window) of the BBS: it starts with the environment
  // AUTOEXEC.BAT sets (its SET and PATH lines), not with the sysop's own commands there,
  // which may start the BBS or a menu, or end DOS, before BOX starts the line. The whole
  // batch only when it cannot be read.
  std::vector<std::string> line_boot = {directory[0], "CD \\"};
  const std::string autoexec =
      DosFileText(request.drives, request.autoexec_dir + "\\", "AUTOEXEC.BAT");
  if (autoexec.empty()) {
    line_boot = boot;
  } else {
    for (std::string& line : EnvironmentLines(autoexec)) line_boot.push_back(std::move(line));
  }

  // The lines that answer calls, and what keeps the others from it.
  LinePlan plan = PlanListeningLines(request.lines, request.listen_port);
  std::vector<std::string> box_directory;
  if (!plan.listening.empty() &&
      !DirectoryCommands(request.drives, request.box_path, box_directory, error)) {
    plan.left_out.push_back("no line takes calls: the start batch cannot be run in DOSBox (" +
                            Utf8OfCp437(error) + ")");
    plan.listening.clear();
  }
  for (const std::string& reason : plan.left_out) Say(reason);
  if (!request.dosbox_conf.empty()) {
    const std::string text = ReadText(request.dosbox_conf);
    if (AutoexecEndsWithExit(text)) {
      Say("the [autoexec] section of " + request.dosbox_conf +
          " ends with exit: DOSBox will close before the new AUTOEXEC.BAT runs. Take the "
          "exit out to use the installed BBS in DOSBox.");
    }
    const std::vector<std::string> replaced = ReplacedSerialSettings(text, plan.listening);
    if (!replaced.empty()) {
      std::string list;
      for (const std::string& line : replaced) list += "\n  " + line;
      Say("the [serial] section of " + request.dosbox_conf +
          " gives serial ports that the BBS lines take; for them a second configuration file "
          "read after yours replaces your settings (your file is not changed):" +
          list);
    }
  }
  for (const ListeningLine& line : plan.listening) {
    if (const std::string why = PortUnavailable(line.tcp_port); !why.empty()) {
      Say("TCP port " + std::to_string(line.tcp_port) + " of " + LineName(line) +
          " cannot be used: " + why +
          ". Choose other ports with --listen-port=N (TELKARO_LISTEN_PORT), or 0 for none" +
          not_started);
      return false;
    }
  }

  const bool window = HasDisplay();
  std::vector<DosboxRequest> requests;
  DosboxRequest first;
  first.drives = request.drives;
  first.configuration = request.dosbox_conf;
  first.timeout_seconds = 0;
  first.commands = boot;
  first.display = window ? DosboxDisplay::kWindow : DosboxDisplay::kServer;
  const ListeningLine* first_line = plan.listening.empty() ? nullptr : &plan.listening.front();
  if (first_line != nullptr) {
    first.serial_section = SerialSection(*first_line, request.dosbox_conf.empty());
    if (!window) first.commands.push_back(StartBatch(request, first_line->number));
  }
  if (!window) first.log_path = NewLogFile("pc");
  requests.push_back(first);
  for (std::size_t i = 1; i < plan.listening.size(); ++i) {
    const ListeningLine& line = plan.listening[i];
    DosboxRequest further = first;
    further.display = DosboxDisplay::kServer;
    further.commands = line_boot;
    further.commands.push_back(StartBatch(request, line.number));
    further.serial_section = SerialSection(line, true);
    further.log_path = NewLogFile("line" + std::to_string(line.number));
    requests.push_back(further);
  }
  for (const DosboxRequest& each : requests) {
    if (each.display == DosboxDisplay::kServer && each.log_path.empty()) {
      Say("no log file for DOSBox in " + fs::temp_directory_path().string() + not_started);
      return false;
    }
  }

  for (std::size_t i = 0; i < plan.listening.size(); ++i) {
    const ListeningLine& line = plan.listening[i];
    const std::string port = std::to_string(line.tcp_port);
    std::string where;
    if (i > 0) {
      where = " in a DOSBox of its own without a window; its output: " + requests[i].log_path;
    } else if (window) {
      where = " once BOX " + std::to_string(line.number) + " runs in the DOSBox window";
    } else {
      where = " in the PC's DOSBox";
    }
    Tell(LineName(line) + " answers calls on TCP port " + port + " (telnet localhost " + port +
         ")" + where);
  }
  if (!window) {
    Tell(
        "there is no display (DISPLAY and WAYLAND_DISPLAY are not set): DOSBox runs without a "
        "window, as a server for callers, and ends when its lines have ended; its output: " +
        first.log_path + ". Control-C ends it.");
  }
  std::fflush(stdout);

  const DosboxStopSignals stop_signals;
  std::vector<std::unique_ptr<DosboxSession>> further;
  DosboxResult result;
  for (std::size_t i = 1; i < requests.size(); ++i) {
    further.push_back(std::make_unique<DosboxSession>());
    if (!further.back()->Start(requests[i], result)) {
      Say(result.message + not_started);
      return false;  // the started ones end with their sessions
    }
  }
  DosboxSession pc;
  if (!pc.Start(requests[0], result)) {
    Say(result.message + not_started);
    return false;
  }
  result = pc.Wait();
  // The PC's window closed: every line ends with it. Without a window, each line's DOSBox
  // ends when its start batch has, unless a stop signal ends them all. A line's DOSBox that
  // failed on its own is named, with its log.
  for (std::size_t i = 0; i < further.size(); ++i) {
    DosboxSession& line = *further[i];
    if ((window || DosboxStopSignals::Noted() != 0) && !line.HasEnded()) {
      line.End();
      continue;
    }
    const DosboxResult ended = line.Wait();
    if (ended.outcome == DosboxOutcome::kInterrupted) {
      if (!window) result = ended;
    } else if (ended.outcome == DosboxOutcome::kFailed) {
      Say(LineName(plan.listening[i + 1]) + ": " + ended.message +
          "; its output: " + requests[i + 1].log_path);
    }
  }
  // A stop signal that came as the PC's DOSBox ended by itself still ended the others.
  if (DosboxStopSignals::Noted() != 0 && result.outcome != DosboxOutcome::kInterrupted) {
    result.outcome = DosboxOutcome::kInterrupted;
    result.message = DosboxEndedMessage(DosboxStopSignals::Noted());
  }
  switch (result.outcome) {
    case DosboxOutcome::kEnded:
      return true;
    case DosboxOutcome::kNotStarted:
      Say(result.message + not_started);
      return false;
    case DosboxOutcome::kInterrupted:
      Say(result.message + "; the installation is complete");
      return false;
    default:
      Say(result.message);
      return false;
  }
}

}  // namespace telkaro::tools
