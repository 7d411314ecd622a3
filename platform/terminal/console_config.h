// What the console half of the platform is started with: where keys come from, where they
// and the screen are written, the clock, and whether the screen is drawn on a terminal.
#pragma once

#include <optional>
#include <string>

namespace telkaro {

struct ConsoleConfig {
  std::optional<std::string> key_script;  // script text (TELKARO_KEYS or piped stdin)
  std::string record_path;                // TELKARO_RECORD
  std::string screen_dump_path;           // TELKARO_SCREEN
  std::optional<std::string> clock;       // TELKARO_CLOCK, YYYY-MM-DDTHH:MM:SS
  bool no_delay = false;                  // TELKARO_NODELAY=1
  bool use_terminal = false;              // standard output is a terminal
};

}  // namespace telkaro
