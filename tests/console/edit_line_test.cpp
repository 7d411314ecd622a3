// The line editor driven by key scripts on the host platform: the text it returns, the key
// that ended the field, and what the field shows on the screen model afterwards.
#include "console/edit_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/write_ansi.h"
#include "platform/names/cp437.h"
#include "platform/process/process.h"
#include "platform/terminal/console_io.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

constexpr int kFieldColumn = 10;  // the prompt ends here
constexpr int kFieldRow = 5;

struct EditCase {
  const char* name;
  std::string default_text;
  int max_len;
  bool echo;
  std::string keys;  // key script
  std::string want_text;
  FieldEnding want_ending;
  std::string want_field;  // what the field shows from its first column; "" = not checked
  int want_cursor = -1;    // the cursor's column after the last key, 0 = the field's first;
                           // -1 = not checked
};

// Starts the PC with the keys and runs the editor at the field position, in white on blue,
// inside the window of rows 2-25.
EditedLine RunEditor(test::TempPc& pc, std::string_view default_text, int max_len, bool echo,
                     const std::string& keys) {
  test::PcStart start;
  start.keys = keys;
  pc.Start(start);
  SetWindow(1, 2, 80, 25);
  SetTextAttribute(0x1F);
  ClearWindow();
  GotoXY(kFieldColumn, kFieldRow);
  return EditLine(default_text, max_len, echo);
}

std::string FieldOnScreen(std::size_t length) {
  return ScreenRowText(TheScreen(), kFieldRow + 1).substr(kFieldColumn - 1, length);
}

const ScreenCell& FieldCell(int offset) {
  return CellAt(TheScreen(), kFieldColumn + offset, kFieldRow + 1);
}

// The field on the screen shows the value: a character the blinking block has stood on is
// shown again once the cursor moves on.
TEST(EditLineTest, KeyScriptsGiveTheExpectedText) {
  using enum FieldEnding;
  const EditCase cases[] = {
      {.name = "Enter at once",
       .default_text = "C:\\BOX",
       .max_len = 12,
       .echo = true,
       .keys = "\n",
       .want_text = "C:\\BOX",
       .want_ending = kEnter,
       .want_field = "C:\\BOX "},
      {.name = "typing into a full field shows nothing",
       .default_text = "ABCDE",
       .max_len = 5,
       .echo = true,
       .keys = "XY\n",
       .want_text = "ABCDE",
       .want_ending = kEnter,
       .want_field = "ABCDE  "},
      {.name = "typing fills the field up to MaxLen",
       .max_len = 4,
       .echo = true,
       .keys = "abcdef\n",
       .want_text = "abcd",
       .want_ending = kEnter,
       .want_field = "abcd  "},
      {.name = "the text the cursor passed over stays shown",
       .default_text = "C:\\BOX",
       .max_len = 12,
       .echo = true,
       .keys = "<Left><Left><Home>\n",
       .want_text = "C:\\BOX",
       .want_ending = kEnter,
       .want_field = "C:\\BOX "},
      {.name = "insert pushes the last character out",
       .default_text = "ABCDE",
       .max_len = 5,
       .echo = true,
       .keys = "<Left><Left>X\n",
       .want_text = "ABCXD",
       .want_ending = kEnter,
       .want_field = "ABCXD "},
      {.name = "typing into the last column of a full field",
       .default_text = "ABCDE",
       .max_len = 5,
       .echo = true,
       .keys = "<Left>XY\n",
       .want_text = "ABCDX",
       .want_ending = kEnter,
       .want_cursor = 5},
      {.name = "insert redraws the rest of the line",
       .default_text = "ABCD",
       .max_len = 10,
       .echo = true,
       .keys = "<Home>X\n",
       .want_text = "XABCD",
       .want_ending = kEnter,
       .want_field = "XABCD "},
      {.name = "Right grows the value up to MaxLen - 2",
       .default_text = "AB",
       .max_len = 6,
       .echo = true,
       .keys = "<Right><Right><Right><Right>\n",
       .want_text = "AB  ",
       .want_ending = kEnter},
      {.name = "typing after Right fills to MaxLen",
       .default_text = "AB",
       .max_len = 6,
       .echo = true,
       .keys = "<Right><Right><Right>XYZ\n",
       .want_text = "AB  XY",
       .want_ending = kEnter},
      {.name = "Right inside the text only moves",
       .default_text = "ABC",
       .max_len = 10,
       .echo = true,
       .keys = "<Home><Right><Right>X\n",
       .want_text = "ABXC",
       .want_ending = kEnter},
      {.name = "Left and BS at position 1 do nothing",
       .default_text = "AB",
       .max_len = 10,
       .echo = true,
       .keys = "<Home><Left><BS>X\n",
       .want_text = "XAB",
       .want_ending = kEnter},
      {.name = "BS at the end",
       .default_text = "ABC",
       .max_len = 10,
       .echo = true,
       .keys = "<BS>\n",
       .want_text = "AB",
       .want_ending = kEnter,
       .want_field = "AB  "},
      {.name = "BS inside",
       .default_text = "ABCD",
       .max_len = 10,
       .echo = true,
       .keys = "<Left><BS>\n",
       .want_text = "ABD",
       .want_ending = kEnter,
       .want_field = "ABD  "},
      {.name = "Del on the last character",
       .default_text = "ABC",
       .max_len = 10,
       .echo = true,
       .keys = "<Left><Del>\n",
       .want_text = "AB",
       .want_ending = kEnter,
       .want_field = "AB  "},
      {.name = "Del after the last character",
       .default_text = "ABC",
       .max_len = 10,
       .echo = true,
       .keys = "<Del>\n",
       .want_text = "ABC",
       .want_ending = kEnter,
       .want_field = "ABC "},
      {.name = "Del inside",
       .default_text = "ABCD",
       .max_len = 10,
       .echo = true,
       .keys = "<Home><Right><Del>\n",
       .want_text = "ACD",
       .want_ending = kEnter,
       .want_field = "ACD  "},
      {.name = "Del and Home on an empty field",
       .max_len = 10,
       .echo = true,
       .keys = "<Del><Home><Del>\n",
       .want_ending = kEnter},
      {.name = "Home then End returns to the end",
       .default_text = "ABC",
       .max_len = 10,
       .echo = true,
       .keys = "<Home><End>X\n",
       .want_text = "ABCX",
       .want_ending = kEnter,
       .want_cursor = 4},
      {.name = "End inside moves to the end",
       .default_text = "ABCDEF",
       .max_len = 10,
       .echo = true,
       .keys = "<Home><Right><End>X\n",
       .want_text = "ABCDEFX",
       .want_ending = kEnter},
      {.name = "Up ends the field",
       .default_text = "AB",
       .max_len = 10,
       .echo = true,
       .keys = "X<Up>",
       .want_text = "ABX",
       .want_ending = kUp},
      {.name = "Down ends the field",
       .default_text = "AB",
       .max_len = 10,
       .echo = true,
       .keys = "<Left><Down>",
       .want_text = "AB",
       .want_ending = kDown},
      {.name = "Esc, Tab, F-keys and Ins are ignored",
       .default_text = "A",
       .max_len = 10,
       .echo = true,
       .keys = "<Esc><Tab><F1><F10><Ins>B\n",
       .want_text = "AB",
       .want_ending = kEnter,
       .want_field = "AB "},
      {.name = "umlauts and sharp s are accepted",
       .max_len = 10,
       .echo = true,
       .keys = "äöüÄÖÜß\n",
       .want_text = Cp437("äöüÄÖÜß"),
       .want_ending = kEnter,
       .want_field = Cp437("äöüÄÖÜß ")},
      {.name = "a default longer than MaxLen is kept",
       .default_text = "ABCDEFGH",
       .max_len = 5,
       .echo = true,
       .keys = "X<Right>\n",
       .want_text = "ABCDEFGH",
       .want_ending = kEnter,
       .want_field = "ABCDEFGH "},
      {.name = "Echo off shows stars",
       .max_len = 10,
       .echo = false,
       .keys = "abc\n",
       .want_text = "abc",
       .want_ending = kEnter,
       .want_field = "*** "},
      {.name = "Echo off shows the default in clear",
       .default_text = "pw",
       .max_len = 10,
       .echo = false,
       .keys = "\n",
       .want_text = "pw",
       .want_ending = kEnter,
       .want_field = "pw "},
      {.name = "Echo off redraws with stars",
       .default_text = "pw",
       .max_len = 10,
       .echo = false,
       .keys = "<Left><BS>x\n",
       .want_text = "xw",
       .want_ending = kEnter,
       .want_field = "** "},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempPc pc;
    const EditedLine result = RunEditor(pc, c.default_text, c.max_len, c.echo, c.keys);
    EXPECT_EQ(result.text, c.want_text);
    EXPECT_EQ(result.ending, c.want_ending);
    if (!c.want_field.empty()) {
      EXPECT_EQ(FieldOnScreen(c.want_field.size()), c.want_field);
    }
    if (c.want_cursor >= 0) {
      EXPECT_EQ(WhereX() - kFieldColumn, c.want_cursor);
    }
  }
}

// The hardware cursor stays hidden; after the last key the cursor stands where the block
// was, the block gone; typed text is in the colour the caller set.
TEST(EditLineTest, LeavesCursorAndColoursAsExpected) {
  test::TempPc pc;
  const EditedLine result = RunEditor(pc, "AB", 10, true, "C\n");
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
  SetTextAttribute(0x1F);
  ClearWindow();
  GotoXY(1, kFieldRow);
  PutText("PROMPT > ");
  ASSERT_EQ(WhereX(), kFieldColumn);
  EXPECT_EQ(EditLine("", 20, true).text, "\aXC");
  EXPECT_EQ(ScreenRowText(TheScreen(), kFieldRow + 1).substr(0, kFieldColumn - 1), "PROMPT > ");
  EXPECT_EQ(WhereX(), kFieldColumn + 2);
}

// Standard output into a pipe holds the prompt and the typed text only: the editor's
// blinking block is drawn on the screen, not into the transcript.
TEST(EditLineTest, TheTranscriptHoldsNoCursorBlock) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_EQ(dup2(ends[1], STDOUT_FILENO), STDOUT_FILENO);
  close(ends[1]);
  std::string value;
  {
    test::TempPc pc;
    test::PcStart start;
    start.keys = "Hans<Left><Left><Home>\n";
    pc.Start(start);
    PutText(" Ihr Vorname : ");
    value = EditLine("", 20, true).text;
    PutLine();
    pc.Stop();
  }
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string transcript;
  char buffer[4096];
  for (ssize_t got = 0; (got = read(ends[0], buffer, sizeof buffer)) > 0;) {
    transcript.append(buffer, static_cast<std::size_t>(got));
  }
  close(ends[0]);
  EXPECT_EQ(value, "Hans");
  EXPECT_EQ(transcript, " Ihr Vorname : Hans\n");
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
