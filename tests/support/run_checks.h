// Small checks shared by the tests: how an operation or a process ended, and what the
// screen shows.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process/process.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/screen.h"

namespace telkaro::test {

// Runs `action`; the exit code when it ends the run, -1 when it returns.
template <typename Action>
int ExitCodeOf(Action&& action) {
  try {
    action();
  } catch (const RunEnded& ended) {
    return ended.exit_code;
  }
  return -1;
}

// True once `pid` is gone, or is a zombie nobody has reaped yet, within `limit`.
inline bool ProcessEndsWithin(pid_t pid, std::chrono::milliseconds limit) {
  using namespace std::chrono_literals;
  for (auto waited = 0ms; waited < limit; waited += 10ms) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const std::size_t state = text.rfind(')');
    if (state != std::string::npos && text.compare(state + 2, 1, "Z") == 0) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Screen row (1-based) without its trailing blanks, code page 437 bytes.
inline std::string RowText(int screen_row) {
  std::string text = ScreenRowText(TheScreen(), screen_row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

inline std::uint8_t AttributeAt(int column, int screen_row) {
  return CellAt(TheScreen(), column, screen_row).attribute;
}

}  // namespace telkaro::test
