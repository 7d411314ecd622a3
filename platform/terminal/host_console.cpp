// Starting and stopping the console half of the host platform: clock, terminal, screen,
// keyboard and the signal handlers that restore the terminal.
#include "platform/terminal/host_console.h"

#include "platform/files/drive_map.h"
#include "platform/terminal/console_run.h"
#include "platform/terminal/terminal.h"

namespace telkaro {
namespace {
bool console_started = false;
}  // namespace

bool StartHostConsole(const ConsoleConfig& config, std::string& error) {
  StopHostConsole();
  if (!StartClock(config, error)) return false;
  if (config.use_terminal && !OpenTerminal(error)) return false;
  StartConsoleOutput(config);
  if (!StartKeyboard(config, error)) {
    StopConsoleOutput();
    return false;
  }
  InstallTerminalSignalHandlers();
  console_started = true;
  if (!MediaInDrives().empty()) ShowMediaInDrives();
  return true;
}

void StopHostConsole() {
  if (!console_started) return;
  console_started = false;
  StopConsoleOutput();
  StopKeyboard();
  RemoveTerminalSignalHandlers();
}

}  // namespace telkaro
