// The built installer against a hostile user and a hostile PC: a run killed between the
// two renames of AUTOEXEC.BAT and then started again, two runs on the same drive folders,
// BBS paths that fold to the root, link loops under the packer search, child programs
// that leave processes behind, ignore Control-C or cannot be started, signals ignored from
// the start and children killed by a signal, and settings that name the wrong kind of
// thing. Each case runs the built program on a copy of a demo PC.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/sweep_pc.h"
#include "tests/support/bounded_run.h"
#include "tests/support/run_checks.h"
#include "tests/support/run_process.h"
#include "tests/support/tmux_session.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Clear() {
  std::string keys;
  for (int i = 0; i < 45; ++i) keys += "<BS>";
  return keys;
}

// A copy of the diskette demo PC and the installer run on it.
struct HostilePc {
  explicit HostilePc(const PcTemplate& pc_template, const std::string& name)
      : pc_template(pc_template), folder(FreshFolder(name)), pc(CopyPc(pc_template, folder)) {}
  ~HostilePc() { fs::remove_all(folder); }

  BoundedRun Run(const std::string& keys) const {
    WriteHostFile(folder / "keys", keys);
    BoundedRun run;
    run.program = fs::path(TELKARO_BIN_DIR) / "telkaro";
    run.arguments = pc_template.arguments;
    run.environment = {{"TELKARO_DRIVES", DriveMap(pc_template, pc, "")},
                       {"TELKARO_KEYS", (folder / "keys").string()},
                       {"TELKARO_SCREEN", (folder / "screen").string()},
                       {"TELKARO_CLOCK", "2026-03-05T14:05:09"},
                       {"TELKARO_NODELAY", "1"}};
    run.unset = {"COMSPEC", "TELKARO_RECORD"};
    run.working_folder = pc / "a";
    run.input = "/dev/null";
    run.limit = 60s;
    return run;
  }
  // The same run under strace, killed with SIGKILL at the `nth` renameat2 call.
  BoundedRun KilledAtRename(const std::string& keys, int nth) const {
    BoundedRun run = Run(keys);
    run.arguments.insert(
        run.arguments.begin(),
        {"-f", "-qq", "-o", "/dev/null", "-e",
         "inject=renameat2:signal=SIGKILL:when=" + std::to_string(nth), run.program.string()});
    run.program = "/usr/bin/strace";
    run.environment["ASAN_OPTIONS"] = "detect_leaks=0";  // no leak check under a tracer
    return run;
  }
  fs::path C(const std::string& name) const { return pc / "c" / name; }
  std::vector<std::string> CRoot() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(pc / "c")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  const PcTemplate& pc_template;
  fs::path folder;
  fs::path pc;
};

const PcTemplate& DisketteTemplate() {
  static const fs::path folder = FreshFolder("hostile-template");
  static const PcTemplate pc_template = [] {
    PcTemplate laid_out = LayOutPc("diskette", folder, Ballast::kNone);
    std::atexit([] { fs::remove_all(folder); });
    return laid_out;
  }();
  return pc_template;
}

std::vector<pid_t> PidsIn(const fs::path& file) {
  std::vector<pid_t> pids;
  std::istringstream text(ReadHostFile(file));
  for (pid_t pid = 0; text >> pid;) pids.push_back(pid);
  return pids;
}

// A command interpreter for COMSPEC: `before` (shell lines), then the project's own.
fs::path WriteComspec(const fs::path& path, const std::string& before) {
  WriteHostFile(path, "#!/bin/sh\n" + before + "\nexec " +
                          ShellQuoted((fs::path(TELKARO_BIN_DIR) / "telkaro-command").string()) +
                          " \"$@\"\n");
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// A COMSPEC in `pc_folder` that starts a background process and notes its own process
// number and that process's in `pids` (whole, by a rename), then waits: `before` comes
// first (a trap, say).
std::string ComspecLeavingAProcess(const fs::path& pc_folder, const fs::path& pids,
                                   const std::string& before = "") {
  const std::string noted = ShellQuoted((pc_folder / "child.tmp").string());
  return WriteComspec(pc_folder / "comspec.sh", before + "sleep 30 &\necho $$ $! > " + noted +
                                                    "\nmv " + noted + " " +
                                                    ShellQuoted(pids.string()) + "\nwait")
      .string();
}

// Lost data: what a run leaves for the next one, two runs at once, and BBS paths that fold
// to the root of C:.
TEST(HostileRun, LostData) {
  const PcTemplate& pc_template = DisketteTemplate();
  const std::string keys = SweepKeys(pc_template);
  const std::string original = ReadHostFile(pc_template.pc / "c" / "AUTOEXEC.BAT");
  struct Case {
    const char* name;
    std::function<void(HostilePc&)> check;
  };
  const std::vector<Case> cases = {
      {"killed between the renames of AUTOEXEC.BAT, then run again",
       [&](HostilePc& pc) {
         if (!StraceUsable()) GTEST_SKIP() << "strace cannot trace here";
         const BoundedResult killed = RunBounded(pc.KilledAtRename(keys, 2));
         ASSERT_EQ(killed.exit_status, 128 + SIGKILL) << killed.err;
         ASSERT_FALSE(fs::exists(pc.C("AUTOEXEC.BAT")));
         ASSERT_EQ(ReadHostFile(pc.C("AUTOEXEC.ALT")), original);
         // The second run keeps the only copy of the user's file and says what is there.
         const BoundedResult again = RunBounded(pc.Run(keys));
         EXPECT_EQ(again.exit_status, 4) << again.err;
         EXPECT_EQ(ReadHostFile(pc.C("AUTOEXEC.ALT")), original);
         EXPECT_TRUE(fs::exists(pc.C("AUTOEXEC.NEU")));
         EXPECT_NE(again.out.find(" In C: fehlt die AUTOEXEC.BAT, dort liegt aber AUTOEXEC.ALT "
                                  "und AUTOEXEC.NEU."),
                   std::string::npos)
             << again.out;
       }},
      {"a second run while the first waits for a diskette",
       [&](HostilePc& pc) {
         // Part 2 is missing and waits are real: the first run holds its drives at the
         // diskette prompt until it is ended.
         fs::rename(pc.pc / "a" / "QVX325_2.IDX", pc.folder / "QVX325_2.IDX");
         BoundedRun first = pc.Run(Clear() + "C:\\BOX\n\n\n\n\n" + std::string(40, '\n'));
         first.environment.erase("TELKARO_NODELAY");
         bool second_done = false;
         first.send_when = [&second_done] { return second_done; };
         first.signal_number = SIGTERM;
         BoundedResult first_result;
         std::thread first_thread([&] { first_result = RunBounded(first); });
         while (!fs::exists(pc.folder / "screen")) std::this_thread::sleep_for(10ms);

         const BoundedResult second = RunBounded(pc.Run(keys));
         // Its message names the drive and the run that holds it, by a process id whose
         // current folder is the first run's start folder.
         const std::size_t at = second.err.find("process ");
         const int holder = at == std::string::npos ? 0 : std::atoi(second.err.c_str() + at + 8);
         std::error_code error;
         const fs::path holder_cwd =
             fs::read_symlink("/proc/" + std::to_string(holder) + "/cwd", error);
         second_done = true;
         first_thread.join();
         EXPECT_EQ(second.exit_status, 2) << second.err;
         EXPECT_NE(second.err.find("drive C: (" + (pc.pc / "c").string() + ") is in use"),
                   std::string::npos)
             << second.err;
         EXPECT_EQ(holder_cwd, pc.pc / "a") << second.err;
         EXPECT_EQ(second.out, "");
         EXPECT_TRUE(first_result.signal_sent);
         EXPECT_EQ(ReadHostFile(pc.C("AUTOEXEC.BAT")), original);
       }},
      {"two runs that share only a write-protected drive",
       [&](HostilePc& pc) {
         // A CD in G: for both; their other drives are folders of their own. The second
         // run installs undisturbed while the first waits.
         HostilePc other(pc.pc_template, "hostile-other");
         fs::create_directory(pc.folder / "cd");
         const std::string cd = ";G=" + (pc.folder / "cd").string() + ",ro";
         fs::rename(pc.pc / "a" / "QVX325_2.IDX", pc.folder / "QVX325_2.IDX");
         BoundedRun first = pc.Run(Clear() + "C:\\BOX\n\n\n\n\n" + std::string(40, '\n'));
         first.environment.erase("TELKARO_NODELAY");
         first.environment["TELKARO_DRIVES"] += cd;
         bool second_done = false;
         first.send_when = [&second_done] { return second_done; };
         first.signal_number = SIGTERM;
         std::thread first_thread([&] { RunBounded(first); });
         while (!fs::exists(pc.folder / "screen")) std::this_thread::sleep_for(10ms);
         BoundedRun second = other.Run(keys);
         second.environment["TELKARO_DRIVES"] += cd;
         const BoundedResult result = RunBounded(second);
         second_done = true;
         first_thread.join();
         EXPECT_EQ(result.exit_status, 3) << result.err;
         EXPECT_TRUE(fs::exists(other.C("BOX/TAMOBBS.USR")));
       }},
      {"C:\\BOX\\.. is too short",
       [&](HostilePc& pc) {
         const std::vector<std::string> before = pc.CRoot();
         const BoundedResult result = RunBounded(pc.Run(Clear() + "C:\\BOX\\..\n"));
         EXPECT_EQ(result.exit_status, 1);
         EXPECT_NE(result.out.find(" Ungültiger Pfad, geben Sie z.B. C:\\BOX an !"),
                   std::string::npos);
         EXPECT_EQ(pc.CRoot(), before);
       }},
      {"C:\\. is too short",
       [&](HostilePc& pc) {
         const std::vector<std::string> before = pc.CRoot();
         const BoundedResult result = RunBounded(pc.Run(Clear() + "C:\\.\n"));
         EXPECT_EQ(result.exit_status, 1);
         EXPECT_NE(result.out.find(" Ungültiger Pfad"), std::string::npos);
         EXPECT_EQ(pc.CRoot(), before);
       }},
      {"C:\\X\\..\\BBS installs into C:\\BBS",
       [&](HostilePc& pc) {
         std::string folded_keys = keys;
         folded_keys.replace(folded_keys.find("C:\\BOX"), 6, "C:\\X\\..\\BBS");
         const BoundedResult result = RunBounded(pc.Run(folded_keys));
         EXPECT_EQ(result.exit_status, 3) << result.err;
         EXPECT_TRUE(fs::exists(pc.C("BBS/TAMOBBS.USR")));
         EXPECT_FALSE(fs::exists(pc.C("X")));
         EXPECT_NE(ReadHostFile(pc.C("AUTOEXEC.BAT")).find("SET BOXPFAD=C:\\BBS\r\n"),
                   std::string::npos);
       }},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    HostilePc pc(pc_template, "hostile-lost");
    test_case.check(pc);
  }
}

// Escapes and hangs: link loops under the packer search, child programs that leave a
// process holding their output or that ignore Control-C.
TEST(HostileRun, LoopsAndChildren) {
  const PcTemplate& pc_template = DisketteTemplate();
  const std::string keys = SweepKeys(pc_template);
  struct Case {
    const char* name;
    std::function<void(HostilePc&)> check;
  };
  const std::vector<Case> cases = {
      {"two link loops and no ARJ",
       [&](HostilePc& pc) {
         fs::create_directory_symlink("..", pc.C("DOS/UP"));
         fs::create_directory_symlink("..", pc.C("UTIL/UP"));
         fs::remove(pc.C("UTIL/ARJ.EXE"));
         const BoundedResult result = RunBounded(pc.Run(""));
         EXPECT_FALSE(result.timed_out);
         EXPECT_EQ(result.exit_status, 4);
         EXPECT_NE(result.out.find(" Suche den ARJ-Packer... nicht gefunden!"), std::string::npos)
             << result.out;
         EXPECT_NE(result.out.find(" Suche den ZIP-Packer... gefunden in C:\\UTIL\n"),
                   std::string::npos)
             << result.out;
       }},
      {"a loop searched before the packers' folder",
       [&](HostilePc& pc) {
         fs::create_directory(pc.C("A"));
         fs::create_directory_symlink("..", pc.C("A/A"));
         const BoundedResult result = RunBounded(pc.Run(keys));
         EXPECT_EQ(result.exit_status, 3);
         EXPECT_NE(result.out.find(" Suche den ARJ-Packer... gefunden in C:\\UTIL\n"),
                   std::string::npos)
             << result.out;
         EXPECT_EQ(ReadHostFile(pc.C("AUTOEXEC.BAT")).find("C:\\A\\"), std::string::npos);
       }},
      {"each child leaves a process that holds its output",
       [&](HostilePc& pc) {
         // Without waiting for the child itself the run would wait 30 s per child; the
         // left processes end with their child.
         BoundedRun run = pc.Run(keys);
         run.environment["COMSPEC"] =
             WriteComspec(pc.folder / "comspec.sh",
                          "sleep 30 & echo $! >> " + ShellQuoted((pc.folder / "left").string()))
                 .string();
         run.limit = 40s;
         const BoundedResult result = RunBounded(run);
         EXPECT_FALSE(result.timed_out);
         EXPECT_EQ(result.exit_status, 3) << result.err;
         const std::vector<pid_t> left = PidsIn(pc.folder / "left");
         EXPECT_GE(left.size(), 4u);
         for (const pid_t pid : left) EXPECT_TRUE(ProcessEndsWithin(pid, 10s)) << pid;
       }},
      {"no process can be made for the first child",
       [&](HostilePc& pc) {
         if (!StraceUsable()) GTEST_SKIP() << "strace cannot trace here";
         // Said in the child's place as any other start that fails; without archive part 1
         // there is no unzip program, and the run ends with exit 1.
         BoundedRun run = pc.Run(keys);
         run.arguments.insert(run.arguments.begin(),
                              {"-f", "-qq", "-o", "/dev/null", "-e",
                               "inject=clone:error=EAGAIN:when=1", run.program.string()});
         run.program = "/usr/bin/strace";
         run.environment["ASAN_OPTIONS"] = "detect_leaks=0";  // no leak check under a tracer
         const BoundedResult result = RunBounded(run);
         EXPECT_EQ(result.exit_status, 1) << result.err;
         EXPECT_NE(result.out.find("telkaro: cannot start the command interpreter " +
                                   (fs::path(TELKARO_BIN_DIR) / "telkaro-command").string() +
                                   ": Resource temporarily unavailable\n"),
                   std::string::npos)
             << result.out;
       }},
      {"Control-C while a child that ignores it runs",
       [&](HostilePc& pc) {
         BoundedRun run = pc.Run(keys);
         const fs::path pids = pc.folder / "child";
         run.environment["COMSPEC"] = ComspecLeavingAProcess(pc.folder, pids, "trap '' INT\n");
         run.send_when = [pids] { return fs::exists(pids); };
         run.signal_number = SIGINT;
         const BoundedResult result = RunBounded(run);
         EXPECT_TRUE(result.signal_sent);
         EXPECT_EQ(result.exit_status, 128 + SIGINT) << result.err;
         const std::vector<pid_t> child = PidsIn(pids);
         ASSERT_EQ(child.size(), 2u);
         for (const pid_t pid : child) EXPECT_TRUE(ProcessEndsWithin(pid, 10s)) << pid;
       }},
      {"SIGUSR1 while a child that left a process runs",
       [&](HostilePc& pc) {
         // Any signal that ends the installer ends the child's whole group first.
         BoundedRun run = pc.Run(keys);
         const fs::path pids = pc.folder / "child";
         run.environment["COMSPEC"] = ComspecLeavingAProcess(pc.folder, pids);
         run.send_when = [pids] { return fs::exists(pids); };
         run.signal_number = SIGUSR1;
         const BoundedResult result = RunBounded(run);
         EXPECT_TRUE(result.signal_sent);
         EXPECT_EQ(result.exit_status, 128 + SIGUSR1) << result.err;
         const std::vector<pid_t> child = PidsIn(pids);
         ASSERT_EQ(child.size(), 2u);
         for (const pid_t pid : child) EXPECT_TRUE(ProcessEndsWithin(pid, 10s)) << pid;
       }},
      {"the installer killed outright while a child runs",
       [&](HostilePc& pc) {
         // No handler runs on SIGKILL: the child, in a session of its own, must still end.
         BoundedRun run = pc.Run(keys);
         const fs::path pids = pc.folder / "child";
         run.environment["COMSPEC"] =
             WriteComspec(pc.folder / "comspec.sh",
                          "echo $$ > " + ShellQuoted((pc.folder / "child.tmp").string()) + "\nmv " +
                              ShellQuoted((pc.folder / "child.tmp").string()) + " " +
                              ShellQuoted(pids.string()) + "\nexec sleep 30")
                 .string();
         run.send_when = [pids] { return fs::exists(pids); };
         run.signal_number = SIGKILL;
         const BoundedResult result = RunBounded(run);
         EXPECT_TRUE(result.signal_sent);
         EXPECT_EQ(result.exit_status, 128 + SIGKILL) << result.err;
         const std::vector<pid_t> child = PidsIn(pids);
         ASSERT_EQ(child.size(), 1u);
         EXPECT_TRUE(ProcessEndsWithin(child[0], 10s)) << child[0];
       }},
      {"Control-C typed on the terminal while a child that ignores SIGINT runs",
       [&](HostilePc& pc) {
         // Keys from the terminal: Control-C is a key, and no key is read while a child runs.
         BoundedRun run = pc.Run("");
         const fs::path pids = pc.folder / "child";
         run.environment["COMSPEC"] = ComspecLeavingAProcess(pc.folder, pids, "trap '' INT\n");
         run.environment["TERM"] = "xterm";
         run.environment.erase("TELKARO_KEYS");
         run.limit = 30s;
         bool answered = false, broken = false;
         std::string output;
         const int exit = RunOnTerminal(run, output, [&](int& master) {
           if (!answered && fs::exists(pc.folder / "screen")) {
             answered = write(master, "\r\r\r\r\r", 5) == 5;  // the path proposals
           } else if (answered && !broken && fs::exists(pids)) {
             broken = write(master, "\x03", 1) == 1;
           }
         });
         EXPECT_TRUE(broken);
         EXPECT_EQ(exit, 130);
         const std::vector<pid_t> child = PidsIn(pids);
         ASSERT_EQ(child.size(), 2u);
         for (const pid_t pid : child) EXPECT_TRUE(ProcessEndsWithin(pid, 10s)) << pid;
       }},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    HostilePc pc(pc_template, "hostile-loops");
    test_case.check(pc);
  }
}

// Settings that name the wrong kind of thing, and the messages of the start.
// Key input that cannot be a key script, or more of it than any installation needs, is
// refused with a message before anything is drawn: never read without end, never waited
// for without a word.
TEST(HostileRun, KeyInputWithoutBound) {
  const PcTemplate& pc_template = DisketteTemplate();
  const std::string limit = "1 MiB (1048576 bytes), the most a key script may hold";
  struct Case {
    const char* name;
    // Sets the run up; gives the message expected on standard error.
    std::function<std::string(HostilePc&, BoundedRun&)> set_up;
  };
  const std::vector<Case> cases = {
      {"TELKARO_KEYS=/dev/zero",
       [](HostilePc&, BoundedRun& run) {
         run.environment["TELKARO_KEYS"] = "/dev/zero";
         return std::string(
             "telkaro: TELKARO_KEYS names a device, not a key script file: "
             "/dev/zero");
       }},
      {"TELKARO_KEYS names a FIFO",
       [](HostilePc& pc, BoundedRun& run) {
         const fs::path fifo = pc.folder / "keys.fifo";
         EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
         run.environment["TELKARO_KEYS"] = fifo.string();
         return "telkaro: TELKARO_KEYS names a FIFO, not a key script file: " + fifo.string();
       }},
      {"TELKARO_KEYS names a folder",
       [](HostilePc& pc, BoundedRun& run) {
         run.environment["TELKARO_KEYS"] = pc.folder.string();
         return "telkaro: TELKARO_KEYS names a folder, not a key script file: " +
                pc.folder.string();
       }},
      {"an oversize key script file",
       [&](HostilePc& pc, BoundedRun& run) {
         const fs::path keys = pc.folder / "big.keys";
         WriteHostFile(keys, std::string(1024 * 1024 + 1, '\n'));
         run.environment["TELKARO_KEYS"] = keys.string();
         return "telkaro: the key script " + keys.string() + " is larger than " + limit;
       }},
      {"yes '' piped on standard input",
       [&](HostilePc&, BoundedRun& run) {
         run.environment.erase("TELKARO_KEYS");
         run.unset.push_back("TELKARO_KEYS");
         run.arguments.insert(run.arguments.begin(),
                              {"-c", "yes '' | exec \"$0\" \"$@\"", run.program.string()});
         run.program = "/bin/sh";
         return "telkaro: the keys on standard input come to more than " + limit +
                "; give fewer keys or a key script file (TELKARO_KEYS)";
       }},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    HostilePc pc(pc_template, "hostile-keys");
    BoundedRun run = pc.Run("");
    run.limit = 30s;
    const std::string message = test_case.set_up(pc, run);
    const BoundedResult result = RunBounded(run);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 2) << result.err;
    EXPECT_EQ(result.err, message + "\n");
    EXPECT_EQ(result.out, "");
  }
}

TEST(HostileRun, SettingsAndMessages) {
  const PcTemplate& pc_template = DisketteTemplate();
  const std::string keys = SweepKeys(pc_template);
  struct Case {
    const char* name;
    std::function<void(HostilePc&)> check;
  };
  const std::vector<Case> cases = {
      {"a relative COMSPEC",
       [&](HostilePc& pc) {
         // Named from the start folder; the children start in C:\BOX.
         BoundedRun run = pc.Run(keys);
         WriteComspec(pc.pc / "comspec.sh",
                      "echo ran >> " + ShellQuoted((pc.folder / "ran").string()));
         run.environment["COMSPEC"] = "../comspec.sh";
         const BoundedResult result = RunBounded(run);
         EXPECT_EQ(result.exit_status, 3) << result.err;
         EXPECT_EQ(ReadHostFile(pc.folder / "ran").substr(0, 8), "ran\nran\n");
       }},
      {"a COMSPEC that cannot be used",
       [&](HostilePc&) {
         // The own interpreter runs the children (without them no installation completes),
         // and standard error says so once.
         for (const char* kind : {"missing", "a folder", "not executable"}) {
           SCOPED_TRACE(kind);
           HostilePc fresh(pc_template, "hostile-comspec");
           const fs::path plain = fresh.folder / "plain.sh";
           WriteHostFile(plain, "#!/bin/sh\n");
           fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
           const std::string kind_text = kind;
           const fs::path comspec = kind_text == "missing"    ? fresh.folder / "missing"
                                    : kind_text == "a folder" ? fresh.folder
                                                              : plain;
           const std::string why = kind_text == "missing"    ? "does not exist"
                                   : kind_text == "a folder" ? "is a folder"
                                                             : "is not executable";
           BoundedRun run = fresh.Run(keys);
           run.environment["COMSPEC"] = comspec.string();
           const BoundedResult result = RunBounded(run);
           EXPECT_EQ(result.exit_status, 3) << result.err;
           const std::string note = "telkaro: COMSPEC=" + comspec.string() + " " + why +
                                    "; the child programs run with telkaro's own command "
                                    "interpreter ";
           const std::size_t at = result.err.find(note);
           EXPECT_NE(at, std::string::npos) << result.err;
           EXPECT_EQ(result.err.rfind(note), at) << result.err;  // once
         }
       }},
      {"TERM is not set",
       [&](HostilePc& pc) {
         BoundedRun run = pc.Run("");
         run.environment.erase("TELKARO_KEYS");
         run.unset.push_back("TERM");
         run.limit = 30s;
         std::string output;
         EXPECT_EQ(RunOnTerminal(run, output, [](int&) {}), 2);
         EXPECT_NE(output.find("TERM is not set"), std::string::npos) << output;
       }},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    HostilePc pc(pc_template, "hostile-settings");
    test_case.check(pc);
  }
}

// `drives` with C: on `folders` (its options kept).
std::string WithCOn(const std::string& drives, const std::string& folders) {
  std::string result;
  std::istringstream parts(drives);
  for (std::string entry; std::getline(parts, entry, ';');) {
    if (entry.starts_with("C=")) {
      const std::size_t comma = entry.find(',');
      entry = "C=" + folders + (comma == std::string::npos ? "" : entry.substr(comma));
    }
    result += (result.empty() ? "" : ";") + entry;
  }
  return result;
}

// Drive folders changed under a run or shared with another: the diskette drive's folder
// replaced while the prompt waits, a later medium of a writable set that a second run
// wants, and a C: folder whose name holds a '+'.
TEST(HostileRun, DriveFolders) {
  const PcTemplate& pc_template = DisketteTemplate();
  const std::string keys = SweepKeys(pc_template);
  struct Case {
    const char* name;
    std::function<void(HostilePc&)> check;
  };
  const std::vector<Case> cases = {
      {"the diskette drive's folder replaced while the prompt waits",
       [&](HostilePc& pc) {
         // Part 2 is missing. At its prompt the folder A: names is moved away and a new one
         // made in its place, with every part: the next look of the prompt finds it there.
         const fs::path a = pc.pc / "a";
         fs::rename(a / "QVX325_2.IDX", pc.folder / "QVX325_2.IDX");
         std::string prompt_keys = keys;
         prompt_keys.insert(prompt_keys.find("Hans"), "\n");  // ignored by the prompt
         BoundedRun run = pc.Run(prompt_keys);
         run.environment.erase("TELKARO_NODELAY");
         std::atomic<bool> done = false;
         std::thread swapper([&] {
           while (!done && ReadHostFile(pc.folder / "screen").find("QVX325_2.IDX in A:") ==
                               std::string::npos) {
             std::this_thread::sleep_for(10ms);
           }
           if (done) return;
           fs::rename(a, pc.pc / "a.old");
           fs::create_directory(a);
           for (const fs::directory_entry& entry : fs::directory_iterator(pc.pc / "a.old")) {
             fs::copy(entry.path(), a / entry.path().filename(), fs::copy_options::recursive);
           }
           fs::copy_file(pc.folder / "QVX325_2.IDX", a / "QVX325_2.IDX");
         });
         const BoundedResult result = RunBounded(run);
         done = true;
         swapper.join();
         EXPECT_EQ(result.exit_status, 3) << result.err << result.out;
         EXPECT_TRUE(fs::exists(pc.C("BOX/TAMOBBS.USR")));
       }},
      {"a later medium of a writable set while its run waits",
       [&](HostilePc& pc) {
         // C: of the first run is its C: folder and a second medium; a second run whose C: is
         // that second medium ends at once, though the medium is not in.
         HostilePc other(pc.pc_template, "hostile-other");
         const fs::path second_medium = pc.folder / "c2";
         fs::create_directory(second_medium);
         fs::rename(pc.pc / "a" / "QVX325_2.IDX", pc.folder / "QVX325_2.IDX");
         BoundedRun first = pc.Run(Clear() + "C:\\BOX\n\n\n\n\n" + std::string(40, '\n'));
         first.environment.erase("TELKARO_NODELAY");
         first.environment["TELKARO_DRIVES"] =
             WithCOn(first.environment["TELKARO_DRIVES"],
                     (pc.pc / "c").string() + "+" + second_medium.string());
         bool second_done = false;
         first.send_when = [&second_done] { return second_done; };
         first.signal_number = SIGTERM;
         std::thread first_thread([&] { RunBounded(first); });
         while (!fs::exists(pc.folder / "screen")) std::this_thread::sleep_for(10ms);
         BoundedRun second = other.Run(keys);
         second.environment["TELKARO_DRIVES"] =
             WithCOn(second.environment["TELKARO_DRIVES"], second_medium.string());
         const BoundedResult result = RunBounded(second);
         second_done = true;
         first_thread.join();
         EXPECT_EQ(result.exit_status, 2) << result.err;
         EXPECT_NE(result.err.find("drive C: (" + second_medium.string() + ") is in use"),
                   std::string::npos)
             << result.err;
         EXPECT_TRUE(fs::is_empty(second_medium));
       }},
      {"C: on a folder whose name holds a '+'",
       [&](HostilePc& pc) {
         // pc+PROT is one folder to the installer (no PROT where it starts), and to the
         // children too, which start in C:\BOX, where an earlier installation left PROT.
         const fs::path plus = pc.pc / "x" / "pc+PROT";
         fs::create_directories(pc.pc / "x" / "pc");
         fs::rename(pc.pc / "c", plus);
         fs::create_directories(plus / "BOX/PROT");
         BoundedRun run = pc.Run(keys);
         run.environment["TELKARO_DRIVES"] =
             WithCOn(run.environment["TELKARO_DRIVES"], plus.string());
         const BoundedResult result = RunBounded(run);
         EXPECT_EQ(result.exit_status, 3) << result.err;
         EXPECT_TRUE(fs::is_empty(pc.pc / "x" / "pc"));
         EXPECT_TRUE(fs::exists(plus / "BOX/PROT/README.TXT"));  // unpacked by a child
         EXPECT_TRUE(fs::exists(plus / "BOX/TAMOBBS.USR"));
       }},
  };
  for (const Case& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    HostilePc pc(pc_template, "hostile-folders");
    test_case.check(pc);
  }
}

// The signals a shell's background job starts with ignored, and a child that dies of a
// signal. A child started by the installer sends each of those signals to itself and to the
// installer (its parent) before it runs the project's own interpreter.
TEST(HostileRun, SignalsOfChildren) {
  const PcTemplate& pc_template = DisketteTemplate();
  const std::string keys = SweepKeys(pc_template);
  // SIGCHLD too, which the installer must not keep ignored: the kernel would reap its
  // children before it waits for them.
  const std::string ignored = "QUIT INT HUP TERM PIPE CHLD";
  std::map<std::string, std::string> plain_run;
  {
    HostilePc pc(pc_template, "hostile-signals");
    const BoundedResult result = RunBounded(pc.Run(keys));
    ASSERT_EQ(result.exit_status, 3) << result.err;
    plain_run = Contents(pc.pc, {"c"});
  }
  for (const bool watched : {false, true}) {
    SCOPED_TRACE(watched ? "recorded with --changes" : "a plain run");
    HostilePc pc(pc_template, "hostile-signals");
    BoundedRun run = pc.Run(keys);
    if (watched)
      run.arguments.insert(run.arguments.begin(), {"--changes", (pc.folder / "changes").string()});
    run.arguments.insert(
        run.arguments.begin(),
        {"-c", "trap '' " + ignored + "; exec \"$0\" \"$@\"", run.program.string()});
    run.program = "/bin/bash";  // dash sets no trap on SIGCHLD
    run.environment["COMSPEC"] =
        WriteComspec(pc.folder / "comspec.sh", "for s in " + ignored +
                                                   "; do kill -$s $$ $PPID; done\necho \"$1\" >> " +
                                                   ShellQuoted((pc.folder / "ran").string()))
            .string();
    const BoundedResult result = RunBounded(run);
    EXPECT_EQ(result.exit_status, 3) << result.err;
    EXPECT_EQ(result.err, "");
    // Every child lived through them and did its work: the run wrote what a plain one writes.
    EXPECT_NE(ReadHostFile(pc.folder / "ran").find("/C MEN.BAT\n"), std::string::npos);
    EXPECT_TRUE(Contents(pc.pc, {"c"}) == plain_run);
  }

  // A child killed by a signal (as by a user's kill or the memory limit) did not do its
  // work: the run ends there with exit 1 and says which child died of what; no other child
  // runs after it.
  struct Killed {
    const char* command;  // the child's command line
    const char* signal;
  };
  for (const Killed& killed :
       {Killed{"/C QVX325_2.EXE -o >NUL", "QUIT"}, Killed{"/C MEN.BAT", "KILL"}}) {
    SCOPED_TRACE(killed.command);
    HostilePc pc(pc_template, "hostile-signals");
    BoundedRun run = pc.Run(keys);
    const std::string ran = ShellQuoted((pc.folder / "ran").string());
    run.environment["COMSPEC"] =
        WriteComspec(pc.folder / "comspec.sh",
                     "echo \"$1\" >> " + ran + "\nif [ \"$1\" = '" + killed.command +
                         "' ]; then ulimit -c 0; kill -" + killed.signal + " $$; fi")
            .string();
    const BoundedResult result = RunBounded(run);
    EXPECT_EQ(result.exit_status, 1) << result.err;
    EXPECT_EQ(result.err, "telkaro: the command interpreter " +
                              (pc.folder / "comspec.sh").string() + " was killed by SIG" +
                              killed.signal + " while it ran \"" + killed.command +
                              "\"; the installation stops here and is incomplete\n");
    const std::string children = ReadHostFile(pc.folder / "ran");
    EXPECT_EQ(children.substr(children.size() - std::strlen(killed.command) - 1),
              std::string(killed.command) + "\n");
    EXPECT_EQ(result.out.find("neu gestartet"), std::string::npos) << result.out;
  }
}

}  // namespace
}  // namespace telkaro::test
