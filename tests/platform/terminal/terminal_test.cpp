// The terminal renderer and keyboard in a real pseudo terminal: the probe program takes
// the terminal over, draws, reads keys, and every way out leaves the terminal restored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process/child_process.h"
#include "tests/support/host_file.h"
#include "tests/support/pseudo_terminal.h"

namespace {

using namespace telkaro;

// xterm-256color's capabilities, as its terminfo entry gives them.
constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
// The first draw ends with the last row (the cursor is placed anew after each non-ASCII
// character, since a terminal may show some symbols two cells wide).
constexpr std::string_view kFirstDrawDone = "\x1b[25;1H";

struct Probe {
  ChildProcess process;
  int master = -1;
  std::string slave_name;
  std::string output;
};

Probe StartProbe(const std::vector<std::string>& arguments, unsigned short rows = 25,
                 unsigned short columns = 80, bool no_delay = false) {
  Probe probe;
  const test::PseudoTerminal terminal = test::OpenPseudoTerminal(rows, columns);
  probe.master = terminal.master;
  probe.slave_name = terminal.child_side;
  SpawnRequest request;
  request.argv = {TELKARO_CONSOLE_PROBE};
  request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
  std::vector<std::pair<std::string, std::string>> set = {{"TERM", "xterm-256color"}};
  if (no_delay) set.emplace_back("TELKARO_NODELAY", "1");
  request.own_environment = true;
  request.environment = EnvironmentWith(set);
  request.terminal = terminal.child_side;
  SpawnFailure failure;
  if (terminal.master >= 0) probe.process = SpawnChild(request, failure);
  return probe;
}

// Reads what the probe wrote until `marker` shows up (true) or the time is up.
bool ReadUntil(Probe& probe, std::string_view marker, int timeout_ms = 5000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (probe.output.find(marker) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          until - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd poll_fd{probe.master, POLLIN, 0};
    if (poll(&poll_fd, 1, static_cast<int>(left)) <= 0) continue;
    char bytes[4096];
    const ssize_t count = read(probe.master, bytes, sizeof bytes);
    if (count <= 0) return false;
    probe.output.append(bytes, static_cast<std::size_t>(count));
  }
  return true;
}

void Type(const Probe& probe, std::string_view bytes) {
  ASSERT_EQ(write(probe.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Waits for the end; the exit status, or 1000 + the signal that killed it.
int Finish(Probe& probe) {
  ReadUntil(probe, "\x01never\x01", 10000);  // everything up to the end of output
  const int status = probe.process.Reap();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// The input mode of the probe's terminal, once it has ended (the master keeps it open).
bool EchoesAndReadsLines(const Probe& probe) {
  const int slave = open(probe.slave_name.c_str(), O_RDWR | O_NOCTTY);
  termios mode{};
  const bool ok = slave >= 0 && tcgetattr(slave, &mode) == 0;
  if (slave >= 0) close(slave);
  return ok && (mode.c_lflag & ECHO) && (mode.c_lflag & ICANON) && (mode.c_lflag & ISIG);
}

std::string TempFile(const char* name) {
  return (std::filesystem::temp_directory_path() /
          (std::string(name) + "-" + std::to_string(getpid())))
      .string();
}

// The probe's key log, removed when the test ends.
struct KeyLog {
  std::string path = TempFile("telkaro-keys");
  ~KeyLog() {
    std::error_code error;
    std::filesystem::remove(path, error);
  }
};

TEST(Terminal, TooSmallIsRefusedWithExit2AndTheTerminalUntouched) {
  KeyLog key_log;
  Probe probe = StartProbe({"draw", key_log.path}, 24, 80);
  EXPECT_EQ(Finish(probe), 2);
  EXPECT_NE(probe.output.find("80 x 24"), std::string::npos) << probe.output;
  EXPECT_NE(probe.output.find("at least 80 x 25"), std::string::npos) << probe.output;
  EXPECT_EQ(probe.output.find('\x1b'), std::string::npos) << "nothing sent to the terminal";
  close(probe.master);
}

TEST(Terminal, PlainTextAloneIsPrintedAsLinesWithoutTakingTheTerminalOver) {
  Probe probe = StartProbe({"plain"});
  EXPECT_EQ(Finish(probe), 0);
  EXPECT_EQ(probe.output, "Grüße\r\nzweite Zeile\r\n");  // the pty turns LF into CR LF
  close(probe.master);
}

TEST(Terminal, TheSignalToneRingsTheBellOncePerToneUnlessDelaysAreOff) {
  for (const bool no_delay : {false, true}) {
    Probe probe = StartProbe({"tone"}, 25, 80, no_delay);
    EXPECT_EQ(Finish(probe), 0);
    const std::size_t bells =
        static_cast<std::size_t>(std::count(probe.output.begin(), probe.output.end(), '\a'));
    EXPECT_EQ(bells, no_delay ? 0u : 2u) << no_delay;
    close(probe.master);
  }
}

TEST(Terminal, DrawsInColourReadsKeysRedrawsOnlyChangesAndRestores) {
  KeyLog key_log;
  Probe probe = StartProbe({"draw", key_log.path}, 30, 100);
  ASSERT_TRUE(ReadUntil(probe, kFirstDrawDone)) << probe.output;
  const std::string first_draw = probe.output;
  EXPECT_NE(first_draw.find(kEnterAlternateScreen), std::string::npos);
  EXPECT_NE(first_draw.find(kHideCursor), std::string::npos);
  // White on red: DOS red (4) is ANSI red (1); bright white is colour 15.
  EXPECT_NE(first_draw.find("\x1b[97m\x1b[41mGrü\x1b[1;4Hß"), std::string::npos) << first_draw;
  // Keys: Up, an umlaut, a lone Esc (told apart by the pause), Del, a letter, q.
  Type(probe, "\x1b[A");
  Type(probe, "ä");
  Type(probe, "\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Type(probe, "\x1b[3~");
  ASSERT_TRUE(ReadUntil(probe, "\x1b[3;1HS"));  // Del: 0, then 83 shown as S
  probe.output.clear();
  Type(probe, "x");
  ASSERT_TRUE(ReadUntil(probe, "x")) << "the typed key shown";
  EXPECT_LT(probe.output.size(), 40u) << "one changed cell, not the whole screen";
  Type(probe, "q");
  EXPECT_EQ(Finish(probe), 0);
  EXPECT_EQ(test::ReadHostFile(key_log.path), "0 72 132 27 0 83 120 113 ");
  const std::size_t leave = probe.output.find(kLeaveAlternateScreen);
  EXPECT_NE(leave, std::string::npos);
  EXPECT_NE(probe.output.find(kShowCursor), std::string::npos);
  // The last screen stays readable in the terminal, as the DOS screen would.
  EXPECT_NE(probe.output.find("Grüße", leave), std::string::npos);
  EXPECT_TRUE(EchoesAndReadsLines(probe));
  close(probe.master);
}

TEST(Terminal, ControlCIsControlBreakWithExit130) {
  KeyLog key_log;
  Probe probe = StartProbe({"draw", key_log.path});
  ASSERT_TRUE(ReadUntil(probe, kFirstDrawDone));
  Type(probe, "\x03");
  EXPECT_EQ(Finish(probe), 130);
  EXPECT_NE(probe.output.find(kLeaveAlternateScreen), std::string::npos);
  EXPECT_TRUE(EchoesAndReadsLines(probe));
  close(probe.master);
}

TEST(Terminal, EverySignalRestoresTheTerminalBeforeTheProcessEnds) {
  struct Case {
    int signal_number;
    int expected_status;
  };
  for (const Case c : {Case{SIGINT, 130}, Case{SIGHUP, 4}, Case{SIGTERM, 1000 + SIGTERM}}) {
    KeyLog key_log;
    Probe probe = StartProbe({"draw", key_log.path});
    ASSERT_TRUE(ReadUntil(probe, kFirstDrawDone));
    kill(probe.process.Pid(), c.signal_number);
    EXPECT_EQ(Finish(probe), c.expected_status) << c.signal_number;
    EXPECT_NE(probe.output.find(kLeaveAlternateScreen), std::string::npos) << c.signal_number;
    EXPECT_TRUE(EchoesAndReadsLines(probe)) << c.signal_number;
    close(probe.master);
  }
}

TEST(Terminal, ACrashRestoresTheTerminalAndStillEndsAsACrash) {
  Probe probe = StartProbe({"segv"});
  const int status = Finish(probe);
  EXPECT_NE(status, 0);
  const std::size_t enter = probe.output.find(kEnterAlternateScreen);
  ASSERT_NE(enter, std::string::npos);
  EXPECT_NE(probe.output.find(kLeaveAlternateScreen, enter), std::string::npos);
  EXPECT_TRUE(EchoesAndReadsLines(probe));
  close(probe.master);
}

TEST(Terminal, ClosingTheTerminalEndsTheRunWithExit4) {
  KeyLog key_log;
  Probe probe = StartProbe({"draw", key_log.path});
  ASSERT_TRUE(ReadUntil(probe, kFirstDrawDone));
  close(probe.master);
  const int status = probe.process.Reap();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
}

}  // namespace
