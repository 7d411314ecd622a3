// Phases 4 and 6: the sysop questions with their checks and repetition, the line count,
// the BBS drives, guests and new users, and the per-line parameter dialogue.
#include "installer/sysop_dialogue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "generators/line_list.h"
#include "installer/install_run.h"
#include "installer/install_settings.h"
#include "installer/number_text.h"
#include "installer_fixture.h"
#include "platform/cp437.h"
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
      {"names of two characters",
       Account({"al", "bo", "abc", "pwd", "Die Box"}),
       {},
       {},
       "Al",
       "Bo",
       "Abc"},
      {"user name of two refused",
       Account({"Al", "Bo", "ab", "pwd", "B", "Al", "Bo", "abc", "pwd", "B"}),
       {},
       {" Namen und PW müssen mindestens 3 Zeichen lang sein!"},
       "Al",
       "Bo",
       "Abc"},
      {"password of two refused",
       Account({"Al", "Bo", "abc", "pw", "B", "Al", "Bo", "abc", "pwd", "B"}),
       {},
       {" Namen und PW müssen mindestens 3 Zeichen lang sein!"},
       "Al",
       "Bo",
       "Abc"},
      {"forbidden names, then Sysop1",
       Account({"Al", "Bo", "sysop", "pwd", "B", "Al", "Bo", "Gast",   "pwd", "B",
                "Al", "Bo", "new",   "pwd", "B", "Al", "Bo", "Sysop1", "pwd", "B"}),
       {},
       {" Ungültiger Username!"},
       "Al",
       "Bo",
       "Sysop1"},
      {"Gastgeber is allowed",
       Account({"Al", "Bo", "gastgeber", "pwd", "B"}),
       {},
       {},
       "Al",
       "Bo",
       "Gastgeber"},
      {"umlaut stays as typed",
       Account({"äla", "Bo", "übel", "pwd", "B"}),
       {},
       {},
       "äla",
       "Bo",
       "übel"},
      {"password not shown",
       Account({"Al", "Bo", "abc", "geheim", "B"}),
       {},
       {" Ihr Passwort in der Box      : ******"},
       "Al",
       "Bo",
       "Abc"},
      {"line count empty",
       Account({"Al", "Bo", "abc", "pwd", "B"}, {erase1, "", "", ""}),
       {},
       {},
       "Al",
       "Bo",
       "Abc",
       1},
      {"line count x",
       Account({"Al", "Bo", "abc", "pwd", "B"}, {erase1 + "x", "", "", ""}),
       {},
       {},
       "Al",
       "Bo",
       "Abc",
       1},
      {"line count 0",
       Account({"Al", "Bo", "abc", "pwd", "B"}, {erase1 + "0", "", "", ""}),
       {},
       {},
       "Al",
       "Bo",
       "Abc",
       1},
      {"line count -5",
       Account({"Al", "Bo", "abc", "pwd", "B"}, {erase1 + "-5", "", "", ""}),
       {},
       {},
       "Al",
       "Bo",
       "Abc",
       1},
      {"line count 99",
       Account({"Al", "Bo", "abc", "pwd", "B"}, {erase1 + "99", "", "", ""}),
       {},
       {},
       "Al",
       "Bo",
       "Abc",
       99},
      {"drives with blanks around",
       Account({"Al", "Bo", "abc", "pwd", "B"}, {"", erase2 + " C: D: ", "", ""}),
       {},
       {},
       "Al",
       "Bo",
       "Abc",
       1,
       "C: D:"},
      {"drive without colon",
       Account({"Al", "Bo", "abc", "pwd", "B"}, {"", erase2 + "C"}),
       0,
       {" Ungueltige Eingabe! "}},
      {"several characters without a colon at the end",
       Account({"Al", "Bo", "abc", "pwd", "B"}, {"", erase2 + "C: D"}),
       0,
       {" Ungueltige Eingabe! "}},
      {"no drive",
       Account({"Al", "Bo", "abc", "pwd", "B"}, {"", erase2}),
       0,
       {" Ungueltige Eingabe! "}},
      {"guest nein",
       Account({"Al", "Bo", "abc", "pwd", "B"}, {"", "", erase2 + "nein", ""}),
       {},
       {},
       "Al",
       "Bo",
       "Abc",
       1,
       "C:",
       false,
       true},
      {"guest x, new users empty",
       Account({"Al", "Bo", "abc", "pwd", "B"}, {"", "", erase2 + "x", erase2}),
       {},
       {},
       "Al",
       "Bo",
       "Abc",
       1,
       "C:",
       true,
       true},
      {"new users Nein",
       Account({"Al", "Bo", "abc", "pwd", "B"}, {"", "", "", erase2 + "Nein"}),
       {},
       {},
       "Al",
       "Bo",
       "Abc",
       1,
       "C:",
       true,
       false},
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
      {"two lines with defaults",
       2,
       {"", "", "", "", "", "", "", "", "", "", "", ""},
       {{2, 0x2F8, 3, 38400}, {2, 0x2F8, 3, 38400}},
       {" Line 1 Parameter:", " Line 2 Parameter:", " Com-Port       : 2",
        " Baudrate       : 38400", " IO-Port        : 2F8", " IRQ            : 3",
        " Init-String    : AT&K3&D2&C1V1X4", " Answer-String  : ATA"}},
      {"COM 1 proposes 3F8 and 4",
       1,
       {erase1 + "1", "", "", "", "", ""},
       {{1, 0x3F8, 4, 38400}},
       {" IO-Port        : 3F8", " IRQ            : 4"}},
      {"COM 12 stores 1", 1, {erase1 + "12", "", "", "", "", ""}, {{1, 0x3F8, 4, 38400}}, {}},
      {"IO-Port 2f8 read as hex",
       1,
       {erase1 + "3", "", EraseKeys(3) + "2f8", "", "", ""},
       {{3, 0x2F8, 4, 38400}},
       {}},
      {"invalid numbers give 0",
       1,
       {erase1 + "x", EraseKeys(5) + "96 0", "", EraseKeys(1) + "-1", "", ""},
       {{0, 0, 255, 0}},
       {}},
      {"COM 7 keeps the proposals, then the previous IO-Port",
       2,
       {erase1 + "7", "", "3E8", "", "", "", erase1 + "9", "", "", "", "", ""},
       {{7, 0x3E8, 3, 38400}, {9, 0x3E8, 3, 38400}},
       {" IO-Port        : 3E8"}},
      {"init string edited",
       1,
       {"", "", "", "", std::string(3, ' '), ""},
       {{2, 0x2F8, 3, 38400, "AT&K3&D2&C1V1X4   "}},
       {}},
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
