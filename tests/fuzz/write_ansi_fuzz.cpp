// Fuzz target: WriteAnsi on the screen model inside the run's window (rows 2-25).
//
// The input is split into texts of at most 255 characters, written one after the other
// (the saved cursor and bold carry over between them, as in a run). After each text: the
// text is empty, the cursor is inside the window, the window is unchanged, and the title
// row above the window has not been touched.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/write_ansi.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/screen.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

constexpr std::size_t kMaxText = 255;

// A PC started afresh for each input (the interpreter's memory with it): no keys, no
// delays, so the signal tone returns at once.
void StartPc() {
  static test::TempPc pc("C");
  static const bool silenced = [] {
    fuzz::SilenceTranscript();
    return true;
  }();
  (void)silenced;
  pc.Start();
}

void CheckAfterText(const std::string& text, const std::string& title_row) {
  FUZZ_CHECK(text.empty(), "WriteAnsi leaves its text empty");
  const Screen& screen = TheScreen();
  FUZZ_CHECK(screen.window_left == 1 && screen.window_top == 2 && screen.window_right == 80 &&
                 screen.window_bottom == 25,
             "the window stays rows 2-25");
  FUZZ_CHECK(WhereX() >= 1 && WhereX() <= 80, "the cursor column stays inside the window");
  FUZZ_CHECK(WhereY() >= 1 && WhereY() <= 24, "the cursor row stays inside the window");
  FUZZ_CHECK(ScreenRowText(screen, 1) == title_row, "the title row is never written");
}

}  // namespace
}  // namespace telkaro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace telkaro;
  StartPc();
  // The title bar, then the window of the run, as the start-up leaves them.
  SetWindow(1, 1, 80, 25);
  SetTextAttribute(0x4F);
  ClearWindow();
  PutText("TITLE ROW #####################################################################");
  SetWindow(1, 2, 80, 25);
  SetTextAttribute(0x1E);
  ClearWindow();
  const std::string title_row = ScreenRowText(TheScreen(), 1);

  const std::string input(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = 0; at < input.size() || at == 0; at += kMaxText) {
    std::string text = input.substr(at, std::min(kMaxText, input.size() - at));
    WriteAnsi(text);
    CheckAfterText(text, title_row);
    if (input.empty()) break;
  }
  return 0;
}
