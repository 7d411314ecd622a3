// WriteAnsi on the screen model, in the window of rows 2-25 that the installation run uses:
// a table of texts with the cursor, the row and the attribute they must leave.
#include "console/write_ansi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/console_io.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

constexpr int kAny = -1;

constexpr std::uint8_t kStartAttribute = 0x1E;  // yellow on blue

struct AnsiCase {
  const char* name;
  std::string before;  // plain text written at column 1 of the row first
  int column, row;     // cursor when WriteAnsi is called (window coordinates)
  std::string text;
  int want_column, want_row;
  std::string want_row_text;  // the start of that row afterwards, from column 1
  int want_attribute;         // the current attribute afterwards, or -1
};

std::string Spaces(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

class WriteAnsiTest : public ::testing::Test {
 protected:
  void SetUp() override { pc_.Start(); }

  // Fresh window, attribute and interpreter state for one case.
  void Prepare(const AnsiCase& c) {
    SetWindow(1, 2, 80, 25);
    ResetAnsiState();
    SetTextAttribute(kStartAttribute);
    ClearWindow();
    GotoXY(1, c.row);
    PutText(c.before);
    GotoXY(c.column, c.row);
  }

  // The start of a window row as code page 437 text.
  static std::string RowText(int window_row, std::size_t length) {
    return ScreenRowText(TheScreen(), window_row + 1).substr(0, length);
  }

  test::TempPc pc_;
};

TEST_F(WriteAnsiTest, CarriesOutSequencesAsTheTableSays) {
  const std::string e = "\x1b";
  const AnsiCase cases[] = {
      {"save followed by K prints the K", "", 5, 3, e + "[sK" + e + "[u", 5, 3, Spaces(4) + "K",
       kAny},
      {"ESC[0C is printed", "", 10, 5, e + "[0C", 13, 5, Spaces(9) + "[0C", kAny},
      {"ESC[0C before text is printed too", "", 10, 5, e + "[0Cx", 14, 5, Spaces(9) + "[0Cx", kAny},
      {"ESC[1H alone at home is printed", "", 1, 1, e + "[1H", 4, 1, "[1H", kAny},
      {"ESC[1H before text at home is carried out", "", 1, 1, e + "[1HX", 2, 1, "X", kAny},
      {"ESC[1H alone elsewhere moves home", "", 7, 4, e + "[1H", 1, 1, "", kAny},
      {"ESC[;5H: row 1, column 5", "", 20, 10, e + "[;5H", 5, 1, "", kAny},
      {"ESC[10;5H: row 10, column 5", "", 20, 3, e + "[10;5H", 5, 10, "", kAny},
      {"ESC[3,4f: comma and f", "", 20, 9, e + "[3,4f", 4, 3, "", kAny},
      {"ESC[90H is printed (number above 80)", "", 3, 3, e + "[90H", 7, 3, "  [90H", kAny},
      {"ESC[1;H lacks a final letter", "", 1, 2, e + "[1;H", 5, 2, "[1;H", kAny},
      {"ESC[5D at column 3 stops at column 1", "", 3, 4, e + "[5D", 1, 4, "", kAny},
      {"ESC[80C clamps at column 80", "", 5, 4, e + "[80C", 80, 4, "", kAny},
      {"ESC[5B past the window is ignored", "", 4, 22, e + "[5B", 4, 22, "", kAny},
      {"ESC[A on the first row is ignored", "", 4, 1, e + "[A", 4, 1, "", kAny},
      {"ESC M on the first row is ignored", "", 4, 1, e + "M", 4, 1, "", kAny},
      {"ESC D goes one row down", "", 4, 5, e + "D", 4, 6, "", kAny},
      {"ESC E goes to the next row", "", 9, 6, e + "E", 1, 7, "", kAny},
      {"ESC E on the last row is ignored", "", 9, 24, e + "E", 9, 24, "", kAny},
      {"ESC[u before any save goes home", "", 30, 12, e + "[u", 1, 1, "", kAny},
      {"sequences that follow each other directly", "", 7, 3, e + "[s" + e + "[2;3HX" + e + "[u", 7,
       3, "", kAny},
      {"ESC[2J clears the window and homes", "ABCDEFGH", 5, 3, e + "[2J", 1, 1, Spaces(8), kAny},
      {"ESC[2K clears to the end of the row", "ABCDEFGH", 3, 3, e + "[2K", 3, 3, "AB" + Spaces(6),
       kAny},
      {"ESC[K clears to the end of the row", "ABCDEFGH", 4, 3, e + "[K", 4, 3, "ABC" + Spaces(5),
       kAny},
      {"ESC[m alone is printed", "", 1, 2, e + "[m", 3, 2, "[m", kStartAttribute},
      {"ESC[m before text is printed", "", 1, 2, e + "[mX", 4, 2, "[mX", kStartAttribute},
      {"ESC[5m alone is printed", "", 1, 2, e + "[5m", 4, 2, "[5m", kStartAttribute},
      {"ESC[5m before text changes nothing", "", 1, 2, e + "[5mX", 2, 2, "X", kStartAttribute},
      {"an unknown letter is printed", "", 1, 2, e + "[5x", 4, 2, "[5x", kAny},
      {"ESC[1;31m gives light red", "", 1, 2, e + "[1;31m", 1, 2, "", 0x1C},
      {"ESC[31;1m gives light red", "", 1, 2, e + "[31;1m", 1, 2, "", 0x1C},
      {"ESC[0m: light grey on black", "", 1, 2, e + "[1m" + e + "[0m", 1, 2, "", 0x07},
      {"bold is off after ESC[0m", "", 1, 2, e + "[1m" + e + "[0m" + e + "[31m", 1, 2, "", 0x04},
      {"bold stays on for later colours", "", 1, 2, e + "[1m" + e + "[32m", 1, 2, "", 0x1A},
      {"ESC[7m: black on light grey", "", 1, 2, e + "[7m", 1, 2, "", 0x70},
      {"colour order", "", 1, 2, e + "[34;43m", 1, 2, "", 0x61},
      {"parameters beyond the fifth have no effect", "", 1, 2, e + "[0;0;0;0;0;31m", 1, 2, "",
       0x07},
      {"BEL prints nothing", "", 1, 2, "A\aB", 3, 2, "AB", kAny},
      {"CR and LF act as usual", "", 1, 2, "AB\r\nC", 2, 3, "AB", kAny},
  };
  for (const AnsiCase& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(c);
    std::string text = c.text;
    WriteAnsi(text);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(WhereX(), c.want_column);
    EXPECT_EQ(WhereY(), c.want_row);
    if (!c.want_row_text.empty()) {
      EXPECT_EQ(RowText(c.row, c.want_row_text.size()), c.want_row_text);
    }
    if (c.want_attribute >= 0) {
      EXPECT_EQ(TextAttribute(), c.want_attribute);
    }
  }
}

// The text after ESC[37m ESC[1m is white, on the background already set.
TEST_F(WriteAnsiTest, GreyThenBoldPrintsWhite) {
  Prepare({"", "", 1, 2, "", 1, 2, "", kAny});
  std::string text = "\x1b[37m\x1b[1mW";
  WriteAnsi(text);
  const ScreenCell& cell = CellAt(TheScreen(), 1, 3);
  EXPECT_EQ(cell.character, 'W');
  EXPECT_EQ(cell.attribute, 0x1F);
}

// The saved position survives between calls and ESC[s is the only thing that changes it.
TEST_F(WriteAnsiTest, SavedCursorLastsBetweenCalls) {
  Prepare({"", "", 12, 7, "", 1, 1, "", kAny});
  std::string save = "\x1b[s";
  WriteAnsi(save);
  GotoXY(40, 20);
  std::string colours = "\x1b[1;31mX\x1b[0m";
  WriteAnsi(colours);
  std::string restore = "\x1b[u";
  WriteAnsi(restore);
  EXPECT_EQ(WhereX(), 12);
  EXPECT_EQ(WhereY(), 7);
}

TEST_F(WriteAnsiTest, ToneAndHiddenCursor) {
  SignalTone();  // no delay and no sound in tests; must simply return
  HideCursor();
  EXPECT_TRUE(TheScreen().bright_backgrounds);
  EXPECT_EQ(TheScreen().hardware_cursor_row, 25);
  EXPECT_EQ(TheScreen().hardware_cursor_column, 0);
}

}  // namespace
}  // namespace telkaro
