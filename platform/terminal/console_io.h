// The program's console: the one Screen of the run and the operations the installer
// calls on it, in the manner of the DOS console (window, cursor, attribute).
//
// On a terminal the screen is drawn (only changed cells) whenever the program waits for
// a key or sleeps, and at the end. When standard output is not a terminal, the printable
// text written (plain output and what WriteAnsi prints) goes to standard output as a plain
// transcript in UTF-8, line ends as line ends.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/terminal/screen.h"

namespace telkaro {

Screen& TheScreen();

// A message of the platform for standard error. While the terminal shows the screen it is
// kept and shown once the terminal is restored, so that it neither disturbs the screen nor
// gets lost.
void ReportProblem(std::string_view message);

// Plain output at the cursor in the current attribute (CR, LF, BS, BEL handled; a BEL
// beeps). Not interpreted: ESC is stored like any other character.
void PutChar(std::uint8_t character);
void PutText(std::string_view text);
void PutLine(std::string_view text = {});  // text, then CR LF

// Window-relative cursor, 1-based; a target outside the window is ignored.
void GotoXY(int column, int row);
int WhereX();
int WhereY();
// The character the screen shows at the cursor, and a character drawn there in the current
// attribute, the cursor staying. Drawn on the screen only, never into the transcript: the
// line editor's blinking block is no text of the run.
std::uint8_t CharacterAtCursor();
void DrawAtCursor(std::uint8_t character);
void ClearWindow();      // clear the window in the current attribute, cursor to 1,1
void ClearToEndOfRow();  // from the cursor, in the current attribute
void SetWindow(int left, int top, int right, int bottom);

// Attribute: TextColor sets bits 0-3 and clears bit 7; TextBackground sets bits 4-6;
// HighVideo sets bit 3.
void TextColor(int foreground);
void TextBackground(int background);
void HighVideo();
void SetTextAttribute(std::uint8_t attribute);
std::uint8_t TextAttribute();

// Video BIOS: bright backgrounds instead of blinking; hardware cursor position (0-based
// screen row and column; row 25 parks it below the screen, hidden).
void SetBrightBackgrounds(bool on);
void SetHardwareCursor(int row, int column);

// Sound and time. With TELKARO_NODELAY=1 these return at once and make no sound.
void Sound(int frequency_hz);
void NoSound();
void Delay(int milliseconds);

// Draws the screen on the terminal now (a no-op without one) and rewrites the
// TELKARO_SCREEN dump. Called by the keyboard layer before each wait for a key.
void RefreshScreen();

}  // namespace telkaro
