// The built telkaro as a process: the start parameter check, the screen dump of the start
// screen, and an early end seen from outside (exit status, message, files left alone).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/run_process.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;

// A demo PC of three empty drives in a fresh temporary folder.
struct ProcessPc {
  fs::path root;
  ProcessPc() {
    root = fs::temp_directory_path() /
           ("telkaro-process-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(root);
    for (const char* drive : {"a", "c", "d"}) fs::create_directories(root / drive);
  }
  ~ProcessPc() { fs::remove_all(root); }
  std::string Drives() const {
    return "A=" + (root / "a").string() + ";C=" + (root / "c").string() +
           ",size=40M;D=" + (root / "d").string() + ",size=1M";
  }
  ProcessResult Run(const std::vector<std::string>& arguments, const std::string& keys) const {
    WriteHostFile(root / "keys", keys);
    return RunProcess(TELKARO_BINARY, arguments,
                      {{"TELKARO_DRIVES", Drives()},
                       {"TELKARO_KEYS", (root / "keys").string()},
                       {"TELKARO_SCREEN", (root / "screen").string()},
                       {"TELKARO_CLOCK", "2026-03-05T14:05:09"},
                       {"TELKARO_NODELAY", "1"}},
                      root / "a");
  }
  static inline int counter = 0;
};

std::vector<std::string> DumpLines(const std::string& dump) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < dump.size()) {
    std::size_t end = dump.find('\n', start);
    if (end == std::string::npos) end = dump.size();
    lines.push_back(dump.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(Process, WithoutBatchItTellsHowToStart) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"batch"}, {"BATCHX"}}) {
    SCOPED_TRACE(arguments.empty() ? "(none)" : arguments[0]);
    ProcessPc pc;
    ProcessResult result = pc.Run(arguments, "");
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out,
              "Loading TELKARO.EXE...\n"
              "Starten Sie die Erstinstallation der QUVIX v3.25 mit INSTALL.BAT !\n\n");
    EXPECT_TRUE(fs::is_empty(pc.root / "c"));
  }
}

TEST(Process, BatchDrawsTitleAndWarnings) {
  for (const char* parameter : {"BATCH", "Batch"}) {
    SCOPED_TRACE(parameter);
    ProcessPc pc;
    // No keys: the run stops at the first question (keys ran out, exit 4).
    ProcessResult result = pc.Run({parameter}, "");
    EXPECT_EQ(result.exit_status, 4) << result.err;
    std::vector<std::string> dump = DumpLines(ReadHostFile(pc.root / "screen"));
    ASSERT_EQ(dump.size(), 51u);
    EXPECT_EQ(dump[0].substr(0, 51), " [Grund-Installation]  QUVIX-Mailboxprogramm v3.25 ");
    std::string red_row;
    for (int column = 0; column < 80; ++column) red_row += "4F";
    EXPECT_EQ(dump[26], red_row);
    EXPECT_EQ(dump[2],
              " Abbrechen können Sie mit CONTROL-BREAK (Strg-Pause)" + std::string(28, ' '));
    for (int row = 3; row <= 9; ++row) EXPECT_EQ(dump[26 + row - 1].substr(0, 2), "1E") << row;
    EXPECT_NE(ReadHostFile(pc.root / "screen").find(" Der Pfad für die Box-Soft ist : C:\\BOX"),
              std::string::npos);
  }
}

TEST(Process, EarlyEndWithMessageAndExitCode) {
  ProcessPc pc;
  // "C:\" is no BBS directory: exit 1 with the message, nothing created on C:.
  ProcessResult result = pc.Run({"BATCH"}, "<BS><BS><BS><BS><BS><BS>C:\\\n");
  EXPECT_EQ(result.exit_status, 1) << result.err;
  EXPECT_NE(result.out.find(" Ungültiger Pfad, geben Sie z.B. C:\\BOX an !"), std::string::npos)
      << result.out;
  EXPECT_TRUE(fs::is_empty(pc.root / "c"));
}

TEST(Process, HostOptionsHelpVersionAndRefusal) {
  ProcessPc pc;
  // --help and --version (and their short forms) need no drive map and leave the PC alone;
  // a text that cannot be written out ends with status 2 and says so.
  const std::map<std::string, std::string> no_drives = {{"TELKARO_DRIVES", ""}};
  struct Case {
    std::string option;
    bool full_output;  // standard output on /dev/full
    int status;
    std::string out_start;
    std::string err_start;
  };
  const std::string usage = "Usage: telkaro [OPTION...] BATCH [CdAreaList]\n";
  const std::string no_space = "telkaro: cannot write to standard output: No space left";
  const Case cases[] = {
      {"--help", false, 0, usage, ""},         {"-h", false, 0, usage, ""},
      {"--version", false, 0, "telkaro ", ""}, {"-V", false, 0, "telkaro ", ""},
      {"--help", true, 2, "", no_space},       {"-h", true, 2, "", no_space},
      {"--version", true, 2, "", no_space},    {"-V", true, 2, "", no_space},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option + (c.full_output ? " >/dev/full" : ""));
    const ProcessResult result =
        c.full_output
            ? RunProcess("/bin/sh",
                         {"-c", "exec \"$0\" \"$1\" >/dev/full", TELKARO_BINARY, c.option},
                         no_drives, pc.root / "a")
            : RunProcess(TELKARO_BINARY, {c.option}, no_drives, pc.root / "a");
    EXPECT_EQ(result.exit_status, c.status) << result.err;
    EXPECT_TRUE(result.out.starts_with(c.out_start)) << result.out;
    EXPECT_TRUE(result.err.starts_with(c.err_start)) << result.err;
    if (c.err_start.empty()) {
      EXPECT_EQ(result.err, "");
    }
    if (c.out_start == usage) {
      for (const char* part : {"--dosbox-conf FILE", "--reboot=dosbox", "-V, --version",
                               "TELKARO_DRIVES", "TELKARO_REBOOT", "Exit status:"}) {
        EXPECT_NE(result.out.find(part), std::string::npos) << part;
      }
    } else if (!c.out_start.empty()) {
      EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << result.out;
    }
  }
  EXPECT_TRUE(fs::is_empty(pc.root / "c"));

  // An unknown option: refused with the usage before anything is drawn, even with a good
  // drive map and BATCH.
  ProcessResult refused = pc.Run({"--frobnicate", "BATCH"}, "");
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_TRUE(refused.err.starts_with("telkaro: unknown option \"--frobnicate\"\n\nUsage: "))
      << refused.err;
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(fs::exists(pc.root / "screen"));
  EXPECT_TRUE(fs::is_empty(pc.root / "c"));
}

}  // namespace
}  // namespace telkaro::test
