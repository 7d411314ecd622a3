// The real terminal path: the installer in a tmux pane, answers edited with the cursor
// keys, Delete, Backspace and an umlaut typed as UTF-8, the pane read back.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/host_file.h"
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

// A signal that ends the run while it waits for a key gives the terminal back as it was:
// the alternate screen left, the cursor shown, the input mode and the title before the
// run (the note of the medium in had set it) back. SIGINT and SIGHUP end it with their
// exit statuses, every other signal by itself, so the shell sees what ended the run; a
// watched run (--changes) passes it on to the run and ends the same way. A signal the
// installer was started ignoring stays ignored.
TEST(Terminal, EverySignalThatEndsTheRunGivesTheTerminalBack) {
  if (!ProgramOnPath("tmux")) GTEST_SKIP() << "tmux is not installed; the terminal test needs it";
  struct Case {
    int signal;
    int exit_status;
    bool watched = false;
    bool ignored_at_start = false;
  };
  const Case cases[] = {
      {SIGUSR1, 128 + SIGUSR1},
      {SIGUSR2, 128 + SIGUSR2},
      {SIGALRM, 128 + SIGALRM},
      {SIGTERM, 128 + SIGTERM},
      {SIGQUIT, 128 + SIGQUIT},
      {SIGVTALRM, 128 + SIGVTALRM},
      {SIGPROF, 128 + SIGPROF},
      {SIGPWR, 128 + SIGPWR},
      {SIGXCPU, 128 + SIGXCPU},
      {SIGRTMIN + 2, 128 + SIGRTMIN + 2},
      {SIGINT, 130},
      {SIGHUP, 4},
      {SIGUSR1, 128 + SIGUSR1, true},
      {SIGPWR, 128 + SIGPWR, true},
      {SIGUSR2, 128 + SIGTERM, false, true},  // ignored; SIGTERM then ends the run
  };
  const fs::path root =
      fs::temp_directory_path() / ("telkaro-tmux-signals-" + std::to_string(getpid()));
  std::string drives = EmptyDrives(root);
  // A: a set of two media, so the title names the one in.
  fs::create_directories(root / "a2");
  drives.replace(drives.find(";C="), 0, "+" + (root / "a2").string());
  int number = 0;
  for (const Case& c : cases) {
    ++number;
    const std::string name = std::string(sigabbrev_np(c.signal) ? sigabbrev_np(c.signal) : "RT") +
                             (c.watched ? " watched" : "") +
                             (c.ignored_at_start ? " ignored at start" : "");
    SCOPED_TRACE(name);
    const fs::path files = root / "files";
    fs::remove_all(files);
    fs::create_directories(files);
    const auto file = [&](const char* leaf) { return ShellQuoted((files / leaf).string()); };
    const std::string installer = "echo $$ > " + file("pid") + "; exec " +
                                  ShellQuoted(TELKARO_BINARY) +
                                  (c.watched ? " --changes " + file("changes") : "") + " BATCH";
    // A server of its own for each case: the last one's may still be going away.
    TmuxSession tmux(root / ("tmux-" + std::to_string(number)));
    ASSERT_TRUE(tmux.Start(
        "printf '\\033]2;before the run\\007'; stty -g > " + file("before") + "; cd " +
        ShellQuoted((root / "a").string()) + " && TELKARO_DRIVES=" + ShellQuoted(drives) +
        " sh -c " +
        ShellQuoted((c.ignored_at_start ? "trap '' " + std::to_string(c.signal) + "; " : "") +
                    installer) +
        "; echo $? > " + file("status.new") + "; stty -g > " + file("after") + "; mv " +
        file("status.new") + " " + file("status") + "; sleep 60"));
    ASSERT_TRUE(tmux.WaitFor("Der Pfad für die Box-Soft ist : C:\\BOX", 30)) << tmux.Capture();
    ASSERT_EQ(tmux.PaneFormat("#{alternate_on} #{cursor_flag}"), "1 0");
    ASSERT_NE(tmux.PaneTitle().find("A: medium 1 of 2"), std::string::npos) << tmux.PaneTitle();
    const pid_t pid = std::stoi(ReadHostFile(files / "pid"));
    ASSERT_EQ(kill(pid, c.signal), 0);
    if (c.ignored_at_start) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      EXPECT_FALSE(fs::exists(files / "status")) << "an ignored signal ended the run";
      ASSERT_EQ(kill(pid, SIGTERM), 0);
    }
    for (int wait = 0; wait < 200 && !fs::exists(files / "status"); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(fs::exists(files / "status")) << tmux.Capture();
    EXPECT_EQ(std::stoi(ReadHostFile(files / "status")), c.exit_status);
    EXPECT_EQ(tmux.PaneFormat("#{alternate_on} #{cursor_flag}"), "0 1");
    EXPECT_EQ(ReadHostFile(files / "after"), ReadHostFile(files / "before"));
    EXPECT_EQ(tmux.PaneTitle(), "before the run\n");
    if (c.watched) {
      EXPECT_TRUE(fs::exists(files / "changes")) << "the record of a watched run is written";
    }
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace telkaro::test
