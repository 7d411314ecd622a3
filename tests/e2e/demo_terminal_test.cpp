// The demo installation in a real terminal: the README's demo command in a tmux pane (on a
// fresh demo PC: diskette on A:, C: with an AUTOEXEC.BAT), answered with typed keys to the
// reboot; the last screen and the command's closing lines are read back from the pane.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/demo_pc.h"
#include "tests/support/run_process.h"
#include "tests/support/tmux_session.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;

// Starts the README's demo command of `kind` ("" for the default) in the pane, on the
// binaries and distribution of this build, with its demo PC in `demo_pc`, after a title of
// the pane's own ("before the demo"); the pane stays open for the command's last lines.
bool StartReadmeDemo(TmuxSession& tmux, const fs::path& demo_pc, const std::string& kind) {
  return tmux.Start(
      "printf '\\033]2;before the demo\\007'; TELKARO_DEMO_BIN=" + ShellQuoted(TELKARO_BIN_DIR) +
      " TELKARO_DEMO_DIST=" + ShellQuoted(TELKARO_DIST_DIR) +
      " TELKARO_DEMO_PC=" + ShellQuoted(demo_pc.string()) + " " + ShellQuoted(TELKARO_RUN_DEMO) +
      (kind.empty() ? "" : " " + kind) + "; sleep 60");
}

// Answers the sysop questions and the two lines' parameters, up to the last key press.
// Keys typed ahead are dropped before the sysop questions and the last key, so each
// group is typed once its question shows.
void AnswerSysopAndLines(TmuxSession& tmux) {
  ASSERT_TRUE(tmux.WaitFor("Ihr Vorname", 60)) << tmux.Capture();
  for (const char* answer : {"Hans", "Meier", "hansi", "geheim", "Demo-Box"}) {
    tmux.SendText(answer);
    tmux.SendKeys("Enter");
  }
  tmux.SendKeys("BSpace");
  tmux.SendText("2");
  tmux.SendKeys("Enter Enter Enter Enter");
  ASSERT_TRUE(tmux.WaitFor("Line 1 Parameter:", 30)) << tmux.Capture();
  tmux.SendKeys("Enter Enter Enter Enter Enter Enter");
  ASSERT_TRUE(tmux.WaitFor("Line 2 Parameter:", 30)) << tmux.Capture();
  tmux.SendKeys("BSpace");
  tmux.SendText("1");
  tmux.SendKeys("Enter Enter Enter Enter Enter Enter");
  ASSERT_TRUE(tmux.WaitFor("--  Taste  --", 120)) << tmux.Capture();
}

TEST(DemoTerminal, WholeInstallationToTheReboot) {
  if (!ProgramOnPath("tmux")) GTEST_SKIP() << "tmux is not installed; the terminal test needs it";
  DemoPc pc("diskette");
  TmuxSession tmux(pc.root() / "tmux");
  // The README's demo command itself, with its demo PC in the test's folder.
  const fs::path demo_pc = pc.root() / "readme-pc";
  ASSERT_TRUE(StartReadmeDemo(tmux, demo_pc, ""));
  ASSERT_TRUE(tmux.WaitFor("Der Pfad für die Box-Soft ist : C:\\BOX", 30)) << tmux.Capture();
  tmux.SendKeys("Enter Enter Enter Enter Enter");
  ASSERT_NO_FATAL_FAILURE(AnswerSysopAndLines(tmux));
  const std::string last_screen = tmux.Capture();
  EXPECT_NE(last_screen.find("QUVIX-Mailboxprogramm v3.25"), std::string::npos) << last_screen;
  EXPECT_NE(last_screen.find(" Die Box können Sie dann einfach mit BOX starten!"),
            std::string::npos)
      << last_screen;
  EXPECT_NE(last_screen.find("Nehmen Sie die Diskette aus dem Laufwerk und drücken Sie eine"
                             " beliebige Taste!"),
            std::string::npos)
      << last_screen;
  tmux.SendKeys("Space");
  EXPECT_TRUE(tmux.WaitFor("The demo BBS is installed in", 30)) << tmux.Capture();
  EXPECT_TRUE(fs::exists(demo_pc / "c" / "BOX" / "TAMOBBS.USR"));
  EXPECT_NE(ReadHostFile(demo_pc / "c" / "AUTOEXEC.BAT").find("SET BOXPFAD=C:\\BOX\r\n"),
            std::string::npos);
}

// `./run-demo diskettes` (diskette images): at each diskette prompt Ctrl-F4 puts the next diskette
// in; the terminal's title names it, the DOS screen is untouched, and the run reaches the reboot,
// after which the title is the one before the run again.
TEST(DemoTerminal, FourDiskettesWithCtrlF4) {
  if (!ProgramOnPath("tmux")) GTEST_SKIP() << "tmux is not installed; the terminal test needs it";
  DemoPc pc("diskette");
  TmuxSession tmux(pc.root() / "tmux");
  const fs::path demo_pc = pc.root() / "readme-pc";
  ASSERT_TRUE(StartReadmeDemo(tmux, demo_pc, "diskettes"));
  ASSERT_TRUE(tmux.WaitFor("Der Pfad für die Box-Soft ist : C:\\BOX", 30)) << tmux.Capture();
  tmux.SendKeys("Enter Enter Enter Enter Enter");
  for (int n = 2; n <= 4; ++n) {
    const std::string prompt =
        "Legen Sie die Diskette mit QVX325_" + std::to_string(n) + ".IDX in A:";
    ASSERT_TRUE(tmux.WaitFor(prompt, 60)) << tmux.Capture();
    EXPECT_NE(tmux.PaneTitle().find("A: medium " + std::to_string(n - 1) + " of 4"),
              std::string::npos)
        << tmux.PaneTitle();
    tmux.SendKeys("C-F4");
    // The title names the diskette image (its files unpacked into a private folder).
    EXPECT_NE(tmux.PaneTitle().find("A: medium " + std::to_string(n) + " of 4 ("),
              std::string::npos)
        << tmux.PaneTitle();
    EXPECT_NE(tmux.PaneTitle().find("/disk" + std::to_string(n) + ".img)"), std::string::npos)
        << tmux.PaneTitle();
    EXPECT_EQ(tmux.Capture().find("medium"), std::string::npos) << "the DOS screen is not touched";
  }
  ASSERT_NO_FATAL_FAILURE(AnswerSysopAndLines(tmux));
  tmux.SendKeys("Space");
  EXPECT_TRUE(tmux.WaitFor("The demo BBS is installed in", 30)) << tmux.Capture();
  EXPECT_TRUE(fs::exists(demo_pc / "c" / "BOX" / "TAMOBBS.USR"));
  EXPECT_EQ(tmux.PaneTitle(), "before the demo\n");
}

}  // namespace
}  // namespace telkaro::test
