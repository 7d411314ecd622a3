// The host command line: one table of options drives parsing, the environment twins and
// the usage text.
#include "host/host_options.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#ifndef TELKARO_VERSION
#define TELKARO_VERSION "unknown"
#endif

namespace telkaro {

namespace {

// One host option. An option with a value takes it as "--name=VALUE" or "--name VALUE";
// `choices` ("a|b") limits the values, otherwise any non-empty text is taken. A flag has
// no value; its environment twin is "1" (set) or "0" / empty (not set).
struct OptionRow {
  std::string_view name;         // without the leading "--"
  std::string_view short_name;   // a flag's one-letter form ("-h"), empty when it has none
  std::string_view value_name;   // shown in the usage; empty for a flag
  std::string_view choices;      // allowed values separated by '|', empty: any text
  std::string_view environment;  // the environment twin, empty when there is none
  std::string_view help;
  std::string HostOptions::*text = nullptr;  // where a value goes
  bool HostOptions::*flag = nullptr;         // where a flag goes
  int HostOptions::*number = nullptr;        // where a number goes, at most `largest`
  int largest = 0;
};

constexpr OptionRow kOptions[] = {
    {"dosbox-conf", "", "FILE", "", "TELKARO_DOSBOX_CONF",
     "take the drives from the mount lines of the [autoexec] section of this DOSBox "
     "configuration instead of TELKARO_DRIVES",
     &HostOptions::dosbox_conf, nullptr},
    {"reboot", "", "dosbox", "dosbox", "TELKARO_REBOOT",
     "after a completed installation start DOSBox on the same drives and run the new "
     "C:\\AUTOEXEC.BAT in it",
     &HostOptions::reboot, nullptr},
    {"preview", "", "", "", "TELKARO_PREVIEW",
     "run the whole installation on copy-on-write overlays of the writable drives, "
     "which are left untouched, then show what a real run would change",
     nullptr, &HostOptions::preview},
    {"plan", "", "FILE", "", "TELKARO_PLAN",
     "write that list of changes (the plan) into this file, too", &HostOptions::plan, nullptr},
    {"changes", "", "FILE", "", "TELKARO_CHANGES",
     "write a record of the run into this file: sha256sum lines of every file created or "
     "changed, the deleted, renamed and created paths and the drive map as # lines",
     &HostOptions::changes, nullptr},
    {"start", "", "DOSPATH", "", "TELKARO_START",
     "the installer's own directory as a DOS path (A:\\ on a diskette image, say) instead of "
     "the DOS form of the folder it is started in",
     &HostOptions::start, nullptr},
    {"listen-port", "", "N", "", "TELKARO_LISTEN_PORT",
     "after --reboot=dosbox the BBS lines on COM1 to COM4 answer telnet calls: line 1 on "
     "TCP port N (default 2323), line 2 on N+1, ...; 0: no line takes calls",
     nullptr, nullptr, &HostOptions::listen_port, 65535},
    {"help", "-h", "", "", "", "show this help and exit", nullptr, &HostOptions::help},
    {"version", "-V", "", "", "", "show the version and exit", nullptr, &HostOptions::version},
};

// The environment variables that are not the twin of an option.
struct EnvironmentRow {
  std::string_view name;
  std::string_view help;
};

constexpr EnvironmentRow kEnvironment[] = {
    {"TELKARO_DRIVES",
     "the drives, e.g. C=$HOME/pc/c,size=40M;A=$HOME/pc/a,ro (ro, size=N, free=N; K, M, G;"
     " A=DIR1+DIR2: a set of media, Ctrl-F4 puts the next one in; a member may be a FAT"
     " diskette image, write-protected)"},
    {"TELKARO_KEYS", "a key script file for an unattended run (else a piped standard input)"},
    {"TELKARO_RECORD", "write the keys of an interactive run to this file as a key script"},
    {"TELKARO_SCREEN", "rewrite this file with the screen at every key wait and at the end"},
    {"TELKARO_CLOCK", "a fixed date and time, YYYY-MM-DDTHH:MM:SS"},
    {"TELKARO_NODELAY", "1: no waits, no tones"},
    {"TELKARO_GUEST_PASSWORD", "the guest account's password (default wabu)"},
    {"COMSPEC", "the host command interpreter for child programs (default telkaro-command)"},
    {"TELKARO_DOSBOX", "the DOSBox program (default dosbox)"},
    {"TELKARO_DOSBOX_TIMEOUT", "seconds a DOSBox child command may run (default 120)"},
    {"TELKARO_PREVIEW_OVERLAY",
     "the overlays a preview may mount: overlayfs,fuse-overlayfs (the default) or none"},
};

constexpr std::string_view kExitStatuses[][2] = {
    {"0, 1", "the installation ended early"},
    {"2",
     "the installer cannot start (an option, the drives, the terminal, no overlay for "
     "a preview)"},
    {"3", "the installation is complete (the \"reboot\")"},
    {"4", "key input ended"},
    {"130", "Control-Break"},
};

std::string Synopsis(const OptionRow& row) {
  std::string text = "--" + std::string(row.name);
  if (!row.short_name.empty()) text = std::string(row.short_name) + ", " + text;
  if (row.value_name.empty()) return text;
  return text + (row.choices.empty() ? " " : "=") + std::string(row.value_name);
}

bool IsChoice(std::string_view choices, std::string_view value) {
  for (std::size_t start = 0;;) {
    const std::size_t end = choices.find('|', start);
    if (choices.substr(start, end == std::string_view::npos ? end : end - start) == value) {
      return true;
    }
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

// Stores a value or flag text for the row; `source` names where it came from.
bool Store(const OptionRow& row, std::string_view value, const std::string& source,
           HostOptions& options, std::string& error) {
  if (row.flag != nullptr) {
    if (value == "1") options.*row.flag = true;
    if (value == "1" || value == "0" || value.empty()) return true;
    error = source + " is a switch: 1 or 0, not \"" + std::string(value) + "\"";
    return false;
  }
  if (value.empty()) {
    error = source + " needs a value: " + Synopsis(row);
    return false;
  }
  if (row.number != nullptr) {
    int number = 0;
    const bool digits = value.size() <= 5 && std::all_of(value.begin(), value.end(), [](char c) {
                          return c >= '0' && c <= '9';
                        });
    for (const char c : value) number = digits ? number * 10 + (c - '0') : number;
    if (!digits || number > row.largest) {
      error = source + " needs a number from 0 to " + std::to_string(row.largest) + ", not \"" +
              std::string(value) + "\"";
      return false;
    }
    options.*row.number = number;
    return true;
  }
  if (!row.choices.empty() && !IsChoice(row.choices, value)) {
    std::string known(row.choices);
    for (char& c : known) c = c == '|' ? ',' : c;
    error = source + " does not know \"" + std::string(value) + "\" (known: " + known + ")";
    return false;
  }
  options.*row.text = std::string(value);
  return true;
}

// One row of a two-column list, the right column wrapped at word ends to 79 columns.
void AppendColumns(std::string& text, std::string_view left, std::string_view right,
                   std::size_t width) {
  constexpr std::size_t kLineWidth = 79;
  std::string line = "  " + std::string(left);
  line.append(line.size() < width + 2 ? width + 2 - line.size() : 1, ' ');
  const std::size_t indent = width + 2;
  bool line_has_word = false;
  while (!right.empty()) {
    const std::size_t space = right.find(' ');
    const std::string_view word = right.substr(0, space);
    right.remove_prefix(space == std::string_view::npos ? right.size() : space + 1);
    if (line_has_word && line.size() + 1 + word.size() > kLineWidth) {
      text += line + '\n';
      line.assign(indent, ' ');
      line_has_word = false;
    }
    if (line_has_word) line += ' ';
    line += word;
    line_has_word = true;
  }
  text += line + '\n';
}

}  // namespace

HostOptionsResult ParseHostOptions(int argc, const char* const* argv, HostOptions& options,
                                   std::string& error) {
  options = HostOptions{};
  std::array<bool, std::size(kOptions)> given{};
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const auto short_row =
        std::find_if(std::begin(kOptions), std::end(kOptions), [&](const OptionRow& row) {
          return !row.short_name.empty() && row.short_name == argument;
        });
    if (!options_end && short_row != std::end(kOptions)) {
      options.*short_row->flag = true;
      given[static_cast<std::size_t>(short_row - std::begin(kOptions))] = true;
      continue;
    }
    if (options_end || !argument.starts_with("--")) {
      options.parameters.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      options_end = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string_view name =
        argument.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
    std::size_t row = 0;
    while (row < std::size(kOptions) && kOptions[row].name != name) ++row;
    if (row == std::size(kOptions)) {
      error = "telkaro: unknown option \"" + std::string(argument) + "\"";
      return HostOptionsResult::kRefused;
    }
    const OptionRow& option = kOptions[row];
    const std::string source = "the option --" + std::string(option.name);
    std::string_view value;
    if (option.flag != nullptr) {
      if (equals != std::string_view::npos) {
        error = "telkaro: " + source + " takes no value";
        return HostOptionsResult::kRefused;
      }
      value = "1";
    } else if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < argc) {
      value = argv[++i];
    }
    if (!Store(option, value, source, options, error)) {
      error = "telkaro: " + error;
      return HostOptionsResult::kRefused;
    }
    given[row] = true;
  }
  for (std::size_t row = 0; row < std::size(kOptions); ++row) {
    const OptionRow& option = kOptions[row];
    if (given[row] || option.environment.empty()) continue;
    const char* value = std::getenv(std::string(option.environment).c_str());
    if (value == nullptr || *value == '\0') continue;
    if (!Store(option, value, "the environment variable " + std::string(option.environment),
               options, error)) {
      error = "telkaro: " + error;
      return HostOptionsResult::kRefused;
    }
  }
  if (options.help) return HostOptionsResult::kHelp;
  if (options.version) return HostOptionsResult::kVersion;
  return HostOptionsResult::kRun;
}

std::string HostUsage() {
  std::string text =
      "Usage: telkaro [OPTION...] BATCH [CdAreaList]\n"
      "The first-time installer of the QUVIX v3.25 BBS, on a DOS PC simulated on this\n"
      "host. Start it in the folder that holds the distribution, as INSTALL.BAT does.\n"
      "\nOptions:\n";
  std::size_t width = 0;
  for (const OptionRow& row : kOptions) width = std::max(width, Synopsis(row).size() + 2);
  for (const OptionRow& row : kOptions) AppendColumns(text, Synopsis(row), row.help, width);
  text += "\nEnvironment:\n";
  width = 0;
  for (const OptionRow& row : kOptions) width = std::max(width, row.environment.size() + 2);
  for (const EnvironmentRow& row : kEnvironment) width = std::max(width, row.name.size() + 2);
  for (const OptionRow& row : kOptions) {
    if (row.environment.empty()) continue;
    AppendColumns(text, row.environment, "as --" + std::string(row.name), width);
  }
  for (const EnvironmentRow& row : kEnvironment) AppendColumns(text, row.name, row.help, width);
  text += "\nExit status:\n";
  for (const auto& row : kExitStatuses) AppendColumns(text, row[0], row[1], 6);
  return text;
}

std::string HostVersion() {
  return "telkaro " TELKARO_VERSION " (the first-time installer of QUVIX v3.25)\n";
}

}  // namespace telkaro
