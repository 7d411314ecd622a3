// Drawing the screen model on a terminal, as bytes (see terminal_draw.h).
#include "platform/terminal/terminal_draw.h"

#include <algorithm>

#include "platform/names/cp437.h"

namespace telkaro {
namespace {

// DOS colour numbers have blue in bit 0 and red in bit 2; ANSI ones the other way round.
int AnsiOfDosColor(int dos) {
  return ((dos & 1) << 2) | (dos & 2) | ((dos & 4) >> 2);
}

// One attribute byte in full: everything off, then what it sets.
void AppendAttribute(std::string& out, const TerminalCapabilities& capabilities,
                     std::uint8_t attribute, bool bright_backgrounds) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const bool high_bit = (attribute & 0x80) != 0;
  out += capabilities.attributes_off;
  if (capabilities.color_count < 8) {
    if (foreground & 8) out += capabilities.bold;
    if (background != 0) out += capabilities.reverse;
    return;
  }
  const bool sixteen = capabilities.color_count >= 16;
  if (capabilities.dos_color_order) {
    if (foreground & 8) out += capabilities.bold;
    if (high_bit && !bright_backgrounds) out += capabilities.blink;
    out += capabilities.foreground[foreground & 7];
    out += capabilities.background[background];
    return;
  }
  if (!sixteen && (foreground & 8)) out += capabilities.bold;
  if (high_bit && !bright_backgrounds) out += capabilities.blink;
  out += capabilities
             .foreground[AnsiOfDosColor(foreground & 7) + (sixteen && (foreground & 8) ? 8 : 0)];
  out += capabilities.background[AnsiOfDosColor(background) +
                                 (sixteen && high_bit && bright_backgrounds ? 8 : 0)];
}

}  // namespace

TerminalUpdate DrawChangedCells(const TerminalCapabilities& capabilities,
                                const TerminalShown& shown, const Screen& now) {
  TerminalUpdate update{{}, shown};
  TerminalShown& after = update.shown;
  if (now.bright_backgrounds != after.bright_backgrounds) {
    after.cells_known = false;
    after.bright_backgrounds = now.bright_backgrounds;
  }
  // The common case while a key is awaited: nothing changed since the last draw.
  if (after.cells_known && after.cells == now.cells) return update;
  std::string& out = update.bytes;
  // The cells within both the screen and the terminal.
  const int rows = std::min(kScreenRows, after.height);
  const int columns = std::min(kScreenColumns, after.width);
  int cursor_row = -1, cursor_column = -1;  // where the terminal's cursor stands, if known
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      const std::size_t index = static_cast<std::size_t>(row * kScreenColumns + column);
      const ScreenCell cell = now.cells[index];
      if (after.cells_known && after.cells[index] == cell) continue;
      if (capabilities.last_cell_scrolls && row == after.height - 1 && column == after.width - 1) {
        continue;
      }
      if ((row != cursor_row || column != cursor_column) && index < capabilities.cursor_to.size()) {
        out += capabilities.cursor_to[index];
      }
      if (cell.attribute != after.attribute) {
        AppendAttribute(out, capabilities, cell.attribute, now.bright_backgrounds);
        after.attribute = cell.attribute;
      }
      const char32_t glyph = UnicodeOfCp437(cell.character);
      AppendUtf8(out, glyph);
      after.cells[index] = cell;
      cursor_row = row;
      // A terminal may draw some symbols two cells wide: position anew after non-ASCII.
      cursor_column = glyph < 0x80 ? column + 1 : -1;
    }
  }
  after.cells_known = true;
  return update;
}

}  // namespace telkaro
