// What the console half of the simulated PC holds, as one record: the screen and where its
// output goes, the keyboard, the terminal renderer and input mode, the fixed clock, and the
// ANSI interpreter's memory (plain data of console/write_ansi.cpp, a room above, kept here so
// that the PC's record holds it). Internal to platform/terminal/ (and the ANSI interpreter,
// and the PC that owns it).
//
// The DOS-style free functions (console_io.h, keyboard.h, clock.h, terminal.h) reach the
// record in use as they would reach statics. A HostConsole owns one: made, it is the record
// in use (a blank screen, no key source, the host's clock, no terminal); Start sets it up
// from a ConsoleConfig and puts in the signal handlers that restore the terminal; gone, a
// started console draws and dumps its screen a last time, restores the terminal, shows the
// messages it kept, closes the key recording and takes its signal handlers out, and the record
// in use before it is back. Without an owner the console uses a record of its own (no
// terminal, no keys, the host's clock).
//
// Only the bytes the signal handlers read stay plain statics of terminal.cpp (the restore
// sequences and their flags, the saved input mode, the actions the handlers replaced), since
// a handler can reach no record.
#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/clock_setting.h"
#include "platform/terminal/console_config.h"
#include "platform/terminal/dos_key.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/terminal_draw.h"

namespace telkaro {

// Where the console's output goes, and what it keeps for the end (console_io.cpp).
struct ConsoleOutput {
  bool use_terminal = false;
  bool no_delay = false;
  bool sounding = false;
  bool transcript_mid_line = false;  // the transcript's last line has no line end yet
  // The output moved away from where the open line stopped: its next printable character
  // starts a new line.
  bool transcript_line_left = false;
  int transcript_stop_row = 0, transcript_stop_column = 0;  // where it stopped, absolute
  std::string dump_path;
  bool dump_failed = false;
  bool dump_written = false;
  decltype(Screen::cells) dumped{};  // the cells of the last dump written
  std::vector<std::string> deferred_messages;
};

enum class KeySource { kNone, kScript, kTerminal };

// The key source and the key recorder (keyboard.cpp).
struct KeyboardState {
  KeySource source = KeySource::kNone;
  // Script: the keys and the next one to type.
  std::vector<DosKey> script;
  std::size_t next_script_key = 0;
  bool waited = false;              // the program waited since the last key was taken
  std::optional<DosKey> announced;  // a script key KeyPressed reported as waiting
  // Terminal: decoded keys not yet read.
  KeyDecoder decoder;
  std::deque<DosKey> typed;
  // The scan code still to read after an extended key's 0.
  std::optional<std::uint8_t> scan_code_to_read;
  // Recorder.
  int record_fd = -1;
  std::string record_path;
};

// What the renderer knows about the terminal (terminal.cpp).
struct TerminalRenderer {
  bool opened = false;
  bool taken_over = false;
  TerminalCapabilities capabilities;    // read at takeover
  const char* bell_sequence = nullptr;  // terminfo's own string: tputs times its padding when sent
  TerminalShown shown;
  std::string out;
  std::string* tputs_target = nullptr;  // where the tputs callback puts the bytes (Emit)
};

// The key mode StartTerminalInput set, and whether Control-C is a key in it (terminal.cpp).
struct TerminalInputMode {
  struct termios key_mode {};
  bool break_is_key = false;
};

// What the ANSI interpreter keeps for the whole run (console/write_ansi.cpp): the saved
// cursor (ESC[s / ESC[u) and whether bold was switched on.
struct AnsiMemory {
  int saved_column = 0;
  int saved_row = 0;
  bool bold_on = false;
};

struct ConsoleState {
  Screen screen;                          // the DOS screen model (console_io.cpp)
  ConsoleOutput output;                   // transcript or terminal, dump (console_io.cpp)
  KeyboardState keyboard;                 // keyboard.cpp
  TerminalRenderer renderer;              // terminal.cpp
  TerminalInputMode input_mode;           // terminal.cpp
  std::optional<FixedClock> fixed_clock;  // TELKARO_CLOCK; none: the host's (clock.cpp)
  AnsiMemory ansi;                        // console/write_ansi.cpp
  bool started = false;  // Start went through: the end stops the parts (host_console.cpp)
};

// The record in use.
ConsoleState& TheConsole();

// Owns the console's record for its life (see above). Not copied nor moved: the console
// functions point at it.
class HostConsole {
 public:
  HostConsole();
  ~HostConsole();
  HostConsole(const HostConsole&) = delete;
  HostConsole& operator=(const HostConsole&) = delete;

  // Clock, terminal (when config.use_terminal: opened now, taken over lazily), screen
  // output and dump, key source and recording set up from `config`, once. False with a
  // message for standard error when one of them cannot start (a terminal smaller than
  // 80 x 25, a malformed key script or clock, a recording that cannot be made).
  bool Start(const ConsoleConfig& config, std::string& error);

 private:
  ConsoleState state_;
  ConsoleState* previous_;
};

}  // namespace telkaro
