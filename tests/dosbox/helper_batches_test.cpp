// The other generated batches of an installed demo PC under DOSBox: the new start-up
// batch AUTOEXEC.BAT and the environment it leaves, the start batch in the root of the
// BBS drive, the watch batch W.BAT, the menu batch MEN.BAT and the transfer batches with
// their parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/dosbox/dosbox_pc.h"

namespace telkaro::test {
namespace {

using Lines = std::vector<std::string>;

const std::string kBbs = "C:\\BOX\\BBS.EXE";
const std::string kGsz = "C:\\BOX\\PROT\\GSZ.EXE";
const std::string kZmodf = "C:\\BOX\\ZMODF.EXE";

using GeneratedBatch = InstalledPcTest;

TEST_F(GeneratedBatch, AutoexecSetsTheBbsEnvironmentAndKeepsTheUsersLines) {
  RunToTheEnd({"SET > C:\\SET.TXT"});
  const Lines set = TextLines(pc_.Read('C', "SET.TXT"));
  for (const char* expected :
       {"BOXPFAD=C:\\BOX", "BOXPROG=C:\\BOX", "BOXTEMP=D:", "BOXMENU=D:", "BOXTRANS=A:",
        "DSZLOG=C:\\BOX\\GSZ_LOG.99", "PATH=C:\\DOS;C:\\UTIL", "TEMP=C:\\TEMP"}) {
    EXPECT_NE(std::find(set.begin(), set.end(), expected), set.end()) << expected << " missing in\n"
                                                                      << pc_.Read('C', "SET.TXT");
  }
  // The user's KEYB line ran from the search path the batch set.
  EXPECT_EQ(pc_.FullLog(), Lines{Started("C:\\DOS\\KEYB.COM", "GR,,C:\\DOS\\KEYBOARD.SYS")});
}

TEST_F(GeneratedBatch, RootBatchStartsTheLineFromAnywhere) {
  pc_.ExitCodes("BOX/BBS.EXE", {9, 9});
  pc_.ExitCodes("BOX/TAMOBBS.EXE", {2});
  RunToTheEnd({"D:", "CALL C:\\BOX.BAT 2", "C:", "CD \\DOS", "CALL C:\\BOX.BAT 1 LOCAL"});
  EXPECT_EQ(pc_.Log(), (Lines{Started("C:\\BOX\\X00.EXE", "e 0=COM1,IRQ4 T=2048 R=2048 FIFO=12 DV"),
                              Started("C:\\BOX\\XU.EXE", "LOCK:0:38400:8N1 SET:0:38400:8N1"),
                              Started(kBbs, "2"),
                              Started("C:\\BOX\\X00.EXE", "e 1=COM2,IRQ3 T=2048 R=2048 FIFO=12 DV"),
                              Started("C:\\BOX\\XU.EXE", "LOCK:1:38400:8N1 SET:1:38400:8N1"),
                              Started(kBbs, "1 LOCAL"), Started("C:\\BOX\\TAMOBBS.EXE", "1")}));
  EXPECT_EQ(pc_.DirectoryAtTheEnd(), "C:\\BOX");
}

TEST_F(GeneratedBatch, WatchBatchRestartsTheLineUntilTheWatchEndsWith100) {
  // WATCH.EXE ends with 0 and 99 (the line batch runs after each), then with 100.
  pc_.ExitCodes("BOX/WATCH.EXE", {0, 99, 100});
  pc_.ExitCodes("BOX/BBS.EXE", {9, 9});
  RunToTheEnd({"CD \\DOS", "CALL C:\\BOX\\W.BAT 2 X"});
  const Lines line2 = {Started("C:\\BOX\\X00.EXE", "e 0=COM1,IRQ4 T=2048 R=2048 FIFO=12 DV"),
                       Started("C:\\BOX\\XU.EXE", "LOCK:0:38400:8N1 SET:0:38400:8N1"),
                       Started(kBbs, "2")};
  Lines expected = {Started("C:\\BOX\\WATCH.EXE", "2 X")};
  expected.insert(expected.end(), line2.begin(), line2.end());
  expected.push_back(Started("C:\\BOX\\WATCH.EXE", "2 X"));
  expected.insert(expected.end(), line2.begin(), line2.end());
  expected.push_back(Started("C:\\BOX\\WATCH.EXE", "2 X"));
  EXPECT_EQ(pc_.Log(), expected);
  EXPECT_EQ(pc_.DirectoryAtTheEnd(), "C:\\BOX");
}

TEST_F(GeneratedBatch, MenuBatchConvertsEveryMenuAndCopiesTheResults) {
  // The converter stand-in only logs; a converted file that is there already is copied
  // to its menu name and deleted.
  pc_.Write('C', "BOX/MENUES/MENU9.NEU", "converted menu 9\r\n");
  RunToTheEnd({"CD \\BOX\\MENUES", "CALL MEN.BAT"});
  const std::string vove = "C:\\BOX\\MENUES\\VOVE.EXE";
  EXPECT_EQ(pc_.Log(), (Lines{Started(vove, "menu1.me n o"), Started(vove, "menu2.me n o"),
                              Started(vove, "menu1.me f n o"), Started(vove, "menu2.me f n"),
                              Started(vove, "menu9.me n o"), Started(vove, "menu8.me n o"),
                              Started(vove, "news.tx n o"), Started(vove, "spertext.tx n")}));
  EXPECT_EQ(pc_.Read('C', "BOX/MENUES/MENU9.MEN"), "converted menu 9\r\n");
  EXPECT_FALSE(pc_.Exists('C', "BOX/MENUES/MENU9.NEU"));
  EXPECT_EQ(pc_.DirectoryAtTheEnd(), "C:\\BOX\\MENUES");
}

TEST_F(GeneratedBatch, TransferBatchesPassTheirParametersToTheTransferProgram) {
  struct Case {
    std::string call;          // batch and parameters, as the BBS starts it
    std::string started;       // the transfer program's log line
    std::string directory;     // the current directory afterwards
    std::string transfer_log;  // DSZLOG afterwards
  };
  const std::string kProt = "CALL C:\\BOX\\PROT\\";
  const std::vector<Case> cases = {
      {kProt + "F_DOWN0.BAT 1 38400 C:\\BOX\\LISTE.1 2 2F8 3 d",
       Started(kGsz, "F portx 2F8,3 speed 38400 handshake on d sz -mr @C:\\BOX\\LISTE.1"), "C:\\",
       "C:\\BOX\\GSZ_LOG.1"},
      // Without the letter d (a modem line) the place of %7 stays empty.
      {kProt + "F_DOWN2.BAT 2 19200 C:\\BOX\\LISTE.2 1 3F8 4",
       Started(kGsz, "F portx 3F8,4 speed 19200 handshake on  sb -r @C:\\BOX\\LISTE.2"), "C:\\",
       "C:\\BOX\\GSZ_LOG.2"},
      {kProt + "F_DOWN4.BAT 1 38400 DATEI.ZIP 2 2F8 3 d",
       Started(kGsz, "F portx 2F8,3 speed 38400 handshake on d sx -k DATEI.ZIP"), "C:\\",
       "C:\\BOX\\GSZ_LOG.1"},
      {kProt + "F_DOWN5.BAT 1 38400 C:\\BOX\\LISTE.1 2 2F8 3",
       Started(kZmodf, "sz 1 -@C:\\BOX\\LISTE.1 -r"), "C:\\", "C:\\BOX\\GSZ_LOG.99"},
      {kProt + "F_UPLO1.BAT 1 38400 C:\\BOX\\UPLOAD0 2 2F8 3 d",
       Started(kGsz, "F portx 2F8,3 speed 38400 pR1 handshake on d rz -r"), "C:\\BOX\\UPLOAD0",
       "C:\\BOX\\GSZ_LOG.99"},
      {kProt + "F_UPLO3.BAT 1 38400 NEU.ZIP C:\\BOX\\UPLOAD0 2 2F8 3 d",
       Started(kGsz, "F portx 2F8,3 speed 38400 pR1 handshake on d rx NEU.ZIP"), "C:\\BOX\\UPLOAD0",
       "C:\\BOX\\GSZ_LOG.99"},
      {kProt + "F_UPLO5.BAT 1 38400 C:\\BOX\\UPLOAD0 2 2F8 3", Started(kZmodf, "rz 1 -32"),
       "C:\\BOX\\UPLOAD0", "C:\\BOX\\GSZ_LOG.99"},
  };
  // All in one session; each batch starts from C:\ with the start-up environment.
  Lines batch;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string n = std::to_string(i);
    batch.insert(batch.end(), {"C:", "CD \\", "SET DSZLOG=C:\\BOX\\GSZ_LOG.99", cases[i].call,
                               "CD > C:\\CWD" + n + ".TXT", "SET > C:\\SET" + n + ".TXT"});
  }
  RunToTheEnd(batch);
  Lines started;
  for (const Case& c : cases) started.push_back(c.started);
  EXPECT_EQ(pc_.Log(), started);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].call);
    const std::string n = std::to_string(i);
    EXPECT_EQ(TextLines(pc_.Read('C', "CWD" + n + ".TXT")), Lines{cases[i].directory});
    const Lines set = TextLines(pc_.Read('C', "SET" + n + ".TXT"));
    EXPECT_NE(std::find(set.begin(), set.end(), "DSZLOG=" + cases[i].transfer_log), set.end());
  }
}

}  // namespace
}  // namespace telkaro::test
