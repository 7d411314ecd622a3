// The keyboard: keys from a key script (typed one at a time, no type-ahead), from the
// terminal (through the key decoder) or from nowhere (standard input no terminal and no
// script), and the recorder that writes every key read in the script notation.
#include "platform/terminal/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "platform/files/directory_cache.h"
#include "platform/files/dos_files.h"
#include "platform/files/drive_map.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/console_run.h"
#include "platform/terminal/host_console.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/key_script.h"
#include "platform/terminal/run_end.h"
#include "platform/terminal/terminal.h"

namespace telkaro {
namespace {

// How long KeyPressed may wait for a terminal key, and how long the rest of an escape
// sequence may take before a lone ESC counts as the Esc key.
constexpr int kKeyPollMilliseconds = 10;
constexpr int kEscapeTimeoutMilliseconds = 40;

KeyboardState& Keys() {
  return TheConsole().keyboard;
}

[[noreturn]] void NoKeysLeft() {
  KeyboardState& keyboard = Keys();
  ReportProblem(keyboard.source == KeySource::kScript
                    ? "The key script (TELKARO_KEYS or piped standard input) has no keys left, "
                      "but the program waits for a key; the run ends (exit status 4)."
                    : "No key input: standard input is no terminal and TELKARO_KEYS is not "
                      "set; the run ends (exit status 4).");
  EndRun(4);
}

[[noreturn]] void TerminalClosed() {
  // The kernel wakes the reader before it sends the hang-up signal. Held from here on, that
  // signal cannot end the process by its default action once the terminal's handlers are
  // gone, so the run ends with its documented status.
  sigset_t hang_up;
  sigemptyset(&hang_up);
  sigaddset(&hang_up, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &hang_up, nullptr);
  ReportProblem("The terminal closed while the program waited for a key; the run ends.");
  EndRun(4);
}

void Record(DosKey key) {
  KeyboardState& keyboard = Keys();
  if (keyboard.record_fd < 0) return;
  const std::string notation = KeyNotation(key);
  std::size_t done = 0;
  while (done < notation.size()) {
    const ssize_t written =
        write(keyboard.record_fd, notation.data() + done, notation.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      ReportProblem("TELKARO_RECORD: cannot write to " + keyboard.record_path + " (" +
                    std::strerror(errno) + "); recording stops here.");
      close(keyboard.record_fd);
      keyboard.record_fd = -1;
      return;
    }
    done += static_cast<std::size_t>(written);
  }
}

constexpr DosKey kMediaKey = Extended(kScanControlF4);

// Ctrl-F4, from the terminal or a script, is the platform's: the next medium of every
// drive with a set goes in, the key is recorded, and the program never reads it.
void TakeMediaKey() {
  Record(kMediaKey);
  InsertNextMedia();
  NoteListingsMayBeStale();
  ShowMediaInDrives();
}

// Decodes freshly read terminal bytes; Control-C among them ends the run at once.
void TakeTerminalBytes(std::string_view bytes, bool flush) {
  KeyboardState& keyboard = Keys();
  std::vector<DosKey> keys;
  DecodeKeys(keyboard.decoder, bytes, flush, keys);
  for (const DosKey& key : keys) {
    if (key == Plain(kKeyControlC)) EndRun(130);
    if (key == kMediaKey) {
      TakeMediaKey();
      continue;
    }
    keyboard.typed.push_back(key);
  }
}

// The next script key for the program; the media keys before it are taken on the way.
DosKey NextScriptKey() {
  KeyboardState& keyboard = Keys();
  for (;;) {
    if (keyboard.next_script_key >= keyboard.script.size()) NoKeysLeft();
    const DosKey key = keyboard.script[keyboard.next_script_key++];
    if (key != kMediaKey) return key;
    TakeMediaKey();
  }
}

// Waits up to `timeout_ms` (-1: no limit) for terminal bytes and decodes them. Returns
// early on a signal (a resize), so that the caller redraws.
void ReadTerminal(int timeout_ms) {
  KeyboardState& keyboard = Keys();
  pollfd poll_fd{STDIN_FILENO, POLLIN, 0};
  const int ready = poll(&poll_fd, 1, timeout_ms);
  if (ready < 0) {
    if (errno == EINTR) return;
    TerminalClosed();
  }
  if (ready == 0) return;
  if ((poll_fd.revents & POLLIN) == 0) TerminalClosed();  // hang-up or error only
  char bytes[256];
  const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (count <= 0) TerminalClosed();
  TakeTerminalBytes(std::string_view(bytes, static_cast<std::size_t>(count)), false);
  // The rest of an escape sequence follows at once; a lone ESC does not.
  while (DecoderWaiting(keyboard.decoder)) {
    pollfd more{STDIN_FILENO, POLLIN, 0};
    if (poll(&more, 1, kEscapeTimeoutMilliseconds) <= 0 || (more.revents & POLLIN) == 0) {
      TakeTerminalBytes({}, true);
      break;
    }
    const ssize_t extra = read(STDIN_FILENO, bytes, sizeof bytes);
    if (extra <= 0) {
      TakeTerminalBytes({}, true);
      break;
    }
    TakeTerminalBytes(std::string_view(bytes, static_cast<std::size_t>(extra)), false);
  }
}

// The next key for ReadKey, from whichever source.
DosKey TakeKey() {
  KeyboardState& keyboard = Keys();
  switch (keyboard.source) {
    case KeySource::kScript: {
      if (keyboard.announced) {
        const DosKey key = *keyboard.announced;
        keyboard.announced.reset();
        return key;
      }
      return NextScriptKey();
    }
    case KeySource::kTerminal:
      while (keyboard.typed.empty()) {
        RefreshScreen();
        ReadTerminal(-1);
      }
      {
        const DosKey key = keyboard.typed.front();
        keyboard.typed.pop_front();
        return key;
      }
    case KeySource::kNone:
      break;
  }
  NoKeysLeft();
}

}  // namespace

bool KeyPressed() {
  return KeyPressedWithin(kKeyPollMilliseconds);
}

bool KeyPressedWithin(int milliseconds) {
  KeyboardState& keyboard = Keys();
  NoteProgramWaits();
  if (keyboard.scan_code_to_read) return true;
  switch (keyboard.source) {
    case KeySource::kScript:
      if (keyboard.announced) return true;
      RefreshScreen();
      if (!keyboard.waited) return false;
      if (keyboard.next_script_key >= keyboard.script.size()) NoKeysLeft();
      keyboard.waited = false;
      if (keyboard.script[keyboard.next_script_key] == kMediaKey) {
        // Typed in this wait, but not for the program: no key is waiting.
        ++keyboard.next_script_key;
        TakeMediaKey();
        return false;
      }
      keyboard.announced = keyboard.script[keyboard.next_script_key++];
      return true;
    case KeySource::kTerminal:
      if (!keyboard.typed.empty()) return true;
      RefreshScreen();
      ReadTerminal(milliseconds);
      return !keyboard.typed.empty();
    case KeySource::kNone:
      RefreshScreen();
      if (keyboard.waited) NoKeysLeft();
      return false;
  }
  return false;
}

std::uint8_t ReadKey() {
  KeyboardState& keyboard = Keys();
  if (keyboard.scan_code_to_read) {
    const std::uint8_t scan_code = *keyboard.scan_code_to_read;
    keyboard.scan_code_to_read.reset();
    return scan_code;
  }
  NoteProgramWaits();
  RefreshScreen();
  const DosKey key = TakeKey();
  NoteListingsMayBeStale();
  keyboard.waited = false;
  if (key == Plain(kKeyControlC)) EndRun(130);  // Control-Break, from a script as well
  Record(key);
  if (key.extended) {
    keyboard.scan_code_to_read = key.code;
    return 0;
  }
  return key.code;
}

void DiscardTypeAhead() {
  KeyboardState& keyboard = Keys();
  if (keyboard.source != KeySource::kTerminal) return;  // script keys are never typed ahead
  for (;;) {
    pollfd poll_fd{STDIN_FILENO, POLLIN, 0};
    if (poll(&poll_fd, 1, 0) <= 0 || (poll_fd.revents & POLLIN) == 0) break;
    char bytes[256];
    const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
    if (count <= 0) break;
    TakeTerminalBytes(std::string_view(bytes, static_cast<std::size_t>(count)), false);
  }
  TakeTerminalBytes({}, true);
  keyboard.typed.clear();
}

void ShowMediaInDrives() {
  const std::vector<MediumChange> media = MediaInDrives();
  if (media.empty()) {
    ShowPlatformNote("Ctrl-F4: no drive holds a set of media");
    return;
  }
  ShowPlatformNote(MediaNote(media));
}

void NoteWaited() {
  KeyboardState& keyboard = Keys();
  NoteProgramWaits();
  keyboard.waited = true;
}

void SleepWatchingKeys(int milliseconds) {
  KeyboardState& keyboard = Keys();
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return;
    if (keyboard.source == KeySource::kTerminal) {
      ReadTerminal(static_cast<int>(left));
    } else {
      timespec pause{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
      nanosleep(&pause, nullptr);
    }
  }
}

bool StartKeyboard(const ConsoleConfig& config, std::string& error) {
  KeyboardState& keyboard = Keys();
  if (config.key_script) {
    std::string parse_error;
    if (!ParseKeyScript(*config.key_script, keyboard.script, parse_error)) {
      error = "TELKARO_KEYS: the key script cannot be read: " + parse_error;
      return false;
    }
    keyboard.source = KeySource::kScript;
  } else if (isatty(STDIN_FILENO)) {
    keyboard.source = KeySource::kTerminal;
    AddTerminfoKeys(keyboard.decoder);
  }
  if (!config.record_path.empty()) {
    // The recording holds the password keys too: readable by its owner only.
    const int fd = open(config.record_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
    if (fd < 0) {
      error = "TELKARO_RECORD: cannot create " + config.record_path + " (" + std::strerror(errno) +
              "). Name a file in a writable folder.";
      return false;
    }
    fchmod(fd, S_IRUSR | S_IWUSR);
    keyboard.record_fd = fd;
    keyboard.record_path = config.record_path;
  }
  if (keyboard.source == KeySource::kTerminal) StartTerminalInput(true);
  return true;
}

void StopKeyboard() {
  KeyboardState& keyboard = Keys();
  if (keyboard.record_fd >= 0) close(keyboard.record_fd);
  keyboard.record_fd = -1;
}

}  // namespace telkaro
