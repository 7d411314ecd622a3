// The in-process installer test helpers.
#include "tests/installer/installer_fixture.h"

#include "platform/files/dos_error.h"
#include "platform/names/cp437.h"
#include "platform/process/process.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/screen.h"

namespace telkaro::test {

void ResetConsoleState() {
  ClearIoError();
}

std::optional<int> RunUntilEnd(const std::function<void()>& phase) {
  try {
    phase();
  } catch (const RunEnded& ended) {
    return ended.exit_code;
  }
  return std::nullopt;
}

std::string ScreenText() {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) {
    text += Utf8OfCp437(ScreenRowText(TheScreen(), row));
    text += '\n';
  }
  return text;
}

std::string TrimmedScreenText() {
  std::string text;
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string line = ScreenRowText(TheScreen(), row);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += Utf8OfCp437(line);
    text += '\n';
  }
  return text;
}

std::string EraseKeys(int length) {
  std::string keys;
  for (int i = 0; i < length; ++i) keys += "<BS>";
  return keys;
}

}  // namespace telkaro::test
