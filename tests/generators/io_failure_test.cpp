// Generators on a write-protected or full BBS drive: the run ends with "IO-Fehler !" and
// exit code 0, files written before stay as they were; the tosser batch fails silently.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "generators/generators.h"
#include "platform/files/dos_error.h"
#include "tests/generators/generator_fixture.h"

namespace telkaro::test {
namespace {

class IoFailureTest : public GeneratorTest {};

TEST_F(IoFailureTest, WriteProtectedDriveStopsEveryGenerator) {
  struct Case {
    const char* name;
    std::function<void()> generator;
  };
  // The lambdas hold `this` and read the settings only when called, so they see what StartPc and
  // UseMailboxSettings set up later in the loop.
  const Case cases[] = {
      {"WriteFaxBatch", [this] { WriteFaxBatch(settings_); }},
      {"WritePackBatches", [this] { WritePackBatches(settings_); }},
      {"WriteHookFiles", [this] { WriteHookFiles(settings_); }},
      {"WriteConfigFiles", [this] { WriteConfigFiles(settings_, lines_); }},
      {"PrepareMenus", [this] { PrepareMenus(settings_); }},
      {"WriteChessConfig", [this] { WriteChessConfig(settings_); }},
  };
  for (const Case& c : cases) {
    StartPc("C;D,ro", "D:\\MAILBOX");
    UseMailboxSettings();
    // Only PrepareMenus needs the templates. Without them it would stop for a missing file with
    // the same message, and its case would say nothing about write protection.
    WriteBoxFile("MENUES/MENU1.XXX", "^\"ONE\"\r\n");
    WriteBoxFile("MENUES/MENU9.XXX", "^\"NINE\"\r\n");
    // 0 shows that the generator ended the run; had it returned, the result would be -1.
    EXPECT_EQ(ExitCodeOf(c.generator), 0) << c.name;
    EXPECT_TRUE(ScreenShows("IO-Fehler !")) << c.name;
    EXPECT_EQ(pc_->Files('D').size(), 2u) << c.name;  // only the two templates
    // The error has been taken up by the message and is not left for a later check.
    EXPECT_EQ(IoResult(), 0) << c.name;
  }
}

// Runs `generator` on a drive with `free` bytes and checks that the files of `names` up to
// the failing one are complete, the failing one a shorter start of its content and the
// rest not written.
void ExpectStopWithEarlierFilesIntact(const std::function<void()>& generator,
                                      const std::vector<std::string>& names,
                                      const std::function<std::string(const std::string&)>& read) {
  EXPECT_EQ(ExitCodeOf(generator), 0);
  EXPECT_TRUE(ScreenShows("IO-Fehler !"));
  std::size_t complete = 0;
  // Counts the files at the start of the list that are complete, so `names` must be in writing
  // order. The first one that differs is taken as the file in which the drive filled up, and the
  // caller need not know which it is.
  while (complete < names.size() &&
         read(names[complete]) == ExpectedFile("mailbox/" + names[complete])) {
    ++complete;
  }
  // An ASSERT leaves only this helper and not the calling test, so the helper should be the last
  // step there.
  ASSERT_GE(complete, 1u) << "the first file fits and must be complete";
  ASSERT_LT(complete, names.size()) << "the drive must fill up";
  const std::string partial = read(names[complete]);
  const std::string expected = ExpectedFile("mailbox/" + names[complete]);
  // The partial file may be empty, but a full-length file with wrong content fails here.
  EXPECT_LT(partial.size(), expected.size()) << names[complete];
  EXPECT_EQ(expected.substr(0, partial.size()), partial) << names[complete];
  for (std::size_t i = complete + 1; i < names.size(); ++i) {
    // Counts on a file that was never created reading as empty text.
    EXPECT_EQ(read(names[i]), "") << names[i] << " written after the stop";
  }
}

TEST_F(IoFailureTest, FullDriveKeepsTheConfigFilesWrittenBefore) {
  const std::string serial = ExpectedFile("mailbox/SERIAL.CFG");
  // SERIAL.CFG fits and 300 bytes remain, which are too few for the 96 lines of BOX.BAT. The size
  // is taken from the expected file, so the test follows when that file changes.
  StartPc("C;D,free=" + std::to_string(serial.size() + 300), "D:\\MAILBOX");
  UseMailboxSettings();
  ExpectStopWithEarlierFilesIntact([this] { WriteConfigFiles(settings_, lines_); },
                                   {"SERIAL.CFG", "BOX.BAT", "FAXINIT.CFG", "GIFGUCK.BAT",
                                    "MENUES/MEN.BAT", "TAPE.BAT", "GESCHENK.CFG", "NO_LOGIN.CFG"},
                                   [this](const std::string& name) { return BoxFile(name); });
}

TEST_F(IoFailureTest, FullDriveKeepsTheHookFilesWrittenBefore) {
  const std::size_t first_two =
      ExpectedFile("mailbox/KLINGEL.BAT").size() + ExpectedFile("mailbox/MELDUNG.BAT").size();
  // The first two files fit with 60 bytes to spare; the stop must then come in one of the six that
  // follow.
  StartPc("C;D,free=" + std::to_string(first_two + 60), "D:\\MAILBOX");
  UseMailboxSettings();
  ExpectStopWithEarlierFilesIntact([this] { WriteHookFiles(settings_); },
                                   {"KLINGEL.BAT", "MELDUNG.BAT", "TIMESYNC.BAT", "MAKELIST.BAT",
                                    "W.BAT", "TAMOBBS.CFG", "TAMOGAME.CFG", "NETZCALL.CFG"},
                                   [this](const std::string& name) { return BoxFile(name); });
}

TEST_F(IoFailureTest, TosserBatchFailsSilently) {
  // One drive refuses the write from the start, the other runs out after 10 bytes.
  for (const char* drives : {"C;D,ro", "C;D,free=10"}) {
    // The settings from StartPc are enough here, since no complete file is expected.
    StartPc(drives, "D:\\MAILBOX");
    EXPECT_EQ(ExitCodeOf([this] { WriteTossBatch(settings_); }), -1) << drives;
    // An error left pending could be reported by a later check that has nothing to do with the
    // tosser batch.
    EXPECT_EQ(PendingIoError(), 0) << drives;
    EXPECT_FALSE(ScreenShows("IO-Fehler")) << drives;
    // Shows that the write really failed: the file is missing or incomplete, although the run went
    // on.
    EXPECT_NE(BoxFile("ZT_TOSS.BAT"), ExpectedFile("mailbox/ZT_TOSS.BAT")) << drives;
  }
}

}  // namespace
}  // namespace telkaro::test
