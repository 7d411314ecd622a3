// Phases 4 and 6: the sysop questions with their checks and repetition, the line count,
// the BBS drives, guests and new users, and the per-line parameter dialogue.
#include "installer/sysop_dialogue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "installer/install_run.h"
#include "installer/number_text.h"
#include "platform/names/cp437.h"
#include "rundata/install_settings.h"
#include "rundata/line_list.h"
#include "tests/installer/installer_fixture.h"
#include "tests/support/temp_pc.h"

namespace telkaro::test {
namespace {

std::string Answers(const std::vector<std::string>& answers) {
  std::string keys;
  for (const std::string& answer : answers) keys += answer + "\n";
  return keys;
}

// The answers after the five sysop questions, all defaults.
const std::vector<std::string> kDefaultRest = {"", "", "", ""};

std::vector<std::string> Account(std::vector<std::string> sysop,
                                 const std::vector<std::string>& rest = kDefaultRest) {
  sysop.insert(sysop.end(), rest.begin(), rest.end());
  return sysop;
}

struct SysopCase {
  const char* name;
  std::vector<std::string> answers;
  std::optional<int> exit_code;
  std::vector<const char*> shown;
  // Expected fields when the phase completes.
  const char* first = "";
  const char* last = "";
  const char* user = "";
  int line_count = 1;
  const char* drives = "C:";
  bool guest = true;
  bool new_users = true;
};

TEST(SysopDialogue, TableOfAnswers) {
  const std::string erase1 = EraseKeys(1);
  const std::string erase2 = EraseKeys(2);
  const std::vector<SysopCase> cases = {
      {.name = "names of two characters",
       .answers = Account({"al", "bo", "abc", "pwd", "Die Box"}),
       .first = "Al",
       .last = "Bo",
       .user = "Abc"},
      {.name = "user name of two refused",
       .answers = Account({"Al", "Bo", "ab", "pwd", "B", "Al", "Bo", "abc", "pwd", "B"}),
       .shown = {" Namen und PW müssen mindestens 3 Zeichen lang sein!"},
       .first = "Al",
       .last = "Bo",
       .user = "Abc"},
      {.name = "password of two refused",
       .answers = Account({"Al", "Bo", "abc", "pw", "B", "Al", "Bo", "abc", "pwd", "B"}),
       .shown = {" Namen und PW müssen mindestens 3 Zeichen lang sein!"},
       .first = "Al",
       .last = "Bo",
       .user = "Abc"},
      {.name = "forbidden names, then Sysop1",
       .answers = Account({"Al", "Bo", "sysop", "pwd", "B", "Al", "Bo", "Gast",   "pwd", "B",
                           "Al", "Bo", "new",   "pwd", "B", "Al", "Bo", "Sysop1", "pwd", "B"}),
       .shown = {" Ungültiger Username!"},
       .first = "Al",
       .last = "Bo",
       .user = "Sysop1"},
      {.name = "Gastgeber is allowed",
       .answers = Account({"Al", "Bo", "gastgeber", "pwd", "B"}),
       .first = "Al",
       .last = "Bo",
       .user = "Gastgeber"},
      {.name = "umlaut stays as typed",
       .answers = Account({"äla", "Bo", "übel", "pwd", "B"}),
       .first = "äla",
       .last = "Bo",
       .user = "übel"},
      {.name = "password not shown",
       .answers = Account({"Al", "Bo", "abc", "geheim", "B"}),
       .shown = {" Ihr Passwort in der Box      : ******"},
       .first = "Al",
       .last = "Bo",
       .user = "Abc"},
      {.name = "line count empty",
       .answers = Account({"Al", "Bo", "abc", "pwd", "B"}, {erase1, "", "", ""}),
       .first = "Al",
       .last = "Bo",
       .user = "Abc"},
      {.name = "line count x",
       .answers = Account({"Al", "Bo", "abc", "pwd", "B"}, {erase1 + "x", "", "", ""}),
       .first = "Al",
       .last = "Bo",
       .user = "Abc"},
      {.name = "line count 0",
       .answers = Account({"Al", "Bo", "abc", "pwd", "B"}, {erase1 + "0", "", "", ""}),
       .first = "Al",
       .last = "Bo",
       .user = "Abc"},
      {.name = "line count -5",
       .answers = Account({"Al", "Bo", "abc", "pwd", "B"}, {erase1 + "-5", "", "", ""}),
       .first = "Al",
       .last = "Bo",
       .user = "Abc"},
      {.name = "line count 99",
       .answers = Account({"Al", "Bo", "abc", "pwd", "B"}, {erase1 + "99", "", "", ""}),
       .first = "Al",
       .last = "Bo",
       .user = "Abc",
       .line_count = 99},
      {.name = "drives with blanks around",
       .answers = Account({"Al", "Bo", "abc", "pwd", "B"}, {"", erase2 + " C: D: ", "", ""}),
       .first = "Al",
       .last = "Bo",
       .user = "Abc",
       .drives = "C: D:"},
      {.name = "drive without colon",
       .answers = Account({"Al", "Bo", "abc", "pwd", "B"}, {"", erase2 + "C"}),
       .exit_code = 0,
       .shown = {" Ungueltige Eingabe! "}},
      {.name = "several characters without a colon at the end",
       .answers = Account({"Al", "Bo", "abc", "pwd", "B"}, {"", erase2 + "C: D"}),
       .exit_code = 0,
       .shown = {" Ungueltige Eingabe! "}},
      {.name = "no drive",
       .answers = Account({"Al", "Bo", "abc", "pwd", "B"}, {"", erase2}),
       .exit_code = 0,
       .shown = {" Ungueltige Eingabe! "}},
      {.name = "guest nein",
       .answers = Account({"Al", "Bo", "abc", "pwd", "B"}, {"", "", erase2 + "nein", ""}),
       .first = "Al",
       .last = "Bo",
       .user = "Abc",
       .guest = false},
      {.name = "guest x, new users empty",
       .answers = Account({"Al", "Bo", "abc", "pwd", "B"}, {"", "", erase2 + "x", erase2}),
       .first = "Al",
       .last = "Bo",
       .user = "Abc"},
      {.name = "new users Nein",
       .answers = Account({"Al", "Bo", "abc", "pwd", "B"}, {"", "", "", erase2 + "Nein"}),
       .first = "Al",
       .last = "Bo",
       .user = "Abc",
       .new_users = false},
  };
  for (const SysopCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempPc pc("C,size=40M;D,size=1M");
    pc.Start({.keys = Answers(c.answers)});
    ResetConsoleState();
    InstallSettings settings;
    std::optional<int> end = RunUntilEnd([&] { AskSysopAccount(settings); });
    std::string screen = ScreenText();
    EXPECT_EQ(end, c.exit_code) << screen;
    for (const char* text : c.shown)
      EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
    if (end) continue;
    EXPECT_EQ(settings.SysopFirstName, Cp437(c.first));
    EXPECT_EQ(settings.SysopLastName, Cp437(c.last));
    EXPECT_EQ(settings.SysopUserName, Cp437(c.user));
    EXPECT_EQ(settings.LineCount, c.line_count);
    EXPECT_EQ(settings.LineCountText, std::to_string(c.line_count));
    EXPECT_EQ(settings.BoxDrives, c.drives);
    EXPECT_EQ(settings.AllowGuest, c.guest);
    EXPECT_EQ(settings.AllowNewUsers, c.new_users);
  }
}

struct ExpectedLine {
  int com;
  int io;
  int irq;
  int baud;
  const char* init = "AT&K3&D2&C1V1X4";
  const char* answer = "ATA";
};

void ExpectLines(const LineTable& table, const std::vector<ExpectedLine>& lines) {
  ASSERT_EQ(table.lines.size(), lines.size() + 1);  // line 0 and the lines asked
  for (std::size_t n = 1; n <= lines.size(); ++n) {
    SCOPED_TRACE(n);
    const LineConfig& line = table.lines[n];
    const ExpectedLine& e = lines[n - 1];
    EXPECT_EQ(line.ComPort, e.com);
    EXPECT_EQ(line.IoBase, e.io);
    EXPECT_EQ(line.Irq, e.irq);
    EXPECT_EQ(line.Baud, e.baud);
    EXPECT_EQ(line.InitString, e.init);
    EXPECT_EQ(line.AnswerString, e.answer);
  }
}

struct LineCase {
  const char* name;
  int line_count;
  std::vector<std::string> answers;  // six per line
  std::vector<ExpectedLine> lines;
  std::vector<const char*> shown;
};

TEST(LineDialogue, TableOfLineAnswers) {
  const std::string erase1 = EraseKeys(1);
  const std::vector<LineCase> cases = {
      {.name = "two lines with defaults",
       .line_count = 2,
       .answers = {"", "", "", "", "", "", "", "", "", "", "", ""},
       .lines = {{.com = 2, .io = 0x2F8, .irq = 3, .baud = 38400},
                 {.com = 2, .io = 0x2F8, .irq = 3, .baud = 38400}},
       .shown = {" Line 1 Parameter:", " Line 2 Parameter:", " Com-Port       : 2",
                 " Baudrate       : 38400", " IO-Port        : 2F8", " IRQ            : 3",
                 " Init-String    : AT&K3&D2&C1V1X4", " Answer-String  : ATA"}},
      {.name = "COM 1 proposes 3F8 and 4",
       .line_count = 1,
       .answers = {erase1 + "1", "", "", "", "", ""},
       .lines = {{.com = 1, .io = 0x3F8, .irq = 4, .baud = 38400}},
       .shown = {" IO-Port        : 3F8", " IRQ            : 4"}},
      {.name = "COM 12 stores 1",
       .line_count = 1,
       .answers = {erase1 + "12", "", "", "", "", ""},
       .lines = {{.com = 1, .io = 0x3F8, .irq = 4, .baud = 38400}}},
      {.name = "IO-Port 2f8 read as hex",
       .line_count = 1,
       .answers = {erase1 + "3", "", EraseKeys(3) + "2f8", "", "", ""},
       .lines = {{.com = 3, .io = 0x2F8, .irq = 4, .baud = 38400}}},
      {.name = "invalid numbers give 0",
       .line_count = 1,
       .answers = {erase1 + "x", EraseKeys(5) + "96 0", "", EraseKeys(1) + "-1", "", ""},
       .lines = {{.com = 0, .io = 0, .irq = 255, .baud = 0}}},
      {.name = "COM 7 keeps the proposals, then the previous IO-Port",
       .line_count = 2,
       .answers = {erase1 + "7", "", "3E8", "", "", "", erase1 + "9", "", "", "", "", ""},
       .lines = {{.com = 7, .io = 0x3E8, .irq = 3, .baud = 38400},
                 {.com = 9, .io = 0x3E8, .irq = 3, .baud = 38400}},
       .shown = {" IO-Port        : 3E8"}},
      {.name = "init string edited",
       .line_count = 1,
       .answers = {"", "", "", "", std::string(3, ' '), ""},
       .lines = {{.com = 2, .io = 0x2F8, .irq = 3, .baud = 38400, .init = "AT&K3&D2&C1V1X4   "}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempPc pc("C,size=40M");
    pc.Start({.keys = Answers(c.answers)});
    ResetConsoleState();
    InstallRun run;
    run.settings.LineCount = static_cast<std::int16_t>(c.line_count);
    ASSERT_EQ(RunUntilEnd([&] { AskLineParameters(run.settings, run.lines); }), std::nullopt)
        << ScreenText();
    ExpectLines(run.lines, c.lines);
    std::string screen = ScreenText();
    for (const char* text : c.shown)
      EXPECT_NE(screen.find(text), std::string::npos) << text << "\n" << screen;
  }
}

TEST(LineDialogue, NumberSyntax) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> decimal;
    std::optional<std::int32_t> hex;
  };
  const std::vector<Case> cases = {
      {"", {}, {}},   {"  12", 12, 0x12},      {"12 ", {}, {}},    {"+7", 7, {}},
      {"-5", -5, {}}, {"-", {}, {}},           {"2f8", {}, 0x2F8}, {"2F8", {}, 0x2F8},
      {"g", {}, {}},  {"99999999999", {}, {}}, {"1A", {}, 0x1A},   {"a", {}, 0xA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DecimalValue(c.text), c.decimal);
    EXPECT_EQ(HexValue(c.text), c.hex);
  }
}

}  // namespace
}  // namespace telkaro::test
