// The line editor driven by key scripts on the host platform: the text it returns, the
// flags, and what the field shows on the screen model afterwards.
#include "console/edit_line.h"

#include <gtest/gtest.h>

#include <string>

#include "console/write_ansi.h"
#include "platform/console_io.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

constexpr int kFieldColumn = 10;  // the prompt ends here
constexpr int kFieldRow = 5;

enum class Ending { kEnter, kUp, kDown };

struct EditCase {
  const char* name;
  std::string default_text;
  int max_len;
  bool echo;
  std::string keys;  // key script
  std::string want_text;
  Ending want_ending;
  std::string want_field;  // what the field shows from its first column; "" = not checked
  int want_cursor = -1;    // the cursor's column after the last key, 0 = the field's first;
                           // -1 = not checked
};

struct EditResult {
  std::string text;
  bool up = true;  // the editor must clear both flags
  bool down = true;
};

// Starts the PC with the keys and runs the editor at the field position, in white on blue,
// inside the window of rows 2-25.
EditResult RunEditor(test::TempPc& pc, std::string_view default_text, int max_len, bool echo,
                     const std::string& keys) {
  test::PcStart start;
  start.keys = keys;
  pc.Start(start);
  SetWindow(1, 2, 80, 25);
  ResetAnsiState();
  SetTextAttribute(0x1F);
  ClearWindow();
  GotoXY(kFieldColumn, kFieldRow);
  EditResult result;
  result.text = EditLine(default_text, max_len, echo, result.up, result.down);
  return result;
}

std::string FieldOnScreen(std::size_t length) {
  return ScreenRowText(TheScreen(), kFieldRow + 1).substr(kFieldColumn - 1, length);
}

const ScreenCell& FieldCell(int offset) {
  return CellAt(TheScreen(), kFieldColumn + offset, kFieldRow + 1);
}

// The key reader blanks the cell under its block when a key is taken, so characters the
// cursor has stood on show as blanks until a redraw; the expected fields include that.
TEST(EditLineTest, KeyScriptsGiveTheExpectedText) {
  using enum Ending;
  const EditCase cases[] = {
      {"Enter at once", "C:\\BOX", 12, true, "\n", "C:\\BOX", kEnter, "C:\\BOX "},
      {"typing into a full field shows nothing", "ABCDE", 5, true, "XY\n", "ABCDE", kEnter,
       "ABCDE  "},
      {"typing fills the field up to MaxLen", "", 4, true, "abcdef\n", "abcd", kEnter, "abcd  "},
      {"insert pushes the last character out", "ABCDE", 5, true, "<Left><Left>X\n", "ABCXD", kEnter,
       "ABCX  "},
      {"typing into the last column of a full field", "ABCDE", 5, true, "<Left>XY\n", "ABCDX",
       kEnter, "", 5},
      {"insert redraws the rest of the line", "ABCD", 10, true, "<Home>X\n", "XABCD", kEnter,
       "X BCD "},
      {"Right grows the value up to MaxLen - 2", "AB", 6, true, "<Right><Right><Right><Right>\n",
       "AB  ", kEnter, ""},
      {"typing after Right fills to MaxLen", "AB", 6, true, "<Right><Right><Right>XYZ\n", "AB  XY",
       kEnter, ""},
      {"Right inside the text only moves", "ABC", 10, true, "<Home><Right><Right>X\n", "ABXC",
       kEnter, ""},
      {"Left and BS at position 1 do nothing", "AB", 10, true, "<Home><Left><BS>X\n", "XAB", kEnter,
       ""},
      {"BS at the end", "ABC", 10, true, "<BS>\n", "AB", kEnter, "AB  "},
      {"BS inside", "ABCD", 10, true, "<Left><BS>\n", "ABD", kEnter, "AB   "},
      {"Del on the last character", "ABC", 10, true, "<Left><Del>\n", "AB", kEnter, "AB  "},
      {"Del after the last character", "ABC", 10, true, "<Del>\n", "ABC", kEnter, "ABC "},
      {"Del inside", "ABCD", 10, true, "<Home><Right><Del>\n", "ACD", kEnter, "  D  "},
      {"Del and Home on an empty field", "", 10, true, "<Del><Home><Del>\n", "", kEnter, ""},
      {"Home then End returns to the end", "ABC", 10, true, "<Home><End>X\n", "ABCX", kEnter, "",
       4},
      {"End inside moves to the end", "ABCDEF", 10, true, "<Home><Right><End>X\n", "ABCDEFX",
       kEnter, ""},
      {"Up ends the field", "AB", 10, true, "X<Up>", "ABX", kUp, ""},
      {"Down ends the field", "AB", 10, true, "<Left><Down>", "AB", kDown, ""},
      {"Esc, Tab, F-keys and Ins are ignored", "A", 10, true, "<Esc><Tab><F1><F10><Ins>B\n", "AB",
       kEnter, "AB "},
      {"umlauts and sharp s are accepted", "", 10, true, "äöüÄÖÜß\n", Cp437("äöüÄÖÜß"), kEnter,
       Cp437("äöüÄÖÜß ")},
      {"a default longer than MaxLen is kept", "ABCDEFGH", 5, true, "X<Right>\n", "ABCDEFGH",
       kEnter, "ABCDEFGH "},
      {"Echo off shows stars", "", 10, false, "abc\n", "abc", kEnter, "*** "},
      {"Echo off shows the default in clear", "pw", 10, false, "\n", "pw", kEnter, "pw "},
      {"Echo off redraws with stars", "pw", 10, false, "<Left><BS>x\n", "xw", kEnter, "*  "},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempPc pc;
    const EditResult result = RunEditor(pc, c.default_text, c.max_len, c.echo, c.keys);
    EXPECT_EQ(result.text, c.want_text);
    EXPECT_EQ(result.up, c.want_ending == kUp);
    EXPECT_EQ(result.down, c.want_ending == kDown);
    if (!c.want_field.empty()) {
      EXPECT_EQ(FieldOnScreen(c.want_field.size()), c.want_field);
    }
    if (c.want_cursor >= 0) {
      EXPECT_EQ(WhereX() - kFieldColumn, c.want_cursor);
    }
  }
}

// The hardware cursor stays hidden; after the last key the cursor stands where the block
// was, the block blanked; typed text is in the colour the caller set.
TEST(EditLineTest, LeavesCursorAndColoursAsExpected) {
  test::TempPc pc;
  const EditResult result = RunEditor(pc, "AB", 10, true, "C\n");
  EXPECT_EQ(result.text, "ABC");
  EXPECT_TRUE(TheScreen().bright_backgrounds);
  EXPECT_EQ(TheScreen().hardware_cursor_row, 25);
  EXPECT_EQ(WhereX(), kFieldColumn + 3);
  EXPECT_EQ(WhereY(), kFieldRow);
  EXPECT_EQ(FieldCell(3).character, ' ');
  EXPECT_EQ(FieldCell(2).character, 'C');
  EXPECT_EQ(FieldCell(2).attribute, 0x1F);
}

// A typed BEL stays in the value and sounds the tone, but holds its column on screen, so
// the cursor keeps in step with the position: Backspace never reaches into the prompt.
TEST(EditLineTest, TypedBelHoldsItsColumn) {
  test::TempPc pc;
  test::PcStart start;
  start.keys = "A\aB<BS><BS><BS><BS>\aC<Left>X\n";
  pc.Start(start);
  SetWindow(1, 2, 80, 25);
  ResetAnsiState();
  SetTextAttribute(0x1F);
  ClearWindow();
  GotoXY(1, kFieldRow);
  PutText("PROMPT > ");
  ASSERT_EQ(WhereX(), kFieldColumn);
  bool up = false;
  bool down = false;
  EXPECT_EQ(EditLine("", 20, true, up, down), "\aXC");
  EXPECT_EQ(ScreenRowText(TheScreen(), kFieldRow + 1).substr(0, kFieldColumn - 1), "PROMPT > ");
  EXPECT_EQ(WhereX(), kFieldColumn + 2);
}

// A key script that runs out while the editor waits ends the run with exit 4.
TEST(EditLineTest, ScriptEndingMidFieldEndsTheRun) {
  test::TempPc pc;
  try {
    RunEditor(pc, "AB", 10, true, "C");
    FAIL() << "the editor returned without a key";
  } catch (const RunEnded& ended) {
    EXPECT_EQ(ended.exit_code, 4);
  }
}

}  // namespace
}  // namespace telkaro
