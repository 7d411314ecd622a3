// Previews of whole demo installations: the drive folders are left exactly as they were
// (bytes, times, inodes, modes), the run ends as the real run on a twin demo PC ends, and
// the plan and the record of the preview are those of the real run, whose record
// sha256sum checks against the installed tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bounded_run.h"
#include "tests/support/demo_pc.h"
#include "tests/support/run_process.h"
#include "tests/support/tmux_session.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;

bool FuseOverlayAvailable() {
  return ProgramOnPath("fuse-overlayfs") && access("/dev/fuse", R_OK | W_OK) == 0;
}

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/telkaro-preview-test-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct PreviewCase {
  const char* kind;     // demo PC
  const char* overlay;  // TELKARO_PREVIEW_OVERLAY
};

void PrintTo(const PreviewCase& param, std::ostream* out) {
  *out << param.kind << " on " << param.overlay;
}

class PreviewTest : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(PreviewTest, LeavesTheDrivesUntouchedAndPlansWhatTheRealRunDoes) {
  const PreviewCase& param = GetParam();
  if (std::string(param.overlay) == "fuse-overlayfs" && !FuseOverlayAvailable()) {
    GTEST_SKIP() << "fuse-overlayfs or /dev/fuse is not available";
  }
  TempFolder out;
  const fs::path temporary = out.path() / "tmp";
  fs::create_directories(temporary);

  DemoPc preview_pc(param.kind);
  const std::map<std::string, std::string> before = preview_pc.Snapshot();
  const ProcessResult preview = preview_pc.Install(
      DemoKeys(param.kind),
      {"--preview", "--plan", (out.path() / "plan1").string(), "--changes",
       (out.path() / "changes1").string()},
      {{"TMPDIR", temporary.string()}, {"TELKARO_PREVIEW_OVERLAY", param.overlay}});
  ASSERT_EQ(preview.exit_status, 3) << preview.err << preview_pc.ScreenDump();
  EXPECT_EQ(preview_pc.Snapshot(), before);
  EXPECT_TRUE(fs::is_empty(temporary)) << "the overlay's temporary folder is left behind";
  const std::string plan = ReadHostFile(out.path() / "plan1");
  // On standard output after the run's own lines, and whole in the file.
  EXPECT_NE(preview.out.find("Die Installation ist abgeschlossen"), std::string::npos);
  EXPECT_EQ(preview.out.substr(preview.out.size() - plan.size()), plan);
  EXPECT_EQ(plan.rfind("Preview (exit status 3): nothing was written.", 0), 0u) << plan;
  EXPECT_NE(plan.find("--- C:\\AUTOEXEC.BAT (now)\n+++ C:\\AUTOEXEC.BAT (after the run)\n"),
            std::string::npos)
      << plan;
  EXPECT_NE(plan.find("\n+SET BOXPFAD=C:\\"), std::string::npos) << plan;
  EXPECT_NE(plan.find("\n PROMPT $P$G\n"), std::string::npos) << plan;
  // One screen: the BBS tree is counted by folder.
  EXPECT_LT(std::count(plan.begin(), plan.end(), '\n'), 60) << plan;

  DemoPc real_pc(param.kind);
  const std::map<std::string, std::string> real_before = real_pc.Snapshot();
  const ProcessResult real = real_pc.Install(
      DemoKeys(param.kind),
      {"--plan", (out.path() / "plan2").string(), "--changes", (out.path() / "changes2").string()},
      {});
  ASSERT_EQ(real.exit_status, 3) << real.err;
  EXPECT_EQ(real_pc.ScreenDump(), preview_pc.ScreenDump());
  const std::string record = ReadHostFile(out.path() / "changes2");
  const BoundedResult record_check =
      RunCommand({"sha256sum", "--strict", "--quiet", "-c", (out.path() / "changes2").string()});
  EXPECT_EQ(record_check.out + record_check.err, "");
  // The preview's plan and record are the real run's.
  const std::string from = preview_pc.root().string();
  const std::string to = real_pc.root().string();
  EXPECT_EQ(ComparableRecord(plan, from, to),
            ComparableRecord(ReadHostFile(out.path() / "plan2"), from, to));
  EXPECT_EQ(ComparableRecord(ReadHostFile(out.path() / "changes1"), from, to),
            ComparableRecord(record, from, to));
  // Every file the real run left new or changed has its checksum line, including those the
  // child programs wrote (the unpacked BBS tree) and the replaced AUTOEXEC.BAT.
  std::set<std::string> checked;
  std::istringstream lines(record);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    checked.insert(line.substr(66));
  }
  int new_files = 0;
  const std::map<std::string, std::string> real_after = real_pc.Snapshot();
  for (const std::string& entry : real_pc.Entries()) {
    if (entry.back() == '/') continue;
    const auto old = real_before.find(entry);
    const bool same = old != real_before.end() && real_after.at(entry) == old->second;
    if (same) continue;
    ++new_files;
    EXPECT_EQ(checked.count((real_pc.root() / entry).string()), 1u) << entry;
  }
  EXPECT_EQ(static_cast<int>(checked.size()), new_files);
  EXPECT_EQ(checked.count((real_pc.Drive('C') / "AUTOEXEC.BAT").string()), 1u);
  EXPECT_NE(record.find("# created folder C:\\"), std::string::npos);
  EXPECT_NE(record.find("# renamed C:\\AUTOEXEC.BAT  " +
                        (real_pc.Drive('C') / "AUTOEXEC.BAT").string() + " -> C:\\AUTOEXEC.ALT  "),
            std::string::npos)
      << record;
  EXPECT_NE(record.find("# drive C: " + real_pc.Drive('C').string() + "\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PreviewTest,
                         ::testing::Values(PreviewCase{"diskette", "overlayfs"},
                                           PreviewCase{"cd", "overlayfs"},
                                           PreviewCase{"download", "fuse-overlayfs"}),
                         [](const auto& info) {
                           std::string name =
                               std::string(info.param.kind) + "_" + info.param.overlay;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           return name;
                         });

// A 7 MB AUTOEXEC.BAT passes the check for 10 MB free on C: with 12 MB, and its copies
// then fill the drive while it is written.
TEST(Preview, OnAFillingDriveEndsAsTheRealRunEnds) {
  DemoPc preview_pc("diskette");
  DemoPc real_pc("diskette");
  TempFolder out;
  std::string ballast;
  for (int line = 0; line < 40000; ++line) ballast += "REM " + std::string(160, '.') + "\r\n";
  for (DemoPc* pc : {&preview_pc, &real_pc}) {
    std::string drives = pc->drives();
    const std::string c = "C=" + pc->Drive('C').string();
    drives.replace(drives.find(c), c.size(), c + ",free=12M");
    pc->set_drives(drives);
    const fs::path autoexec = pc->Drive('C') / "AUTOEXEC.BAT";
    WriteHostFile(autoexec, ReadHostFile(autoexec) + ballast);
  }
  const std::map<std::string, std::string> before = preview_pc.Snapshot();
  const ProcessResult preview = preview_pc.Install(
      DemoKeys("diskette"), {"--changes", (out.path() / "changes1").string()},
      // A TMPDIR on a drive is passed over: nothing may appear there.
      {{"TELKARO_PREVIEW", "1"}, {"TMPDIR", (preview_pc.Drive('C') / "TEMP").string()}});
  const ProcessResult real =
      real_pc.Install(DemoKeys("diskette"), {"--changes", (out.path() / "changes2").string()}, {});
  EXPECT_NE(real.exit_status, 3) << "the drive did not fill";
  EXPECT_EQ(preview.exit_status, real.exit_status) << preview.err;
  EXPECT_EQ(preview_pc.ScreenDump(), real_pc.ScreenDump());
  EXPECT_EQ(preview_pc.Snapshot(), before);
  const std::string from = preview_pc.root().string();
  const std::string to = real_pc.root().string();
  EXPECT_EQ(ComparableRecord(ReadHostFile(out.path() / "changes1"), from, to),
            ComparableRecord(ReadHostFile(out.path() / "changes2"), from, to));
  EXPECT_NE(preview.out.find("Preview (exit status " + std::to_string(real.exit_status) + ")"),
            std::string::npos);
  EXPECT_NE(preview.out.find("C:\\AUTOEXEC.BAT is too large to show"), std::string::npos);
}

// Child programs work on host folders (DOSBox mounts them): a host script as the command
// interpreter notes each command line in the current folder, then lets telkaro-command run
// it. Its file is in the plan and the record; the drive stays as it was.
TEST(Preview, AHostChildProgramWritesThroughTheOverlay) {
  DemoPc pc("diskette");
  TempFolder out;
  const fs::path script = out.path() / "comspec";
  WriteHostFile(script, "#!/bin/sh\nprintf '%s\\r\\n' \"$1\" >>CHILDLOG.TXT\nexec " +
                            ShellQuoted((fs::path(TELKARO_BIN_DIR) / "telkaro-command").string()) +
                            " \"$@\"\n");
  fs::permissions(script, fs::perms::owner_all);
  const std::map<std::string, std::string> before = pc.Snapshot();
  const ProcessResult result = pc.Install(
      DemoKeys("diskette"), {"--preview", "--changes", (out.path() / "changes").string()},
      {{"COMSPEC", script.string()}});
  ASSERT_EQ(result.exit_status, 3) << result.err;
  EXPECT_EQ(pc.Snapshot(), before);
  EXPECT_NE(result.out.find("  + C:\\BOX\\ "), std::string::npos) << result.out;
  const std::string record = ReadHostFile(out.path() / "changes");
  // The script runs in the current folder of each command (the menus, the documents …).
  EXPECT_NE(record.find("  " + (pc.Drive('C') / "BOX" / "MENUES" / "CHILDLOG.TXT").string() + "\n"),
            std::string::npos)
      << record;
}

TEST(Preview, WithoutAnyOverlayItSaysSoAndDoesNotStart) {
  DemoPc pc("diskette");
  TempFolder out;
  const std::map<std::string, std::string> before = pc.Snapshot();
  const ProcessResult result =
      pc.Install(DemoKeys("diskette"), {"--changes", (out.path() / "changes").string()},
                 {{"TELKARO_PREVIEW", "1"},
                  {"TELKARO_PREVIEW_OVERLAY", "none"},
                  {"TMPDIR", out.path().string()}});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find("the preview needs a copy-on-write overlay"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(pc.Snapshot(), before);
  EXPECT_FALSE(fs::exists(pc.root() / "screen"));
  EXPECT_TRUE(fs::is_empty(out.path())) << "a file was made although nothing started";
}

}  // namespace
}  // namespace telkaro::test
