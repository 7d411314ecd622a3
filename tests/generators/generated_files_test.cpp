// The batches and tables of a whole installation, byte for byte, and the settings that
// change them: the number of lines and their ports and speeds, the BBS directory, the
// date, the guest and new-user answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "generators/generators.h"
#include "platform/files/dos_error.h"
#include "rundata/install_settings.h"
#include "rundata/line_list.h"
#include "tests/generators/generator_fixture.h"

namespace telkaro::test {
namespace {

// Every file of the expected installation, in the order the run writes them.
const std::vector<std::string> kMailboxFiles = {
    "FAX.BAT",        "APACK.BAT",    "BPACK.BAT",    "KLINGEL.BAT",  "MELDUNG.BAT",
    "TIMESYNC.BAT",   "MAKELIST.BAT", "W.BAT",        "TAMOBBS.CFG",  "TAMOGAME.CFG",
    "NETZCALL.CFG",   "SERIAL.CFG",   "BOX.BAT",      "FAXINIT.CFG",  "GIFGUCK.BAT",
    "MENUES/MEN.BAT", "TAPE.BAT",     "GESCHENK.CFG", "NO_LOGIN.CFG", "GAMES/VOVIDAV/VO-VIDAV.CFG",
    "ZT_TOSS.BAT"};

// Calls the generators in the order of kMailboxFiles. PrepareMenus is left out, because it needs
// menu templates and the test puts none on the PC.
void WriteEverything(const InstallSettings& settings, const LineTable& lines) {
  WriteFaxBatch(settings);
  WritePackBatches(settings);
  WriteHookFiles(settings);
  WriteConfigFiles(settings, lines);
  WriteChessConfig(settings);
  WriteTossBatch(settings);
}

class GeneratedFilesTest : public GeneratorTest {};

TEST_F(GeneratedFilesTest, MailboxInstallationIsByteExact) {
  // The PC must come first: StartPc resets settings_ and lines_, so settings made before it would
  // be lost.
  StartPc("C;D", "D:\\MAILBOX");
  UseMailboxSettings();
  // Older files of the same names are replaced completely.
  const std::string old_text(4000, 'x');
  // A writer that overwrote an old file without cutting it would leave some of the 4000 characters
  // behind the new text, and the byte comparison would fail.
  for (const char* name : {"FAX.BAT", "W.BAT", "MENUES/MEN.BAT", "SERIAL.CFG"}) {
    WriteBoxFile(name, old_text);
  }

  // -1 means that the generators returned and the run goes on; a run stopped by an IO error gives
  // 0 instead.
  EXPECT_EQ(ExitCodeOf([&] { WriteEverything(settings_, lines_); }), -1);
  EXPECT_EQ(IoResult(), 0);
  for (const std::string& name : kMailboxFiles) {
    EXPECT_EQ(BoxFile(name), ExpectedFile("mailbox/" + name)) << name;
  }
  std::vector<std::string> written;
  // Files lists paths from the root of the drive, so the 8 characters of "MAILBOX/" are cut:
  // "MAILBOX/W.BAT" becomes "W.BAT".
  for (const std::string& file : pc_->Files('D')) written.push_back(file.substr(8));
  std::vector<std::string> expected_names = kMailboxFiles;
  // kMailboxFiles stands in writing order, while the list from the drive is compared as it comes
  // and so has to be in sorted order. Comparing whole lists also catches a file too many.
  std::sort(expected_names.begin(), expected_names.end());
  EXPECT_EQ(written, expected_names);
}

TEST_F(GeneratedFilesTest, BoxPathGivesTheDriveAndPathLines) {
  StartPc("C;D", "C:\\BOX");
  UseMailboxSettings();
  // Both paths are set again because UseMailboxSettings has put them on D:\MAILBOX; TempPath stays
  // on D:.
  settings_.BoxPath = "C:\\BOX";
  settings_.FaxPath = "C:\\BOX\\FAX";
  WriteFaxBatch(settings_);
  WriteHookFiles(settings_);
  WriteConfigFiles(settings_, lines_);

  // The expected files with the BBS on C:\BOX instead of D:\MAILBOX.
  for (const char* name : {"FAX.BAT", "W.BAT", "BOX.BAT", "TAMOGAME.CFG"}) {
    std::vector<std::string> expected = ExpectedLines(std::string("mailbox/") + name);
    for (std::string& line : expected) {
      // Only a line that is nothing but the drive change is turned; a "D:" inside a longer line
      // without the BBS path stays.
      if (line == "D:") line = "C:";
      // 10 is the length of D:\MAILBOX. Only the first occurrence in a line is replaced, so
      // "D:\MAILBOX\FAX" becomes "C:\BOX\FAX", but a second path in the same line would keep the
      // old directory.
      if (const auto at = line.find("D:\\MAILBOX"); at != std::string::npos) {
        line.replace(at, 10, "C:\\BOX");
      }
    }
    EXPECT_EQ(SplitCrLf(BoxFile(name)), expected) << name;
  }
  // Checked on its own, because the loop above would also accept a literal path here: it rewrites
  // the expected line in the same way.
  EXPECT_EQ(SplitCrLf(BoxFile("TAMOGAME.CFG"))[1], "%BOXPFAD%\\GAMES\\VOVIDAV");
}

TEST_F(GeneratedFilesTest, OneDefaultLineGivesTheEightLineSerialConfig) {
  StartPc("C", "C:\\BOX");
  UseLines({MakeLine(2, 0x2F8, 3, 38400)});
  WriteConfigFiles(settings_, lines_);
  EXPECT_EQ(BoxFile("SERIAL.CFG"),
            CrLfLines({"0:0,$3F8,0,000000", "1:2,$2F8,3,038400", "[Init-Strings]", "",
                       "AT&K3&D2&C1V1X4", "[Answer-Strings]", "", "ATA"}));
  const std::vector<std::string> batch = SplitCrLf(BoxFile("BOX.BAT"));
  // 3 lines before the driver lines, 2 driver lines for the one port and 87 after them. The
  // assertion also guards the fixed indexes below.
  ASSERT_EQ(batch.size(), 92u);
  EXPECT_EQ(batch[1], "C:");
  // The 1 after IF is the line number; the 1 before =COM2 is the port counted from 0.
  EXPECT_EQ(batch[3], "IF 1 == %1 X00 e 1=COM2,IRQ3 T=2048 R=2048 FIFO=12 DV");
  EXPECT_EQ(batch[4], "IF 1 == %1 XU LOCK:1:38400:8N1 SET:1:38400:8N1");
  // 5 is the index of the first line after the driver lines, so the offsets 8 and 82 count from
  // there.
  EXPECT_EQ(batch[5 + 8], "C:");
  EXPECT_EQ(batch[5 + 82], "C:");
}

TEST_F(GeneratedFilesTest, DriverLinesRunFromTheHighestLineDown) {
  StartPc("C", "C:\\BOX");
  UseLines({MakeLine(2, 0x2F8, 3, 38400), MakeLine(1, 0x3F8, 4, 19200)});
  WriteConfigFiles(settings_, lines_);
  const std::vector<std::string> batch = SplitCrLf(BoxFile("BOX.BAT"));
  ASSERT_GE(batch.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(batch.begin() + 3, batch.begin() + 8),
            (std::vector<std::string>{"IF 2 == %1 X00 e 0=COM1,IRQ4 T=2048 R=2048 FIFO=12 DV",
                                      "IF 1 == %1 X00 e 1=COM2,IRQ3 T=2048 R=2048 FIFO=12 DV",
                                      "IF 2 == %1 XU LOCK:0:19200:8N1 SET:0:19200:8N1",
                                      "IF 1 == %1 XU LOCK:1:38400:8N1 SET:1:38400:8N1",
                                      "IF LOCAL == %2 goto LOC"}));
}

TEST_F(GeneratedFilesTest, LinesWithoutAComPortGetNoDriverLines) {
  StartPc("C;D", "D:\\MAILBOX");
  UseMailboxSettings();
  // The loop also passes the placeholder, whose port is 0 already.
  for (LineConfig& line : lines_.lines) line.ComPort = 0;
  WriteConfigFiles(settings_, lines_);

  std::vector<std::string> expected = ExpectedLines("mailbox/BOX.BAT");
  expected.erase(expected.begin() + 3, expected.begin() + 9);  // the six driver lines
  EXPECT_EQ(expected.size(), 90u);
  EXPECT_EQ(SplitCrLf(BoxFile("BOX.BAT")), expected);
  // They stay in the serial configuration like any other line.
  EXPECT_EQ(SplitCrLf(BoxFile("SERIAL.CFG"))[1], "1:0,$2E8,3,115200");
}

TEST_F(GeneratedFilesTest, MainConfigurationFollowsDateAndAnswers) {
  struct Case {
    const char* clock;
    bool guests, new_users;
    const char* day;
    const char* guest_line;
    const char* new_user_line;
  };
  const Case cases[] = {
      {.clock = "2026-03-05T14:05:09",
       .guests = false,
       .new_users = true,
       .day = "05",
       .guest_line = "NEIN",
       .new_user_line = "JA"},
      {.clock = "1999-12-31T23:59:58",
       .guests = true,
       .new_users = false,
       .day = "31",
       .guest_line = "JA",
       .new_user_line = "NEIN"},
  };
  for (const Case& c : cases) {
    PcStart start;
    start.clock = c.clock;
    StartPc("C", "C:\\BOX", start);
    settings_.SysopUserName = "Jorba";
    settings_.BoxName = "Eine Box";
    // The count is taken from this text and not from the line table, which is empty here.
    settings_.LineCountText = "12";
    settings_.BoxDrives = "C:,D:";
    settings_.AllowGuest = c.guests;
    settings_.AllowNewUsers = c.new_users;
    WriteHookFiles(settings_);
    const std::vector<std::string> config = SplitCrLf(BoxFile("TAMOBBS.CFG"));
    ASSERT_EQ(config.size(), 18u) << c.clock;
    EXPECT_EQ(config[0], c.day);
    EXPECT_EQ(config[1], "Jorba");
    EXPECT_EQ(config[3], "---  Eine Box  ---");
    EXPECT_EQ(config[5], "12");
    EXPECT_EQ(config[6], "C:,D:");
    EXPECT_EQ(config[10], c.guest_line);
    EXPECT_EQ(config[11], c.new_user_line);
    // Ends the old PC before the next one is built; the assignment in StartPc alone would
    // construct the new TempPc first and destroy the old one afterwards.
    pc_.reset();
  }
}

}  // namespace
}  // namespace telkaro::test
