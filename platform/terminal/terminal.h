// The real terminal behind the console: the renderer that draws the screen model on it
// through terminfo (alternate screen, hidden cursor, DOS colours, only changed cells),
// the keyboard input mode of standard input, and the restore path that every way out of
// the program takes (normal end, early end, signals; the signal path is async-safe).
#pragma once

#include <string>
#include <string_view>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/screen.h"

namespace telkaro {

// Loads the terminfo entry of standard output ($TERM) and checks that the terminal can
// hold 80 x 25 cells and position the cursor. Writes nothing. False with a message for
// standard error when the terminal cannot serve.
bool OpenTerminal(std::string& error);
bool TerminalOpened();

// Switches to the alternate screen, hides the cursor and clears. Fails with a message,
// leaving the terminal untouched, when it has shrunk below 80 x 25 since OpenTerminal.
bool TakeOverTerminal(std::string& error);
bool TerminalTakenOver();

// Draws the cells that differ from what the terminal shows (everything after a resize).
void DrawOnTerminal(const Screen& screen);
void RingTerminalBell();
// Shows `title` (UTF-8) in the terminal's title, beside the drawn screen; RestoreTerminal
// (and a signal's end) puts the title before it back where the terminal keeps a stack of
// titles (xterm, tmux), and clears it elsewhere. False when the terminal has no title.
bool SetTerminalTitle(std::string_view title);

// Puts standard input (when it is a terminal) into the mode for reading single keys
// without echo. With `keys_from_terminal` Control-C arrives as a byte instead of SIGINT.
// Returns false when standard input is no terminal.
bool StartTerminalInput(bool keys_from_terminal);
// While a child program runs no keys are read: with `as_signal` Control-C typed on the
// terminal comes as SIGINT instead, so that it still ends the run at once; false puts the
// key mode back. Does nothing when the keys do not come from the terminal.
void BreakAsSignal(bool as_signal);
// The terminfo entries of the cursor, editing and function keys, for the decoder.
void AddTerminfoKeys(KeyDecoder& decoder);

// Leaves the alternate screen, shows the cursor and resets the colours, restores the input
// mode. Safe to call more than once, and when nothing was taken over.
void RestoreTerminal();

// Signal handlers that restore the terminal (screen, cursor, input mode, title) and then
// end the process, on every signal that ends it (ending_signals.h): SIGINT exit 130, SIGHUP
// exit 4 (the terminal closed), the others re-raised with the action they had before (the
// default, or a sanitizer's report for a fault), so the parent sees what ended the run. A
// signal the program was started ignoring stays ignored.
void InstallTerminalSignalHandlers();
void RemoveTerminalSignalHandlers();

}  // namespace telkaro
