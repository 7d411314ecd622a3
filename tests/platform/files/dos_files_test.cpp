// File services: open modes, create, read/write/seek, delete, rename, mkdir, attributes,
// write-protected drives and the simulated size and free space.
#include "platform/files/dos_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files/dos_error.h"
#include "platform/files/drive_map.h"
#include "platform/files/file_services.h"
#include "tests/support/host_file.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

namespace fs = std::filesystem;
using test::TempPc;

std::size_t WriteText(FileHandle file, std::string_view text) {
  return WriteFile(file, text.data(), text.size());
}

std::string ReadAll(FileHandle file) {
  std::string text(1000, '\0');
  text.resize(ReadFile(file, text.data(), text.size()));
  return text;
}

TEST(DosFilesTest, CreateWriteSeekReadAndClose) {
  TempPc pc("C");
  pc.Start();
  const FileHandle file = CreateFile("C:\\NEW.DAT");
  ASSERT_NE(file, kNoFile);
  EXPECT_EQ(WriteText(file, "hello world"), 11u);
  EXPECT_EQ(FileSizeOf(file), 11);
  ASSERT_TRUE(SeekFile(file, 6));
  EXPECT_EQ(WriteText(file, "DOS!!"), 5u);
  ASSERT_TRUE(SeekFile(file, 0));
  EXPECT_EQ(ReadAll(file), "hello DOS!!");
  EXPECT_TRUE(CloseFile(file));
  EXPECT_EQ(pc.Read('C', "NEW.DAT"), "hello DOS!!");
  EXPECT_EQ(IoResult(), kDosOk);

  // Create truncates; the default mode is read/write.
  const FileHandle again = CreateFile("c:\\new.dat");
  CloseFile(again);
  EXPECT_EQ(pc.Read('C', "NEW.DAT"), "");
  EXPECT_EQ(DefaultOpenMode(), kOpenReadWrite);

  // Bad handles and closed handles.
  EXPECT_FALSE(CloseFile(file));
  EXPECT_EQ(IoResult(), kDosInvalidHandle);
  EXPECT_EQ(FileSizeOf(kNoFile), -1);
  EXPECT_EQ(IoResult(), kDosInvalidHandle);

  // A read-only open cannot write.
  const FileHandle reader = OpenFile("C:\\NEW.DAT", kOpenReadOnly);
  ASSERT_NE(reader, kNoFile);
  EXPECT_EQ(WriteText(reader, "x"), 0u);
  EXPECT_EQ(IoResult(), kDosAccessDenied);
  CloseFile(reader);
}

// A PC started again in the same process starts from nothing: what the run before left (open
// handles, held bytes, a pending error, a search, the open mode, the current directory) is
// gone, and the held bytes reached the disk when that run ended.
TEST(DosFilesTest, AFreshPcKeepsNothingOfTheRunBefore) {
  TempPc pc("C");
  pc.Write('C', "BOX/A.TXT", "a");
  pc.Start();
  const FileHandle first = CreateFile("C:\\HELD.TXT");
  ASSERT_TRUE(WriteAllOrFault(first, "held", 4));
  ASSERT_NE(CreateFile("C:\\OTHER.TXT"), kNoFile);
  FindData found;
  ASSERT_TRUE(FindFirst("C:\\BOX\\*.*", kAttrAnyFile, found));
  SetDefaultOpenMode(kOpenReadOnly);
  ASSERT_TRUE(ChangeDirectory("C:\\BOX"));
  SetIoError(kDosAccessDenied);
  pc.Stop();
  EXPECT_EQ(pc.Read('C', "HELD.TXT"), "held");

  pc.Start();
  EXPECT_EQ(IoResult(), kDosOk);
  EXPECT_EQ(DefaultOpenMode(), kOpenReadWrite);
  EXPECT_EQ(CurrentDirectory(), "C:\\");
  EXPECT_FALSE(FindNext(found));
  EXPECT_EQ(IoResult(), kDosNoMoreFiles);
  EXPECT_EQ(FileSizeOf(first), -1);
  EXPECT_EQ(IoResult(), kDosInvalidHandle);
  EXPECT_EQ(CreateFile("C:\\NEW.TXT"), first);  // the handle numbers start again
}

TEST(DosFilesTest, OpenDeleteRenameMkdirErrors) {
  TempPc pc("C;D");
  pc.Write('C', "BOX/A.TXT", "a");
  pc.Write('C', "BOX/B.TXT", "b");
  pc.Write('D', "D.TXT", "d");
  pc.Start();
  ClearIoError();

  EXPECT_EQ(OpenFile("C:\\BOX\\NONE.TXT", kOpenReadOnly), kNoFile);
  EXPECT_EQ(IoResult(), kDosFileNotFound);
  EXPECT_EQ(OpenFile("C:\\NONE\\A.TXT", kOpenReadOnly), kNoFile);
  EXPECT_EQ(IoResult(), kDosPathNotFound);
  EXPECT_EQ(OpenFile("C:\\BOX", kOpenReadOnly), kNoFile);
  EXPECT_EQ(IoResult(), kDosAccessDenied);

  EXPECT_FALSE(RenameFile("C:\\BOX\\A.TXT", "C:\\BOX\\b.txt"));  // target exists
  EXPECT_EQ(IoResult(), kDosAccessDenied);
  EXPECT_FALSE(RenameFile("C:\\BOX\\A.TXT", "D:\\A.TXT"));
  EXPECT_EQ(IoResult(), kDosNotSameDevice);
  EXPECT_FALSE(RenameFile("C:\\BOX\\NONE.TXT", "C:\\X.TXT"));
  EXPECT_EQ(IoResult(), kDosFileNotFound);
  EXPECT_FALSE(RenameFile("C:\\BOX\\A.TXT", "C:\\NONE\\X.TXT"));
  EXPECT_EQ(IoResult(), kDosPathNotFound);
  ASSERT_TRUE(RenameFile("C:\\BOX\\A.TXT", "C:\\moved.txt"));
  EXPECT_EQ(pc.Read('C', "MOVED.TXT"), "a");
  EXPECT_FALSE(pc.Exists('C', "BOX/A.TXT"));

  EXPECT_FALSE(MakeDirectory("C:\\BOX"));
  EXPECT_EQ(IoResult(), kDosAccessDenied);
  EXPECT_FALSE(MakeDirectory("C:\\ONE\\TWO"));  // one level only
  EXPECT_EQ(IoResult(), kDosPathNotFound);
  ASSERT_TRUE(MakeDirectory("c:\\box\\sub"));
  EXPECT_TRUE(fs::is_directory(pc.Folder('C') / "BOX/SUB"));

  EXPECT_FALSE(DeleteFile("C:\\BOX\\SUB"));
  EXPECT_EQ(IoResult(), kDosAccessDenied);
  EXPECT_FALSE(DeleteFile("C:\\BOX\\NONE.TXT"));
  EXPECT_EQ(IoResult(), kDosFileNotFound);

  // Read-only attribute: no write open, no delete, no truncate; cleared again, it works.
  ASSERT_TRUE(SetFileAttributes("C:\\BOX\\B.TXT", kAttrReadOnly | kAttrArchive));
  EXPECT_EQ(OpenFile("C:\\BOX\\B.TXT", kOpenReadWrite), kNoFile);
  EXPECT_EQ(IoResult(), kDosAccessDenied);
  EXPECT_EQ(CreateFile("C:\\BOX\\B.TXT"), kNoFile);
  EXPECT_EQ(IoResult(), kDosAccessDenied);
  EXPECT_FALSE(DeleteFile("C:\\BOX\\B.TXT"));
  EXPECT_EQ(IoResult(), kDosAccessDenied);
  const FileHandle reader = OpenFile("C:\\BOX\\B.TXT", kOpenReadOnly);
  EXPECT_NE(reader, kNoFile);
  CloseFile(reader);
  ASSERT_TRUE(SetFileAttributes("C:\\BOX\\B.TXT", kAttrArchive));
  EXPECT_TRUE(DeleteFile("C:\\BOX\\B.TXT"));
  EXPECT_EQ(IoResult(), kDosOk);
}

TEST(DosFilesTest, WriteProtectedDriveRefusesEveryChange) {
  TempPc pc("A,ro;C");
  pc.Write('A', "SETUP.EXE", "setup");
  pc.Write('A', "DIR/F.TXT", "f");
  test::PcStart start;
  start.start_directory = "A:\\";
  pc.Start(start);
  ClearIoError();

  const FileHandle reader = OpenFile("A:\\SETUP.EXE", kOpenReadOnly);
  ASSERT_NE(reader, kNoFile);
  EXPECT_EQ(ReadAll(reader), "setup");
  CloseFile(reader);

  struct Case {
    const char* what;
    bool (*operation)();
    int error;
  };
  const Case cases[] = {
      {"open read/write", [] { return OpenFile("A:\\SETUP.EXE", kOpenReadWrite) != kNoFile; },
       kDosAccessDenied},
      {"default open", [] { return OpenFile("SETUP.EXE") != kNoFile; }, kDosAccessDenied},
      {"create new", [] { return CreateFile("A:\\NEW.TXT") != kNoFile; }, kDosWriteProtected},
      {"create existing", [] { return CreateFile("A:\\SETUP.EXE") != kNoFile; },
       kDosWriteProtected},
      {"delete", [] { return DeleteFile("A:\\SETUP.EXE"); }, kDosWriteProtected},
      {"rename", [] { return RenameFile("A:\\SETUP.EXE", "A:\\X.EXE"); }, kDosWriteProtected},
      {"mkdir", [] { return MakeDirectory("A:\\NEWDIR"); }, kDosWriteProtected},
      {"attributes", [] { return SetFileAttributes("A:\\SETUP.EXE", kAttrArchive); },
       kDosWriteProtected},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.operation()) << c.what;
    EXPECT_EQ(IoResult(), c.error) << c.what;
  }
  EXPECT_EQ(pc.Files('A'), (std::vector<std::string>{"DIR/F.TXT", "SETUP.EXE"}));
  EXPECT_TRUE(ChangeDirectory("A:\\DIR"));  // reading and moving about still work
  EXPECT_GT(DiskFree(1), 0);
}

TEST(DosFilesTest, SimulatedFreeSpaceShortWritesAndDeletes) {
  TempPc pc("C,free=100;D,size=1K");
  pc.Write('C', "OLD.DAT", std::string(40, 'o'));
  pc.Write('D', "OLD.DAT", std::string(24, 'o'));
  pc.Start();
  EXPECT_EQ(DiskFree(3), 100);
  EXPECT_EQ(DiskFree(4), 1000);  // size less the bytes already there
  EXPECT_EQ(DiskSize(4), 1024);

  const FileHandle file = CreateFile("C:\\NEW.DAT");
  ASSERT_NE(file, kNoFile);
  EXPECT_EQ(WriteText(file, std::string(60, 'a')), 60u);
  EXPECT_EQ(DiskFree(0), 40);
  EXPECT_EQ(WriteText(file, std::string(60, 'b')), 40u);  // what fits, no error
  EXPECT_EQ(IoResult(), kDosOk);
  EXPECT_EQ(DiskFree(3), 0);
  EXPECT_EQ(WriteText(file, "c"), 0u);  // later writes get nothing
  // Overwriting inside the file needs no space.
  ASSERT_TRUE(SeekFile(file, 0));
  EXPECT_EQ(WriteText(file, "XYZ"), 3u);
  CloseFile(file);
  EXPECT_EQ(pc.Read('C', "NEW.DAT"), "XYZ" + std::string(57, 'a') + std::string(40, 'b'));
  EXPECT_FALSE(MakeDirectory("C:\\FULL"));  // a full disk has no room for a directory
  EXPECT_EQ(IoResult(), kDosAccessDenied);

  // Truncation and deletion give space back.
  CloseFile(CreateFile("C:\\NEW.DAT"));
  EXPECT_EQ(DiskFree(3), 100);
  ASSERT_TRUE(DeleteFile("C:\\OLD.DAT"));
  EXPECT_EQ(DiskFree(3), 140);
  EXPECT_EQ(IoResult(), kDosOk);
}

// A write-protected drive is measured at most once per medium, when that medium is first in,
// and its child gets the figure in the drive map; a writable one is measured at start and
// again after each child. Counted by the walks over drive folders.
TEST(DosFilesTest, WriteProtectedDrivesAreMeasuredOncePerMedium) {
  TempPc pc("A;B;C;E");
  pc.Write('A', "DISK1.DAT", std::string(100, '1'));
  pc.Write('E', "DISK2.DAT", std::string(300, '2'));
  pc.Write('B', "CD/FILE.DAT", std::string(5000, 'b'));
  pc.Write('C', "OLD.DAT", std::string(40, 'c'));
  const std::string map = "A=" + pc.Folder('A').string() + "+" + pc.Folder('E').string() +
                          ",ro,size=1K;B=" + pc.Folder('B').string() +
                          ",ro,free=0;C=" + pc.Folder('C').string() + ",free=100";
  std::vector<DriveMapping> drives;
  std::string error;
  ASSERT_TRUE(ParseDriveMap(map, drives, error)) << error;
  FileServices services;
  ASSERT_TRUE(services.Start(drives, "C:\\", error)) << error;
  const auto walks = [] { return TheFileServices().drive_walks; };
  EXPECT_EQ(walks(), 2u);  // A:'s first medium and C:
  EXPECT_EQ(DiskFree(1), 1024 - 100);
  EXPECT_EQ(DiskFree(2), 0);
  EXPECT_EQ(DiskFree(3), 100);

  // After a child only the writable drive is measured again; a change to a write-protected
  // drive's files (which no child can make) does not move its figures.
  pc.Write('A', "DISK1.DAT", std::string(200, '1'));
  const std::uint64_t before = walks();
  std::ofstream(pc.Folder('C') / "CHILD.DAT") << std::string(30, 'x');
  ForgetHostState();
  EXPECT_EQ(walks(), before + 1);
  EXPECT_EQ(DiskFree(1), 1024 - 100);
  EXPECT_EQ(DiskFree(3), 70);

  // The second medium is measured when first put in, not when it comes back.
  InsertNextMedia();
  EXPECT_EQ(walks(), before + 2);
  EXPECT_EQ(DiskFree(1), 1024 - 300);
  InsertNextMedia();
  InsertNextMedia();
  EXPECT_EQ(walks(), before + 2);
  EXPECT_EQ(DiskFree(1), 1024 - 300);

  // A child gets the write-protected drives' free space and measures only the writable one.
  const std::string child_map = ChildDriveMapText();
  EXPECT_NE(child_map.find(pc.Folder('E').string() + ",ro,size=1024,free=724;"), std::string::npos)
      << child_map;
  EXPECT_NE(child_map.find(pc.Folder('B').string() + ",ro,free=0;"), std::string::npos)
      << child_map;
  ASSERT_TRUE(ParseDriveMap(child_map, drives, error)) << error;
  {
    FileServices child;
    ASSERT_TRUE(child.Start(drives, "C:\\", error)) << error;
    EXPECT_EQ(walks(), 1u);
    EXPECT_EQ(DiskFree(1), 1024 - 300);
    EXPECT_EQ(DiskSize(1), 1024);
    EXPECT_EQ(DiskFree(2), 0);
    EXPECT_EQ(DiskFree(3), 70);
  }
}

// The kernel-side copy counts like a read then a write: the whole block is taken from the
// source, only what fits lands on a full destination, and the free space follows it.
TEST(DosFilesTest, CopyFileBytesBehavesAsReadThenWrite) {
  TempPc pc("C;D,free=100");
  pc.Write('C', "SRC.DAT", std::string(70, 'a') + std::string(80, 'b'));
  pc.Start();
  const FileHandle from = OpenFile("C:\\SRC.DAT", kOpenReadOnly);
  const FileHandle to = CreateFile("D:\\DST.DAT");
  ASSERT_NE(from, kNoFile);
  ASSERT_NE(to, kNoFile);
  CopiedBytes copied = CopyFileBytes(from, to, 70);
  EXPECT_EQ(copied.read, 70u);
  EXPECT_EQ(copied.written, 70u);
  copied = CopyFileBytes(from, to, 1000);
  EXPECT_EQ(copied.read, 80u);
  EXPECT_EQ(copied.written, 30u);  // the drive is full: a short count, no error
  EXPECT_EQ(IoResult(), kDosOk);
  EXPECT_EQ(DiskFree(4), 0);
  copied = CopyFileBytes(from, to, 1000);
  EXPECT_EQ(copied.read, 0u);  // the source was read to its end
  CloseFile(from);
  CloseFile(to);
  EXPECT_EQ(pc.Read('D', "DST.DAT"), std::string(70, 'a') + std::string(30, 'b'));
}

// A write and a kernel-side copy are cut at the same byte on a drive with simulated free
// space: what fits is the bytes up to the file's end plus the free space.
TEST(DosFilesTest, WriteAndCopyStopWhereTheDriveIsFull) {
  struct Case {
    std::int32_t free;  // free space of D: before
    std::size_t size;   // bytes of the file before
    std::int32_t at;    // where the write starts
    std::size_t count;  // bytes asked for
    std::size_t fits;   // bytes written
  };
  const std::vector<Case> cases = {
      {.free = 100, .size = 0, .at = 0, .count = 60, .fits = 60},
      {.free = 100, .size = 0, .at = 0, .count = 150, .fits = 100},
      {.free = 0, .size = 0, .at = 0, .count = 1, .fits = 0},
      {.free = 100, .size = 0, .at = 0, .count = 0, .fits = 0},
      {.free = 0, .size = 50, .at = 10, .count = 30, .fits = 30},  // inside the file
      {.free = 0, .size = 50, .at = 40, .count = 30, .fits = 10},  // up to its end
      {.free = 20, .size = 50, .at = 40, .count = 40, .fits = 30},
      {.free = 10, .size = 50, .at = 55, .count = 10, .fits = 5},  // past the end
      {.free = 0, .size = 50, .at = 50, .count = 10, .fits = 0},   // at the end of a full drive
  };
  for (const bool copy : {false, true}) {
    for (const Case& c : cases) {
      const std::string label = (copy ? "copy " : "write ") + std::to_string(c.free) + " " +
                                std::to_string(c.size) + " " + std::to_string(c.at) + " " +
                                std::to_string(c.count);
      TempPc pc("C;D,free=" + std::to_string(c.free));
      pc.Write('C', "SRC.DAT", std::string(c.count, 'n'));
      pc.Write('D', "DST.DAT", std::string(c.size, 'o'));
      pc.Start();
      ASSERT_EQ(DiskFree(4), c.free) << label;
      const FileHandle to = OpenFile("D:\\DST.DAT", kOpenReadWrite);
      ASSERT_NE(to, kNoFile) << label;
      ASSERT_TRUE(SeekFile(to, c.at)) << label;
      std::size_t written = 0;
      if (copy) {
        const FileHandle from = OpenFile("C:\\SRC.DAT", kOpenReadOnly);
        ASSERT_NE(from, kNoFile) << label;
        const CopiedBytes copied = CopyFileBytes(from, to, c.count);
        EXPECT_EQ(copied.read, c.count) << label;
        written = copied.written;
        CloseFile(from);
      } else {
        written = WriteText(to, std::string(c.count, 'n'));
      }
      CloseFile(to);
      EXPECT_EQ(written, c.fits) << label;
      EXPECT_EQ(IoResult(), kDosOk) << label;  // a full disk is a short count, no error

      std::string expected(c.size, 'o');
      if (c.fits > 0) {
        const auto at = static_cast<std::size_t>(c.at);
        if (expected.size() < at + c.fits) expected.resize(at + c.fits, '\0');
        expected.replace(at, c.fits, std::string(c.fits, 'n'));
      }
      EXPECT_EQ(pc.Read('D', "DST.DAT"), expected) << label;
      EXPECT_EQ(DiskFree(4), c.free + static_cast<std::int32_t>(c.size) -
                                 static_cast<std::int32_t>(expected.size()))
          << label;
    }
  }
}

// The file size limit (ulimit -f, SIGXFSZ ignored as the program does) cuts a write and a
// kernel-side copy as a full host disk does: a short count, no error.
TEST(DosFilesTest, TheFileSizeLimitIsAFullDisk) {
  TempPc pc("C;D");
  pc.Write('C', "SRC.DAT", std::string(10000, 's'));
  pc.Start();
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit limited = before;
  limited.rlim_cur = 4096;
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const FileHandle written = CreateFile("D:\\WRITTEN.DAT");
  const FileHandle copied = CreateFile("D:\\COPIED.DAT");
  const FileHandle from = OpenFile("C:\\SRC.DAT", kOpenReadOnly);
  const std::size_t write_count = WriteText(written, std::string(10000, 'w'));
  const int write_result = IoResult();
  const CopiedBytes copy = CopyFileBytes(from, copied, 10000);
  const int copy_result = IoResult();
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, previous);
  CloseFile(written);
  CloseFile(copied);
  CloseFile(from);
  EXPECT_EQ(write_count, 4096u);
  EXPECT_EQ(write_result, kDosOk);
  EXPECT_EQ(copy.written, 4096u);
  EXPECT_EQ(copy_result, kDosOk);
  EXPECT_EQ(pc.Read('D', "WRITTEN.DAT"), std::string(4096, 'w'));
  EXPECT_EQ(pc.Read('D', "COPIED.DAT"), std::string(4096, 's'));
}

// Each medium of a set with simulated space counts its free space from its own bytes when
// the drives were set up: one put in with Ctrl-F4 starts at the given free space whatever
// the medium before held, and keeps what the program wrote on it when it comes in again.
TEST(DosFilesTest, EachMediumOfASetCountsFreeSpaceFromItsOwnBytes) {
  TempPc pc("C");
  const fs::path root = pc.Folder('C').parent_path();
  fs::create_directories(root / "m1");
  fs::create_directories(root / "m2");
  test::WriteHostFile(root / "m1" / "SMALL.DAT", std::string(1000, 's'));
  test::WriteHostFile(root / "m2" / "LARGE.DAT", std::string(5000, 'l'));
  DriveMapping set;
  set.letter = 'C';
  set.host_folder = (root / "m1").string();
  set.other_media = {(root / "m2").string()};
  set.free = 100000;
  FileServices files;
  std::string error;
  ASSERT_TRUE(files.Start({set}, "C:\\", error)) << error;
  const auto write = [](const char* path, std::size_t bytes) {
    const std::string text(bytes, 'w');
    const FileHandle file = CreateFile(path);
    ASSERT_NE(file, kNoFile);
    EXPECT_EQ(WriteFile(file, text.data(), text.size()), text.size());
    CloseFile(file);
  };
  EXPECT_EQ(DiskFree(3), 100000);
  write("C:\\ONE.DAT", 10);
  EXPECT_EQ(DiskFree(3), 99990);
  InsertNextMedia();
  EXPECT_EQ(DiskFree(3), 100000) << "medium 2 from its own 5000 bytes, not medium 1's 1000";
  write("C:\\TWO.DAT", 300);
  EXPECT_EQ(DiskFree(3), 99700);
  InsertNextMedia();
  EXPECT_EQ(DiskFree(3), 99990);
  EXPECT_EQ(IoResult(), kDosOk);
}

TEST(DosFilesTest, HostSpaceIsClampedAndUnmappedDrivesReportMinusOne) {
  TempPc pc("C;D,size=5G,free=3G");
  pc.Start();
  EXPECT_EQ(DiskFree(4), 2147483647);
  EXPECT_EQ(DiskSize(4), 2147483647);
  EXPECT_GT(DiskSize(3), 0);
  EXPECT_EQ(DiskFree(5), -1);
  EXPECT_EQ(DiskSize(26), -1);
  EXPECT_EQ(DiskFree(27), -1);
}

TEST(DosFilesTest, ManyLookupsInOneDirectoryUseTheListing) {
  TempPc pc("C");
  for (int i = 0; i < 3000; ++i) pc.Write('C', "BIG/F" + std::to_string(i) + ".ZIP", "");
  pc.Start();
  FindData found;
  ASSERT_TRUE(FindFirst("C:\\BIG\\F1.ZIP", 0, found));
  // A file added behind the program's back is not seen until the program waits: proof
  // that a lookup does not read the directory again.
  std::ofstream(pc.Folder('C') / "BIG/LATE.ZIP").put('x');
  for (int i = 0; i < 3000; ++i) {
    ASSERT_TRUE(FindFirst("C:\\BIG\\F" + std::to_string(i) + ".ZIP", 0, found)) << i;
  }
  EXPECT_FALSE(FindFirst("C:\\BIG\\LATE.ZIP", 0, found));
  EXPECT_EQ(IoResult(), kDosFileNotFound);
}

}  // namespace
}  // namespace telkaro
