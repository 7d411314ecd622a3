// The demo installation in a real terminal: the installer in a tmux pane on a fresh demo
// PC (diskette on A:, C: with an AUTOEXEC.BAT), as the demo command runs it, answered with
// typed keys to the reboot; the last screen is read back from the pane.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "demo_pc.h"
#include "run_process.h"
#include "tmux_session.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;

TEST(DemoTerminal, WholeInstallationToTheReboot) {
  if (!ProgramOnPath("tmux")) GTEST_SKIP() << "tmux is not installed; the terminal test needs it";
  DemoPc pc("diskette");
  TmuxSession tmux(pc.root() / "tmux");
  ASSERT_TRUE(tmux.Start("cd " + ShellQuoted(pc.start().string()) +
                         " && TELKARO_DRIVES=" + ShellQuoted(pc.drives()) + " exec " +
                         ShellQuoted((fs::path(TELKARO_BIN_DIR) / "telkaro").string()) + " BATCH"));
  // Keys typed ahead are dropped before the sysop questions and the last key, so each
  // group is typed once its question shows.
  ASSERT_TRUE(tmux.WaitFor("Der Pfad für die Box-Soft ist : C:\\BOX", 30)) << tmux.Capture();
  tmux.SendKeys("Enter Enter Enter Enter Enter");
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
  EXPECT_EQ(tmux.WaitForExit(30), 3) << tmux.Capture();
  EXPECT_TRUE(fs::exists(pc.Drive('C') / "BOX" / "TAMOBBS.USR"));
  EXPECT_NE(ReadHostFile(pc.Drive('C') / "AUTOEXEC.BAT").find("SET BOXPFAD=C:\\BOX\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace telkaro::test
