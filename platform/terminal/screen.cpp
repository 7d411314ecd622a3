// The screen model: DOS console rules for output through a window, and the screen dump.
#include "platform/terminal/screen.h"

#include <algorithm>

#include "platform/names/cp437.h"

namespace telkaro {
namespace {

ScreenCell& WindowCell(Screen& screen, int column, int row) {
  return CellAt(screen, screen.window_left + column - 1, screen.window_top + row - 1);
}

bool WindowOnScreen(const Screen& screen) {
  return screen.window_left >= 1 && screen.window_left <= screen.window_right &&
         screen.window_right <= kScreenColumns && screen.window_top >= 1 &&
         screen.window_top <= screen.window_bottom && screen.window_bottom <= kScreenRows;
}

// Moves the window's rows up by one; the new bottom row is blank in the current attribute.
void ScrollWindowUp(Screen& screen) {
  if (WindowOnScreen(screen)) {
    // A row of the window is one run of cells: each moves up as a whole.
    const int width = ScreenWindowWidth(screen);
    ScreenCell* row = &CellAt(screen, screen.window_left, screen.window_top);
    for (int at = screen.window_top; at < screen.window_bottom; ++at, row += kScreenColumns) {
      std::copy_n(row + kScreenColumns, width, row);
    }
    std::fill_n(row, width, ScreenCell{' ', screen.attribute});
    return;
  }
  for (int row = screen.window_top; row < screen.window_bottom; ++row) {
    for (int column = screen.window_left; column <= screen.window_right; ++column) {
      CellAt(screen, column, row) = CellAt(screen, column, row + 1);
    }
  }
  for (int column = screen.window_left; column <= screen.window_right; ++column) {
    CellAt(screen, column, screen.window_bottom) = ScreenCell{' ', screen.attribute};
  }
}

void LineFeed(Screen& screen) {
  if (screen.cursor_row >= ScreenWindowHeight(screen)) {
    ScrollWindowUp(screen);
    screen.cursor_row = ScreenWindowHeight(screen);
  } else {
    ++screen.cursor_row;
  }
}

}  // namespace

ScreenCell& CellAt(Screen& screen, int screen_column, int screen_row) {
  const int column = std::clamp(screen_column, 1, kScreenColumns);
  const int row = std::clamp(screen_row, 1, kScreenRows);
  return screen.cells[(row - 1) * kScreenColumns + (column - 1)];
}

const ScreenCell& CellAt(const Screen& screen, int screen_column, int screen_row) {
  return CellAt(const_cast<Screen&>(screen), screen_column, screen_row);
}

int ScreenWindowWidth(const Screen& screen) {
  return screen.window_right - screen.window_left + 1;
}
int ScreenWindowHeight(const Screen& screen) {
  return screen.window_bottom - screen.window_top + 1;
}

bool ScreenPutChar(Screen& screen, std::uint8_t character) {
  switch (character) {
    case '\r':
      screen.cursor_column = 1;
      return false;
    case '\n':
      LineFeed(screen);
      return false;
    case 8:
      if (screen.cursor_column > 1) --screen.cursor_column;
      return false;
    case 7:
      return true;
    default:
      break;
  }
  WindowCell(screen, screen.cursor_column, screen.cursor_row) =
      ScreenCell{character, screen.attribute};
  if (++screen.cursor_column > ScreenWindowWidth(screen)) {
    screen.cursor_column = 1;
    LineFeed(screen);
  }
  return false;
}

int ScreenPutText(Screen& screen, std::string_view text) {
  const auto stored = [](char c) { return c != '\r' && c != '\n' && c != 8 && c != 7; };
  int bells = 0;
  for (std::size_t at = 0; at < text.size();) {
    // Characters that are stored and end before the window's right edge (so no wrap or
    // scroll comes between them) go into their row's cells at once.
    const int room =
        screen.cursor_column >= 1 ? ScreenWindowWidth(screen) - screen.cursor_column : 0;
    std::size_t run = 0;
    while (static_cast<int>(run) < room && at + run < text.size() && stored(text[at + run])) ++run;
    if (run > 0) {
      ScreenCell* cell = &WindowCell(screen, screen.cursor_column, screen.cursor_row);
      for (std::size_t i = 0; i < run; ++i) {
        cell[i] = ScreenCell{static_cast<std::uint8_t>(text[at + i]), screen.attribute};
      }
      screen.cursor_column += static_cast<int>(run);
      at += run;
      continue;
    }
    if (ScreenPutChar(screen, static_cast<std::uint8_t>(text[at++]))) ++bells;
  }
  return bells;
}

void ScreenGotoXY(Screen& screen, int column, int row) {
  if (column < 1 || row < 1 || column > ScreenWindowWidth(screen) ||
      row > ScreenWindowHeight(screen)) {
    return;
  }
  screen.cursor_column = column;
  screen.cursor_row = row;
}

void ScreenClearWindow(Screen& screen) {
  for (int row = screen.window_top; row <= screen.window_bottom; ++row) {
    for (int column = screen.window_left; column <= screen.window_right; ++column) {
      CellAt(screen, column, row) = ScreenCell{' ', screen.attribute};
    }
  }
  screen.cursor_column = 1;
  screen.cursor_row = 1;
}

void ScreenClearToEndOfRow(Screen& screen) {
  for (int column = screen.cursor_column; column <= ScreenWindowWidth(screen); ++column) {
    WindowCell(screen, column, screen.cursor_row) = ScreenCell{' ', screen.attribute};
  }
}

void ScreenSetWindow(Screen& screen, int left, int top, int right, int bottom) {
  // As the DOS console: a window that does not fit the screen is ignored.
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right ||
      top > bottom) {
    return;
  }
  screen.window_left = left;
  screen.window_top = top;
  screen.window_right = right;
  screen.window_bottom = bottom;
  screen.cursor_column = 1;
  screen.cursor_row = 1;
}

std::string ScreenRowText(const Screen& screen, int screen_row) {
  std::string text;
  text.reserve(kScreenColumns);
  for (int column = 1; column <= kScreenColumns; ++column) {
    text.push_back(static_cast<char>(CellAt(screen, column, screen_row).character));
  }
  return text;
}

std::string ScreenDump(const Screen& screen) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string dump;
  dump.reserve(kScreenRows * (kScreenColumns * 3 + 1) + 1 + kScreenRows * (2 * kScreenColumns + 1));
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      AppendUtf8(dump, UnicodeOfCp437(CellAt(screen, column, row).character));
    }
    dump.push_back('\n');
  }
  dump.push_back('\n');
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const std::uint8_t attribute = CellAt(screen, column, row).attribute;
      dump.push_back(kHex[attribute >> 4]);
      dump.push_back(kHex[attribute & 0xF]);
    }
    dump.push_back('\n');
  }
  return dump;
}

}  // namespace telkaro
