// Previews of whole demo installations: the drive folders are left exactly as they were
// (bytes, times, inodes, modes), the run ends as the real run on a twin demo PC ends, and
// the plan and the record of the preview are those of the real run, whose record
// sha256sum checks against the installed tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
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

struct RefusedOverlayCase {
  const char* overlay;  // TELKARO_PREVIEW_OVERLAY
  const char* message;
};

class PreviewRefused : public ::testing::TestWithParam<RefusedOverlayCase> {};

TEST_P(PreviewRefused, SaysWhyAndDoesNotStart) {
  DemoPc pc("diskette");
  TempFolder out;
  const std::map<std::string, std::string> before = pc.Snapshot();
  const ProcessResult result =
      pc.Install(DemoKeys("diskette"), {"--changes", (out.path() / "changes").string()},
                 {{"TELKARO_PREVIEW", "1"},
                  {"TELKARO_PREVIEW_OVERLAY", GetParam().overlay},
                  {"TMPDIR", out.path().string()}});
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(pc.Snapshot(), before);
  EXPECT_FALSE(fs::exists(pc.root() / "screen"));
  EXPECT_TRUE(fs::is_empty(out.path())) << "a file was made although nothing started";
}

INSTANTIATE_TEST_SUITE_P(
    Overlays, PreviewRefused,
    ::testing::Values(
        RefusedOverlayCase{"none", "the preview needs a copy-on-write overlay"},
        RefusedOverlayCase{"kernel", "TELKARO_PREVIEW_OVERLAY=kernel names no kind of overlay"},
        RefusedOverlayCase{"overlayfs,fuse",
                           "TELKARO_PREVIEW_OVERLAY=overlayfs,fuse names no kind of overlay"}));

// A message about a drive names where the drives came from: here a DOSBox configuration
// whose C: folder's name the drive map handed to child programs cannot carry.
TEST(Preview, MessagesAboutTheDrivesNameTheDosboxConfiguration) {
  DemoPc pc("diskette");
  const fs::path odd = pc.root() / "c,odd";
  fs::copy(pc.Drive('C'), odd, fs::copy_options::recursive);
  const fs::path conf = pc.root() / "odd.conf";
  WriteHostFile(
      conf, ReplacedAll(ReadHostFile(pc.DosboxConf()), "mount c \"" + pc.Drive('C').string() + "\"",
                        "mount c \"" + odd.string() + "\""));
  for (const bool preview : {false, true}) {
    std::vector<std::string> options = {"--dosbox-conf", conf.string()};
    if (preview) options.push_back("--preview");
    const ProcessResult result =
        pc.Install(DemoKeys("diskette"), options, {{"TELKARO_DRIVES", ""}});
    EXPECT_EQ(result.exit_status, 2) << result.err;
    EXPECT_NE(result.err.find("the DOSBox configuration " + conf.string() +
                              ": the folder of drive C: is " + odd.string()),
              std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.find("TELKARO_DRIVES"), std::string::npos) << result.err;
  }
}

struct TemporaryCase {
  const char* name;
  const char* folder;  // TMPDIR below the test's own folder, or on A: with $A
  int exit_status;
  const char* message;  // on standard error
};

class PreviewTemporary : public ::testing::TestWithParam<TemporaryCase> {};

// Characters of the mount options in TMPDIR change no option; one the drive map handed to
// child programs cannot carry is named; a TMPDIR on a write-protected drive is passed
// over. Nothing is left in TMPDIR, nothing changes on the drives.
TEST_P(PreviewTemporary, LeavesNothingThereAndNothingOnTheDrives) {
  const TemporaryCase& param = GetParam();
  DemoPc pc("diskette");
  TempFolder out;
  const auto expanded = [&](const std::string& text) {
    return ReplacedAll(ReplacedAll(text, "$A", pc.Drive('A').string()), "$OUT",
                       out.path().string());
  };
  const fs::path temporary = expanded(param.folder);
  fs::create_directories(temporary);
  const std::map<std::string, std::string> before = pc.Snapshot();
  const ProcessResult result =
      pc.Install(DemoKeys("diskette"), {"--preview"}, {{"TMPDIR", temporary.string()}});
  EXPECT_EQ(result.exit_status, param.exit_status) << result.err;
  EXPECT_NE(result.err.find(expanded(param.message)), std::string::npos) << result.err;
  if (param.exit_status == 3) {
    EXPECT_NE(result.out.find("Preview (exit status 3)"), std::string::npos) << result.out;
  }
  EXPECT_EQ(pc.Snapshot(), before);
  EXPECT_TRUE(fs::is_empty(temporary));
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PreviewTemporary,
    ::testing::Values(TemporaryCase{"ColonEqualsBackslash", "$OUT/a:b=c\\d", 3, ""},
                      TemporaryCase{"Comma", "$OUT/a,b", 2,
                                    "TMPDIR (\"$OUT/a,b\") holds ',', which the drive map"},
                      TemporaryCase{"OnAWriteProtectedDrive", "$A/TMP", 3, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Every medium of a writable set is overlaid, watched and named: with the second medium of
// C: put in before the answers, the installation lands there. The preview leaves both as
// they were and plans what the real run on a twin does, whose --plan and --changes see the
// second medium too.
TEST(Preview, OverlaysAndRecordsEveryMediumOfAWritableSet) {
  DemoPc preview_pc("diskette");
  DemoPc real_pc("diskette");
  TempFolder out;
  for (DemoPc* pc : {&preview_pc, &real_pc}) {
    fs::copy(pc->Drive('C'), pc->root() / "c2", fs::copy_options::recursive);
    std::string drives = pc->drives();
    const std::string c = "C=" + pc->Drive('C').string();
    drives.replace(drives.find(c), c.size(), c + "+" + (pc->root() / "c2").string());
    pc->set_drives(drives);
  }
  const std::string keys = "<Ctrl-F4>" + DemoKeys("diskette");
  const std::map<std::string, std::string> before = preview_pc.Snapshot();
  const ProcessResult preview =
      preview_pc.Install(keys, {"--preview", "--changes", (out.path() / "changes1").string()}, {});
  const ProcessResult real = real_pc.Install(
      keys,
      {"--plan", (out.path() / "plan2").string(), "--changes", (out.path() / "changes2").string()},
      {});
  ASSERT_EQ(real.exit_status, 3) << real.err;
  EXPECT_EQ(preview.exit_status, 3) << preview.err;
  EXPECT_EQ(preview_pc.Snapshot(), before);
  EXPECT_EQ(preview_pc.ScreenDump(), real_pc.ScreenDump());
  const std::string second = (real_pc.root() / "c2").string();
  EXPECT_TRUE(fs::exists(second + "/BOX/MENUES"));
  const std::string plan = ReadHostFile(out.path() / "plan2");
  const std::size_t section = plan.find("\nC: " + second + " (medium 2 of 2)\n");
  ASSERT_NE(section, std::string::npos) << plan;
  EXPECT_NE(plan.find("  + C:\\BOX\\ ", section), std::string::npos) << plan;
  EXPECT_NE(plan.find("--- C:\\AUTOEXEC.BAT (medium 2 of 2) (now)"), std::string::npos) << plan;
  const std::string record = ReadHostFile(out.path() / "changes2");
  EXPECT_NE(record.find("# drive C: " + real_pc.Drive('C').string() + "+" + second + "\n"),
            std::string::npos)
      << record;
  EXPECT_NE(record.find("  " + second + "/BOX/MENUES/"), std::string::npos) << record;
  const std::string from = preview_pc.root().string();
  const std::string to = real_pc.root().string();
  EXPECT_EQ(ComparableRecord(ReadHostFile(out.path() / "changes1"), from, to),
            ComparableRecord(record, from, to));
  EXPECT_EQ(ComparableRecord(preview.out.substr(preview.out.find("Preview (")), from, to),
            ComparableRecord(plan, from, to));
}

// A tmpfs of `size` on `folder` (made), in a mount namespace of this test process's own
// (made at the first; the tests run as root in CI), unmounted again at the end.
class PrivateTmpfs {
 public:
  PrivateTmpfs(const fs::path& folder, const std::string& size) : folder_(folder) {
    static const std::string namespace_fault = [] {
      if (unshare(CLONE_NEWNS) != 0) return "no mount namespace: " + std::string(strerror(errno));
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return "no private mounts: " + std::string(strerror(errno));
      }
      return std::string();
    }();
    fault_ = namespace_fault;
    if (!fault_.empty()) return;
    fs::create_directories(folder);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
      fault_ = "tmpfs not mounted: " + std::string(strerror(errno));
    }
  }
  ~PrivateTmpfs() {
    if (fault_.empty()) umount2(folder_.c_str(), MNT_DETACH);
  }
  PrivateTmpfs(const PrivateTmpfs&) = delete;
  PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;
  // "" when mounted, else why it is not.
  const std::string& fault() const { return fault_; }
  const fs::path& folder() const { return folder_; }

 private:
  fs::path folder_;
  std::string fault_;
};

std::int64_t FreeBytes(const fs::path& folder) {
  struct statvfs info {};
  statvfs(folder.c_str(), &info);
  return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

// C: on a real small file system, its free space set by a filler file to values around
// where the real run stops fitting: the host charges whole blocks, and the preview forecasts
// exactly where the real run ends, whether it ends complete or with a disk error. A large
// AUTOEXEC.BAT makes the run write more than the 10 MB it checks for.
TEST(Preview, OnARealSmallFileSystemEndsWhereTheRealRunEnds) {
  DemoPc pc("diskette");
  const fs::path c_template = pc.Drive('C');
  std::string ballast;
  for (int line = 0; line < 34000; ++line) ballast += "REM " + std::string(160, '.') + "\r\n";
  const fs::path autoexec = c_template / "AUTOEXEC.BAT";
  WriteHostFile(autoexec, ReadHostFile(autoexec) + ballast);
  const std::string drives = pc.drives();
  const std::string c = "C=" + c_template.string();
  // A fresh C: with `free` bytes free.
  std::vector<std::unique_ptr<PrivateTmpfs>> mounts;
  const auto fresh_drive = [&](std::int64_t free) -> const PrivateTmpfs& {
    mounts.push_back(std::make_unique<PrivateTmpfs>(
        pc.root() / ("tmpfs" + std::to_string(mounts.size())), "64M"));
    const PrivateTmpfs& drive = *mounts.back();
    if (!drive.fault().empty()) return drive;
    const fs::path& folder = drive.folder();
    fs::copy(c_template, folder, fs::copy_options::recursive);
    const int filler = open((folder / "FILLER").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_EQ(posix_fallocate(filler, 0, FreeBytes(folder) - free), 0);
    close(filler);
    EXPECT_EQ(FreeBytes(folder), free);
    std::string map = drives;
    map.replace(map.find(c), c.size(), "C=" + folder.string());
    pc.set_drives(map);
    return drive;
  };
  // How many bytes the real run takes on a roomy drive.
  const std::int64_t roomy = 48 << 20;
  const PrivateTmpfs& measured = fresh_drive(roomy);
  if (!measured.fault().empty()) {
    GTEST_SKIP() << "a tmpfs cannot be mounted here (" << measured.fault() << ")";
  }
  ASSERT_EQ(pc.Install(DemoKeys("diskette")).exit_status, 3);
  const std::int64_t taken = roomy - FreeBytes(measured.folder());
  std::set<int> real_ends;
  for (std::int64_t pages = -96; pages <= 16; pages += 16) {
    const std::int64_t free = taken + pages * 4096;
    const PrivateTmpfs& drive = fresh_drive(free);
    ASSERT_EQ(drive.fault(), "");
    const fs::path& folder = drive.folder();
    const ProcessResult preview = pc.Install(DemoKeys("diskette"), {"--preview"}, {});
    const std::string preview_screen = pc.ScreenDump();
    EXPECT_EQ(FreeBytes(folder), free);
    const ProcessResult real = pc.Install(DemoKeys("diskette"));
    real_ends.insert(real.exit_status);
    EXPECT_EQ(preview.exit_status, real.exit_status) << free << " bytes free\n" << preview.err;
    EXPECT_EQ(preview_screen, pc.ScreenDump()) << free << " bytes free";
  }
  EXPECT_EQ(real_ends.size(), 2u) << "the free space tried lies on one side of the boundary";
}

// A file system larger than a simulated drive can be (8 EiB, as the host may report it):
// the preview ends as the real run does, the host's figures clamped without overflow.
TEST(Preview, OnAHugeFileSystemEndsAsTheRealRun) {
  DemoPc pc("diskette");
  const PrivateTmpfs huge(pc.root() / "huge", "8E");
  if (!huge.fault().empty())
    GTEST_SKIP() << "a tmpfs cannot be mounted here (" << huge.fault() << ")";
  const fs::path& folder = huge.folder();
  fs::copy(pc.Drive('C'), folder, fs::copy_options::recursive);
  std::string drives = pc.drives();
  const std::string c = "C=" + pc.Drive('C').string();
  drives.replace(drives.find(c), c.size(), "C=" + folder.string());
  pc.set_drives(drives);
  const ProcessResult preview = pc.Install(DemoKeys("diskette"), {"--preview"}, {});
  const std::string preview_screen = pc.ScreenDump();
  const ProcessResult real = pc.Install(DemoKeys("diskette"));
  EXPECT_EQ(real.exit_status, 3) << real.err;
  EXPECT_EQ(preview.exit_status, 3) << preview.err;
  EXPECT_EQ(preview_screen, pc.ScreenDump());
}

}  // namespace
}  // namespace telkaro::test
