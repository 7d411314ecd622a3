// The DOSBox-backed command interpreter: the installer's unpacking phase with it as
// COMSPEC on a distribution whose archive parts are real DOS programs, and the program
// run as the installer runs it: current DOS directory, write-protected drives, batches,
// the time bound and its refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "distribution/distribution.h"
#include "installer/package_unpacking.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/process/child_process.h"
#include "platform/process/process.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/screen.h"
#include "rundata/install_settings.h"
#include "tests/dosbox/dosbox_pc.h"
#include "tests/support/run_checks.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_pc.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;

// Runs the command interpreter as a separate process against the drives of a TempPc. Where the
// tools are not installed, the tests are skipped and do not fail.
class DosboxCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty reason means that DOSBox and the DOS programs are there. A skip in SetUp also keeps
    // the test body from running.
    if (const std::string why = DosboxSkipReason(); !why.empty()) GTEST_SKIP() << why;
  }

  // Runs telkaro-dosbox-command with `command_line` in `dos_directory` of `pc`.
  ProcessResult Run(const TempPc& pc, const std::string& dos_directory,
                    const std::vector<std::string>& arguments,
                    std::map<std::string, std::string> environment = {}) {
    // emplace leaves an existing key alone, so a value passed in by the test wins over these
    // defaults. The refusal cases rely on this to hand over an empty or unusual TELKARO_DRIVES.
    environment.emplace("TELKARO_DRIVES", pc.config().drive_map_text);
    environment.emplace("TELKARO_DOSDIR", dos_directory);
    return RunProcess(TELKARO_DOSBOX_COMMAND, arguments, environment, pc.Folder('C'));
  }
};

TEST_F(DosboxCommand, UnpackingPhaseRunsTheDosPartsInTheBbsDirectory) {
  TempPc pc("A,ro;C");
  for (int n = 1; n <= 4; ++n) {
    const std::string part = std::to_string(n);
    // Each archive part on the diskette is a scrambled DOS program, so the phase has to unscramble
    // it before it can run. ScrambleFile returns an error text, and an empty one means success.
    ASSERT_EQ(tools::ScrambleFile(DosProgramPath("PART" + part + ".COM"),
                                  pc.Folder('A') / ("QVX325_" + part + ".IDX")),
              "");
  }
  // This text is longer than the new "PART 2: -o", so a program that wrote over it without cutting
  // the file would leave a visible tail.
  pc.Write('C', "BOX/PART2.TXT", "an older and longer PART2.TXT of an earlier run\r\n");
  // COMSPEC is set just while the PC starts, so the interpreter has to be picked up there.
  // Removing it again keeps it from the other tests in this process.
  ASSERT_EQ(setenv("COMSPEC", TELKARO_DOSBOX_COMMAND, 1), 0);
  PcStart start;
  start.start_directory = "C:\\BOX";
  pc.Start(start);
  unsetenv("COMSPEC");
  ClearIoError();
  InstallSettings settings;
  settings.SourcePath = "A:";
  settings.BoxPath = "C:\\BOX";

  try {
    UnpackPackage(settings);
  } catch (const RunEnded& ended) {
    // RunEnded stands for the installer ending its run. Caught here, it becomes a test failure
    // that shows the exit code.
    FAIL() << "the phase ended the run with " << ended.exit_code;
  }
  for (int n = 1; n <= 4; ++n) {
    const std::string part = std::to_string(n);
    // The text holds the arguments the program saw, so it proves both the switch -o and the
    // current directory, where the file was created.
    EXPECT_EQ(pc.Read('C', "BOX/PART" + part + ".TXT"), "PART " + part + ": -o\r\n");
    EXPECT_FALSE(pc.Exists('C', "BOX/QVX325_" + part + ".EXE"));
    EXPECT_TRUE(pc.Exists('A', "QVX325_" + part + ".IDX"));
  }
  EXPECT_EQ(pc.Read('C', "BOX/PKUNZIP.EXE"), "Test stand-in for the unzip program.\r\n");
  EXPECT_EQ(settings.UnzipProgram, "C:\\BOX\\PKUNZIP.EXE");
  // DOSBox's own messages never reach the installer's screen.
  std::string screen;
  for (int row = 1; row <= 25; ++row) screen += ScreenRowText(TheScreen(), row) + "\n";
  EXPECT_EQ(screen.find("DOSBox"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("MIXER"), std::string::npos) << screen;
  // Proves that the screen was written to at all; on an empty one the two checks above would pass
  // without meaning anything.
  EXPECT_NE(screen.find("Ok"), std::string::npos) << screen;
}

TEST_F(DosboxCommand, RunsProgramsAndBatchesInTheCurrentDosDirectory) {
  TempPc pc("A,ro;C");
  // The bytes are those of a .COM program under an .EXE name. DOS goes by the signature at the
  // start of the file and not by the extension, so it runs all the same.
  pc.Write('C', "BOX/SUB/P.EXE", DosProgram("PART3.COM"));
  // The line after P shows that the batch goes on once the program has ended. There is no blank
  // before the >, because ECHO would write it into the file.
  pc.Write('C', "BOX/SUB/T.BAT", "@ECHO OFF\r\nP -o %1\r\nECHO FERTIG> C:\\DONE.TXT\r\n");

  const ProcessResult program = Run(pc, "C:\\BOX\\SUB", {"/C P.EXE -o >NUL"});
  EXPECT_EQ(program.exit_status, 0) << program.err;
  // The program's output goes to NUL, so anything found here would be a message of DOSBox or of
  // the command itself.
  EXPECT_EQ(program.out + program.err, "");
  EXPECT_EQ(pc.Read('C', "BOX/SUB/PART3.TXT"), "PART 3: -o\r\n");

  // A batch returns, so that DOSBox ends; the DOS directory's case does not matter.
  const ProcessResult batch = Run(pc, "c:\\box\\sub", {"/C", "T.BAT", "zwei"});
  EXPECT_EQ(batch.exit_status, 0) << batch.err;
  // The words came as separate arguments this time and must be joined into one command line, in
  // which %1 becomes "zwei".
  EXPECT_EQ(pc.Read('C', "BOX/SUB/PART3.TXT"), "PART 3: -o zwei\r\n");
  EXPECT_EQ(pc.Read('C', "DONE.TXT"), "FERTIG\r\n");

  // Drive A: is write-protected: the program cannot create its file there.
  const ProcessResult protected_run = Run(pc, "A:\\", {"/C C:\\BOX\\SUB\\P.EXE -o"});
  // The status stays 0 although the program could not create its file, so the missing file is the
  // real check.
  EXPECT_EQ(protected_run.exit_status, 0) << protected_run.err;
  EXPECT_FALSE(pc.Exists('A', "PART3.TXT"));
}

TEST_F(DosboxCommand, StopsAProgramThatWaitsForAKeyAtTheTimeBound) {
  TempPc pc("C");
  pc.Write('C', "WAITKEY.COM", DosProgram("WAITKEY.COM"));
  const ProcessResult run = Run(pc, "C:\\", {"/C WAITKEY"}, {{"TELKARO_DOSBOX_TIMEOUT", "2"}});
  // Status 1 is for a command that was started and did not end in time; refusals before the start
  // give 2.
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("did not end within 2 s"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\"WAITKEY\""), std::string::npos) << run.err;
}

// The free figure of DOSBox's DIR on drive C: ("... N Bytes free.").
std::int64_t DosboxFreeFigure(const TempPc& pc) {
  RunCommandInterpreter("/C DIR >FREE.TXT");
  const std::string listing = pc.Read('C', "FREE.TXT");
  const std::size_t end = listing.find(" Bytes free");
  if (end == std::string::npos) {
    ADD_FAILURE() << listing;
    return -1;
  }
  std::string digits;
  for (std::size_t at = listing.rfind(' ', end - 1) + 1; at < end; ++at) {
    if (std::isdigit(static_cast<unsigned char>(listing[at]))) digits += listing[at];
  }
  return std::stoll(digits);
}

// DOSBox shows the free space the installer sees, to the sector (to the cluster of the
// mount's -size on a larger drive), also below 1 MB; at most what DOSBox can show right.
TEST_F(DosboxCommand, ADriveWithASimulatedSizeHasTheFreeSpaceTheInstallerSees) {
  struct Case {
    const char* drives;
    std::int64_t dosbox_free;
  };
  for (const Case& c : {
           Case{"C,size=5M", 4 << 20},
           Case{"C,free=700001", 1367 * 512},
           Case{"C,free=0", 0},
           Case{"C,size=100M", -1},  // 2048-byte clusters
           Case{"C,free=3G", std::int64_t{512} * 64 * 65535},
       }) {
    SCOPED_TRACE(c.drives);
    TempPc pc(c.drives);
    // Only the drive's own files count, not a file a symlink points to.
    pc.Write('C', "DATA.BIN", std::string(1 << 20, 'x'));
    const fs::path outside = pc.Folder('C').parent_path() / "outside.bin";
    WriteHostFile(outside, std::string(2 << 20, 'y'));
    fs::create_symlink(outside, pc.Folder('C') / "LINK.BIN");
    ASSERT_EQ(setenv("COMSPEC", TELKARO_DOSBOX_COMMAND, 1), 0);
    pc.Start();
    unsetenv("COMSPEC");
    const std::int64_t installer_free = DiskFree(3);
    const std::int64_t expected = c.dosbox_free >= 0 ? c.dosbox_free : installer_free / 2048 * 2048;
    EXPECT_EQ(DosboxFreeFigure(pc), expected) << installer_free << " bytes free here";
  }
}

// A real file system with less than 1 MB free: DOSBox shows what the host has, not its
// own figure of about 250 MB.
TEST_F(DosboxCommand, ANearlyFullHostDriveHasItsFreeSpace) {
  TempPc pc("C");
  static const std::string namespace_fault = [] {
    if (unshare(CLONE_NEWNS) != 0) return "no mount namespace: " + std::string(strerror(errno));
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return "no private mounts: " + std::string(strerror(errno));
    }
    return std::string();
  }();
  if (!namespace_fault.empty()) GTEST_SKIP() << namespace_fault;
  const fs::path folder = pc.Folder('C');
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4M") != 0) {
    GTEST_SKIP() << "a tmpfs cannot be mounted here: " << strerror(errno);
  }
  struct Unmount {
    fs::path folder;
    ~Unmount() { umount2(folder.c_str(), MNT_DETACH); }
  } unmount{folder};
  const auto host_free = [&] {
    struct statvfs info {};
    statvfs(folder.c_str(), &info);
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
  };
  const int filler = open((folder / "FILLER").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(posix_fallocate(filler, 0, host_free() - 600 * 1024), 0);
  close(filler);
  ASSERT_EQ(host_free(), 600 * 1024);
  ASSERT_EQ(setenv("COMSPEC", TELKARO_DOSBOX_COMMAND, 1), 0);
  pc.Start();
  unsetenv("COMSPEC");
  EXPECT_EQ(DiskFree(3), 600 * 1024);
  EXPECT_EQ(DosboxFreeFigure(pc), 600 * 1024);
}

TEST_F(DosboxCommand, DosboxEndsWhenTheCommandIsKilledOutright) {
  // The installer ends its child's group with SIGKILL; DOSBox, in a group of its own, must
  // not stay behind waiting for a key.
  TempPc pc("C");
  pc.Write('C', "WAITKEY.COM", DosProgram("WAITKEY.COM"));
  SpawnRequest request;
  request.argv = {TELKARO_DOSBOX_COMMAND, "/C WAITKEY"};
  request.own_environment = true;
  // The session folder the command cannot remove when it is killed goes with the PC.
  const std::filesystem::path temporary = pc.Folder('C').parent_path() / "tmp";
  std::filesystem::create_directory(temporary);
  request.environment = EnvironmentWith({{"TELKARO_DRIVES", pc.config().drive_map_text},
                                         {"TELKARO_DOSDIR", "C:\\"},
                                         {"TMPDIR", temporary.string()}});
  request.folder = pc.Folder('C').string();
  request.output = kNullDevice;
  request.error = kNullDevice;
  SpawnFailure failure;
  ChildProcess command = SpawnChild(request, failure);
  ASSERT_TRUE(command.Started());
  const std::string children = "/proc/" + std::to_string(command.Pid()) + "/task/" +
                               std::to_string(command.Pid()) + "/children";
  // DOSBox is the command's child once it runs the DOSBox program.
  pid_t dosbox = 0;
  for (int tries = 0; tries < 1000; ++tries) {
    std::istringstream(ReadHostFile(children)) >> dosbox;
    if (dosbox != 0 &&
        ReadHostFile("/proc/" + std::to_string(dosbox) + "/comm").starts_with("dosbox")) {
      break;
    }
    dosbox = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(dosbox, 0);
  command.SignalGroup(SIGKILL);
  command.Reap();
  EXPECT_TRUE(ProcessEndsWithin(dosbox, std::chrono::seconds(10))) << dosbox;
}

// DOSBox killed by a signal (a user's kill, the memory limit): the DOS program did not
// finish, and the command ends by the same signal after its message, so the installer
// stops there.
TEST_F(DosboxCommand, ADosboxKilledByASignalEndsTheCommandByTheSameSignal) {
  TempPc pc("C");
  const fs::path dosbox = pc.Folder('C') / "killed-dosbox.sh";
  WriteHostFile(dosbox, "#!/bin/sh\nkill -KILL $$\n");
  fs::permissions(dosbox, fs::perms::owner_all);
  const ProcessResult run = Run(pc, "C:\\", {"/C X"}, {{"TELKARO_DOSBOX", dosbox.string()}});
  EXPECT_EQ(run.exit_status, 128 + SIGKILL) << run.err;
  EXPECT_NE(run.err.find("telkaro-dosbox-command: DOSBox ended by signal 9 while running \"X\""),
            std::string::npos)
      << run.err;
}

TEST_F(DosboxCommand, RefusesWhatItCannotRunFaithfully) {
  TempPc pc("C");
  // A file that one of the cases names as its DOS directory; that it exists must not be enough.
  pc.Write('C', "BOX/X.TXT", "");
  struct Case {
    std::string dos_directory;
    std::vector<std::string> arguments;
    std::map<std::string, std::string> environment;
    std::string message;
  };
  // The arguments are wrong first, then the directory, then the environment. Apart from the value
  // under test, each case is meant to be valid, so that the message belongs to that one refusal.
  const std::vector<Case> cases = {
      {"C:\\BOX", {}, {}, "only \"/C COMMAND\""},
      {"C:\\BOX", {"/K", "X"}, {}, "only \"/C COMMAND\""},
      {"C:\\BOX", {"/C  "}, {}, "names no command"},
      {"C:\\NEIN", {"/C X"}, {}, "\"C:\\NEIN\" does not exist"},
      {"C:\\BOX\\X.TXT", {"/C X"}, {}, "does not exist"},
      {"D:\\", {"/C X"}, {}, "not an absolute path on a mapped drive"},
      {"C:BOX", {"/C X"}, {}, "not an absolute path"},
      {"C:\\BOX", {"/C X"}, {{"TELKARO_DRIVES", ""}}, "TELKARO_DRIVES"},
      {"Z:\\", {"/C X"}, {{"TELKARO_DRIVES", "Z=" + pc.Folder('C').string()}}, "Z: is DOSBox's"},
      {"C:\\BOX", {"/C X"}, {{"TELKARO_DOSBOX_TIMEOUT", "0"}}, "TELKARO_DOSBOX_TIMEOUT"},
      {"C:\\BOX", {"/C X"}, {{"TELKARO_DOSBOX", "/nonexistent/dosbox"}}, "TELKARO_DOSBOX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ProcessResult run = Run(pc, c.dos_directory, c.arguments, c.environment);
    // 2 sets a refusal apart from a program stopped at the time bound, which gives 1.
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace telkaro::test
