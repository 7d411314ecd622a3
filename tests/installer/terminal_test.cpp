// The real terminal path: the installer in a tmux pane, answers edited with the cursor
// keys, Delete, Backspace and an umlaut typed as UTF-8, the pane read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/support/run_process.h"
#include "tests/support/tmux_session.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;

// Empty drive folders below `root` and their TELKARO_DRIVES text.
std::string EmptyDrives(const fs::path& root) {
  fs::remove_all(root);
  for (const char* drive : {"a", "c", "d", "e"}) fs::create_directories(root / drive);
  return "A=" + (root / "a").string() + ";C=" + (root / "c").string() +
         ",size=40M;D=" + (root / "d").string() + ",size=40M;E=" + (root / "e").string() +
         ",size=1M";
}

TEST(Terminal, PathAnswersEditedWithRealKeys) {
  if (!ProgramOnPath("tmux")) GTEST_SKIP() << "tmux is not installed; the terminal test needs it";
  const fs::path root = fs::temp_directory_path() / ("telkaro-tmux-" + std::to_string(getpid()));
  const std::string drives = EmptyDrives(root);
  {
    TmuxSession tmux(root / "tmux");
    ASSERT_TRUE(tmux.Start("cd " + ShellQuoted((root / "a").string()) +
                           " && TELKARO_DRIVES=" + ShellQuoted(drives) +
                           " TELKARO_NODELAY=1 exec " + ShellQuoted(TELKARO_BINARY) + " BATCH"));
    ASSERT_TRUE(tmux.WaitFor("Der Pfad für die Box-Soft ist : C:\\BOX", 20)) << tmux.Capture();
    // C:\BOX -> Home, Del: ":\BOX"; D inserted: "D:\BOX"; End, Left, Left, Backspace drops
    // the B: "D:\OX"; Q inserted: "D:\QOX".
    tmux.SendKeys("Home DC");
    tmux.SendText("D");
    tmux.SendKeys("End Left Left BSpace");
    tmux.SendText("Q");
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Temp-Pfad  (Ramlaufwerk >250k): E:", 10)) << tmux.Capture();
    tmux.SendText("\\üb");
    tmux.SendKeys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Menü-Pfad", 10)) << tmux.Capture();
    tmux.SendKeys("Enter Enter Enter");
    ASSERT_TRUE(tmux.WaitFor("Legen Sie die Diskette mit QVX325_1.IDX in A:", 20))
        << tmux.Capture();
    std::string pane = tmux.Capture();
    // The editor leaves cells it passed over blank, so the BBS directory is checked on
    // the drive. The typed ü shows as typed; stored upper-cased, the menu path proposes it.
    EXPECT_NE(pane.find(" Temp-Pfad  (Ramlaufwerk >250k): E:\\üb"), std::string::npos) << pane;
    EXPECT_NE(pane.find(" Menü-Pfad  (Ramlaufwerk >125k): E:\\ÜB"), std::string::npos) << pane;
    EXPECT_TRUE(fs::is_directory(root / "d" / "QOX"));
    // Any key but Enter gives up waiting for the diskette: exit 0.
    tmux.SendKeys("x");
    EXPECT_EQ(tmux.WaitForExit(20), 0);
  }
  fs::remove_all(root);
}

// The diskette prompt takes every key typed while it waits, not one per pass: Enter and x
// typed ahead end the wait in its first pass, after one tone (each pass sounds one).
TEST(Terminal, DiskettePromptReadsEveryTypedKeyInOnePass) {
  if (!ProgramOnPath("tmux")) GTEST_SKIP() << "tmux is not installed; the terminal test needs it";
  const fs::path root =
      fs::temp_directory_path() / ("telkaro-tmux-disk-" + std::to_string(getpid()));
  const std::string drives = EmptyDrives(root);
  {
    TmuxSession tmux(root / "tmux");
    ASSERT_TRUE(tmux.Start("cd " + ShellQuoted((root / "a").string()) +
                           " && TELKARO_DRIVES=" + ShellQuoted(drives) + " exec " +
                           ShellQuoted(TELKARO_BINARY) + " BATCH"));
    ASSERT_TRUE(tmux.WaitFor("Der Pfad für die Box-Soft ist : C:\\BOX", 20)) << tmux.Capture();
    tmux.CopyOutputTo(root / "output");
    // The five path answers, then the two keys for the prompt, all typed at once.
    tmux.SendKeys("Enter Enter Enter Enter Enter Enter x");
    EXPECT_EQ(tmux.WaitForExit(30), 0) << tmux.Capture();
    const std::string output = ReadHostFile(root / "output");
    EXPECT_NE(output.find("QVX325_1.IDX"), std::string::npos) << "the prompt was not shown";
    EXPECT_EQ(std::count(output.begin(), output.end(), '\a'), 1);
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace telkaro::test
