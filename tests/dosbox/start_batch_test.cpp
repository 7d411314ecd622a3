// The generated line start batch BOX.BAT of an installed demo PC run under DOSBox: every
// route of its exit-code ladder, the wait blocks, the local branch, the driver lines
// chosen by the line number, the line hooks and the tosser check at the end. The BBS
// programs are log stand-ins whose exit codes each case scripts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/dosbox/dosbox_pc.h"

namespace telkaro::test {
namespace {

using Lines = std::vector<std::string>;

const std::string kBbs = "C:\\BOX\\BBS.EXE";
const std::string kTamo = "C:\\BOX\\TAMOBBS.EXE";
const std::string kPoint = "C:\\BOX\\ZTPOINT.EXE";
const std::string kToss = "C:\\BOX\\TOSS.EXE";
const std::string kHook = "C:\\BOX\\HOOK.EXE";
// Line 1 of the demo PC is on COM 2, IRQ 3, 38400 bit/s.
const Lines kLine1Drivers = {Started("C:\\BOX\\X00.EXE", "e 1=COM2,IRQ3 T=2048 R=2048 FIFO=12 DV"),
                             Started("C:\\BOX\\XU.EXE", "LOCK:1:38400:8N1 SET:1:38400:8N1")};

Lines Joined(Lines first, const Lines& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

class StartBatch : public InstalledPcTest {
 protected:
  // Runs the batch lines and checks that they ran to their end in the BBS directory.
  void RunToTheEnd(const Lines& lines) { InstalledPcTest::RunToTheEnd(lines, "C:\\BOX"); }
};

struct LadderCase {
  const char* name;
  std::vector<int> bbs_codes;      // exit codes of BBS.EXE, run by run
  std::vector<int> tamobbs_codes;  // of TAMOBBS.EXE
  Lines after_first_start;         // programs started after "BBS.EXE 1"
};

void PrintTo(const LadderCase& c, std::ostream* out) {
  *out << c.name;
}

class ExitCodeLadder : public StartBatch, public ::testing::WithParamInterface<LadderCase> {};

TEST_P(ExitCodeLadder, BoxOneFollowsTheExitCodes) {
  const LadderCase& c = GetParam();
  pc_.ExitCodes("BOX/BBS.EXE", c.bbs_codes);
  pc_.ExitCodes("BOX/TAMOBBS.EXE", c.tamobbs_codes);
  RunToTheEnd({"CALL C:\\BOX\\BOX.BAT 1"});
  EXPECT_EQ(pc_.Log(), Joined(Joined(kLine1Drivers, {Started(kBbs, "1")}), c.after_first_start));
  // Every scripted exit code was used: the ladder took the route the case expects.
  EXPECT_FALSE(pc_.Exists('C', "BOX/BBS.RC"));
  EXPECT_FALSE(pc_.Exists('C', "BOX/TAMOBBS.RC"));
}

const Lines kReentry = {Started(kBbs, "1 REENTRY")};

INSTANTIATE_TEST_SUITE_P(
    Routes, ExitCodeLadder,
    ::testing::Values(
        LadderCase{"Code0Ends", {0}, {}, {}},
        LadderCase{
            "Code1StartsTheLineSession", {1, 0}, {2}, Joined({Started(kTamo, "1")}, kReentry)},
        LadderCase{"Code2StartsItFast", {2, 0}, {2}, Joined({Started(kTamo, "1 FAST")}, kReentry)},
        LadderCase{"Code3StartsTheSysopSession", {3}, {2}, {Started(kTamo, "0")}},
        LadderCase{"Code4StartsTheSysopSessionFastAnd6RestartsIt",
                   {4},
                   {6, 2},
                   {Started(kTamo, "0 FAST"), Started(kTamo, "0 REENTRY")}},
        LadderCase{"Code5GoesToTheLineEnd", {5, 0}, {}, kReentry},
        LadderCase{"Code6StartsThePointProgramAuto",
                   {6, 0},
                   {},
                   Joined({Started(kPoint, "1 AUTO")}, kReentry)},
        LadderCase{
            "Code7StartsThePointCall", {7, 0}, {}, Joined({Started(kPoint, "P1")}, kReentry)},
        LadderCase{"Code8GoesToTheLineEnd", {8, 0}, {}, kReentry},
        LadderCase{"Code9Ends", {9}, {}, {}}, LadderCase{"Code98Ends", {98}, {}, {}},
        LadderCase{"Code99Reenters", {99, 9}, {}, kReentry},
        LadderCase{"Code255Reenters", {255, 0}, {}, kReentry},
        LadderCase{"ModemWaitBlockRestartsOn0And3And6",
                   {1, 0},
                   {0, 3, 6, 2},
                   Joined({Started(kTamo, "1"), Started(kTamo, "1 REENTRY"),
                           Started(kTamo, "1 REENTRY"), Started(kTamo, "1 REENTRY")},
                          kReentry)}),
    [](const ::testing::TestParamInfo<LadderCase>& info) { return std::string(info.param.name); });

TEST_F(StartBatch, WaitBlockHooksSeeTheExitCodeOfThePreviousCall) {
  // TAMOBBS.EXE ends with 5: CHA1.BAT runs and leaves 4, so PRG1.BAT runs too and leaves
  // 0, which restarts the program; its 2 then goes to the line end.
  pc_.Write('C', "BOX/CHA1.BAT", "@ECHO OFF\r\n%BOXPROG%\\HOOK.EXE CHA1\r\n");
  pc_.Write('C', "BOX/PRG1.BAT", "@ECHO OFF\r\n%BOXPROG%\\HOOK.EXE PRG1\r\n");
  pc_.Write('C', "BOX/HOOK.EXE", DosProgram("LOGSTUB.COM"));
  pc_.ExitCodes("BOX/HOOK.EXE", {4, 0});
  pc_.ExitCodes("BOX/BBS.EXE", {1, 0});
  pc_.ExitCodes("BOX/TAMOBBS.EXE", {5, 2});
  RunToTheEnd({"CALL C:\\BOX\\BOX.BAT 1"});
  EXPECT_EQ(pc_.Log(), Joined(kLine1Drivers,
                              {Started(kBbs, "1"), Started(kTamo, "1"), Started(kHook, "CHA1"),
                               Started(kHook, "PRG1"), Started(kTamo, "1 REENTRY"), kReentry[0]}));
}

TEST_F(StartBatch, LocalLineTakesTheLocalBranch) {
  // 3 restarts the local session, 2 ends the batch.
  pc_.ExitCodes("BOX/TAMOBBS.EXE", {3, 2});
  RunToTheEnd({"CALL C:\\BOX\\BOX.BAT 1 LOCAL"});
  EXPECT_EQ(pc_.Log(), Joined(kLine1Drivers, {Started(kBbs, "1 LOCAL"), Started(kTamo, "1"),
                                              Started(kTamo, "1 REENTRY")}));
}

TEST_F(StartBatch, SecondWordIsPassedOnToTheBbsProgram) {
  pc_.ExitCodes("BOX/BBS.EXE", {99, 9});
  RunToTheEnd({"CALL C:\\BOX\\BOX.BAT 1 TEST"});
  EXPECT_EQ(pc_.Log(),
            Joined(kLine1Drivers, {Started(kBbs, "1 TEST"), Started(kBbs, "1 REENTRY TEST")}));
}

TEST_F(StartBatch, LineNumberSelectsTheDriverLines) {
  const std::map<std::string, Lines> drivers = {
      {"1", kLine1Drivers},
      {"2",
       {Started("C:\\BOX\\X00.EXE", "e 0=COM1,IRQ4 T=2048 R=2048 FIFO=12 DV"),
        Started("C:\\BOX\\XU.EXE", "LOCK:0:38400:8N1 SET:0:38400:8N1")}},
      {"3", {}},  // no such line: no driver lines
      {"0", {}},  // the sysop's line has no port
  };
  Lines batch;
  Lines expected;
  for (const auto& [line, lines] : drivers) {
    batch.push_back("CALL C:\\BOX\\BOX.BAT " + line);
    expected = Joined(Joined(expected, lines), {Started(kBbs, line)});
  }
  pc_.ExitCodes("BOX/BBS.EXE", {9, 9, 9, 9});
  RunToTheEnd(batch);
  EXPECT_EQ(pc_.Log(), expected);
}

TEST_F(StartBatch, LineEndRunsAndDeletesTheLinesHooks) {
  pc_.Write('C', "BOX/!FIDO.1", "");
  pc_.Write('C', "BOX/!FIDO.2", "");  // another line's
  pc_.Write('C', "BOX/!EVENT1.BAT", "@ECHO OFF\r\n%BOXPROG%\\HOOK.EXE EVENT1 %1\r\n");
  pc_.Write('C', "BOX/HOOK.EXE", DosProgram("LOGSTUB.COM"));
  pc_.ExitCodes("BOX/BBS.EXE", {99, 99, 9});
  RunToTheEnd({"CALL C:\\BOX\\BOX.BAT 1"});
  // The hooks run once: the second line end finds them deleted.
  EXPECT_EQ(pc_.Log(), Joined(kLine1Drivers, {Started(kBbs, "1"), Started(kToss),
                                              Started(kHook, "EVENT1"), kReentry[0], kReentry[0]}));
  EXPECT_FALSE(pc_.Exists('C', "BOX/!FIDO.1"));
  EXPECT_FALSE(pc_.Exists('C', "BOX/!EVENT1.BAT"));
  EXPECT_TRUE(pc_.Exists('C', "BOX/!FIDO.2"));
}

TEST_F(StartBatch, EndCallsTheTosserWhenMailWaits) {
  struct Case {
    bool must_toss;
    bool tosser_active;
    bool tossed;
  };
  for (const Case c :
       {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}}) {
    SCOPED_TRACE(testing::Message()
                 << "MUSSTOSS.IDX " << c.must_toss << ", ZT_TOSS.AKT " << c.tosser_active);
    InstalledPc pc;
    if (c.must_toss) pc.Write('D', "MUSSTOSS.IDX", "");
    if (c.tosser_active) pc.Write('D', "ZT_TOSS.AKT", "");
    pc.ExitCodes("BOX/BBS.EXE", {9});
    const tools::DosboxResult result = pc.Run({"CALL C:\\BOX\\BOX.BAT 1"});
    ASSERT_EQ(result.outcome, tools::DosboxOutcome::kEnded) << result.message;
    EXPECT_TRUE(pc.RanToTheEnd());
    EXPECT_EQ(pc.DirectoryAtTheEnd(), "C:\\BOX");
    Lines expected = Joined(kLine1Drivers, {Started(kBbs, "1")});
    if (c.tossed) expected.push_back(Started(kToss));
    EXPECT_EQ(pc.Log(), expected);
  }
}

}  // namespace
}  // namespace telkaro::test
