// The calls the parts of the console half of the host platform (console_io.cpp,
// keyboard.cpp, clock.cpp, host_console.cpp) make on each other: the steps of a
// HostConsole's start and end (host_console.h), each on its part of the record in use, and
// the few services one part asks of another. Internal to platform/terminal/.
#pragma once

#include <string>
#include <string_view>

#include "platform/terminal/console_config.h"

namespace telkaro {

// console_io.cpp: transcript or terminal output, the screen dump.
void StartConsoleOutput(const ConsoleConfig& config);
// Final draw and dump, terminal restored, deferred messages shown.
void StopConsoleOutput();
bool NoDelay();
// A note of the platform's own (which medium is in) that must not touch the DOS screen:
// in the terminal's title, or as a line of its own in the transcript.
void ShowPlatformNote(std::string_view note);

// keyboard.cpp: the key source (script, terminal or none) and the key recorder.
bool StartKeyboard(const ConsoleConfig& config, std::string& error);
void StopKeyboard();
// The program waited (Delay, a clock read): the next KeyPressed may see a script key.
void NoteWaited();
// Sleeps, but keeps reading the terminal's keys so that Control-C ends the run at once.
void SleepWatchingKeys(int milliseconds);

// keyboard.cpp: shows which medium each drive with a set holds (at start and after Ctrl-F4).
void ShowMediaInDrives();

// clock.cpp
bool StartClock(const ConsoleConfig& config, std::string& error);

}  // namespace telkaro
