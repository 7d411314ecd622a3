// The terminfo renderer, the terminal input mode and the async-safe restore path.
//
// The screen is drawn through terminfo capabilities only. The title goes through the
// status-line capabilities where the terminal's entry has them; the xterm, screen and tmux
// entries leave the title out, so for those it is the OSC 2 sequence (and the xterm title
// stack, which tmux keeps too, to put the title before ours back) written out here. At
// takeover the capabilities the screen needs are read once into a TerminalCapabilities
// record, from which the drawing (terminal_draw.h) takes its bytes. The bytes that undo the
// takeover are computed then too and kept in a static buffer, so that a signal handler can
// send them with write(2) and put the saved input mode back with tcsetattr(3), both
// async-signal-safe. What the renderer knows otherwise, and the key mode, are fields of the
// console's record (host_console.h).
#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/files/signal_takeover.h"
#include "platform/terminal/ending_signals.h"
#include "platform/terminal/host_console.h"
#include "platform/terminal/terminal_draw.h"
#include "platform/terminal/terminfo_padding.h"

// terminfo last: <term.h> defines many short lower-case macros.
#include <curses.h>
#include <term.h>

namespace telkaro {
namespace {

TerminalRenderer& Renderer() {
  return TheConsole().renderer;
}

// The restore path. Plain statics, not fields of the console's record: the signal handlers
// read them, and a handler can reach no record.
char restore_bytes[512];
volatile sig_atomic_t restore_length = 0;
volatile sig_atomic_t screen_taken = 0;
volatile sig_atomic_t input_mode_changed = 0;
char title_restore_bytes[64];
volatile sig_atomic_t title_restore_length = 0;
volatile sig_atomic_t resized = 0;
struct termios saved_input_mode;
volatile pid_t terminal_owner = 0;

int AppendForTputs(int character) {
  Renderer().tputs_target->push_back(static_cast<char>(character));
  return character;
}

// The string capability, or nullptr when the terminal lacks it.
const char* Capability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return nullptr;
  return value;
}

void Emit(std::string& out, const char* sequence) {
  if (sequence == nullptr) return;
  Renderer().tputs_target = &out;
  tputs(sequence, 1, AppendForTputs);
}

// The capability as it is sent, empty when the terminal lacks it. A terminal without a pad
// character (npc) gets its padding as a wait inside tputs, not as bytes. The renderer
// writes a draw only once it is composed, so that wait never paced the terminal, and at
// takeover the 2000 cursor moves would add all their waits up: there the padding is left
// out, which sends the same bytes.
std::string Expanded(const char* sequence, bool padding_waits) {
  if (sequence == nullptr) return {};
  if (padding_waits) return WithoutPadding(sequence);
  std::string out;
  Emit(out, sequence);
  return out;
}

std::string ExpandedWithParameter(const char* name, int value, bool padding_waits) {
  const char* capability = Capability(name);
  return capability == nullptr ? std::string() : Expanded(tiparm(capability, value), padding_waits);
}

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone; nothing more to do
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void FlushOutput() {
  std::string& out = Renderer().out;
  WriteAll(STDOUT_FILENO, out.data(), out.size());
  out.clear();
}

void QueryTerminalSize(int& height, int& width) {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    height = size.ws_row;
    width = size.ws_col;
    return;
  }
  height = tigetnum(const_cast<char*>("lines"));
  width = tigetnum(const_cast<char*>("cols"));
}

std::string SizeMessage(int height, int width) {
  return "The terminal has " + std::to_string(width) + " x " + std::to_string(height) +
         " cells; the installer needs at least 80 x 25. Enlarge the window (or use a "
         "larger terminal) and start again.";
}

// What the screen needs of the terminal's capabilities, read once.
TerminalCapabilities ReadCapabilities() {
  TerminalCapabilities capabilities;
  const bool padding_waits = tigetflag(const_cast<char*>("npc")) > 0;
  capabilities.color_count = tigetnum(const_cast<char*>("colors"));
  capabilities.dos_color_order = Capability("setaf") == nullptr && Capability("setf") != nullptr;
  const char* cup = Capability("cup");
  capabilities.cursor_to.reserve(kScreenRows * kScreenColumns);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      capabilities.cursor_to.push_back(
          cup == nullptr ? std::string() : Expanded(tiparm(cup, row, column), padding_waits));
    }
  }
  capabilities.attributes_off = Expanded(Capability("sgr0"), padding_waits);
  capabilities.bold = Expanded(Capability("bold"), padding_waits);
  capabilities.reverse = Expanded(Capability("rev"), padding_waits);
  capabilities.blink = Expanded(Capability("blink"), padding_waits);
  const char* const foreground_name = capabilities.dos_color_order ? "setf" : "setaf";
  const char* const background_name = capabilities.dos_color_order ? "setb" : "setab";
  for (int color = 0; color < 16; ++color) {
    capabilities.foreground[color] = ExpandedWithParameter(foreground_name, color, padding_waits);
    capabilities.background[color] = ExpandedWithParameter(background_name, color, padding_waits);
  }
  // Without a way to switch off automatic margins, writing the very last cell of the
  // terminal would scroll it on terminals that wrap at once.
  capabilities.last_cell_scrolls = Capability("rmam") == nullptr &&
                                   tigetflag(const_cast<char*>("am")) > 0 &&
                                   tigetflag(const_cast<char*>("xenl")) <= 0;
  capabilities.enter_screen = Expanded(Capability("smcup"), padding_waits);
  capabilities.leave_screen = Expanded(Capability("rmcup"), padding_waits);
  capabilities.hide_cursor = Expanded(Capability("civis"), padding_waits);
  capabilities.show_cursor = Expanded(Capability("cnorm"), padding_waits);
  capabilities.margins_off = Expanded(Capability("rmam"), padding_waits);
  capabilities.margins_on = Expanded(Capability("smam"), padding_waits);
  capabilities.clear = Expanded(Capability("clear"), padding_waits);
  return capabilities;
}

// The bytes that undo TakeOverTerminal, kept for the signal path.
void PrepareRestoreBytes(const TerminalCapabilities& capabilities) {
  const std::string bytes = capabilities.attributes_off + capabilities.show_cursor +
                            capabilities.margins_on + capabilities.leave_screen;
  const std::size_t length = std::min(bytes.size(), sizeof restore_bytes);
  std::memcpy(restore_bytes, bytes.data(), length);
  restore_length = static_cast<sig_atomic_t>(length);
}

void RestoreAsyncSafe() {
  // A child between its clone and exec shares our memory, these flags too; only the owner
  // restores.
  if (getpid() != terminal_owner) return;
  if (screen_taken) {
    screen_taken = 0;
    WriteAll(STDOUT_FILENO, restore_bytes, static_cast<std::size_t>(restore_length));
  }
  if (input_mode_changed) {
    input_mode_changed = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_input_mode);
  }
  if (title_restore_length > 0) {
    WriteAll(STDOUT_FILENO, title_restore_bytes, static_cast<std::size_t>(title_restore_length));
    title_restore_length = 0;
  }
}

// Signal handling: the actions the handlers replaced, by signal number, to put back and to
// chain to (the handler reads them), and which signals are held.
std::array<struct sigaction, NSIG> previous_actions;
std::array<bool, NSIG> held_signals{};
bool handlers_installed = false;

void OnSignal(int signal_number, siginfo_t* info, void*) {
  if (signal_number == SIGWINCH) {
    resized = 1;
    return;
  }
  RestoreAsyncSafe();
  if (signal_number == SIGINT) _exit(130);
  if (signal_number == SIGHUP) _exit(4);
  // Put back what was there before (the default, or a sanitizer's report) and let it act:
  // the parent sees the signal that ended the program.
  sigaction(signal_number, &previous_actions[signal_number], nullptr);
  const bool fault = signal_number == SIGSEGV || signal_number == SIGBUS ||
                     signal_number == SIGFPE || signal_number == SIGILL;
  if (fault && info != nullptr && info->si_code > 0) return;  // the instruction faults again
  raise(signal_number);
}

// Takes `signal_number` over, unless the program was started with it ignored (as a
// shell's background job is with SIGINT and SIGQUIT): then it stays ignored.
void HoldSignal(int signal_number, const struct sigaction& action, bool even_if_ignored) {
  struct sigaction& before = previous_actions[signal_number];
  held_signals[signal_number] = even_if_ignored ? sigaction(signal_number, &action, &before) == 0
                                                : TakeOverSignal(signal_number, action, before);
}

void RestoreAtExit() {
  RestoreAsyncSafe();
}

// The normal end restores the terminal too; the hook is registered once per process (an
// exit hook cannot be taken back, so this stays a process fact, not the console's).
void RestoreAtExitOnce() {
  static bool registered = false;
  if (registered) return;
  std::atexit(RestoreAtExit);
  registered = true;
}

}  // namespace

bool OpenTerminal(std::string& error) {
  TerminalRenderer& renderer = Renderer();
  if (renderer.opened) return true;
  if (const char* term = std::getenv("TERM"); term == nullptr || *term == '\0') {
    error =
        "TERM is not set, so the terminal type is not known. Set TERM to your terminal's "
        "type (for example TERM=xterm-256color).";
    return false;
  }
  int setup_error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &setup_error) != OK) {
    const char* term = std::getenv("TERM");
    error = setup_error == 1 ? "The terminal type TERM=" + std::string(term ? term : "") +
                                   " cannot show a screen (hard-copy terminal)."
            : setup_error == 0
                ? "The terminal type TERM=" + std::string(term ? term : "") +
                      " is not known to terminfo. Set TERM to your terminal's type (for "
                      "example TERM=xterm-256color)."
                : "No terminfo database found; install ncurses-base or set TERMINFO.";
    return false;
  }
  if (Capability("cup") == nullptr) {
    error =
        "The terminal type TERM=" + std::string(std::getenv("TERM") ? std::getenv("TERM") : "") +
        " cannot position the cursor; the installer needs a full-screen terminal.";
    del_curterm(cur_term);
    return false;
  }
  int height = 0, width = 0;
  QueryTerminalSize(height, width);
  if (height < kScreenRows || width < kScreenColumns) {
    error = SizeMessage(height, width);
    del_curterm(cur_term);
    return false;
  }
  renderer = TerminalRenderer{};
  renderer.opened = true;
  RestoreAtExitOnce();
  return true;
}

bool TerminalOpened() {
  return Renderer().opened;
}
bool TerminalTakenOver() {
  return Renderer().taken_over;
}

bool TakeOverTerminal(std::string& error) {
  TerminalRenderer& renderer = Renderer();
  if (!renderer.opened) {
    error = "no terminal";
    return false;
  }
  if (renderer.taken_over) return true;
  TerminalShown& shown = renderer.shown;
  QueryTerminalSize(shown.height, shown.width);
  if (shown.height < kScreenRows || shown.width < kScreenColumns) {
    error = SizeMessage(shown.height, shown.width);
    return false;
  }
  renderer.capabilities = ReadCapabilities();
  renderer.bell_sequence = Capability("bel");
  const TerminalCapabilities& capabilities = renderer.capabilities;
  PrepareRestoreBytes(capabilities);
  terminal_owner = getpid();
  screen_taken = 1;
  renderer.taken_over = true;
  resized = 0;
  renderer.out += capabilities.enter_screen;
  renderer.out += capabilities.hide_cursor;
  renderer.out += capabilities.margins_off;
  renderer.out += capabilities.attributes_off;
  renderer.out += capabilities.clear;
  FlushOutput();
  shown.cells_known = false;
  shown.attribute = -1;
  // Keys typed while a script drives the run must not echo onto the drawn screen.
  if (!input_mode_changed) StartTerminalInput(false);
  return true;
}

void DrawOnTerminal(const Screen& screen) {
  TerminalRenderer& renderer = Renderer();
  if (!renderer.taken_over) return;
  TerminalShown& shown = renderer.shown;
  if (resized) {
    resized = 0;
    QueryTerminalSize(shown.height, shown.width);
    renderer.out += renderer.capabilities.attributes_off;
    renderer.out += renderer.capabilities.clear;
    shown.cells_known = false;
    shown.attribute = -1;
  }
  TerminalUpdate update = DrawChangedCells(renderer.capabilities, shown, screen);
  shown = update.shown;
  renderer.out += update.bytes;
  FlushOutput();
}

void RingTerminalBell() {
  TerminalRenderer& renderer = Renderer();
  if (!renderer.taken_over) return;
  Emit(renderer.out, renderer.bell_sequence);
  FlushOutput();
}

bool StartTerminalInput(bool keys_from_terminal) {
  if (!isatty(STDIN_FILENO)) return false;
  struct termios mode {};
  if (!input_mode_changed) {
    if (tcgetattr(STDIN_FILENO, &saved_input_mode) != 0) return false;
  }
  mode = saved_input_mode;
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  if (keys_from_terminal) mode.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  terminal_owner = getpid();
  input_mode_changed = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) {
    input_mode_changed = 0;
    return false;
  }
  TerminalInputMode& input_mode = TheConsole().input_mode;
  input_mode.key_mode = mode;
  input_mode.break_is_key = keys_from_terminal;
  RestoreAtExitOnce();
  return true;
}

void BreakAsSignal(bool as_signal) {
  const TerminalInputMode& input_mode = TheConsole().input_mode;
  if (!input_mode_changed || !input_mode.break_is_key || terminal_owner != getpid()) return;
  struct termios mode = input_mode.key_mode;
  if (as_signal) {
    mode.c_lflag |= ISIG;
    mode.c_cc[VINTR] = 3;  // Control-C, whatever the terminal had
    mode.c_cc[VQUIT] = _POSIX_VDISABLE;
    mode.c_cc[VSUSP] = _POSIX_VDISABLE;
  }
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

void AddTerminfoKeys(KeyDecoder& decoder) {
  if (!Renderer().opened) return;
  static constexpr std::array<std::pair<const char*, DosKey>, 19> kEntries = {{
      {"kcub1", Extended(kScanLeft)},     {"kcuf1", Extended(kScanRight)},
      {"kcuu1", Extended(kScanUp)},       {"kcud1", Extended(kScanDown)},
      {"khome", Extended(kScanHome)},     {"kend", Extended(kScanEnd)},
      {"kdch1", Extended(kScanDel)},      {"kich1", Extended(kScanInsert)},
      {"kf1", Extended(kScanF1 + 0)},     {"kf2", Extended(kScanF1 + 1)},
      {"kf3", Extended(kScanF1 + 2)},     {"kf4", Extended(kScanF1 + 3)},
      {"kf5", Extended(kScanF1 + 4)},     {"kf6", Extended(kScanF1 + 5)},
      {"kf7", Extended(kScanF1 + 6)},     {"kf8", Extended(kScanF1 + 7)},
      {"kf9", Extended(kScanF1 + 8)},     {"kf10", Extended(kScanF1 + 9)},
      {"kf28", Extended(kScanControlF4)},  // F25-F36 are F1-F12 with Control
  }};
  for (const auto& [name, key] : kEntries) {
    if (const char* sequence = Capability(name)) AddKeySequence(decoder, sequence, key);
  }
}

bool SetTerminalTitle(std::string_view title) {
  if (!Renderer().opened) return false;
  // Control characters (a folder name may hold them) would end the title early.
  std::string text(title);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  std::string out;
  std::string restore;
  const char* to_status = Capability("tsl");
  const char* from_status = Capability("fsl");
  const char* term = std::getenv("TERM");
  if (tigetflag(const_cast<char*>("hs")) > 0 && to_status != nullptr && from_status != nullptr) {
    Emit(out, tiparm(to_status, 0));
    out += text;
    Emit(out, from_status);
    Emit(restore, tiparm(to_status, 0));
    Emit(restore, from_status);
  } else if (term != nullptr && (std::string_view(term).starts_with("xterm") ||
                                 std::string_view(term).starts_with("screen") ||
                                 std::string_view(term).starts_with("tmux"))) {
    // The terminfo entries of these families leave the title out, though they all set it
    // with OSC 2. xterm and tmux keep a stack of titles: the title before ours is pushed
    // (CSI 22;0 t) when ours is first set and popped (CSI 23;0 t) at the end. tmux runs
    // with its own TERM (tmux*, or screen* with TMUX set); GNU screen (screen* otherwise)
    // has no such stack and gets an empty title at the end.
    const bool stack = !std::string_view(term).starts_with("screen") ||
                       (std::getenv("TMUX") != nullptr && std::getenv("STY") == nullptr);
    if (stack && title_restore_length == 0) out += "\033[22;0t";
    out += "\033]2;";
    out += text;
    out += "\007";
    restore = stack ? "\033[23;0t" : "\033]2;\007";
  } else {
    return false;
  }
  if (title_restore_length == 0 && restore.size() <= sizeof title_restore_bytes) {
    std::memcpy(title_restore_bytes, restore.data(), restore.size());
    title_restore_length = static_cast<sig_atomic_t>(restore.size());
  }
  if (terminal_owner == 0) terminal_owner = getpid();
  WriteAll(STDOUT_FILENO, out.data(), out.size());
  return true;
}

void RestoreTerminal() {
  RestoreAsyncSafe();
  TerminalRenderer& renderer = Renderer();
  if (renderer.opened) {
    renderer.taken_over = false;
    renderer.opened = false;
    del_curterm(cur_term);
  }
}

void InstallTerminalSignalHandlers() {
  if (handlers_installed) return;
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO;
  // Every other signal waits while one is handled, so that a second one cannot cut the
  // restore short and end the program with the terminal half given back.
  sigfillset(&action.sa_mask);
  for (const int signal_number : EndingSignals()) HoldSignal(signal_number, action, false);
  // The faults and SIGABRT end the process even when ignored, so they are caught then too.
  for (const int signal_number : kFaultSignals) HoldSignal(signal_number, action, true);
  HoldSignal(SIGWINCH, action, true);  // ignored by default anyway; the resize is wanted
  handlers_installed = true;
}

void RemoveTerminalSignalHandlers() {
  if (!handlers_installed) return;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (!held_signals[signal_number]) continue;
    sigaction(signal_number, &previous_actions[signal_number], nullptr);
    held_signals[signal_number] = false;
  }
  handlers_installed = false;
}

}  // namespace telkaro
