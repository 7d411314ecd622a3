// What a run changed: snapshot comparison on real folders, the record checked by
// sha256sum itself, and the unified diff of the plan.
#include "preview/drive_changes.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "preview/run_plan.h"
#include "tests/support/bounded_run.h"

namespace telkaro {
namespace {

namespace fs = std::filesystem;

class DriveChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/telkaro-changes-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  void Write(const std::string& relative, const std::string& bytes) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }
  fs::path root_;
};

TEST_F(DriveChangesTest, CreatedChangedDeletedRenamedAndReplacedFilesAndFolders) {
  Write("KEEP.TXT", "same");
  Write("GROW.TXT", "old");
  Write("GONE.TXT", "bye");
  Write("AUTOEXEC.BAT", "old autoexec");
  Write("MOVE.DAT", "moved");
  Write("OLD/X.TXT", "x");
  Write("RO.TXT", "ro");
  const TreeSnapshot before = SnapshotTree(root_);

  Write("GROW.TXT", "older");
  fs::remove(root_ / "GONE.TXT");
  fs::create_directories(root_ / "SUB");
  fs::rename(root_ / "MOVE.DAT", root_ / "SUB" / "MOVED.DAT");
  // Replaced: the old file renamed away, a new one in its place (as AUTOEXEC.BAT is).
  fs::rename(root_ / "AUTOEXEC.BAT", root_ / "AUTOEXEC.ALT");
  Write("AUTOEXEC.BAT", "new autoexec");
  fs::remove_all(root_ / "OLD");
  chmod((root_ / "RO.TXT").c_str(), 0444);
  Write("SUB/NEW.TXT", "new");

  const DriveChanges changes = CompareSnapshots(before, SnapshotTree(root_));
  EXPECT_EQ(changes.created_folders, std::vector<std::string>{"SUB"});
  EXPECT_EQ(changes.deleted_folders, std::vector<std::string>{"OLD"});
  ASSERT_EQ(changes.created_files.size(), 1u);
  EXPECT_EQ(changes.created_files[0].path, "SUB/NEW.TXT");
  ASSERT_EQ(changes.changed_files.size(), 3u);
  EXPECT_EQ(changes.changed_files[0].path, "AUTOEXEC.BAT");
  EXPECT_EQ(changes.changed_files[1].path, "GROW.TXT");
  EXPECT_EQ(changes.changed_files[1].old_size, 3);
  EXPECT_EQ(changes.changed_files[1].new_size, 5);
  EXPECT_EQ(changes.changed_files[2].path, "RO.TXT");  // an attribute change
  ASSERT_EQ(changes.deleted_files.size(), 2u);
  EXPECT_EQ(changes.deleted_files[0].path, "GONE.TXT");
  EXPECT_EQ(changes.deleted_files[1].path, "OLD/X.TXT");
  ASSERT_EQ(changes.renamed_files.size(), 2u);
  EXPECT_EQ(changes.renamed_files[0].from, "AUTOEXEC.BAT");
  EXPECT_EQ(changes.renamed_files[0].to, "AUTOEXEC.ALT");
  EXPECT_EQ(changes.renamed_files[1].from, "MOVE.DAT");
  EXPECT_EQ(changes.renamed_files[1].to, "SUB/MOVED.DAT");
  EXPECT_TRUE(CompareSnapshots(before, before).Empty());
}

// A second run's rename of AUTOEXEC.BAT onto the AUTOEXEC.ALT of the first; a file deleted
// and made again at its path; new bytes of the same size with the old time put back (as a
// DOS program that keeps a file's date does).
TEST_F(DriveChangesTest, RenameOntoAFileDeletedAndRemadeAndRewrittenWithItsOldTime) {
  Write("AUTOEXEC.BAT", "second");
  Write("AUTOEXEC.ALT", "first run's");
  Write("AGAIN.TXT", "again");
  Write("SAME.DAT", "12345678");
  const TreeSnapshot before = SnapshotTree(root_);
  struct stat old_status {};
  ASSERT_EQ(stat((root_ / "SAME.DAT").c_str(), &old_status), 0);

  fs::rename(root_ / "AUTOEXEC.BAT", root_ / "AUTOEXEC.ALT");
  Write("AUTOEXEC.BAT", "third");
  fs::remove(root_ / "AGAIN.TXT");
  Write("AGAIN.TXT", "again, anew");
  {
    std::fstream same(root_ / "SAME.DAT", std::ios::in | std::ios::out | std::ios::binary);
    same << "87654321";
  }
  const timespec times[2] = {old_status.st_atim, old_status.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, (root_ / "SAME.DAT").c_str(), times, 0), 0);

  const DriveChanges changes = CompareSnapshots(before, SnapshotTree(root_));
  ASSERT_EQ(changes.renamed_files.size(), 1u);
  EXPECT_EQ(changes.renamed_files[0].from, "AUTOEXEC.BAT");
  EXPECT_EQ(changes.renamed_files[0].to, "AUTOEXEC.ALT");
  EXPECT_TRUE(changes.renamed_files[0].replaced);
  std::vector<std::string> changed;
  for (const FileChange& file : changes.changed_files) changed.push_back(file.path);
  EXPECT_EQ(changed, (std::vector<std::string>{"AGAIN.TXT", "AUTOEXEC.BAT", "SAME.DAT"}));
  EXPECT_TRUE(changes.deleted_files.empty());
  EXPECT_TRUE(changes.created_files.empty());

  DriveChanges shown = changes;
  shown.drive_folder = root_;
  const std::string plan = PlanText({shown}, {}, false, "exit status 3", false);
  EXPECT_NE(
      plan.find("  > C:\\AUTOEXEC.BAT             renamed to C:\\AUTOEXEC.ALT, replacing it\n"),
      std::string::npos)
      << plan;
  EXPECT_NE(ChangeRecordText({shown}, {root_}, {}, false, "exit status 3")
                .find(" -> C:\\AUTOEXEC.ALT  " + (root_ / "AUTOEXEC.ALT").string() +
                      " (replacing the file there)\n"),
            std::string::npos);
}

// In one folder as many new (or deleted) files as the grouping threshold are listed one a
// line; one more, and they are one line with their number and bytes.
TEST_F(DriveChangesTest, PlanGroupsAFolderOfMoreFilesThanTheThreshold) {
  fs::create_directories(root_ / "FEW");
  fs::create_directories(root_ / "MANY");
  const TreeSnapshot before = SnapshotTree(root_);
  for (int n = 1; n <= 3; ++n) Write("FEW/F" + std::to_string(n) + ".TXT", "ab");
  for (int n = 1; n <= 4; ++n) Write("MANY/M" + std::to_string(n) + ".TXT", "abc");
  DriveChanges changes = CompareSnapshots(before, SnapshotTree(root_));
  changes.drive_folder = root_;
  const std::string plan = PlanText({changes}, {}, true, "exit status 3", false);
  EXPECT_EQ(plan.substr(plan.find('\n', plan.find('\n') + 1) + 1),
            "  + C:\\FEW\\F1.TXT               2 bytes\n"
            "  + C:\\FEW\\F2.TXT               2 bytes\n"
            "  + C:\\FEW\\F3.TXT               2 bytes\n"
            "  + C:\\MANY\\                    new: 4 files, 12 bytes\n");
}

TEST_F(DriveChangesTest, RecordIsCheckedBySha256sumEvenForAwkwardHostNames) {
  const fs::path drive = root_ / "odd\\dir name";
  fs::create_directories(drive);
  const TreeSnapshot before = SnapshotTree(drive);
  std::ofstream(drive / "NEW.TXT") << "new";
  std::ofstream(drive / "A\\B.TXT") << "backslash";
  std::ofstream(drive / "line\nbreak") << "break";
  DriveChanges changes = CompareSnapshots(before, SnapshotTree(drive));
  changes.letter = 'C';
  changes.drive_folder = drive;
  const std::string record = ChangeRecordText(
      {changes}, {drive}, {{'C', drive.string(), "size=1024"}}, false, "exit status 3");
  EXPECT_NE(record.find("# drive C: " + drive.string() + " size=1024\n"), std::string::npos);
  std::ofstream(root_ / "record") << record;
  const std::vector<std::string> check = {"sha256sum", "--strict", "--quiet", "-c",
                                          (root_ / "record").string()};
  EXPECT_EQ(test::RunCommand(check).exit_status, 0) << record;
  // A changed file fails the check.
  std::ofstream(drive / "NEW.TXT") << "changed";
  EXPECT_NE(test::RunCommand(check).exit_status, 0);
}

TEST(DosFormForDisplay, DosNamesUpperCasedOthersAsTheyAre) {
  EXPECT_EQ(DosFormForDisplay('C', "box/menues/menu1.ans"), "C:\\BOX\\MENUES\\MENU1.ANS");
  EXPECT_EQ(DosFormForDisplay('D', "Long File Name.txt"), "D:\\Long File Name.txt");
  EXPECT_EQ(DosFormForDisplay('C', "MÜLL.TXT"), "C:\\MÜLL.TXT");
}

TEST(UnifiedDiff, AsDiffUShowsIt) {
  struct Case {
    const char* name;
    std::string old_text;
    std::string new_text;
    std::string expected;
  };
  const Case cases[] = {
      {"equal", "A\r\nB\r\n", "A\r\nB\r\n", ""},
      {"line inserted in the middle, CR LF, context of three",
       "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n",
       "1\r\n2\r\n3\r\n4\r\nNEU\r\n5\r\n6\r\n7\r\n8\r\n",
       "--- a\n+++ b\n@@ -2,6 +2,7 @@\n 2\n 3\n 4\n+NEU\n 5\n 6\n 7\n"},
      {"two changes far apart make two hunks", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n",
       "A\nb\nc\nd\ne\nf\ng\nh\ni\nJ\n",
       "--- a\n+++ b\n@@ -1,4 +1,4 @@\n-a\n+A\n b\n c\n d\n@@ -7,4 +7,4 @@\n g\n h\n i\n-j\n+J\n"},
      {"from nothing", "", "x\n", "--- a\n+++ b\n@@ -0,0 +1 @@\n+x\n"},
      {"last line without a line end", "x\ny", "x\ny\n",
       "--- a\n+++ b\n@@ -1,2 +1,2 @@\n x\n-y\n\\ No newline at end of file\n+y\n"},
      {"code page 437 shown in UTF-8", "ECHO \x81\x84\n", "ECHO \x94\n",
       "--- a\n+++ b\n@@ -1 +1 @@\n-ECHO üä\n+ECHO ö\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnifiedDiff(c.old_text, c.new_text, "a", "b"), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace telkaro
