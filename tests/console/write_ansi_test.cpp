// WriteAnsi on the screen model, in the window of rows 2-25 that the installation run uses:
// a table of texts with the cursor, the row and the attribute they must leave.
#include "console/write_ansi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/terminal/console_io.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

// Table rows whose final attribute does not matter carry this value. Real attributes run from 0x00
// to 0xFF, so a negative number cannot clash with one, and the `>= 0` test in the table loop skips
// the check.
constexpr int kAny = -1;

// The high hex digit is the background (1, blue) and the low one the foreground (0xE, yellow). The
// value differs from 0x07, which ESC[0m must give, so a reset that did nothing would be noticed,
// and the blue background shows up in results such as 0x1C when a sequence changes only the
// foreground.
constexpr std::uint8_t kStartAttribute = 0x1E;  // yellow on blue

// One row of the table. The designated initializers must follow the order of these fields. A
// string left out is empty, which means no text beforehand or no check of the row, but an int left
// out is 0. `want_attribute` therefore has to be written out each time, since 0 would demand
// attribute 0x00 instead of skipping the check.
struct AnsiCase {
  const char* name;
  std::string before;  // plain text written at column 1 of the row first
  int column, row;     // cursor when WriteAnsi is called (window coordinates)
  std::string text;
  int want_column, want_row;
  // It is compared with the row where the call started, `row`, and not with `want_row`. In the CR
  // and LF case the cursor ends on row 3, while "AB" is looked for on row 2.
  std::string want_row_text;  // the start of that row afterwards, from column 1
  int want_attribute;         // the current attribute afterwards, or -1
};

// Stands for the blank cells in an expected row: text printed from column 10 has `Spaces(9)` in
// front of it. The count must not be negative, because the cast to an unsigned size would turn it
// into a huge length.
std::string Spaces(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

class WriteAnsiTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so every test starts its own PC before it
  // touches the screen. The rows of the table share one PC, and `Prepare` has to separate them.
  void SetUp() override { pc_.Start(); }

  // Fresh window, attribute and interpreter state (a PC started again) for one case.
  void Prepare(const AnsiCase& c) {
    pc_.Start();
    SetWindow(1, 2, 80, 25);
    SetTextAttribute(kStartAttribute);
    ClearWindow();
    GotoXY(1, c.row);
    PutText(c.before);
    GotoXY(c.column, c.row);
  }

  // The start of a window row as code page 437 text.
  static std::string RowText(int window_row, std::size_t length) {
    // ScreenRowText counts rows of the whole screen and the window begins at screen row 2, hence
    // the + 1: window row 3 is screen row 4. Only the first `length` characters are kept, so a
    // case need not spell out the rest of the row.
    return ScreenRowText(TheScreen(), window_row + 1).substr(0, length);
  }

  test::TempPc pc_;
};

TEST_F(WriteAnsiTest, CarriesOutSequencesAsTheTableSays) {
  // ESC is kept in a string of its own and joined with +. In a single literal the hex escape would
  // swallow following hex digits: "\x1bD" would be read as the one number 0x1BD and not as ESC and
  // D.
  const std::string e = "\x1b";
  // Where a sequence is printed, just the ESC disappears: "[0C" from column 10 fills columns 10 to
  // 12 and leaves the cursor at 13. The attributes follow from the PC's colour numbers, which
  // differ from the ANSI ones. ESC[1;31m is red (4) plus bold (8) on the old blue background, so
  // 0x1C. ESC[34;43m is blue (1) on brown (6), so 0x61.
  const AnsiCase cases[] = {
      {.name = "save followed by K prints the K",
       .column = 5,
       .row = 3,
       .text = e + "[sK" + e + "[u",
       .want_column = 5,
       .want_row = 3,
       .want_row_text = Spaces(4) + "K",
       .want_attribute = kAny},
      {.name = "ESC[0C is printed",
       .column = 10,
       .row = 5,
       .text = e + "[0C",
       .want_column = 13,
       .want_row = 5,
       .want_row_text = Spaces(9) + "[0C",
       .want_attribute = kAny},
      {.name = "ESC[0C before text is printed too",
       .column = 10,
       .row = 5,
       .text = e + "[0Cx",
       .want_column = 14,
       .want_row = 5,
       .want_row_text = Spaces(9) + "[0Cx",
       .want_attribute = kAny},
      {.name = "ESC[1H alone at home is printed",
       .column = 1,
       .row = 1,
       .text = e + "[1H",
       .want_column = 4,
       .want_row = 1,
       .want_row_text = "[1H",
       .want_attribute = kAny},
      {.name = "ESC[1H before text at home is carried out",
       .column = 1,
       .row = 1,
       .text = e + "[1HX",
       .want_column = 2,
       .want_row = 1,
       .want_row_text = "X",
       .want_attribute = kAny},
      {.name = "ESC[1H alone elsewhere moves home",
       .column = 7,
       .row = 4,
       .text = e + "[1H",
       .want_column = 1,
       .want_row = 1,
       .want_attribute = kAny},
      {.name = "ESC[;5H: row 1, column 5",
       .column = 20,
       .row = 10,
       .text = e + "[;5H",
       .want_column = 5,
       .want_row = 1,
       .want_attribute = kAny},
      {.name = "ESC[10;5H: row 10, column 5",
       .column = 20,
       .row = 3,
       .text = e + "[10;5H",
       .want_column = 5,
       .want_row = 10,
       .want_attribute = kAny},
      {.name = "ESC[3,4f: comma and f",
       .column = 20,
       .row = 9,
       .text = e + "[3,4f",
       .want_column = 4,
       .want_row = 3,
       .want_attribute = kAny},
      {.name = "ESC[90H is printed (number above 80)",
       .column = 3,
       .row = 3,
       .text = e + "[90H",
       .want_column = 7,
       .want_row = 3,
       .want_row_text = "  [90H",
       .want_attribute = kAny},
      {.name = "ESC[1;H lacks a final letter",
       .column = 1,
       .row = 2,
       .text = e + "[1;H",
       .want_column = 5,
       .want_row = 2,
       .want_row_text = "[1;H",
       .want_attribute = kAny},
      {.name = "ESC[5D at column 3 stops at column 1",
       .column = 3,
       .row = 4,
       .text = e + "[5D",
       .want_column = 1,
       .want_row = 4,
       .want_attribute = kAny},
      {.name = "ESC[80C clamps at column 80",
       .column = 5,
       .row = 4,
       .text = e + "[80C",
       .want_column = 80,
       .want_row = 4,
       .want_attribute = kAny},
      {.name = "ESC[5B past the window is ignored",
       .column = 4,
       .row = 22,
       .text = e + "[5B",
       .want_column = 4,
       .want_row = 22,
       .want_attribute = kAny},
      {.name = "ESC[A on the first row is ignored",
       .column = 4,
       .row = 1,
       .text = e + "[A",
       .want_column = 4,
       .want_row = 1,
       .want_attribute = kAny},
      {.name = "ESC M on the first row is ignored",
       .column = 4,
       .row = 1,
       .text = e + "M",
       .want_column = 4,
       .want_row = 1,
       .want_attribute = kAny},
      {.name = "ESC D goes one row down",
       .column = 4,
       .row = 5,
       .text = e + "D",
       .want_column = 4,
       .want_row = 6,
       .want_attribute = kAny},
      {.name = "ESC E goes to the next row",
       .column = 9,
       .row = 6,
       .text = e + "E",
       .want_column = 1,
       .want_row = 7,
       .want_attribute = kAny},
      {.name = "ESC E on the last row is ignored",
       .column = 9,
       .row = 24,
       .text = e + "E",
       .want_column = 9,
       .want_row = 24,
       .want_attribute = kAny},
      {.name = "ESC[u before any save goes home",
       .column = 30,
       .row = 12,
       .text = e + "[u",
       .want_column = 1,
       .want_row = 1,
       .want_attribute = kAny},
      {.name = "sequences that follow each other directly",
       .column = 7,
       .row = 3,
       .text = e + "[s" + e + "[2;3HX" + e + "[u",
       .want_column = 7,
       .want_row = 3,
       .want_attribute = kAny},
      {.name = "ESC[2J clears the window and homes",
       .before = "ABCDEFGH",
       .column = 5,
       .row = 3,
       .text = e + "[2J",
       .want_column = 1,
       .want_row = 1,
       .want_row_text = Spaces(8),
       .want_attribute = kAny},
      {.name = "ESC[2K clears to the end of the row",
       .before = "ABCDEFGH",
       .column = 3,
       .row = 3,
       .text = e + "[2K",
       .want_column = 3,
       .want_row = 3,
       .want_row_text = "AB" + Spaces(6),
       .want_attribute = kAny},
      {.name = "ESC[K clears to the end of the row",
       .before = "ABCDEFGH",
       .column = 4,
       .row = 3,
       .text = e + "[K",
       .want_column = 4,
       .want_row = 3,
       .want_row_text = "ABC" + Spaces(5),
       .want_attribute = kAny},
      {.name = "ESC[m alone is printed",
       .column = 1,
       .row = 2,
       .text = e + "[m",
       .want_column = 3,
       .want_row = 2,
       .want_row_text = "[m",
       .want_attribute = kStartAttribute},
      {.name = "ESC[m before text is printed",
       .column = 1,
       .row = 2,
       .text = e + "[mX",
       .want_column = 4,
       .want_row = 2,
       .want_row_text = "[mX",
       .want_attribute = kStartAttribute},
      {.name = "ESC[5m alone is printed",
       .column = 1,
       .row = 2,
       .text = e + "[5m",
       .want_column = 4,
       .want_row = 2,
       .want_row_text = "[5m",
       .want_attribute = kStartAttribute},
      {.name = "ESC[5m before text changes nothing",
       .column = 1,
       .row = 2,
       .text = e + "[5mX",
       .want_column = 2,
       .want_row = 2,
       .want_row_text = "X",
       .want_attribute = kStartAttribute},
      {.name = "an unknown letter is printed",
       .column = 1,
       .row = 2,
       .text = e + "[5x",
       .want_column = 4,
       .want_row = 2,
       .want_row_text = "[5x",
       .want_attribute = kAny},
      {.name = "ESC[1;31m gives light red",
       .column = 1,
       .row = 2,
       .text = e + "[1;31m",
       .want_column = 1,
       .want_row = 2,
       .want_attribute = 0x1C},
      {.name = "ESC[31;1m gives light red",
       .column = 1,
       .row = 2,
       .text = e + "[31;1m",
       .want_column = 1,
       .want_row = 2,
       .want_attribute = 0x1C},
      {.name = "ESC[0m: light grey on black",
       .column = 1,
       .row = 2,
       .text = e + "[1m" + e + "[0m",
       .want_column = 1,
       .want_row = 2,
       .want_attribute = 0x07},
      {.name = "bold is off after ESC[0m",
       .column = 1,
       .row = 2,
       .text = e + "[1m" + e + "[0m" + e + "[31m",
       .want_column = 1,
       .want_row = 2,
       .want_attribute = 0x04},
      {.name = "bold stays on for later colours",
       .column = 1,
       .row = 2,
       .text = e + "[1m" + e + "[32m",
       .want_column = 1,
       .want_row = 2,
       .want_attribute = 0x1A},
      {.name = "ESC[7m: black on light grey",
       .column = 1,
       .row = 2,
       .text = e + "[7m",
       .want_column = 1,
       .want_row = 2,
       .want_attribute = 0x70},
      {.name = "colour order",
       .column = 1,
       .row = 2,
       .text = e + "[34;43m",
       .want_column = 1,
       .want_row = 2,
       .want_attribute = 0x61},
      {.name = "parameters beyond the fifth have no effect",
       .column = 1,
       .row = 2,
       .text = e + "[0;0;0;0;0;31m",
       .want_column = 1,
       .want_row = 2,
       .want_attribute = 0x07},
      {.name = "BEL prints nothing",
       .column = 1,
       .row = 2,
       .text = "A\aB",
       .want_column = 3,
       .want_row = 2,
       .want_row_text = "AB",
       .want_attribute = kAny},
      {.name = "CR and LF act as usual",
       .column = 1,
       .row = 2,
       .text = "AB\r\nC",
       .want_column = 2,
       .want_row = 3,
       .want_row_text = "AB",
       .want_attribute = kAny},
  };
  for (const AnsiCase& c : cases) {
    SCOPED_TRACE(c.name);
    Prepare(c);
    // WriteAnsi consumes the string it is given, and the table is const, so it works on a copy.
    // The check after the call demands that nothing is left over, not even for text that ends in
    // an unknown sequence.
    std::string text = c.text;
    WriteAnsi(text);
    EXPECT_TRUE(text.empty());
    // The cursor is read in window coordinates counted from 1, like the columns and rows of the
    // table.
    EXPECT_EQ(WhereX(), c.want_column);
    EXPECT_EQ(WhereY(), c.want_row);
    // An empty expectation means that the row is not compared. A case that wants blanks has to say
    // so with `Spaces`, as the one for ESC[2J does.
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
  // Prepare uses just `before`, `column` and `row`, here nothing, 1 and 2. The wanted values
  // merely fill the remaining fields.
  Prepare({"", "", 1, 2, "", 1, 2, "", kAny});
  std::string text = "\x1b[37m\x1b[1mW";
  WriteAnsi(text);
  // CellAt takes screen coordinates, so the W written at window row 2 is found at row 3.
  const ScreenCell& cell = CellAt(TheScreen(), 1, 3);
  EXPECT_EQ(cell.character, 'W');
  // Background 1 stays from 0x1E, and ESC[37m sets foreground 7. The bold that comes afterwards
  // must still raise that colour by 8, which gives 0xF and so 0x1F.
  EXPECT_EQ(cell.attribute, 0x1F);
}

// The saved position survives between calls and ESC[s is the only thing that changes it.
TEST_F(WriteAnsiTest, SavedCursorLastsBetweenCalls) {
  Prepare({"", "", 12, 7, "", 1, 1, "", kAny});
  std::string save = "\x1b[s";
  WriteAnsi(save);
  // Moves the cursor away from 12, 7, so that the final position can come only from the restore.
  GotoXY(40, 20);
  // This call in between prints, sets colours and resets them. None of that may touch the position
  // saved by the first call.
  std::string colours = "\x1b[1;31mX\x1b[0m";
  WriteAnsi(colours);
  std::string restore = "\x1b[u";
  WriteAnsi(restore);
  EXPECT_EQ(WhereX(), 12);
  EXPECT_EQ(WhereY(), 7);
}

// Each simulated PC starts with the interpreter's memory empty: no saved cursor, bold off.
TEST_F(WriteAnsiTest, APcStartedAgainForgetsTheSavedCursorAndBold) {
  Prepare({"", "", 12, 7, "", 1, 1, "", kAny});
  std::string save_and_bold = "\x1b[s\x1b[1m";
  WriteAnsi(save_and_bold);
  Prepare({"", "", 40, 20, "", 1, 1, "", kAny});
  std::string restore_and_red = "\x1b[u\x1b[31m";
  WriteAnsi(restore_and_red);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  EXPECT_EQ(TextAttribute(), 0x14) << "red on blue, not bright";
}

TEST_F(WriteAnsiTest, ToneAndHiddenCursor) {
  SignalTone();  // no delay and no sound in tests; must simply return
  HideCursor();
  EXPECT_TRUE(TheScreen().bright_backgrounds);
  // If rows count from 0, as the column 0 suggests, the 25 visible rows are 0 to 24 and row 25
  // lies just below them, where the cursor cannot be seen.
  EXPECT_EQ(TheScreen().hardware_cursor_row, 25);
  EXPECT_EQ(TheScreen().hardware_cursor_column, 0);
}

}  // namespace
}  // namespace telkaro
