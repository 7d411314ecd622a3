// Running DOS under DOSBox in tests: whether it can run here, the nasm-built DOS
// stand-ins, and a copy of an installed demo PC on which a test batch runs.
//
// The installed PC is the demo PC laid out by distribution/make-demo-pc.sh and installed once
// per test program by the built telkaro (the demo answers: BBS in C:\BOX, line 1 on
// COM 2, line 2 on COM 1, RAM drive D:). Each InstalledPc is a fresh copy of its C: and
// D: folders in which every .EXE and .COM file is the log stand-in (logstub.asm): a run
// leaves C:\STUBLOG.TXT with one line per program started, and the exit codes of each
// program are scripted with ExitCodes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dosbox/dosbox_session.h"
#include "tests/support/bounded_run.h"
#include "tests/support/demo_pc.h"

namespace telkaro::test {

// Why DOSBox tests cannot run here ("" when they can): dosbox or nasm missing.
std::string DosboxSkipReason();

// A base TCP port whose next `count` - 1 ports are free too (for the lines' modems), chosen
// at random below the ephemeral ports; 0 when none was found.
int FreePorts(int count);

// The built installer on `pc` with the demo answers (written to pc.root()/keys), after a
// complete installation rebooting into `dosbox` (a fake DOSBox) with the lines from TCP port
// `base` on.
BoundedRun RebootRun(const DemoPc& pc, int base, const std::filesystem::path& dosbox);

// The bytes of a DOS stand-in built by nasm: LOGSTUB.COM, WAITKEY.COM, PART1.COM ...
std::string DosProgram(const std::string& name);
std::filesystem::path DosProgramPath(const std::string& name);

// The log line of the stand-in at `dos_path` started with `tail` ("" for none).
std::string Started(const std::string& dos_path, const std::string& tail = "");

class InstalledPc {
 public:
  InstalledPc();
  ~InstalledPc();
  InstalledPc(const InstalledPc&) = delete;
  InstalledPc& operator=(const InstalledPc&) = delete;

  std::filesystem::path Folder(char drive) const;  // 'C' or 'D'
  // Paths relative to the drive's folder, with '/'.
  void Write(char drive, const std::string& relative_path, const std::string& bytes) const;
  std::string Read(char drive, const std::string& relative_path) const;  // "" when missing
  bool Exists(char drive, const std::string& relative_path) const;

  // The exit codes of the next runs of the stand-in at `relative_program` on C: (e.g.
  // "BOX/BBS.EXE"), one per run; after them it ends with 0.
  void ExitCodes(const std::string& relative_program, const std::vector<int>& codes) const;

  // Runs the start-up batch C:\AUTOEXEC.BAT, then `lines` as a batch started in C:\, then
  // notes the current directory and that the batch came to its end.
  tools::DosboxResult Run(const std::vector<std::string>& lines, int timeout_seconds = 30) const;

  // The lines of C:\STUBLOG.TXT (trailing blanks removed), without the first one when the
  // start-up batch's KEYB line left it (FullLog keeps it).
  std::vector<std::string> Log() const;
  std::vector<std::string> FullLog() const;
  bool RanToTheEnd() const;               // the batch came back after `lines`
  std::string DirectoryAtTheEnd() const;  // the current directory then, e.g. "C:\BOX"

 private:
  std::filesystem::path root_;
};

// A test on a fresh InstalledPc, skipped where DOSBox cannot run.
class InstalledPcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = DosboxSkipReason(); !why.empty()) GTEST_SKIP() << why;
  }

  // Runs the batch lines and checks that they ran to their end (in `directory`, if given).
  void RunToTheEnd(const std::vector<std::string>& lines, const char* directory = nullptr) {
    const tools::DosboxResult result = pc_.Run(lines);
    ASSERT_EQ(result.outcome, tools::DosboxOutcome::kEnded) << result.message << "\n" << result.log;
    EXPECT_TRUE(pc_.RanToTheEnd()) << "the batch did not come back";
    if (directory != nullptr) {
      EXPECT_EQ(pc_.DirectoryAtTheEnd(), directory);
    }
  }

  InstalledPc pc_;
};

// The lines of a DOS text file, CR LF or LF ends, trailing blanks removed.
std::vector<std::string> TextLines(const std::string& text);

}  // namespace telkaro::test
