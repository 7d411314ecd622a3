// Small checks shared by the tests: how an operation ended, and what the screen shows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console_io.h"
#include "platform/process.h"
#include "platform/screen.h"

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
