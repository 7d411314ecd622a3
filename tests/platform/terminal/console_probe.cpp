// A small program on the console half of the host platform, run by the terminal tests in
// a pseudo terminal and used to measure the processor time of waiting for a key.
//
//   telkaro_console_probe draw KEYLOG  draws a coloured line, then logs each key read
//                                      (decimal) to KEYLOG and shows it, until 'q'
//   telkaro_console_probe wait         waits for one key as the line editor does
//   telkaro_console_probe segv         crashes after taking the terminal over
//   telkaro_console_probe plain        writes two lines of plain text only
//   telkaro_console_probe tone         sounds the two-tone signal twice on the screen
// The exit status is that of the run (RunEnded), 2 when the console cannot start.
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/names/cp437.h"
#include "platform/process/process.h"
#include "platform/terminal/clock.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/host_console.h"
#include "platform/terminal/keyboard.h"

namespace {

using namespace telkaro;

void Draw(const char* key_log_path) {
  std::FILE* key_log = std::fopen(key_log_path, "w");
  if (key_log == nullptr) EndRun(1);
  SetBrightBackgrounds(true);
  SetTextAttribute(0x4F);
  ClearWindow();
  PutText(Cp437("Grüße"));
  SetTextAttribute(0x1E);
  for (;;) {
    const std::uint8_t key = ReadKey();
    std::fprintf(key_log, "%d ", key);
    std::fflush(key_log);
    GotoXY(1, 3);
    PutChar(key >= 32 ? key : '.');
    if (key == 'q') break;
  }
  std::fclose(key_log);
}

void WaitForKey() {
  ClearWindow();
  PutText("Waiting for a key");
  while (!KeyPressed()) GetTime();
  ReadKey();
}

void PlainLines() {
  PutLine(Cp437("Grüße"));
  PutLine("zweite Zeile");
}

void Tone() {
  ClearWindow();
  for (int i = 0; i < 2; ++i) {
    Sound(1000);
    Delay(40);
    Sound(800);
    Delay(40);
    NoSound();
  }
  PutText("fertig");
}

void Crash() {
  ClearWindow();
  RefreshScreen();
  // A page without access: a real fault, not one the sanitizers see coming.
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  ConsoleConfig config;
  config.use_terminal = true;
  config.no_delay = std::getenv("TELKARO_NODELAY") != nullptr;
  std::string error;
  HostConsole console;
  if (!console.Start(config, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  int exit_code = 0;
  try {
    if (mode == "draw" && argc > 2) {
      Draw(argv[2]);
    } else if (mode == "wait") {
      WaitForKey();
    } else if (mode == "plain") {
      PlainLines();
    } else if (mode == "tone") {
      Tone();
    } else if (mode == "segv") {
      Crash();
    } else {
      exit_code = 1;
    }
  } catch (const RunEnded& end) {
    exit_code = end.exit_code;
  }
  return exit_code;  // the console's end: final draw, terminal restored
}
