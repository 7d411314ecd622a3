// Bad media and drives on the demo PC: a missing part with the diskette prompt cancelled
// or waited on, a part that is no archive, a disk that fills up while unpacking, the file
// size limit met as a full disk, a directory name DOS refuses, a write-protected C:. Each
// run ends as the installer defines it and leaves what it had written intact.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/demo_pc.h"
#include "tests/support/host_file.h"
#include "tests/support/run_process.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;

const std::string kPathAnswers = "\n\n\n\n\n";

// The drive map of `pc` with one drive's options replaced.
std::string WithDrive(const DemoPc& pc, char letter, const std::string& options) {
  const std::string folder = pc.Drive(letter).string();
  std::string drives = pc.drives();
  std::size_t at = drives.find(std::string(1, letter) + "=" + folder);
  if (at == std::string::npos) return drives;
  std::size_t end = drives.find(';', at);
  if (end == std::string::npos) end = drives.size();
  return drives.replace(at, end - at, std::string(1, letter) + "=" + folder + options);
}

TEST(BadInput, MissingPartAndTheDiskettePrompt) {
  {
    DemoPc pc("diskette");
    fs::remove(pc.Drive('A') / "QVX325_2.IDX");
    const std::string autoexec = ReadHostFile(pc.Drive('C') / "AUTOEXEC.BAT");
    // Enter does not give up; any other key does: exit 0.
    ProcessResult result = pc.Install(kPathAnswers + "\nx");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find("Legen Sie die Diskette mit QVX325_2.IDX in A:"), std::string::npos)
        << result.out;
    // Part 1 was unpacked and its program removed; nothing later happened.
    EXPECT_TRUE(fs::exists(pc.Drive('C') / "BOX" / "PKUNZIP.EXE"));
    EXPECT_FALSE(fs::exists(pc.Drive('C') / "BOX" / "QVX325_1.EXE"));
    EXPECT_EQ(ReadHostFile(pc.Drive('C') / "AUTOEXEC.BAT"), autoexec);
  }
  {
    // Nobody answers: the keys run out (exit 4), the prompt never spins for ever.
    DemoPc pc("diskette");
    fs::remove(pc.Drive('A') / "QVX325_3.IDX");
    ProcessResult result = pc.Install(kPathAnswers + "\n\n");
    EXPECT_EQ(result.exit_status, 4) << result.err;
  }
}

TEST(BadInput, PartThatIsNoArchive) {
  DemoPc pc("diskette");
  WriteHostFile(pc.Drive('A') / "QVX325_1.IDX", std::string(20000, 'Q'));
  const std::string autoexec = ReadHostFile(pc.Drive('C') / "AUTOEXEC.BAT");
  ProcessResult result = pc.Install(kPathAnswers);
  // Part 1 brings the unzip program: without it the run ends with exit 1.
  EXPECT_EQ(result.exit_status, 1) << result.err << result.out;
  EXPECT_FALSE(fs::exists(pc.Drive('C') / "BOX" / "PKUNZIP.EXE"));
  EXPECT_FALSE(fs::exists(pc.Drive('C') / "BOX" / "QVX325_1.EXE"));
  EXPECT_EQ(ReadHostFile(pc.Drive('C') / "AUTOEXEC.BAT"), autoexec);
}

// A full disk cuts the first part's copy short: the unpacking leaves no unzip program and
// the run ends with exit 1, AUTOEXEC.BAT untouched; with room for the parts the same run
// goes on.
TEST(BadInput, DiskFullWhileUnpacking) {
  struct Case {
    const char* free;
    int exit_status;
  };
  for (const Case c : {Case{"1000", 1}, Case{"5000000", 3}}) {
    SCOPED_TRACE(c.free);
    DemoPc pc("diskette");
    ASSERT_GT(fs::file_size(pc.Drive('A') / "QVX325_1.IDX"), 1000u);
    pc.set_drives(WithDrive(pc, 'C', std::string(",free=") + c.free));
    pc.set_drives(WithDrive(pc, 'D', ",size=40M"));
    const std::string autoexec = ReadHostFile(pc.Drive('C') / "AUTOEXEC.BAT");
    // The proposal is D:\QUVIX (C: has less than 10 MB); the answer C:\BOX is allowed.
    const std::string answers = "<BS><BS><BS><BS><BS><BS><BS><BS>C:\\BOX\n\n\n\n\n";
    ProcessResult result =
        pc.Install(c.exit_status == 1 ? answers : answers + DemoKeys("diskette").substr(5));
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err << result.out;
    EXPECT_FALSE(fs::exists(pc.Drive('C') / "BOX" / "QVX325_1.EXE"));
    if (c.exit_status == 1) {
      EXPECT_EQ(ReadHostFile(pc.Drive('C') / "AUTOEXEC.BAT"), autoexec);
    }
  }
}

// A write beyond the file size limit (ulimit -f) is a full disk to the run, not its end:
// an AUTOEXEC.BAT larger than the limit cannot be rewritten, and the run says so exactly
// as where C: has no room for it (the same screen, transcript and exit status), the old
// file kept.
TEST(BadInput, FileSizeLimitIsAFullDisk) {
  struct Run {
    ProcessResult result;
    std::string screen;
    bool autoexec_kept = false;
  };
  const auto run = [](bool limited) {
    DemoPc pc("diskette");
    std::string autoexec = ReadHostFile(pc.Drive('C') / "AUTOEXEC.BAT");
    for (int line = 0; line < 20000; ++line) autoexec += "REM a line of a long AUTOEXEC.BAT\r\n";
    WriteHostFile(pc.Drive('C') / "AUTOEXEC.BAT", autoexec);
    // Room for the 700 KB file on C: only under the limit of 300 KB (600 blocks of 512 bytes);
    // the BBS goes to D:.
    pc.set_drives(WithDrive(pc, 'C', limited ? ",free=5M" : ",free=300K"));
    pc.set_drives(WithDrive(pc, 'D', ",size=40M"));
    WriteHostFile(pc.root() / "keys", kPathAnswers);
    std::vector<std::string> arguments = {"-c", "ulimit -f 600 && exec \"$0\" \"$@\"",
                                          (fs::path(TELKARO_BIN_DIR) / "telkaro").string()};
    arguments.insert(arguments.end(), pc.arguments().begin(), pc.arguments().end());
    Run outcome;
    outcome.result = limited ? RunProcess("/bin/sh", arguments, pc.InstallEnvironment(), pc.start())
                             : pc.Install(kPathAnswers);
    outcome.screen = pc.ScreenDump();
    outcome.autoexec_kept = ReadHostFile(pc.Drive('C') / "AUTOEXEC.BAT") == autoexec;
    return outcome;
  };
  const Run full = run(false);
  const Run limited = run(true);
  // Three tries, the message, the question for another directory; the keys then run out.
  EXPECT_EQ(full.result.exit_status, 4) << full.result.err;
  EXPECT_NE(full.screen.find(" Die AUTOEXEC.BAT in C: kann nicht geändert werden"),
            std::string::npos)
      << full.screen;
  EXPECT_EQ(limited.result.exit_status, full.result.exit_status) << limited.result.err;
  EXPECT_EQ(limited.screen, full.screen);
  EXPECT_EQ(limited.result.out, full.result.out);
  EXPECT_TRUE(full.autoexec_kept);
  EXPECT_TRUE(limited.autoexec_kept);
}

// A transcript written into a file that meets the file size limit loses its end; the
// installation goes on to its end all the same, and the cut is said on standard error.
TEST(BadInput, ATranscriptCutByTheFileSizeLimitIsSaid) {
  DemoPc pc("diskette");
  WriteHostFile(pc.root() / "keys", DemoKeys("diskette"));
  const fs::path transcript = pc.root() / "transcript.txt";
  // 8 blocks of 512 bytes: the demo's transcript is longer.
  std::vector<std::string> arguments = {"-c", "ulimit -f 8 && exec \"$0\" \"$@\" >\"$TRANSCRIPT\"",
                                        (fs::path(TELKARO_BIN_DIR) / "telkaro").string()};
  arguments.insert(arguments.end(), pc.arguments().begin(), pc.arguments().end());
  std::map<std::string, std::string> environment = pc.InstallEnvironment();
  environment["TRANSCRIPT"] = transcript.string();
  const ProcessResult result = RunProcess("/bin/sh", arguments, environment, pc.start());
  EXPECT_EQ(result.exit_status, 3) << result.err;
  EXPECT_TRUE(fs::exists(pc.Drive('C') / "BOX" / "TAMOBBS.USR"));
  EXPECT_LE(fs::file_size(transcript), 4096u);
  EXPECT_NE(result.err.find("telkaro: standard output could not be written in full (File too "
                            "large); the transcript there is cut short\n"),
            std::string::npos)
      << result.err;
}

TEST(BadInput, DirectoryNameWithABlank) {
  // DOS would cut C:\MY BOX at the blank in every batch line: the directory is refused
  // before anything is written.
  DemoPc pc("diskette");
  const auto before = pc.Entries();
  ProcessResult result = pc.Install("<BS><BS><BS><BS><BS><BS><BS><BS>C:\\MY BOX\n\n\n\n\n");
  EXPECT_EQ(result.exit_status, 1) << result.err;
  EXPECT_NE(result.out.find(" Verzeichnis C:\\MY BOX kann nicht erstellt werden!"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(pc.Entries(), before);
}

TEST(BadInput, WriteProtectedC) {
  {
    // No other drive with room: the two-line message, exit 0, nothing written.
    DemoPc pc("diskette");
    pc.set_drives(WithDrive(pc, 'C', ",ro"));
    const auto before = pc.Entries();
    ProcessResult result = pc.Install(kPathAnswers);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_NE(result.out.find(" Fehler: Kein Laufwerk mit mindestens 10 MByte freiem Speicherplatz"
                              " gefunden!"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(pc.Entries(), before);
  }
  {
    // The BBS goes to D:, but AUTOEXEC.BAT on C: cannot be changed: after a few passes the
    // user is told and asked for another directory; without an answer the keys run out.
    DemoPc pc("diskette");
    pc.set_drives(WithDrive(pc, 'C', ",ro"));
    pc.set_drives(WithDrive(pc, 'D', ",size=40M"));
    const std::string autoexec = ReadHostFile(pc.Drive('C') / "AUTOEXEC.BAT");
    ProcessResult result = pc.Install(kPathAnswers);
    EXPECT_EQ(result.exit_status, 4) << result.err;
    EXPECT_NE(result.out.find(" Die AUTOEXEC.BAT in C: kann nicht geändert werden"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find(" Wo ist die AUTOEXEC.BAT: "), std::string::npos);
    EXPECT_EQ(ReadHostFile(pc.Drive('C') / "AUTOEXEC.BAT"), autoexec);
    EXPECT_TRUE(fs::exists(pc.Drive('D') / "QUVIX" / "PKUNZIP.EXE"));
  }
}

}  // namespace
}  // namespace telkaro::test
