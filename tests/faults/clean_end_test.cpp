// Runs that end early from the outside: a key script that is cut short, holds binary bytes,
// very long lines or an unknown key name, Control-C typed at a question, the terminal
// hanging up while the installer waits for a key, an interrupt (SIGINT), and a
// screen dump path that cannot be written. Each ends within its time bound, with the
// documented exit status, without a sanitizer report and without writing beside the
// drive folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/faults/sweep_pc.h"
#include "tests/support/bounded_run.h"
#include "tests/support/run_process.h"
#include "tests/support/tmux_session.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;

std::string Clear() {
  std::string keys;
  for (int i = 0; i < 45; ++i) keys += "<BS>";
  return keys;
}

struct CleanEndCase {
  const char* name;
  std::string keys;       // the key script; empty: keys from an open pipe
  int signal_number = 0;  // sent once the installer waits for its first key
  bool unwritable_screen = false;
  std::vector<int> exits;  // the documented statuses this case may end with
  std::string said;        // on standard error or in the transcript
};

TEST(CleanEnd, EveryWayOutEndsWithItsStatus) {
  const std::string path_answers = Clear() + "C:\\BOX\n\n\n\n\n";
  const std::vector<CleanEndCase> cases = {
      {.name = "script cut short at a question",
       .keys = "\n\n",
       .exits = {4},
       .said = "has no keys left"},
      {.name = "script cut short in the sysop questions",
       .keys = path_answers + "Hans\nMei",
       .exits = {4},
       .said = "has no keys left"},
      {.name = "binary bytes as the BBS path",
       .keys = Clear() + std::string("\x01\x02\x7f\xfe\xff\x80\x1b\x07\x08\t", 10) + "\n",
       .exits = {1, 4}},
      {.name = "a very long line as the BBS path",
       .keys = Clear() + std::string(200000, 'Q') + "\n",
       .exits = {1}},
      {.name = "a very long line as the sysop name",
       .keys = path_answers + std::string(200000, 'x') + "\n",
       .exits = {4},
       .said = "has no keys left"},
      {.name = "an unknown key name", .keys = "<Hupe>\n", .exits = {2}, .said = "is no key name"},
      {.name = "a lone < at the end", .keys = "\n\n<", .exits = {2}, .said = "is no key name"},
      {.name = "Control-C at the first question", .keys = "\x03", .exits = {130}},
      {.name = "Control-C at the sysop questions", .keys = path_answers + "Ha\x03", .exits = {130}},
      {.name = "SIGINT while the piped keys are read", .signal_number = SIGINT, .exits = {130}},
      {.name = "screen dump path cannot be written",
       .unwritable_screen = true,
       .exits = {3},
       .said = "TELKARO_SCREEN: cannot write"},
  };
  const fs::path template_folder = FreshFolder("clean-end-template");
  const PcTemplate pc_template = LayOutPc("diskette", template_folder, Ballast::kNone);
  for (const CleanEndCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const fs::path folder = FreshFolder("clean-end");
    const fs::path pc = CopyPc(pc_template, folder);
    const std::set<std::string> top_before = TopEntries(pc);
    const fs::path screen =
        test_case.unwritable_screen ? folder / "missing" / "screen" : folder / "screen";
    BoundedRun run;
    run.program = fs::path(TELKARO_BIN_DIR) / "telkaro";
    run.arguments = pc_template.arguments;
    run.environment = {{"TELKARO_DRIVES", DriveMap(pc_template, pc, "")},
                       {"TELKARO_SCREEN", screen.string()},
                       {"TELKARO_CLOCK", "2026-03-05T14:05:09"},
                       {"TELKARO_NODELAY", "1"}};
    run.unset = {"COMSPEC", "TELKARO_RECORD", "TELKARO_KEYS"};
    run.working_folder = pc / "a";
    // A bound against hangs, not a speed check: the 200,000-key line rewrites the screen
    // dump at every key and took over 30 s under ASan with every core busy.
    run.limit = std::chrono::seconds(120);
    if (test_case.unwritable_screen) {
      WriteHostFile(folder / "keys", SweepKeys(pc_template));
      run.environment["TELKARO_KEYS"] = (folder / "keys").string();
    } else if (!test_case.keys.empty()) {
      WriteHostFile(folder / "keys", test_case.keys);
      run.environment["TELKARO_KEYS"] = (folder / "keys").string();
    }
    if (test_case.signal_number != 0) {
      // The first key wait rewrites the screen dump; the signal follows it, or comes after
      // two seconds when the installer is still reading its keys from the pipe.
      const auto start = std::chrono::steady_clock::now();
      run.send_when = [screen, start] {
        return fs::exists(screen) ||
               std::chrono::steady_clock::now() - start > std::chrono::seconds(2);
      };
      run.signal_number = test_case.signal_number;
    }
    const BoundedResult result = RunBounded(run);
    std::printf("%-42s exit %3d%s\n", test_case.name, result.exit_status,
                result.timed_out ? " (timed out)" : "");
    EXPECT_FALSE(result.timed_out);
    EXPECT_FALSE(SanitizerReport(result.err)) << result.err;
    EXPECT_NE(std::find(test_case.exits.begin(), test_case.exits.end(), result.exit_status),
              test_case.exits.end())
        << "exit " << result.exit_status << "\n"
        << result.err << result.out.substr(0, 2000);
    if (test_case.signal_number != 0) {
      EXPECT_TRUE(result.signal_sent);
    }
    if (!test_case.said.empty()) {
      EXPECT_NE((result.err + result.out).find(test_case.said), std::string::npos) << result.err;
    }
    if (test_case.unwritable_screen) {
      EXPECT_FALSE(fs::exists(folder / "missing"));
      EXPECT_EQ(result.err.find("TELKARO_SCREEN"), result.err.rfind("TELKARO_SCREEN"))
          << "the problem is told once";
    }
    EXPECT_EQ(TopEntries(pc), top_before);
    RunCommand({"chmod", "-R", "u+w", folder.string()});
    fs::remove_all(folder);
  }
  std::fflush(stdout);
  fs::remove_all(template_folder);
}

TEST(CleanEnd, OnATerminal) {
  const fs::path template_folder = FreshFolder("terminal-template");
  const PcTemplate pc_template = LayOutPc("diskette", template_folder, Ballast::kNone);
  struct TerminalCase {
    const char* name;
    std::function<void(int&)> act;
    int exit;
  };
  const std::vector<TerminalCase> cases = {
      {"the terminal hangs up at a question",
       [](int& master) {
         close(master);
         master = -1;
       },
       4},
      {"Control-C typed at a question",
       [](int& master) { [[maybe_unused]] const ssize_t sent = write(master, "\x03", 1); }, 130},
  };
  for (const TerminalCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const fs::path folder = FreshFolder("terminal");
    const fs::path pc = CopyPc(pc_template, folder);
    BoundedRun run;
    run.program = fs::path(TELKARO_BIN_DIR) / "telkaro";
    run.arguments = pc_template.arguments;
    run.environment = {{"TERM", "xterm"},
                       {"TELKARO_DRIVES", DriveMap(pc_template, pc, "")},
                       {"TELKARO_SCREEN", (folder / "screen").string()},
                       {"TELKARO_NODELAY", "1"}};
    run.unset = {"TELKARO_KEYS", "TELKARO_RECORD", "COMSPEC"};
    run.working_folder = pc / "a";
    run.limit = std::chrono::seconds(30);
    // Once the installer waits for its first key (the screen dump is there), the case acts.
    bool acted = false;
    std::string output;
    const int exit = RunOnTerminal(run, output, [&](int& master) {
      if (!acted && fs::exists(folder / "screen")) {
        test_case.act(master);
        acted = true;
      }
    });
    std::printf("%-42s exit %3d\n", test_case.name, exit);
    EXPECT_EQ(exit, test_case.exit);
    fs::remove_all(folder);
  }
  std::fflush(stdout);
  fs::remove_all(template_folder);
}

// Without TELKARO_KEYS a piped standard input is read as the key script before the
// console is set up; a hang-up while the installer still reads the pipe ends it with the
// documented exit 4, not by the signal.
TEST(CleanEnd, HangUpWhileReadingPipedKeys) {
  const fs::path folder = FreshFolder("piped-hang-up");
  const PcTemplate pc_template = LayOutPc("diskette", folder, Ballast::kNone);
  BoundedRun run;
  run.program = fs::path(TELKARO_BIN_DIR) / "telkaro";
  run.arguments = pc_template.arguments;
  run.environment = {{"TELKARO_DRIVES", DriveMap(pc_template, pc_template.pc, "")},
                     {"TELKARO_NODELAY", "1"}};
  run.unset = {"COMSPEC", "TELKARO_RECORD", "TELKARO_KEYS"};
  run.working_folder = pc_template.pc / "a";
  run.limit = std::chrono::seconds(30);
  const auto start = std::chrono::steady_clock::now();
  run.send_when = [start] {
    return std::chrono::steady_clock::now() - start > std::chrono::seconds(2);
  };
  run.signal_number = SIGHUP;
  const BoundedResult result = RunBounded(run);
  EXPECT_TRUE(result.signal_sent);
  EXPECT_EQ(result.exit_status, 4);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace telkaro::test
