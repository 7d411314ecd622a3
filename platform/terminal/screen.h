// The 80 x 25 text screen of the DOS console as a plain model.
//
// Each cell holds a code page 437 byte and an attribute byte (bits 0-3 foreground,
// bits 4-6 background, bit 7 blink or, once bright backgrounds are on, a bright
// background). Output goes through a window (1-based screen columns and rows); the
// cursor is kept relative to the window, 1-based, as the DOS console reports it.
// The functions here are pure operations on a Screen; the program's one console is in
// console_io.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace telkaro {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

struct ScreenCell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  friend bool operator==(const ScreenCell&, const ScreenCell&) = default;
};

struct Screen {
  std::array<ScreenCell, kScreenColumns * kScreenRows> cells{};
  // Window in screen coordinates, inclusive, 1-based.
  int window_left = 1, window_top = 1, window_right = kScreenColumns, window_bottom = kScreenRows;
  // Cursor relative to the window, 1-based.
  int cursor_column = 1, cursor_row = 1;
  std::uint8_t attribute = 0x07;
  bool bright_backgrounds = false;
  // Hardware cursor in screen coordinates, 0-based; row 25 or beyond hides it.
  int hardware_cursor_row = 0, hardware_cursor_column = 0;
  bool hardware_cursor_visible = true;
};

ScreenCell& CellAt(Screen& screen, int screen_column, int screen_row);  // 1-based
const ScreenCell& CellAt(const Screen& screen, int screen_column, int screen_row);

// One character with the DOS console rules: CR column 1; LF one row down (scrolling the
// window at its last row, the new row blank in the current attribute); BS one left unless
// at column 1; BEL is not stored (the caller sounds it); anything else is stored and the
// cursor advances, wrapping past the window's right edge and scrolling at the bottom.
// Returns true when the character was a BEL.
bool ScreenPutChar(Screen& screen, std::uint8_t character);
// ScreenPutChar of each character of `text`; returns how many were BELs.
int ScreenPutText(Screen& screen, std::string_view text);
// Moves the cursor (window coordinates); ignored when outside the window.
void ScreenGotoXY(Screen& screen, int column, int row);
void ScreenClearWindow(Screen& screen);  // blanks in the current attribute, cursor 1,1
void ScreenClearToEndOfRow(Screen& screen);
void ScreenSetWindow(Screen& screen, int left, int top, int right, int bottom);  // cursor 1,1
int ScreenWindowWidth(const Screen& screen);
int ScreenWindowHeight(const Screen& screen);

// The text of one screen row (1-based) as code page 437 bytes, 80 characters.
std::string ScreenRowText(const Screen& screen, int screen_row);
// The TELKARO_SCREEN dump: 25 lines of 80 characters (UTF-8), an empty line, then 25
// lines of 160 hex digits (upper case), each line ended by LF.
std::string ScreenDump(const Screen& screen);

}  // namespace telkaro
