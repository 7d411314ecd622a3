// Drawing the screen model as terminal bytes, in-process: a made-up capability record whose
// sequences are readable tokens (<row,column> moves, <0> attributes off, <f n>/<g n>
// colours, <b> bold, <r> reverse, <k> blink), so each case shows the exact bytes sent.
#include "platform/terminal/terminal_draw.h"

#include <gtest/gtest.h>

#include <string>

namespace telkaro {
namespace {

TerminalCapabilities FakeCapabilities(int color_count = 256) {
  TerminalCapabilities capabilities;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      capabilities.cursor_to.push_back("<" + std::to_string(row) + "," + std::to_string(column) +
                                       ">");
    }
  }
  capabilities.attributes_off = "<0>";
  capabilities.bold = "<b>";
  capabilities.reverse = "<r>";
  capabilities.blink = "<k>";
  for (int color = 0; color < 16; ++color) {
    capabilities.foreground[color] = "<f" + std::to_string(color) + ">";
    capabilities.background[color] = "<g" + std::to_string(color) + ">";
  }
  capabilities.color_count = color_count;
  return capabilities;
}

// An 80 x 25 terminal that shows `screen` with `attribute` set last.
TerminalShown Showing(const Screen& screen, int attribute = 0x07) {
  TerminalShown shown;
  shown.height = kScreenRows;
  shown.width = kScreenColumns;
  shown.cells = screen.cells;
  shown.cells_known = true;
  shown.bright_backgrounds = screen.bright_backgrounds;
  shown.attribute = attribute;
  return shown;
}

void Put(Screen& screen, int row, int column, std::string_view text,
         std::uint8_t attribute = 0x07) {
  for (const char character : text) {
    CellAt(screen, column + 1, row + 1) = {static_cast<std::uint8_t>(character), attribute};
    ++column;
  }
}

TEST(TerminalDraw, OnlyTheChangedCellsWithOneMovePerRunAndAnAttributeWhereItChanges) {
  struct Case {
    const char* what;
    void (*change)(Screen&);
    const char* bytes;
  };
  const Case cases[] = {
      {"nothing changed", [](Screen&) {}, ""},
      {"one cell", [](Screen& s) { Put(s, 3, 5, "X"); }, "<3,5>X"},
      {"a run on a row, one move", [](Screen& s) { Put(s, 2, 10, "ABC"); }, "<2,10>ABC"},
      {"an unchanged cell between two", [](Screen& s) { Put(s, 2, 10, "A C"); }, "<2,10>A<2,12>C"},
      {"the end of a row, then the next row",
       [](Screen& s) {
         Put(s, 4, 79, "E");
         Put(s, 5, 0, "F");
       },
       "<4,79>E<5,0>F"},
      {"an attribute change inside a run, no new move",
       [](Screen& s) {
         Put(s, 0, 0, "A");
         Put(s, 0, 1, "B", 0x1E);
         Put(s, 0, 2, "C", 0x1E);
         Put(s, 0, 3, "D");
       },
       "<0,0>A<0><f11><g4>BC<0><f7><g0>D"},
      {"the very last cell, where the terminal does not scroll",
       [](Screen& s) { Put(s, 24, 79, "Z"); }, "<24,79>Z"},
  };
  for (const Case& c : cases) {
    const Screen before;
    Screen now = before;
    c.change(now);
    const TerminalUpdate update = DrawChangedCells(FakeCapabilities(), Showing(before), now);
    EXPECT_EQ(update.bytes, c.bytes) << c.what;
    EXPECT_EQ(update.shown.cells, now.cells) << c.what;
    EXPECT_TRUE(DrawChangedCells(FakeCapabilities(), update.shown, now).bytes.empty())
        << c.what << ": drawn once";
  }
}

TEST(TerminalDraw, TheAttributeSetLastIsKeptFromOneDrawToTheNext) {
  Screen now;
  Put(now, 1, 1, "A", 0x1E);
  TerminalUpdate update = DrawChangedCells(FakeCapabilities(), Showing(Screen{}), now);
  EXPECT_EQ(update.bytes, "<1,1><0><f11><g4>A");
  EXPECT_EQ(update.shown.attribute, 0x1E);
  Put(now, 7, 0, "B", 0x1E);
  EXPECT_EQ(DrawChangedCells(FakeCapabilities(), update.shown, now).bytes, "<7,0>B");
}

TEST(TerminalDraw, AClearedTerminalGetsEveryCellOneMovePerRowAndTheAttributeOnce) {
  Screen now;
  TerminalShown cleared = Showing(Screen{}, -1);
  cleared.cells_known = false;
  const TerminalUpdate update = DrawChangedCells(FakeCapabilities(), cleared, now);
  std::string expected;
  for (int row = 0; row < kScreenRows; ++row) {
    expected += "<" + std::to_string(row) + ",0>";
    if (row == 0) expected += "<0><f7><g0>";
    expected += std::string(kScreenColumns, ' ');
  }
  EXPECT_EQ(update.bytes, expected);
  EXPECT_TRUE(update.shown.cells_known);
  // Bright backgrounds switched on: every cell again, since bit 7 now means another colour.
  now.bright_backgrounds = true;
  EXPECT_EQ(DrawChangedCells(FakeCapabilities(), update.shown, now).bytes.size(),
            expected.size() - std::string("<0><f7><g0>").size());
}

TEST(TerminalDraw, CodePage437AsUtf8WithAMoveAfterEachNonAsciiCharacter) {
  Screen now;
  Put(now, 0, 0, "\x84x\xC4\xC4\x01\x7F.");
  EXPECT_EQ(DrawChangedCells(FakeCapabilities(), Showing(Screen{}), now).bytes,
            "<0,0>ä<0,1>x─<0,3>─<0,4>☺<0,5>⌂<0,6>.");
}

TEST(TerminalDraw, DosAttributesInTheColoursTheTerminalHas) {
  struct Case {
    int color_count;
    bool dos_color_order;
    std::uint8_t attribute;
    bool bright_backgrounds;
    const char* bytes;
  };
  const Case cases[] = {
      // DOS blue is bit 0, ANSI blue bit 2; bright foregrounds are colours 8-15.
      {256, false, 0x4F, false, "<0><f15><g1>"},
      {256, false, 0x1E, false, "<0><f11><g4>"},
      {16, false, 0x9A, false, "<0><k><f10><g4>"},
      {256, false, 0x9A, true, "<0><f10><g12>"},
      // Eight colours: bold for bright, blink or nothing for bit 7.
      {8, false, 0x4F, false, "<0><b><f7><g1>"},
      {8, false, 0xC3, false, "<0><k><f6><g1>"},
      {8, false, 0xC3, true, "<0><f6><g1>"},
      // Capabilities that take DOS colour numbers.
      {8, true, 0x1E, false, "<0><b><f6><g1>"},
      {16, true, 0x9A, false, "<0><b><k><f2><g1>"},
      // No colours: bold for bright, reverse for any background.
      {-1, false, 0x1F, false, "<0><b><r>"},
      {2, false, 0x07, false, "<0>"},
      {-2, false, 0x70, false, "<0><r>"},
  };
  for (const Case& c : cases) {
    TerminalCapabilities capabilities = FakeCapabilities(c.color_count);
    capabilities.dos_color_order = c.dos_color_order;
    Screen before;
    before.bright_backgrounds = c.bright_backgrounds;
    Screen now = before;
    Put(now, 0, 0, "x", c.attribute);
    EXPECT_EQ(DrawChangedCells(capabilities, Showing(before, -1), now).bytes,
              std::string("<0,0>") + c.bytes + "x")
        << c.color_count << " colours, attribute " << int(c.attribute);
  }
}

TEST(TerminalDraw, WhatTheTerminalLacksIsLeftOut) {
  TerminalCapabilities capabilities = FakeCapabilities(8);
  capabilities.attributes_off.clear();
  capabilities.bold.clear();
  capabilities.blink.clear();
  capabilities.background.fill("");
  Screen now;
  Put(now, 0, 0, "x", 0xCF);
  EXPECT_EQ(DrawChangedCells(capabilities, Showing(Screen{}, -1), now).bytes, "<0,0><f7>x");
}

TEST(TerminalDraw, OnlyTheCellsTheTerminalHasAndNeverItsLastWhereThatScrolls) {
  struct Case {
    int height, width;
    bool last_cell_scrolls;
    const char* bytes;
  };
  const Case cases[] = {
      {25, 80, true, "<23,79>X<24,78>Y"},
      {25, 80, false, "<23,79>X<24,78>YZ"},
      {25, 81, true, "<23,79>X<24,78>YZ"},  // the terminal's last cell lies beyond the screen
      {26, 80, true, "<23,79>X<24,78>YZ"},
      {24, 80, true, ""},  // shrunk: row 24 holds its last cell now
      {25, 79, true, ""},  // and now column 79 of row 25
      {25, 79, false, "<24,78>Y"},
  };
  for (const Case& c : cases) {
    TerminalCapabilities capabilities = FakeCapabilities();
    capabilities.last_cell_scrolls = c.last_cell_scrolls;
    TerminalShown shown = Showing(Screen{});
    shown.height = c.height;
    shown.width = c.width;
    Screen now;
    Put(now, 23, 79, "X");
    Put(now, 24, 78, "YZ");
    EXPECT_EQ(DrawChangedCells(capabilities, shown, now).bytes, c.bytes)
        << c.height << " x " << c.width << ", scrolls " << c.last_cell_scrolls;
  }
}

}  // namespace
}  // namespace telkaro
