// Drawing the screen model on a terminal, as bytes: the terminal's capabilities as a plain
// record (read from terminfo once, when the screen is taken over), and the changed cells
// as a pure function of that record, what the terminal shows and the screen now. No
// terminal and no terminfo are needed here, so the drawing is tested in-process with a
// made-up record.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/terminal/screen.h"

namespace telkaro {

// Each string is the terminal's sequence exactly as it is sent (parameters filled in,
// padding as the terminal needs it), empty where the terminal lacks the capability.
struct TerminalCapabilities {
  // Moves the cursor to a cell: index row * kScreenColumns + column, 0-based.
  std::vector<std::string> cursor_to;
  std::string attributes_off;
  std::string bold, reverse, blink;
  // The colour of number n: ANSI numbers, or DOS numbers when `dos_color_order`.
  std::array<std::string, 16> foreground, background;
  int color_count = 0;  // below 8: no colours, bold and reverse stand in for them
  // Only the colour capabilities that take DOS colour numbers (blue in bit 0) exist.
  bool dos_color_order = false;
  // Writing the terminal's very last cell would scroll it (automatic margins that wrap at
  // once and cannot be switched off).
  bool last_cell_scrolls = false;
  // Taking the screen over and giving it back.
  std::string enter_screen, leave_screen;
  std::string hide_cursor, show_cursor;
  std::string margins_off, margins_on;
  std::string clear;
};

// What the terminal shows, as far as the renderer knows.
struct TerminalShown {
  int height = 0, width = 0;  // the terminal's size in cells
  std::array<ScreenCell, kScreenColumns * kScreenRows> cells{};
  bool cells_known = false;  // false: just cleared, every cell is drawn
  bool bright_backgrounds = false;
  int attribute = -1;  // the attribute set last, -1 when unknown
};

struct TerminalUpdate {
  std::string bytes;    // to write to the terminal
  TerminalShown shown;  // what it shows once they are written
};

// The bytes that make the terminal show `now` (the cells within both the terminal and the
// 80 x 25 screen), given what it shows: only the changed cells, a cursor move only where
// the next cell is not where the cursor stands, an attribute only where it changes.
TerminalUpdate DrawChangedCells(const TerminalCapabilities& capabilities,
                                const TerminalShown& shown, const Screen& now);

}  // namespace telkaro
