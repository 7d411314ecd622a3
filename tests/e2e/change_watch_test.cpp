// The record (--changes) and the plan (--plan, a preview's standard output) of a watched
// run, written however the run ends and never where they would destroy something: the
// built installer on demo PCs, ended by outside signals, and given output names a run
// must refuse.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/demo_pc.h"
#include "tests/support/run_process.h"
#include "tests/support/tmux_session.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/telkaro-watch-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Starts the installer through a shell that notes the installer's process id first (the
// shell becomes the installer), with a command interpreter that writes CHILDLOG.TXT in its
// folder and then sends `signal_name` to that process id, as a user or a service manager
// would from outside, and waits for the run to end.
ProcessResult InstallSignalledFromOutside(const DemoPc& pc, const fs::path& out,
                                          const std::string& signal_name,
                                          const std::vector<std::string>& options) {
  const fs::path pid_file = out / "pid";
  const fs::path script = out / "comspec";
  WriteHostFile(script, "#!/bin/sh\nprintf 'x\\r\\n' >CHILDLOG.TXT\nkill -" + signal_name +
                            " \"$(cat " + ShellQuoted(pid_file.string()) +
                            ")\"\nwhile kill -0 $PPID 2>/dev/null; do sleep 0.02; done\n");
  fs::permissions(script, fs::perms::owner_all);
  WriteHostFile(pc.root() / "keys", DemoKeys("diskette"));
  std::map<std::string, std::string> environment = pc.InstallEnvironment();
  environment["COMSPEC"] = script.string();
  environment["TMPDIR"] = (out / "tmp").string();
  std::string command = "echo $$ >" + ShellQuoted(pid_file.string()) + " && exec " +
                        ShellQuoted((fs::path(TELKARO_BIN_DIR) / "telkaro").string());
  for (const std::string& argument : options) command += " " + ShellQuoted(argument);
  for (const std::string& argument : pc.arguments()) command += " " + ShellQuoted(argument);
  return RunProcess("/bin/sh", {"-c", command}, environment, pc.start());
}

struct SignalCase {
  const char* signal_name;
  bool preview;
  int exit_status;     // as the unwatched installer ends on the signal
  const char* ending;  // how the record and the plan say it ended
};

void PrintTo(const SignalCase& param, std::ostream* out) {
  *out << param.signal_name << (param.preview ? " preview" : " real run");
}

class EndedBySignal : public ::testing::TestWithParam<SignalCase> {};

// The record and the plan hold what the run did until the signal (the interpreter's file
// included), the preview's overlays and temporary folder are gone, the drives of a preview
// are as they were, and the run ends as it would unwatched.
TEST_P(EndedBySignal, StillWritesTheRecordAndThePlanAndRemovesTheOverlays) {
  const SignalCase& param = GetParam();
  DemoPc pc("diskette");
  TempFolder out;
  fs::create_directories(out.path() / "tmp");
  const std::map<std::string, std::string> before = pc.Snapshot();
  std::vector<std::string> options = {"--changes", (out.path() / "changes").string(), "--plan",
                                      (out.path() / "plan").string()};
  if (param.preview) options.insert(options.begin(), "--preview");
  const ProcessResult result =
      InstallSignalledFromOutside(pc, out.path(), param.signal_name, options);
  EXPECT_EQ(result.exit_status, param.exit_status) << result.err;
  const std::string record = ReadHostFile(out.path() / "changes");
  const std::string plan = ReadHostFile(out.path() / "plan");
  // The interpreter's first command runs in C:\BOX, which the installer made.
  const std::string child_file = (pc.Drive('C') / "BOX" / "CHILDLOG.TXT").string();
  EXPECT_NE(record.find(std::string("; ") + param.ending + "\n"), std::string::npos) << record;
  EXPECT_NE(record.find("  " + child_file + "\n"), std::string::npos) << record;
  EXPECT_NE(plan.find("  + C:\\BOX\\ "), std::string::npos) << plan;
  EXPECT_EQ(Names(out.path()),
            (std::vector<std::string>{"changes", "comspec", "pid", "plan", "tmp"}));
  if (param.preview) {
    EXPECT_EQ(pc.Snapshot(), before);
    EXPECT_TRUE(fs::is_empty(out.path() / "tmp")) << "the overlay's temporary folder is left";
    EXPECT_NE(plan.find(std::string("Preview (") + param.ending + "): nothing was written."),
              std::string::npos)
        << plan;
    EXPECT_NE(result.out.find(plan), std::string::npos) << result.out;
  } else {
    EXPECT_TRUE(fs::exists(child_file));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndedBySignal,
    ::testing::Values(SignalCase{"TERM", true, 128 + SIGTERM, "ended by SIGTERM"},
                      SignalCase{"HUP", true, 4, "exit status 4"},
                      SignalCase{"INT", true, 130, "exit status 130"},
                      SignalCase{"TERM", false, 128 + SIGTERM, "ended by SIGTERM"}),
    [](const auto& info) {
      return std::string(info.param.signal_name) + (info.param.preview ? "_preview" : "_real");
    });

struct RefusalCase {
  const char* name;
  bool preview;
  // The options and environment, with $C for drive C:'s folder, $A for A:'s, $OUT for a
  // folder outside the drives that holds a FIFO "fifo" and a file "kept".
  std::vector<std::string> options;
  std::map<std::string, std::string> environment;
  const char* message;
};

void PrintTo(const RefusalCase& param, std::ostream* out) {
  *out << param.name;
}

class RefusedOutput : public ::testing::TestWithParam<RefusalCase> {};

// Refused before anything starts (exit 2, the reason named): no drive and no file outside
// changes, an existing file named as an output included, and nothing is left beside it.
TEST_P(RefusedOutput, EndsBeforeAnythingIsWritten) {
  const RefusalCase& param = GetParam();
  DemoPc pc("diskette");
  TempFolder out;
  ASSERT_EQ(mkfifo((out.path() / "fifo").c_str(), 0600), 0);
  WriteHostFile(out.path() / "kept", "the user's own file\n");
  const auto expanded = [&](std::string text) {
    text = ReplacedAll(text, "$C", pc.Drive('C').string());
    text = ReplacedAll(text, "$A", pc.Drive('A').string());
    return ReplacedAll(text, "$OUT", out.path().string());
  };
  std::vector<std::string> options;
  if (param.preview) options.push_back("--preview");
  for (const std::string& option : param.options) options.push_back(expanded(option));
  std::map<std::string, std::string> environment{{"TMPDIR", out.path().string()}};
  for (const auto& [name, value] : param.environment) environment[name] = expanded(value);
  const std::map<std::string, std::string> before = pc.Snapshot();
  const ProcessResult result = pc.Install(DemoKeys("diskette"), options, environment);
  EXPECT_EQ(result.exit_status, 2) << result.err;
  EXPECT_NE(result.err.find(param.message), std::string::npos) << result.err;
  EXPECT_EQ(pc.Snapshot(), before);
  EXPECT_EQ(ReadHostFile(out.path() / "kept"), "the user's own file\n");
  EXPECT_EQ(Names(out.path()), (std::vector<std::string>{"fifo", "kept"}));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, RefusedOutput,
    ::testing::Values(
        RefusalCase{"RecordOverAFileOfTheDrive",
                    true,
                    {"--changes", "$C/AUTOEXEC.BAT"},
                    {},
                    "lies on drive C:"},
        RefusalCase{"PlanByARelativeNameInTheStartFolder",
                    true,
                    {"--plan", "PLAN.TXT"},
                    {},
                    "lies on drive A:"},
        RefusalCase{"ScreenDumpOnADrive",
                    true,
                    {},
                    {{"TELKARO_SCREEN", "$C/SCREEN.TXT"}},
                    "the screen dump (TELKARO_SCREEN) file"},
        RefusalCase{
            "RecordingOnADrive", true, {}, {{"TELKARO_RECORD", "$C/REC.TXT"}}, "lies on drive C:"},
        RefusalCase{"PlanAndRecordInOneFile",
                    false,
                    {"--plan", "$OUT/kept", "--changes", "$OUT/./kept"},
                    {},
                    "--plan and --changes name the same file"},
        RefusalCase{
            "PlanIntoAFifo", false, {"--plan", "$OUT/fifo"}, {}, "is no regular file (a FIFO)"},
        RefusalCase{"ExistingRecordWhenThePlatformCannotStart",
                    false,
                    {"--changes", "$OUT/kept"},
                    {{"TELKARO_CLOCK", "bogus"}},
                    "TELKARO_CLOCK=bogus"}),
    [](const auto& info) { return std::string(info.param.name); });

// "-" is standard output; a relative name is taken in the folder the run was started in
// (A:'s here, which is write-protected for the run, not for the host), where an existing
// file is replaced whole and nothing else is left.
TEST(ChangeWatch, WritesToStandardOutputAndReplacesAFileByARelativeName) {
  DemoPc pc("diskette");
  const fs::path plan = pc.start() / "PLAN.TXT";
  WriteHostFile(plan, "an older plan\n");
  const std::vector<std::string> entries_before = Names(pc.start());
  const ProcessResult result =
      pc.Install(DemoKeys("diskette"), {"--changes", "-", "--plan", "PLAN.TXT"}, {});
  ASSERT_EQ(result.exit_status, 3) << result.err;
  EXPECT_NE(result.out.find("# telkaro run: what it changed; exit status 3\n"), std::string::npos)
      << result.out;
  EXPECT_EQ(ReadHostFile(plan).rfind("The run (exit status 3) changed:\n", 0), 0u);
  EXPECT_EQ(Names(pc.start()), entries_before);
}

}  // namespace
}  // namespace telkaro::test
