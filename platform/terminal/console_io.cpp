// The program's one console: the screen model, and where its output goes. On a terminal
// the screen is drawn full screen from the first screen operation other than plain text
// on; until then, and always when standard output is no terminal, the printable text
// goes to standard output as a plain UTF-8 transcript.
//
// The transcript is only ever appended to, one line per stretch of a screen row written:
// a line goes on while the text goes on where the last text stopped, and ends when the
// output moves elsewhere first (another row, or the same row again, as a status row is
// rewritten in place) or at a carriage return that no line feed follows; the next
// printable character then starts a new line. Backspaces within a text (the line editor's
// erase) move nothing in it. Control characters and the editor's cursor are never written;
// the host's own messages stand on lines of their own.
#include "platform/terminal/console_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/files/dos_files.h"
#include "platform/files/host_tree.h"
#include "platform/files/platform_note.h"
#include "platform/names/cp437.h"
#include "platform/terminal/console_run.h"
#include "platform/terminal/host_console.h"
#include "platform/terminal/run_end.h"
#include "platform/terminal/terminal.h"

namespace telkaro {
namespace {

ConsoleOutput& Output() {
  return TheConsole().output;
}

// Ends the transcript's open line, if there is one.
void EndTranscriptLine() {
  ConsoleOutput& output = Output();
  if (output.transcript_mid_line) std::fputc('\n', stdout);
  output.transcript_mid_line = false;
  output.transcript_line_left = false;
}

// The cursor's cell on the whole screen (the window's position put in).
std::pair<int, int> CursorCell(const Screen& screen) {
  return {screen.window_top + screen.cursor_row - 1, screen.window_left + screen.cursor_column - 1};
}

// Before a text: the output has left the open line when the cursor is no longer where the
// line's last text stopped.
void NoteTranscriptPosition() {
  ConsoleOutput& output = Output();
  if (output.transcript_mid_line &&
      CursorCell(TheScreen()) !=
          std::pair(output.transcript_stop_row, output.transcript_stop_column)) {
    output.transcript_line_left = true;
  }
}

// After a text: where the open line stopped.
void NoteTranscriptStop() {
  ConsoleOutput& output = Output();
  std::tie(output.transcript_stop_row, output.transcript_stop_column) = CursorCell(TheScreen());
}

// Appends text to the transcript: printable characters in UTF-8, each line end flushed.
void WriteTranscript(std::string_view text) {
  ConsoleOutput& output = Output();
  // Printable ASCII is the same in code page 437 and UTF-8: such a text goes out as it is.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    if (text.empty()) return;
    if (output.transcript_line_left) EndTranscriptLine();
    std::fwrite(text.data(), 1, text.size(), stdout);
    output.transcript_mid_line = true;
    return;
  }
  std::string utf8;
  for (const char byte : text) {
    const auto character = static_cast<std::uint8_t>(byte);
    if (character == '\n') {
      std::fwrite(utf8.data(), 1, utf8.size(), stdout);
      utf8.clear();
      std::fputc('\n', stdout);
      std::fflush(stdout);
      output.transcript_mid_line = false;
      output.transcript_line_left = false;
      continue;
    }
    if (character == '\r') {
      output.transcript_line_left = output.transcript_mid_line;
      continue;
    }
    if (character < 0x20) continue;  // BS, BEL, ESC and the like move or sound, not print
    if (output.transcript_line_left) {
      utf8 += '\n';
      output.transcript_line_left = false;
    }
    AppendUtf8(utf8, UnicodeOfCp437(character));
    output.transcript_mid_line = true;
  }
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

// The first screen operation other than plain text takes the terminal over.
void TakeOver() {
  if (!Output().use_terminal || TerminalTakenOver()) return;
  std::fflush(stdout);
  std::string error;
  if (!TakeOverTerminal(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    EndRun(2);
  }
}

bool WriteWhole(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// Rewrites the dump file. A regular file is replaced whole (a reader never sees half a
// dump); anything else (a pipe, a device) is written directly without blocking.
bool WriteDumpFile(const std::string& path, const std::string& dump) {
  struct stat status {};
  const bool special = stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
  if (special) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = WriteWhole(fd, dump);
    close(fd);
    return ok;
  }
  // A fresh name beside the dump (created exclusively, so no file of the user's and no
  // symlink planted there is written through), renamed over it.
  std::string temporary;
  const int fd = CreateFreshFile(AT_FDCWD, path, O_WRONLY, 0644, temporary);
  if (fd < 0) return false;
  const bool ok = WriteWhole(fd, dump);
  if (close(fd) != 0 || !ok || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

void RewriteDump(bool even_if_unchanged) {
  ConsoleOutput& output = Output();
  const Screen& screen = TheScreen();
  if (output.dump_path.empty() || output.dump_failed) return;
  if (output.dump_written && !even_if_unchanged && output.dumped == screen.cells) return;
  if (!WriteDumpFile(output.dump_path, ScreenDump(screen))) {
    output.dump_failed = true;
    ReportProblem("TELKARO_SCREEN: cannot write the screen dump to " + output.dump_path + " (" +
                  std::strerror(errno) + "); the run goes on without it.");
    return;
  }
  output.dumped = screen.cells;
  output.dump_written = true;
}

void Beep() {
  if (!Output().no_delay) RingTerminalBell();
}

}  // namespace

Screen& TheScreen() {
  return TheConsole().screen;
}

void PutChar(std::uint8_t character) {
  PutText(std::string_view(reinterpret_cast<const char*>(&character), 1));
}

// The whole text at once: progress rows are rewritten for every file of a long list.
void PutText(std::string_view text) {
  const bool transcript = !TerminalTakenOver();
  if (transcript) {
    NoteTranscriptPosition();
    WriteTranscript(text);
  }
  for (int bells = ScreenPutText(TheScreen(), text); bells > 0; --bells) Beep();
  if (transcript) NoteTranscriptStop();
}

void PutLine(std::string_view text) {
  PutText(text);
  PutChar('\r');
  PutChar('\n');
}

void GotoXY(int column, int row) {
  TakeOver();
  ScreenGotoXY(TheScreen(), column, row);
}
int WhereX() {
  return TheScreen().cursor_column;
}
int WhereY() {
  return TheScreen().cursor_row;
}

namespace {
ScreenCell* CellAtCursor(Screen& screen) {
  if (screen.cursor_column < 1 || screen.cursor_row < 1 ||
      screen.cursor_column > ScreenWindowWidth(screen) ||
      screen.cursor_row > ScreenWindowHeight(screen)) {
    return nullptr;
  }
  return &CellAt(screen, screen.window_left + screen.cursor_column - 1,
                 screen.window_top + screen.cursor_row - 1);
}
}  // namespace

std::uint8_t CharacterAtCursor() {
  const ScreenCell* cell = CellAtCursor(TheScreen());
  return cell != nullptr ? cell->character : ' ';
}

void DrawAtCursor(std::uint8_t character) {
  TakeOver();
  Screen& screen = TheScreen();
  if (ScreenCell* cell = CellAtCursor(screen)) *cell = ScreenCell{character, screen.attribute};
}

void ClearWindow() {
  TakeOver();
  ScreenClearWindow(TheScreen());
}

void ClearToEndOfRow() {
  TakeOver();
  ScreenClearToEndOfRow(TheScreen());
}

void SetWindow(int left, int top, int right, int bottom) {
  TakeOver();
  ScreenSetWindow(TheScreen(), left, top, right, bottom);
}

void TextColor(int foreground) {
  Screen& screen = TheScreen();
  screen.attribute = static_cast<std::uint8_t>((screen.attribute & 0x70) | (foreground & 0x0F));
}
void TextBackground(int background) {
  Screen& screen = TheScreen();
  screen.attribute =
      static_cast<std::uint8_t>((screen.attribute & 0x8F) | ((background & 0x07) << 4));
}
void HighVideo() {
  TheScreen().attribute |= 0x08;
}
void SetTextAttribute(std::uint8_t attribute) {
  TheScreen().attribute = attribute;
}
std::uint8_t TextAttribute() {
  return TheScreen().attribute;
}

void SetBrightBackgrounds(bool on) {
  TheScreen().bright_backgrounds = on;
}
void SetHardwareCursor(int row, int column) {
  Screen& screen = TheScreen();
  screen.hardware_cursor_row = row;
  screen.hardware_cursor_column = column;
  screen.hardware_cursor_visible = row >= 0 && row < kScreenRows;
}

void Sound(int) {
  ConsoleOutput& output = Output();
  if (output.no_delay || output.sounding) return;
  output.sounding = true;
  RingTerminalBell();
}
void NoSound() {
  Output().sounding = false;
}

void Delay(int milliseconds) {
  NoteWaited();
  if (Output().no_delay || milliseconds <= 0) return;
  RefreshScreen();
  SleepWatchingKeys(milliseconds);
}

void RefreshScreen() {
  std::fflush(stdout);
  DrawOnTerminal(TheScreen());
  RewriteDump(false);
}

void StartConsoleOutput(const ConsoleConfig& config) {
  ConsoleOutput& output = Output();
  output.use_terminal = config.use_terminal;
  output.no_delay = config.no_delay;
  output.dump_path = config.screen_dump_path;
}

void StopConsoleOutput() {
  ConsoleOutput& output = Output();
  const Screen& screen = TheScreen();
  const bool was_drawn = TerminalTakenOver();
  DrawOnTerminal(screen);
  RewriteDump(true);
  std::fflush(stdout);
  RestoreTerminal();
  EndTranscriptLine();
  if (was_drawn) {
    // The alternate screen is gone with the last screen on it: leave its text in the
    // terminal, as the DOS screen stays when a program ends, so its last message is seen.
    int last_row = kScreenRows;
    while (last_row > 0 &&
           ScreenRowText(screen, last_row).find_first_not_of(' ') == std::string::npos) {
      --last_row;
    }
    for (int row = 1; row <= last_row; ++row) {
      std::string text = ScreenRowText(screen, row);
      text.erase(text.find_last_not_of(' ') + 1);
      std::fputs((Utf8OfCp437(text) + "\n").c_str(), stdout);
    }
  }
  std::fflush(stdout);
  for (const std::string& message : output.deferred_messages) {
    std::fprintf(stderr, "%s\n", message.c_str());
  }
  output.deferred_messages.clear();
  output.use_terminal = false;
}

bool NoDelay() {
  return Output().no_delay;
}

void ShowPlatformNote(std::string_view note) {
  ConsoleOutput& output = Output();
  if (output.use_terminal) {
    SetTerminalTitle(PlatformNoteText(note));
    return;
  }
  EndTranscriptLine();
  std::fputs(PlatformNoteLine(note).c_str(), stdout);
  std::fflush(stdout);
}

void ReportProblem(std::string_view message) {
  if (TerminalTakenOver()) {
    Output().deferred_messages.emplace_back(message);
  } else {
    // The message gets a line of its own where standard error shares standard output.
    EndTranscriptLine();
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  }
}

}  // namespace telkaro
