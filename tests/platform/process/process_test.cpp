// Child programs: a test interpreter (a shell script named by COMSPEC) reports its
// arguments, folder, environment and standard input; its output lands on the screen
// model at the cursor, and what it changed in the folders is seen afterwards.
#include "platform/process/process.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/names/cp437.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/screen.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

namespace fs = std::filesystem;
using test::TempPc;

std::string RowText(int row) {
  std::string text = ScreenRowText(TheScreen(), row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script = pc.Folder('C').parent_path() / "comspec.sh";
    std::ofstream(script)
        << "#!/bin/sh\n"
           "echo \"args $# [$1]\"\n"
           "echo \"cwd $(pwd)\"\n"
           "echo \"drives $TELKARO_DRIVES\"\n"
           "echo \"dosdir $TELKARO_DOSDIR\"\n"
           "if read line; then echo \"stdin [$line]\"; else echo 'stdin empty'; fi\n"
           "printf 'Gr\\303\\274\\303\\237e' >&2\n"
           "echo made > NEWFILE.TXT\n";
    fs::permissions(script, fs::perms::owner_all);
    setenv("COMSPEC", script.c_str(), 1);
    pc.Write('C', "BOX/X", "");
    pc.Start();
    ClearIoError();
  }
  void TearDown() override { unsetenv("COMSPEC"); }
  TempPc pc{"C,free=1000;D"};
  fs::path script;
};

TEST_F(ProcessTest, ChildGetsCommandLineFolderAndEnvironment) {
  ASSERT_TRUE(ChangeDirectory("C:\\BOX"));
  GotoXY(1, 3);
  RunCommandInterpreter("/C QVX325_1.EXE -o >NUL");
  EXPECT_EQ(RowText(3), "args 1 [/C QVX325_1.EXE -o >NUL]");
  EXPECT_EQ(RowText(4), "cwd " + (pc.Folder('C') / "BOX").string());
  EXPECT_EQ(RowText(5), "drives " + pc.config().drive_map_text);
  EXPECT_EQ(RowText(6), "dosdir C:\\BOX");
  EXPECT_EQ(RowText(7), "stdin empty");
  EXPECT_EQ(RowText(8), Cp437("Grüße"));  // UTF-8 from the child, code page 437 on screen
  EXPECT_EQ(WhereX(), 6);
  EXPECT_EQ(pc.Read('C', "BOX/NEWFILE.TXT"), "made\n");
  // The listing and the free space are measured again after the child.
  FindData found;
  EXPECT_TRUE(FindFirst("C:\\BOX\\NEWFILE.TXT", 0, found));
  EXPECT_EQ(DiskFree(3), 1000 - 5);
  EXPECT_EQ(IoResult(), kDosOk);
}

TEST_F(ProcessTest, ShellCharactersInTheCommandLineStayText) {
  // No shell runs the command line: it reaches the interpreter as one argument.
  RunCommandInterpreter("/C X.EXE & touch PWNED ; $(touch PWNED2) | >OUT");
  EXPECT_EQ(RowText(1), "args 1 [/C X.EXE & touch PWNED ; $(touch PWNED2) | >OUT]");
  EXPECT_FALSE(pc.Exists('C', "PWNED"));
  EXPECT_FALSE(pc.Exists('C', "PWNED2"));
  EXPECT_FALSE(pc.Exists('C', "OUT"));
}

TEST_F(ProcessTest, FolderThatCannotBeEnteredIsNamed) {
  ASSERT_TRUE(ChangeDirectory("C:\\BOX"));
  fs::remove_all(pc.Folder('C') / "BOX");  // behind the program's back
  RunCommandInterpreter("/C X.EXE");
  std::string shown;  // the message wraps over the rows
  for (int row = 1; row <= 5; ++row) shown += ScreenRowText(TheScreen(), row);
  EXPECT_NE(shown.find("telkaro: cannot enter the folder " + (pc.Folder('C') / "BOX").string() +
                       " to run " + script.string() + ": No such file or directory"),
            std::string::npos)
      << shown;
}

TEST_F(ProcessTest, MissingInterpreterIsReportedOnScreen) {
  unsetenv("COMSPEC");
  setenv("COMSPEC", "/nonexistent/command", 1);
  pc.Start();
  RunCommandInterpreter("/C X.EXE");
  // Falls back to the project's interpreter beside the executable; absent in the test
  // folder, the failure to start it is shown instead of passing silently.
  const std::string own = (fs::read_symlink("/proc/self/exe").parent_path() / "telkaro-command");
  if (!fs::exists(own)) {
    EXPECT_NE(RowText(1).find("cannot start the command interpreter"), std::string::npos)
        << RowText(1);
  }
}

// An unusable COMSPEC is named once a run, before the first child: a PC started again names
// it again.
TEST_F(ProcessTest, UnusableComspecIsNamedOncePerPc) {
  setenv("COMSPEC", "/nonexistent/command", 1);
  const auto count = [](const std::string& text) {
    std::size_t found = 0;
    for (std::size_t at = text.find("COMSPEC="); at != std::string::npos;
         at = text.find("COMSPEC=", at + 1)) {
      ++found;
    }
    return found;
  };
  testing::internal::CaptureStderr();
  pc.Start();
  RunCommandInterpreter("/C X.EXE");
  RunCommandInterpreter("/C Y.EXE");
  EXPECT_EQ(count(testing::internal::GetCapturedStderr()), 1u);
  testing::internal::CaptureStderr();
  pc.Start();
  RunCommandInterpreter("/C X.EXE");
  EXPECT_EQ(count(testing::internal::GetCapturedStderr()), 1u);
}

}  // namespace
}  // namespace telkaro
