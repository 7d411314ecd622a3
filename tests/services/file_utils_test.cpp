// Copying, moving, deleting by mask and the existence test on drives mapped to temporary
// folders.
#include "services/file_utils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/files/dos_files.h"
#include "tests/services/service_test_support.h"
#include "tests/support/bounded_run.h"

namespace telkaro {
namespace {

using test::RowText;
using test::TempPc;
using Files = std::vector<std::string>;
namespace fs = std::filesystem;

TEST(CopyFile, CopiesToAnotherDriveAndShowsTheStatusRow) {
  TempPc pc("C;D");
  const std::string bytes(3 * 1024 * 1024 + 5, 'x');  // several copy blocks and a rest
  pc.Write('C', "SRC/DATA.BIN", bytes);
  test::StartAsInstaller(pc);

  EXPECT_EQ(CopyFileWithOutcome("C:\\SRC\\DATA.BIN", "D:\\DATA.BIN", true), CopyOutcome::kCopied);
  EXPECT_EQ(pc.Read('D', "DATA.BIN"), bytes);
  EXPECT_EQ(pc.Read('C', "SRC/DATA.BIN"), bytes);
  EXPECT_EQ(RowText(test::kStatusScreenRow), "Kopiere C:\\SRC\\DATA.BIN nach D:\\DATA.BIN");
  EXPECT_EQ(DefaultOpenMode(), kOpenReadWrite);
  EXPECT_EQ(IoResult(), 0);
}

TEST(CopyFile, OntoItselfDoesNothing) {
  // The same file, spelt alike, in another case, or through "." / ".." / a relative path:
  // nothing copied, nothing shown, the file intact (a copy would truncate it first).
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"C:\\BOX\\A.TXT", "C:\\BOX\\A.TXT"},
      {"C:\\BOX\\A.TXT", "c:\\box\\a.txt"},
      {"C:\\BOX\\.\\A.TXT", "C:\\BOX\\A.TXT"},
      {"C:\\BOX\\X\\..\\A.TXT", "C:\\BOX\\A.TXT"},
      {"A.TXT", "C:\\BOX\\A.TXT"},
      {"\\BOX\\A.TXT", "c:a.txt"},
  };
  for (const bool allow_rename : {false, true}) {
    for (const auto& [source, dest] : cases) {
      TempPc pc("C");
      pc.Write('C', "BOX/A.TXT", "keep me");
      test::StartAsInstaller(pc);
      ASSERT_TRUE(ChangeDirectory("C:\\BOX"));
      EXPECT_EQ(CopyFileWithOutcome(source, dest, allow_rename), CopyOutcome::kSkipped)
          << source << " " << dest;
      EXPECT_EQ(pc.Read('C', "BOX/A.TXT"), "keep me") << source << " " << dest;
      EXPECT_EQ(RowText(test::kStatusScreenRow), "");
    }
  }
}

// C: and D: on one host folder, by a symlink or a bind mount (in a user and mount namespace
// of a child process of its own, so no root is needed): the path texts differ, the file is
// one. A move onto itself leaves the file as it was; the copy would have emptied it and the
// move then deleted it.
TEST(CopyFile, OntoItselfThroughAnotherDriveDoesNothing) {
  const bool namespaces = test::RunCommand({"unshare", "-rm", "true"}).exit_status == 0;
  for (const bool by_mount : {false, true}) {
    if (by_mount && !namespaces) {
      std::cout << "[ SKIPPED  ] a bind mount: unshare -rm (user namespaces) unavailable\n";
      continue;
    }
    SCOPED_TRACE(by_mount ? "a bind mount" : "a symlink");
    TempPc pc("C;D");
    pc.Write('C', "BOX/A.TXT", "keep me");
    const fs::path d = pc.Folder('D');
    if (!by_mount) {
      fs::remove_all(d);
      fs::create_directory_symlink(pc.Folder('C') / "BOX", d);
    }
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    const pid_t child = fork();
    if (child == 0) {
      const auto write_text = [](const char* path, const std::string& text) {
        const int fd = open(path, O_WRONLY);
        const bool done =
            fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) close(fd);
        return done;
      };
      if (by_mount &&
          (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
           !write_text("/proc/self/setgroups", "deny") ||
           !write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
           !write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
           mount((pc.Folder('C') / "BOX").c_str(), d.c_str(), nullptr, MS_BIND, nullptr) != 0)) {
        _exit(77);
      }
      test::StartAsInstaller(pc);
      const bool skipped =
          CopyFileWithOutcome("C:\\BOX\\A.TXT", "D:\\A.TXT", false) == CopyOutcome::kSkipped;
      MoveFiles("C:\\BOX\\*.TXT", "D:\\");
      _exit(skipped && IoResult() == kDosOk ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(pc.Read('C', "BOX/A.TXT"), "keep me");
  }
}

TEST(CopyFile, RenamesOnTheSameDriveReplacingTheDestination) {
  TempPc pc("C");
  pc.Write('C', "A/F.TXT", "new");
  pc.Write('C', "B/F.TXT", "old and longer");
  test::StartAsInstaller(pc);

  EXPECT_EQ(CopyFileWithOutcome("C:\\A\\F.TXT", "C:\\B\\F.TXT", true), CopyOutcome::kRenamed);
  EXPECT_EQ(pc.Files('C'), (Files{"B/F.TXT"}));
  EXPECT_EQ(pc.Read('C', "B/F.TXT"), "new");
  EXPECT_EQ(IoResult(), 0);
}

TEST(CopyFile, WithoutRenameKeepsTheSource) {
  TempPc pc("C");
  pc.Write('C', "AUTOEXEC.BAT", "@ECHO OFF\r\n");
  test::StartAsInstaller(pc);
  CopyFile("C:\\AUTOEXEC.BAT", "C:\\AUTOEXEC.BOX", false);
  EXPECT_EQ(pc.Files('C'), (Files{"AUTOEXEC.BAT", "AUTOEXEC.BOX"}));
  EXPECT_EQ(pc.Read('C', "AUTOEXEC.BOX"), "@ECHO OFF\r\n");
}

TEST(CopyFile, FailuresAreSilentAndLeaveNoErrorPending) {
  TempPc pc("C;D,free=1000;R,ro");
  pc.Write('C', "BIG.BIN", std::string(5000, 'b'));
  test::StartAsInstaller(pc);

  EXPECT_EQ(CopyFileWithOutcome("C:\\MISSING.TXT", "D:\\M.TXT", false), CopyOutcome::kIncomplete);
  EXPECT_EQ(CopyFileWithOutcome("C:\\BIG.BIN", "C:\\NODIR\\BIG.BIN", true),
            CopyOutcome::kIncomplete);
  EXPECT_EQ(CopyFileWithOutcome("C:\\BIG.BIN", "R:\\BIG.BIN", false), CopyOutcome::kIncomplete);
  // A full destination: a shorter file, no message, the run goes on.
  EXPECT_EQ(CopyFileWithOutcome("C:\\BIG.BIN", "D:\\BIG.BIN", false), CopyOutcome::kIncomplete);
  EXPECT_EQ(pc.Read('D', "BIG.BIN"), std::string(1000, 'b'));
  EXPECT_EQ(pc.Read('C', "BIG.BIN").size(), 5000u);
  EXPECT_FALSE(pc.Exists('D', "M.TXT"));
  EXPECT_TRUE(pc.Files('R').empty());
  EXPECT_EQ(IoResult(), 0);
}

TEST(CopyFile, PendingErrorStopsTheRunFirst) {
  TempPc pc("C");
  pc.Write('C', "A.TXT", "a");
  test::StartAsInstaller(pc);
  SetIoError(kDosAccessDenied);
  EXPECT_EQ(test::ExitCodeOf([] { CopyFile("C:\\A.TXT", "C:\\B.TXT", false); }), 0);
  EXPECT_FALSE(pc.Exists('C', "B.TXT"));
}

TEST(MoveFiles, MovesTheFilesOfAMask) {
  TempPc pc("C;D");
  pc.Write('C', "BOX/A.TX", "a");
  pc.Write('C', "BOX/B.TX", "b");
  pc.Write('C', "BOX/C.DOC", "c");
  pc.Write('C', "BOX/SUB.TX/INNER", "dir");  // a directory matching the mask stays
  pc.Write('C', "BOX/MENUES/.keep", "");
  test::StartAsInstaller(pc);
  ASSERT_TRUE(ChangeDirectory("C:\\BOX"));

  MoveFiles("\\BOX\\*.TX", "\\BOX\\MENUES");  // same drive: renames
  EXPECT_EQ(pc.Read('C', "BOX/MENUES/A.TX"), "a");
  EXPECT_EQ(pc.Read('C', "BOX/MENUES/B.TX"), "b");
  EXPECT_FALSE(pc.Exists('C', "BOX/A.TX"));
  EXPECT_TRUE(pc.Exists('C', "BOX/C.DOC"));
  EXPECT_TRUE(pc.Exists('C', "BOX/SUB.TX/INNER"));

  MoveFiles("C:\\BOX\\*.DOC", "D:");  // another drive: copy, then delete
  EXPECT_EQ(pc.Read('D', "C.DOC"), "c");
  EXPECT_FALSE(pc.Exists('C', "BOX/C.DOC"));
  EXPECT_EQ(IoResult(), 0);
}

TEST(MoveFiles, KeepsEverySourceWhoseCopyDidNotComplete) {
  TempPc pc("C;D,free=100");
  pc.Write('C', "SRC/BIG.ARJ", std::string(1000, 'z'));
  pc.Write('C', "SRC/ALSO.ARJ", "x");
  test::StartAsInstaller(pc);

  MoveFiles("C:\\SRC\\*.ARJ", "D:\\MISSING");  // destination directory missing
  EXPECT_EQ(pc.Files('C'), (Files{"SRC/ALSO.ARJ", "SRC/BIG.ARJ"}));

  MoveFiles("C:\\SRC\\BIG.ARJ", "D:");  // destination fills up
  EXPECT_EQ(pc.Read('C', "SRC/BIG.ARJ"), std::string(1000, 'z'));
  EXPECT_EQ(pc.Read('D', "BIG.ARJ").size(), 100u);

  // Into the directory it came from, under a narrower mask: each copy is onto itself.
  MoveFiles("C:\\SRC\\A*.*", "C:\\SRC");
  EXPECT_EQ(pc.Read('C', "SRC/ALSO.ARJ"), "x");
  MoveFiles("C:\\SRC\\*.*", "c:\\src");
  EXPECT_EQ(pc.Files('C'), (Files{"SRC/ALSO.ARJ", "SRC/BIG.ARJ"}));
}

TEST(DeleteByMask, DeletesReadOnlyHiddenAndSystemFiles) {
  TempPc pc("C");
  pc.Write('C', "BOX/A.EXE", "a");
  pc.Write('C', "BOX/B.EXE", "b");
  pc.Write('C', "BOX/C.EXE", "c");
  pc.Write('C', "BOX/KEEP.TXT", "k");
  pc.Write('C', "BOX/D.EXE/INNER", "dir");
  test::StartAsInstaller(pc);
  ASSERT_TRUE(SetFileAttributes("C:\\BOX\\A.EXE", kAttrReadOnly));
  ASSERT_TRUE(SetFileAttributes("C:\\BOX\\B.EXE", kAttrHidden | kAttrSystem | kAttrReadOnly));
  SetIoError(kDosAccessDenied);  // cleared first

  DeleteByMask("C:\\BOX\\*.EXE");
  EXPECT_EQ(pc.Files('C'), (Files{"BOX/D.EXE/INNER", "BOX/KEEP.TXT"}));
  EXPECT_EQ(IoResult(), 0);

  DeleteByMask("C:\\NOWHERE\\*.*");  // nothing there: no error left
  EXPECT_EQ(IoResult(), 0);
}

TEST(FileExists, SearchResultCodes) {
  TempPc pc("C");
  pc.Write('C', "BOX/MENUES/MENU1.ME", "m");
  pc.Write('C', "BOX/PKUNZIP.EXE", "p");
  test::StartAsInstaller(pc);
  struct Case {
    std::string path;
    int expected;
  };
  const std::vector<Case> cases = {
      {"C:\\BOX\\PKUNZIP.EXE", 0}, {"c:\\box\\pkunzip.exe", 0}, {"C:\\BOX\\MENUES", 0},
      {"C:\\BOX\\*.EXE", 0},       {"C:\\BOX\\MENUES\\*.*", 0}, {"C:\\BOX\\GSZ.EXE", 2},
      {"C:\\NODIR\\GSZ.EXE", 3},
  };
  for (const Case& c : cases) {
    const int result = FileExists(c.path);
    if (c.expected == 0) {
      EXPECT_EQ(result, 0) << c.path;
    } else {
      // DOS gives 2 or 18 for a name that is missing from an existing directory.
      EXPECT_NE(result, 0) << c.path;
      if (c.expected == 3) {
        EXPECT_EQ(result, 3) << c.path;
      }
    }
    EXPECT_EQ(IoResult(), 0) << c.path;  // the search leaves nothing pending
  }
  // An error pending from before stays pending.
  SetIoError(kDosWriteFault);
  EXPECT_NE(FileExists("C:\\MISSING"), 0);
  EXPECT_EQ(IoResult(), kDosWriteFault);
}

}  // namespace
}  // namespace telkaro
