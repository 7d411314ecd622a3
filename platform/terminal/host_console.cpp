// The console's record and its owner: starting the console half of the host platform
// (clock, terminal, screen, keyboard and the signal handlers that restore the terminal) and
// stopping it when the owner goes.
#include "platform/terminal/host_console.h"

#include "platform/files/drive_map.h"
#include "platform/terminal/console_run.h"
#include "platform/terminal/terminal.h"

namespace telkaro {
namespace {

ConsoleState no_owner_state;
ConsoleState* in_use = &no_owner_state;

}  // namespace

ConsoleState& TheConsole() {
  return *in_use;
}

HostConsole::HostConsole() : previous_(in_use) {
  in_use = &state_;
}

HostConsole::~HostConsole() {
  if (state_.started) {
    state_.started = false;
    StopConsoleOutput();
    StopKeyboard();
    RemoveTerminalSignalHandlers();
  }
  in_use = previous_;
}

bool HostConsole::Start(const ConsoleConfig& config, std::string& error) {
  if (!StartClock(config, error)) return false;
  if (config.use_terminal && !OpenTerminal(error)) return false;
  StartConsoleOutput(config);
  if (!StartKeyboard(config, error)) {
    StopConsoleOutput();
    return false;
  }
  InstallTerminalSignalHandlers();
  state_.started = true;
  if (!MediaInDrives().empty()) ShowMediaInDrives();
  return true;
}

}  // namespace telkaro
