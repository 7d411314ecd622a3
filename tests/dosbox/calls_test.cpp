// After the reboot into DOSBox the BBS answers calls: the demo PC whose programs are DOS
// stand-ins is installed with --reboot=dosbox and no display, so that every line's DOSBox runs
// headless as a server; callers connect to the lines' TCP ports on 127.0.0.1 and read the
// stand-in BBS's greeting. Ports are picked free at test time.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/dosbox/dosbox_pc.h"
#include "tests/support/bounded_run.h"
#include "tests/support/demo_pc.h"
#include "tests/support/run_process.h"
#include "tests/support/tmux_session.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Calls 127.0.0.1:`port` until a caller gets a greeting (the line's BBS may not listen yet,
// or not have raised DTR, which closes a call at once) or `seconds` pass; what the last call
// read until the line hung up.
std::string Call(int port, int seconds) {
  const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  std::string got;
  while (Clock::now() < end) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    got.clear();
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      timeval timeout{5, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
      char chunk[512];
      while (Clock::now() < end) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
          got.append(chunk, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EAGAIN) {
          break;
        }
      }
    }
    close(fd);
    if (got.find("Good bye") != std::string::npos) return got;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return got;
}

std::string Greeting(int line) {
  return "\r\nDemo-Box, line " + std::to_string(line) +
         ": the telkaro demo BBS (a DOS stand-in) answered your call.\r\nIt hangs up now. Good "
         "bye.\r\n";
}

// The processes whose command line names `text` (a test's own folder); with `dosbox` only
// DOSBox programs.
std::vector<int> ProcessesNaming(const std::string& text, bool dosbox = false) {
  std::vector<int> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // Read plainly: a process may end while it is read (the read then fails).
    std::string command;
    const int fd = open((entry.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
      command.append(chunk, static_cast<std::size_t>(got));
    close(fd);
    const std::string program = command.substr(0, command.find('\0'));
    if (dosbox && fs::path(program).filename() != "dosbox") continue;
    if (command.find(text) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// The pane's text with the lines joined (long messages wrap at the 80 columns).
std::string Joined(TmuxSession& tmux) {
  std::string text = tmux.Capture();
  std::erase(text, '\n');
  return text;
}

bool WaitForJoined(TmuxSession& tmux, const std::string& text, int seconds) {
  const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  while (Joined(tmux).find(text) == std::string::npos) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// The demo PC from the DOS demo distribution, installed with --reboot=dosbox on its own
// configuration and no display. Its lines: line 1 on COM2, line 2 on COM1 (or `line_two_com`).
struct AnsweringPc {
  DemoPc pc{"dosbox", TELKARO_DOS_DIST_DIR};
  fs::path temporary = pc.root() / "tmp";  // the TMPDIR of its runs
  explicit AnsweringPc(const std::string& line_two_com = "1") {
    std::string keys = DemoKeys("diskette");
    keys = ReplacedAll(keys, "<BS>1\n", "<BS>" + line_two_com + "\n");
    WriteHostFile(pc.root() / "keys", keys);
  }
  BoundedRun Run(int base_port) const {
    BoundedRun run;
    run.program = fs::path(TELKARO_BIN_DIR) / "telkaro";
    run.arguments = {"--dosbox-conf", pc.DosboxConf().string(), "--reboot=dosbox",
                     "--listen-port=" + std::to_string(base_port)};
    run.arguments.insert(run.arguments.end(), pc.arguments().begin(), pc.arguments().end());
    run.environment = pc.InstallEnvironment();
    run.environment.erase("TELKARO_DRIVES");
    run.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_AUDIODRIVER",
                 "TELKARO_DRIVES"};
    run.working_folder = pc.start();
    run.input = "/dev/null";
    run.limit = std::chrono::seconds(120);
    return run;
  }
  // How many DOSBoxes run on this PC (their command lines name the PC's configuration).
  std::size_t Dosboxes() const { return ProcessesNaming(pc.DosboxConf().string(), true).size(); }
};

class Calls : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = DosboxSkipReason(); !why.empty()) GTEST_SKIP() << why;
    if (!fs::exists(fs::path(TELKARO_DOS_DIST_DIR) / "pc/KEYB.COM")) {
      GTEST_SKIP() << "the DOS demo distribution was not built";
    }
  }
};

// Two callers at once each get their own line's greeting; each line's DOSBox ends with its
// start batch, and the unattended run with them.
TEST_F(Calls, TwoLinesAnswerAtTheSameTime) {
  AnsweringPc answering;
  const int base = FreePorts(2);
  ASSERT_NE(base, 0);
  std::future<std::string> line1 = std::async(std::launch::async, Call, base, 90);
  std::future<std::string> line2 = std::async(std::launch::async, Call, base + 1, 90);
  const BoundedResult result = RunBounded(answering.Run(base));
  EXPECT_EQ(line1.get(), Greeting(1)) << result.err;
  EXPECT_EQ(line2.get(), Greeting(2)) << result.err;
  ASSERT_FALSE(result.timed_out) << result.out << result.err;
  EXPECT_EQ(result.exit_status, 3) << result.err;
  EXPECT_FALSE(SanitizerReport(result.err)) << result.err;
  const std::string port1 = std::to_string(base);
  const std::string port2 = std::to_string(base + 1);
  EXPECT_NE(result.out.find("line 1 (COM2) answers calls on TCP port " + port1 +
                            " (telnet localhost " + port1 + ") in the PC's DOSBox"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("line 2 (COM1) answers calls on TCP port " + port2 +
                            " (telnet localhost " + port2 + ") in a DOSBox of its own"),
            std::string::npos)
      << result.out;
  // DOSBox's own output is in the logs the messages name, not in the transcript.
  EXPECT_EQ(result.out.find("DOSBox version"), std::string::npos) << result.out;
  EXPECT_EQ(result.err.find("DOSBox version"), std::string::npos) << result.err;
  int logs = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(answering.temporary)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".log")) continue;
    ++logs;
    EXPECT_NE(result.out.find(entry.path().string()), std::string::npos) << name;
    EXPECT_NE(ReadHostFile(entry.path()).find("Modem listening on port"), std::string::npos)
        << name;
  }
  EXPECT_EQ(logs, 2);
  EXPECT_EQ(answering.Dosboxes(), 0u);
}

// The user's configuration has a [serial] section: the lines' ports replace their settings
// through a second configuration file, and the message says so; their file is unchanged. A
// SIGTERM while the second line waits ends every DOSBox, and the run with exit 3.
TEST_F(Calls, TheUsersSerialSectionLosesOnlyForTheLinesPorts) {
  AnsweringPc answering;
  const fs::path conf = answering.pc.DosboxConf();
  const std::string own = ReplacedAll(ReadHostFile(conf), "[autoexec]\n",
                                      "[serial]\nserial2=disabled\nserial3=disabled\n[autoexec]\n");
  WriteHostFile(conf, own);
  const int base = FreePorts(2);
  ASSERT_NE(base, 0);
  std::future<std::string> line1 = std::async(std::launch::async, Call, base, 90);
  BoundedRun run = answering.Run(base);
  run.send_when = [&line1] {
    return line1.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  run.signal_number = SIGTERM;
  const BoundedResult result = RunBounded(run);
  EXPECT_EQ(line1.get(), Greeting(1)) << result.err;
  ASSERT_FALSE(result.timed_out) << result.out << result.err;
  EXPECT_TRUE(result.signal_sent);
  EXPECT_EQ(result.exit_status, 3) << result.err;
  EXPECT_FALSE(SanitizerReport(result.err)) << result.err;
  EXPECT_NE(result.err.find("the [serial] section of " + conf.string() +
                            " gives serial ports that the BBS lines take"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("serial2=disabled (replaced by serial2=modem listenport:" +
                            std::to_string(base) + " irq:3 for line 1)"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("serial3=disabled (replaced"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("DOSBox was ended (SIGTERM); the installation is complete"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.err.find("fail"), std::string::npos) << result.err;
  EXPECT_EQ(ReadHostFile(conf), own);
  EXPECT_EQ(answering.Dosboxes(), 0u);
}

// The sysop's own lines at the end of AUTOEXEC.BAT (here a menu that waits for a key) run on
// the PC only: a further line starts with the environment its SET and PATH lines give
// (BOX.BAT needs it to find the BBS) and then its own BOX 2. A SIGTERM ends the PC, which
// waits for its key.
TEST_F(Calls, AFurtherLineRunsNotTheSysopsOwnAutoexecLines) {
  AnsweringPc answering;
  WriteHostFile(answering.pc.Drive('C') / "WAITKEY.COM", DosProgram("WAITKEY.COM"));
  const fs::path autoexec = answering.pc.Drive('C') / "AUTOEXEC.BAT";
  WriteHostFile(autoexec, ReadHostFile(autoexec) + "C:\\WAITKEY\r\n");
  const int base = FreePorts(2);
  ASSERT_NE(base, 0);
  std::future<std::string> line2 = std::async(std::launch::async, Call, base + 1, 60);
  BoundedRun run = answering.Run(base);
  run.send_when = [&line2] {
    return line2.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  };
  run.signal_number = SIGTERM;
  const BoundedResult result = RunBounded(run);
  EXPECT_EQ(line2.get(), Greeting(2)) << result.err;
  ASSERT_FALSE(result.timed_out) << result.out << result.err;
  EXPECT_EQ(result.exit_status, 3) << result.err;
  EXPECT_FALSE(SanitizerReport(result.err)) << result.err;
  EXPECT_EQ(answering.Dosboxes(), 0u);
}

// A line on COM5 is named and left out; the other line answers.
TEST_F(Calls, ALineOnCom5IsNamedAndLeftOut) {
  AnsweringPc answering("5");
  const int base = FreePorts(2);
  ASSERT_NE(base, 0);
  std::future<std::string> line1 = std::async(std::launch::async, Call, base, 90);
  const BoundedResult result = RunBounded(answering.Run(base));
  EXPECT_EQ(line1.get(), Greeting(1)) << result.err;
  ASSERT_FALSE(result.timed_out) << result.out << result.err;
  EXPECT_EQ(result.exit_status, 3) << result.err;
  EXPECT_NE(
      result.err.find("line 2 (COM5) is left out: DOSBox has the serial ports COM1 to COM4 only"),
      std::string::npos)
      << result.err;
  EXPECT_EQ(result.out.find("line 2 (COM5) answers"), std::string::npos) << result.out;
}

// A port in use is reported before anything starts; an [autoexec] that ends with exit is
// warned about before DOSBox starts (which then closes at once, and so does the run).
TEST_F(Calls, APortInUseAndAnAutoexecThatExits) {
  AnsweringPc answering;
  const int base = FreePorts(2);
  ASSERT_NE(base, 0);
  {
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(base + 1));
    ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    const BoundedResult result = RunBounded(answering.Run(base));
    close(taken);
    ASSERT_FALSE(result.timed_out) << result.out << result.err;
    EXPECT_EQ(result.exit_status, 3) << result.err;
    EXPECT_NE(result.err.find("TCP port " + std::to_string(base + 1) +
                              " of line 2 (COM1) cannot be used: another program listens on it"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.out.find("answers calls"), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(answering.pc.Drive('C') / "STANDIN.LOG"));
  }
  const fs::path conf = answering.pc.DosboxConf();
  WriteHostFile(conf, ReadHostFile(conf) + "exit\n");
  const BoundedResult result = RunBounded(answering.Run(0));
  ASSERT_FALSE(result.timed_out) << result.out << result.err;
  EXPECT_EQ(result.exit_status, 3) << result.err;
  EXPECT_NE(result.err.find("the [autoexec] section of " + conf.string() +
                            " ends with exit: DOSBox will close before the new AUTOEXEC.BAT runs"),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(fs::exists(answering.pc.Drive('C') / "STANDIN.LOG"));
}

// Killed outright while its lines wait for calls, telkaro leaves no DOSBox behind.
TEST_F(Calls, ASigkillOfTelkaroLeavesNoProcessBehind) {
  AnsweringPc answering;
  const int base = FreePorts(2);
  ASSERT_NE(base, 0);
  BoundedRun run = answering.Run(base);
  run.send_when = [&answering] { return answering.Dosboxes() == 2; };
  run.signal_number = SIGKILL;
  const BoundedResult result = RunBounded(run);
  ASSERT_TRUE(result.signal_sent) << result.out << result.err;
  EXPECT_EQ(result.exit_status, 128 + SIGKILL);
  const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
  while (answering.Dosboxes() != 0 && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(ProcessesNaming(answering.pc.root().string()).empty());
}

// The README's demo command in a terminal without a display: it installs, reaches DOSBox,
// says where to call, and Control-C ends DOSBox and the run with exit 3, the terminal
// restored.
TEST_F(Calls, TheDemoWithoutADisplayEndsOnControlC) {
  if (!ProgramOnPath("tmux")) GTEST_SKIP() << "tmux is not installed; the terminal test needs it";
  AnsweringPc answering;
  const int base = FreePorts(2);
  ASSERT_NE(base, 0);
  const fs::path demo_pc = answering.pc.root() / "readme-pc";
  TmuxSession tmux(answering.pc.root() / "tmux");
  // As from an interactive shell: the demo is the terminal's foreground job (job control,
  // set -m), so that Control-C reaches it and not the shell that waits for it.
  const std::string demo =
      "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u TELKARO_DRIVES TELKARO_NODELAY=1"
      " TMPDIR=" +
      ShellQuoted(answering.temporary.string()) +
      " TELKARO_KEYS=" + ShellQuoted((answering.pc.root() / "keys").string()) +
      " TELKARO_LISTEN_PORT=" + std::to_string(base) +
      " TELKARO_DEMO_BIN=" + ShellQuoted(TELKARO_BIN_DIR) +
      " TELKARO_DEMO_DIST=" + ShellQuoted(TELKARO_DOS_DIST_DIR) +
      " TELKARO_DEMO_PC=" + ShellQuoted(demo_pc.string()) + " " + ShellQuoted(TELKARO_RUN_DEMO) +
      " dosbox";
  ASSERT_TRUE(tmux.Start("bash -c " +
                         ShellQuoted("set -m; " + demo +
                                     "; echo \"demo status $?\"; stty -a | tr ' ;' '\\n\\n' | "
                                     "grep -c -x -e icanon -e echo") +
                         "; sleep 60"));
  ASSERT_TRUE(WaitForJoined(tmux, "Control-C ends it.", 90)) << tmux.Capture();
  EXPECT_NE(Joined(tmux).find("(telnet localhost " + std::to_string(base) + ")"), std::string::npos)
      << tmux.Capture();
  const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
  const std::string conf = (demo_pc / "dosbox.conf").string();
  while (ProcessesNaming(conf, true).size() != 2 && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(ProcessesNaming(conf, true).size(), 2u) << tmux.Capture();
  tmux.SendKeys("C-c");
  ASSERT_TRUE(WaitForJoined(tmux, "demo status 0", 30)) << tmux.Capture();
  const std::string screen = Joined(tmux);
  EXPECT_NE(screen.find("DOSBox was ended (Control-C); the installation is complete"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("The demo BBS is installed in"), std::string::npos) << screen;
  EXPECT_NE(screen.find("demo status 02"), std::string::npos) << screen;
  EXPECT_TRUE(ProcessesNaming(conf, true).empty());
}

}  // namespace
}  // namespace telkaro::test
