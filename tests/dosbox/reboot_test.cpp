// --reboot=dosbox on the demo PC whose programs are DOS stand-ins: after the installation
// DOSBox runs headless (SDL dummy drivers, a bounded time) on the same drives, the new
// AUTOEXEC.BAT runs in it and BOX starts the BBS. The sysop's own lines, carried over into
// the new AUTOEXEC.BAT, log the environment with SET, start BOX and end DOSBox; the
// stand-ins log what DOS started.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dosbox/dosbox_pc.h"
#include "tests/support/bounded_run.h"
#include "tests/support/demo_pc.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kBootedEnvironment = {
    "BOXPFAD=C:\\BOX", "BOXPROG=C:\\BOX",       "BOXTEMP=D:",   "BOXMENU=D:",
    "BOXTRANS=A:",     "PATH=C:\\DOS;C:\\UTIL", "TEMP=C:\\TEMP"};

// A demo PC from the DOS demo distribution whose AUTOEXEC.BAT ends with the sysop's lines.
struct BootingPc {
  DemoPc pc{"dosbox", TELKARO_DOS_DIST_DIR};
  BootingPc() {
    const fs::path autoexec = pc.Drive('C') / "AUTOEXEC.BAT";
    WriteHostFile(autoexec,
                  ReadHostFile(autoexec) + "SET > C:\\SET.LOG\r\nCALL C:\\BOX.BAT\r\nEXIT\r\n");
  }
  BoundedResult Install(const std::vector<std::string>& options,
                        std::map<std::string, std::string> environment) const {
    WriteHostFile(pc.root() / "keys", DemoKeys("diskette"));
    BoundedRun run;
    run.program = fs::path(TELKARO_BIN_DIR) / "telkaro";
    run.arguments = options;
    run.arguments.insert(run.arguments.end(), pc.arguments().begin(), pc.arguments().end());
    run.environment = pc.InstallEnvironment();
    run.environment["SDL_VIDEODRIVER"] = "dummy";
    run.environment["SDL_AUDIODRIVER"] = "dummy";
    for (const auto& [name, value] : environment) run.environment[name] = value;
    run.working_folder = pc.start();
    run.input = "/dev/null";
    run.limit = std::chrono::seconds(90);
    return RunBounded(run);
  }
  std::vector<std::string> Log(const char* name) const {
    return TextLines(ReadHostFile(pc.Drive('C') / name));
  }
};

class Reboot : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = DosboxSkipReason(); !why.empty()) GTEST_SKIP() << why;
    if (!fs::exists(fs::path(TELKARO_DOS_DIST_DIR) / "pc/KEYB.COM")) {
      GTEST_SKIP() << "the DOS demo distribution was not built";
    }
  }
};

TEST_F(Reboot, DosboxRunsTheNewAutoexecAndBoxStartsTheBbs) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool from_conf;
  };
  // The lines take no calls here (--listen-port=0): one DOSBox, as without serial ports.
  for (const Case& c :
       {Case{"the user's configuration", {"--reboot=dosbox", "--listen-port=0"}, true},
        Case{"a generated configuration", {}, false}}) {
    SCOPED_TRACE(c.name);
    BootingPc booting;
    std::vector<std::string> options = c.options;
    std::map<std::string, std::string> environment;
    if (c.from_conf) {
      options.insert(options.begin(), {"--dosbox-conf", booting.pc.DosboxConf().string()});
      environment["TELKARO_DRIVES"] = "";
    } else {
      environment["TELKARO_REBOOT"] = "dosbox";  // the options' twins
      environment["TELKARO_LISTEN_PORT"] = "0";
    }
    const BoundedResult result = booting.Install(options, environment);
    ASSERT_FALSE(result.timed_out) << result.out << result.err;
    EXPECT_EQ(result.exit_status, 3) << result.err;
    EXPECT_FALSE(SanitizerReport(result.err)) << result.err;
    EXPECT_NE(result.out.find("der PC würde jetzt neu gestartet."), std::string::npos);

    // AUTOEXEC.BAT ran: its KEYB line, then its SET lines in effect for the sysop's lines.
    const std::vector<std::string> set = booting.Log("SET.LOG");
    for (const std::string& variable : kBootedEnvironment) {
      EXPECT_NE(std::find(set.begin(), set.end(), variable), set.end()) << variable;
    }
    // Every program DOS could start on the PC is a DOS stand-in, none a text one.
    for (const std::string& entry : booting.pc.Entries()) {
      if (!entry.ends_with(".EXE") && !entry.ends_with(".COM")) continue;
      EXPECT_EQ(ReadHostFile(booting.pc.root() / entry).substr(0, 1), "\xE9") << entry;
    }
    // BOX started the BBS of line 0, whose exit code 9 ended BOX.BAT.
    EXPECT_EQ(booting.Log("STANDIN.LOG"),
              (std::vector<std::string>{
                  "C:\\DOS\\KEYB.COM started with the parameters \"GR,,C:\\DOS\\KEYBOARD.SYS\", "
                  "ends with exit code 0",
                  "C:\\BOX\\BBS.EXE started with the parameters \"\", ends with exit code 9"}));
  }
}

// Without DOSBox the installation is complete all the same: exit 3 and a message.
TEST(RebootWithoutDosbox, SaysSoAndEndsWithThree) {
  DemoPc pc("diskette");
  const ProcessResult result = pc.Install(DemoKeys("diskette"), {"--reboot=dosbox"},
                                          {{"TELKARO_DOSBOX", (pc.root() / "no-dosbox").string()}});
  EXPECT_EQ(result.exit_status, 3) << result.err;
  EXPECT_NE(result.err.find("TELKARO_DOSBOX does not name an executable DOSBox program"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("the installation is complete, but the PC is not started in DOSBox"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.out.find("der PC würde jetzt neu gestartet."), std::string::npos);
}

// Only a complete installation (exit 3) starts DOSBox: one that ends early leaves the PC
// as it is. A fake DOSBox records each start; the complete run shows that it is found.
TEST(RebootWithAFakeDosbox, OnlyACompleteInstallationStartsIt) {
  struct Case {
    const char* name;
    std::string keys;
    int exit_status;
    bool missing_part;  // QVX325_2.IDX taken off the diskette
  };
  const Case cases[] = {
      {"complete", DemoKeys("diskette"), 3, false},
      {"given up at the diskette prompt", "\n\n\n\n\n\nx", 0, true},
      {"a directory DOS cannot make", "<BS><BS><BS><BS><BS><BS><BS><BS>C:\\MY BOX\n\n\n\n\n", 1,
       false},
      {"the keys run out", "", 4, false},
      {"Control-Break", "\x03", 130, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoPc pc("diskette");
    if (c.missing_part) fs::remove(pc.Drive('A') / "QVX325_2.IDX");
    const fs::path started = pc.root() / "dosbox-started";
    const fs::path fake = pc.root() / "bin/dosbox";
    WriteHostFile(fake, "#!/bin/sh\necho \"$@\" >>'" + started.string() + "'\n");
    fs::permissions(fake, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    const ProcessResult result =
        pc.Install(c.keys, {"--reboot=dosbox", "--listen-port=0"},
                   {{"TELKARO_DOSBOX", fake.string()},
                    {"PATH", fake.parent_path().string() + ":" + (path ? path : "/usr/bin:/bin")}});
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
    EXPECT_EQ(fs::exists(started), c.exit_status == 3) << result.err;
  }
}

// The bytes of the regular files below `folder`, as the drive table counts a drive's bytes.
std::int64_t FileBytes(const fs::path& folder) {
  std::int64_t bytes = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && !entry.is_symlink()) {
      bytes += static_cast<std::int64_t>(entry.file_size());
    }
  }
  return bytes;
}

// The configuration the reboot generates mounts each drive with the free space the
// installation left on it, to the sector: C: with free= (what the run wrote taken off), D:
// with size= (its files now). The PC runs at DOSBox's own speed setting, so a BBS waiting
// for a call keeps no processor busy.
TEST(RebootWithAFakeDosbox, TheDrivesHaveTheFreeSpaceTheRunLeft) {
  DemoPc pc("diskette");
  std::string drives = pc.drives();
  const std::string c = "C=" + pc.Drive('C').string();
  drives.replace(drives.find(c), c.size(), c + ",free=12M");
  pc.set_drives(drives);
  const std::int64_t c_before = FileBytes(pc.Drive('C'));
  const fs::path conf = pc.root() / "dosbox.conf.seen";
  const fs::path fake = pc.root() / "fake-dosbox";
  WriteHostFile(fake, "#!/bin/sh\ncp \"$2\" '" + conf.string() + "'\n");
  fs::permissions(fake, fs::perms::owner_all);
  const ProcessResult result =
      pc.Install(DemoKeys("diskette"), {"--reboot=dosbox", "--listen-port=0"},
                 {{"TELKARO_DOSBOX", fake.string()}});
  ASSERT_EQ(result.exit_status, 3) << result.err;
  const std::vector<std::string> lines = TextLines(ReadHostFile(conf));
  const std::int64_t c_free = (12 << 20) - (FileBytes(pc.Drive('C')) - c_before);
  const std::int64_t d_free = (2 << 20) - FileBytes(pc.Drive('D'));
  ASSERT_GT(c_free, 0);
  // C: lies on a file system of more than 32 MB, whose size counts there.
  for (const std::string& mount : {"MOUNT C \"" + pc.Drive('C').string() + "\" -size 512,1,65535," +
                                       std::to_string(c_free / 512),
                                   "MOUNT D \"" + pc.Drive('D').string() + "\" -size 512,1,4096," +
                                       std::to_string(d_free / 512)}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), mount), lines.end()) << mount << "\n"
                                                                         << ReadHostFile(conf);
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), "cycles=auto"), lines.end())
      << ReadHostFile(conf);
}

// With a display the PC's DOSBox is the terminal's foreground job while it runs (so that it
// may read keys and set the terminal's modes, as a shell's job may), and the installer has
// the terminal back once it has ended. The fake DOSBox of the PC notes its process group and
// the terminal's foreground group; the second line's ignores SIGTERM and so keeps the
// installer waiting for it (2 s) after the PC's has ended, while the test asks the terminal
// which group is in the foreground.
TEST(RebootWithAFakeDosbox, TheWindowHasTheTerminalWhileItRunsAndGivesItBack) {
  DemoPc pc("diskette");
  const int base = FreePorts(2);
  ASSERT_NE(base, 0);
  const fs::path seen = pc.root() / "seen";
  const fs::path fake = pc.root() / "fake-dosbox";
  // The PC's notes its configuration, then its process group and the terminal's foreground
  // group (fields 5 and 8 of its /proc stat) once they agree, or after 2 s.
  const std::string script = R"sh(#!/bin/sh
case "$(cat "$2")" in *BOX.BAT*) trap '' TERM; exec sleep 10;; esac
cp "$2" 'SEEN.conf'
i=0
while [ $i -lt 100 ]; do
  set -- $(cat /proc/$$/stat)
  [ "$5" = "$8" ] && break
  i=$((i + 1))
  sleep 0.02
done
echo "$PPID $5 $8" >'SEEN.new'
mv 'SEEN.new' 'SEEN'
)sh";
  WriteHostFile(fake, ReplacedAll(script, "SEEN", seen.string()));
  fs::permissions(fake, fs::perms::owner_all);
  BoundedRun run = RebootRun(pc, base, fake);
  run.environment["SDL_VIDEODRIVER"] = "dummy";  // a display of the user's choice
  run.limit = std::chrono::seconds(60);
  pid_t installer = 0;
  bool given_back = false;
  std::string output;
  const int status = RunOnTerminal(run, output, [&](int& master) {
    if (given_back) return;
    if (installer == 0) {
      std::istringstream(ReadHostFile(seen)) >> installer;
    } else if (tcgetpgrp(master) == installer) {
      given_back = true;
    }
  });
  EXPECT_EQ(status, 3) << output;
  pid_t parent = 0;
  pid_t group = 0;
  pid_t foreground = 0;
  std::istringstream(ReadHostFile(seen)) >> parent >> group >> foreground;
  ASSERT_NE(parent, 0) << output;
  EXPECT_NE(group, parent) << "the PC's DOSBox runs in a process group of its own";
  EXPECT_EQ(foreground, group) << "the PC's DOSBox was not the terminal's foreground job";
  EXPECT_TRUE(given_back) << "the installer did not take the terminal back";
  // The window runs AUTOEXEC.BAT only; the sysop starts the line there.
  const std::string conf = ReadHostFile(seen.string() + ".conf");
  EXPECT_TRUE(conf.ends_with("\nC:\nCD \\\nCALL C:\\AUTOEXEC.BAT\n")) << conf;
  const std::string port = std::to_string(base);
  EXPECT_NE(output.find("line 1 (COM2) answers calls on TCP port " + port + " (telnet localhost " +
                        port + ") once BOX 1 runs in the DOSBox window"),
            std::string::npos)
      << output;
}

// Without a display a further line's DOSBox that fails is named with its log; the run ends
// with the others all the same.
TEST(RebootWithAFakeDosbox, AFailingLineIsNamed) {
  DemoPc pc("diskette");
  const int base = FreePorts(2);
  ASSERT_NE(base, 0);
  const fs::path fake = pc.root() / "fake-dosbox";
  WriteHostFile(fake, "#!/bin/sh\ncase \"$(cat \"$2\")\" in *'BOX.BAT 2'*) exit 1;; esac\n");
  fs::permissions(fake, fs::perms::owner_all);
  const fs::path temporary = pc.root() / "tmp";
  BoundedRun run = RebootRun(pc, base, fake);
  run.unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  run.input = "/dev/null";
  const BoundedResult result = RunBounded(run);
  ASSERT_FALSE(result.timed_out) << result.err;
  EXPECT_EQ(result.exit_status, 3) << result.err;
  const std::string named =
      "telkaro: line 2 (COM1): DOSBox ended with status 1; its output: " + temporary.string() +
      "/telkaro-dosbox-line2-";
  EXPECT_NE(result.err.find(named), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("line 1 (COM2): DOSBox ended"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace telkaro::test
