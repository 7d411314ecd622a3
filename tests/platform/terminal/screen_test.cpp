// The screen model: DOS console rules inside a window, and the dump format.
#include "platform/terminal/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace telkaro {
namespace {

void Put(Screen& screen, std::string_view text) {
  for (const char c : text) ScreenPutChar(screen, static_cast<std::uint8_t>(c));
}

std::string RowStart(const Screen& screen, int row, std::size_t length) {
  return ScreenRowText(screen, row).substr(0, length);
}

TEST(ScreenModel, WritingPastTheRightEdgeWrapsAndAtTheBottomScrollsTheWindowOnly) {
  Screen screen;
  Put(screen, "TITLE");
  ScreenSetWindow(screen, 11, 2, 20, 4);  // 10 x 3 cells
  screen.attribute = 0x1E;
  Put(screen, "0123456789abc");
  EXPECT_EQ(screen.cursor_column, 4);
  EXPECT_EQ(screen.cursor_row, 2);
  EXPECT_EQ(ScreenRowText(screen, 2).substr(10, 10), "0123456789");
  EXPECT_EQ(ScreenRowText(screen, 3).substr(10, 10), "abc       ");
  CellAt(screen, 21, 3) = ScreenCell{'R', 0x4F};  // just right of the window
  CellAt(screen, 10, 3) = ScreenCell{'L', 0x4F};  // just left of it
  Put(screen, "\r\n\r\nlast");                    // row 3, then one scroll
  EXPECT_EQ(ScreenRowText(screen, 2).substr(10, 10), "abc       ");
  EXPECT_EQ(ScreenRowText(screen, 4).substr(10, 10), "last      ");
  EXPECT_EQ(screen.cursor_row, 3);
  // The new row is blank in the current attribute; nothing outside the window moved.
  EXPECT_EQ(CellAt(screen, 20, 4).attribute, 0x1E);
  EXPECT_EQ(RowStart(screen, 1, 5), "TITLE");
  EXPECT_EQ(CellAt(screen, 10, 4).attribute, 0x07);
  EXPECT_EQ(CellAt(screen, 21, 3), (ScreenCell{'R', 0x4F}));
  EXPECT_EQ(CellAt(screen, 10, 3), (ScreenCell{'L', 0x4F}));
  EXPECT_EQ(CellAt(screen, 21, 2).character, ' ');
  EXPECT_EQ(CellAt(screen, 10, 2).character, ' ');
}

TEST(ScreenModel, TheLastCellOfTheWindowScrollsAtOnce) {
  Screen screen;
  ScreenGotoXY(screen, 80, 25);
  Put(screen, "X");
  EXPECT_EQ(screen.cursor_column, 1);
  EXPECT_EQ(screen.cursor_row, 25);
  EXPECT_EQ(CellAt(screen, 80, 24).character, 'X');
}

// ScreenPutText writes runs of a row at once: the same cells, cursor and bells as one
// ScreenPutChar per character, at the window's edges, with control characters between,
// and from a cursor set outside the window.
TEST(ScreenModel, PuttingATextAtOnceIsPuttingEachCharacter) {
  struct Case {
    int left, top, right, bottom;  // the window
    int column, row;               // the cursor, set directly
    std::string text;
  };
  const Case cases[] = {
      {1, 1, 80, 25, 1, 1, "plain text"},
      {1, 1, 80, 25, 75, 25, "past the last column of the last row"},
      {11, 2, 20, 4, 8, 3, "0123456789abcdefghijklmnopqrstuvwxyz"},
      {11, 2, 20, 4, 9, 1, "a\rb\nc\bd\ae\r\n\r\n\r\nfghij"},
      {11, 2, 20, 4, 10, 3, "x"},
      {11, 2, 20, 4, 0, 0, "from outside"},
      {11, 2, 20, 4, 30, 9, "from outside"},
      {1, 1, 1, 1, 1, 1, "one cell\a"},
      {1, 1, 80, 25, 40, 12, std::string(500, '\xDB') + "\a\a"},
  };
  for (const Case& c : cases) {
    Screen each;
    Screen whole;
    for (Screen* screen : {&each, &whole}) {
      ScreenSetWindow(*screen, c.left, c.top, c.right, c.bottom);
      screen->attribute = 0x1E;
      screen->cursor_column = c.column;
      screen->cursor_row = c.row;
    }
    int bells = 0;
    for (const char ch : c.text) bells += ScreenPutChar(each, static_cast<std::uint8_t>(ch));
    EXPECT_EQ(ScreenPutText(whole, c.text), bells) << c.text;
    EXPECT_EQ(whole.cells, each.cells) << c.text;
    EXPECT_EQ(whole.cursor_column, each.cursor_column) << c.text;
    EXPECT_EQ(whole.cursor_row, each.cursor_row) << c.text;
  }
}

TEST(ScreenModel, ControlCharactersMoveTheCursorAsOnDos) {
  Screen screen;
  Put(screen, "\b");  // BS at column 1 stays
  EXPECT_EQ(screen.cursor_column, 1);
  Put(screen, "abc\b\bX");
  EXPECT_EQ(RowStart(screen, 1, 3), "aXc");
  Put(screen, "\n");  // LF keeps the column
  EXPECT_EQ(screen.cursor_column, 3);
  EXPECT_EQ(screen.cursor_row, 2);
  EXPECT_TRUE(ScreenPutChar(screen, 7));  // BEL: not stored, reported
  EXPECT_EQ(screen.cursor_column, 3);
  Put(screen, "\x1b\t");  // other controls are stored as their glyphs
  EXPECT_EQ(CellAt(screen, 3, 2).character, 0x1B);
  EXPECT_EQ(CellAt(screen, 4, 2).character, '\t');
}

TEST(ScreenModel, MovesAndWindowsThatDoNotFitAreIgnored) {
  Screen screen;
  ScreenSetWindow(screen, 1, 2, 80, 25);
  ScreenGotoXY(screen, 5, 7);
  for (const auto& [column, row] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 25}, {-3, 90}}) {
    ScreenGotoXY(screen, column, row);
    EXPECT_EQ(screen.cursor_column, 5) << column << "," << row;
    EXPECT_EQ(screen.cursor_row, 7) << column << "," << row;
  }
  ScreenGotoXY(screen, 80, 24);
  EXPECT_EQ(screen.cursor_row, 24);
  ScreenSetWindow(screen, 10, 10, 9, 12);  // left > right
  ScreenSetWindow(screen, 1, 1, 81, 25);
  EXPECT_EQ(screen.window_top, 2);
  EXPECT_EQ(screen.window_right, 80);
  EXPECT_EQ(screen.cursor_row, 24);
}

TEST(ScreenModel, ClearsUseTheCurrentAttributeInsideTheWindow) {
  Screen screen;
  ScreenSetWindow(screen, 1, 2, 80, 25);
  screen.attribute = 0x1E;
  ScreenClearWindow(screen);
  EXPECT_EQ(CellAt(screen, 1, 1).attribute, 0x07);
  EXPECT_EQ(CellAt(screen, 1, 2).attribute, 0x1E);
  EXPECT_EQ(CellAt(screen, 80, 25).attribute, 0x1E);
  Put(screen, "abcdef");
  ScreenGotoXY(screen, 3, 1);
  screen.attribute = 0x4F;
  ScreenClearToEndOfRow(screen);
  EXPECT_EQ(RowStart(screen, 2, 6), "ab    ");
  EXPECT_EQ(CellAt(screen, 2, 2).attribute, 0x1E);
  EXPECT_EQ(CellAt(screen, 80, 2).attribute, 0x4F);
  EXPECT_EQ(screen.cursor_column, 3);
}

TEST(ScreenModel, DumpHas25TextLinesAnEmptyLineAnd25AttributeLines) {
  Screen screen;
  screen.attribute = 0x4F;
  Put(screen, "\x84\xE1");  // ä ß in code page 437
  CellAt(screen, 80, 25) = ScreenCell{0x01, 0x1E};
  const std::string dump = ScreenDump(screen);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = dump.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(dump.substr(start, end - start));
  }
  EXPECT_EQ(start, dump.size());  // ends with a line end
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0], "äß" + std::string(78, ' '));
  EXPECT_EQ(lines[24], std::string(79, ' ') + "☺");  // the glyph of byte 1
  EXPECT_EQ(lines[25], "");
  std::string grey;
  for (int i = 0; i < 78; ++i) grey += "07";
  EXPECT_EQ(lines[26], "4F4F" + grey);
  EXPECT_EQ(lines[50], grey + "071E");
}

}  // namespace
}  // namespace telkaro
