// The host file layer against a hostile tree: hard links to files outside the drives, and
// folders or files swapped for symlinks after the program listed them. Each case runs with
// openat2 and with the component walk that stands in where openat2 is missing.
#include "platform/files/host_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/files/drive_map.h"
#include "platform/files/file_services.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

namespace fs = std::filesystem;
using test::TempPc;

std::string ReadAll(FileHandle file) {
  std::string text(1000, '\0');
  text.resize(ReadFile(file, text.data(), text.size()));
  return text;
}

bool WriteText(FileHandle file, std::string_view text) {
  return WriteFile(file, text.data(), text.size()) == text.size();
}

class HostTreeTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    options.files.component_walk = GetParam();
    outside = pc.Folder('C').parent_path() / "outside";
    fs::create_directories(outside);
    pc.Write('C', "../outside/VICTIM.TXT", "victim");
  }
  std::string Outside() const { return pc.Read('C', "../outside/VICTIM.TXT"); }

  TempPc pc{"C"};
  PcOptions options;  // paths walked component by component, or by openat2
  fs::path outside;
};

// A file hard-linked to one outside every drive is replaced, never written through.
TEST_P(HostTreeTest, HardLinkedFilesAreReplacedNotWrittenThrough) {
  struct Case {
    const char* name;
    std::function<bool()> change;
    const char* drive_content;  // what C:\LINKED.TXT holds afterwards
  };
  const Case cases[] = {
      {"truncating create",
       [] {
         const FileHandle file = CreateFile("C:\\LINKED.TXT");
         return file != kNoFile && WriteText(file, "new") && CloseFile(file);
       },
       "new"},
      {"read/write open",
       [] {
         const FileHandle file = OpenFile("C:\\LINKED.TXT", kOpenReadWrite);
         return file != kNoFile && ReadAll(file) == "victim" && SeekFile(file, 0) &&
                WriteText(file, "V") && CloseFile(file);
       },
       "Victim"},
      {"write-only open",
       [] {
         const FileHandle file = OpenFile("C:\\LINKED.TXT", 0x41);
         return file != kNoFile && WriteText(file, "W") && CloseFile(file);
       },
       "Wictim"},
      {"read-only attribute", [] { return SetFileAttributes("C:\\LINKED.TXT", kAttrReadOnly); },
       "victim"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(pc.Folder('C') / "LINKED.TXT");
    fs::create_hard_link(outside / "VICTIM.TXT", pc.Folder('C') / "LINKED.TXT");
    pc.Start({}, options);
    ASSERT_TRUE(c.change()) << IoResult();
    EXPECT_EQ(IoResult(), kDosOk);
    EXPECT_EQ(Outside(), "victim");
    EXPECT_EQ(pc.Read('C', "LINKED.TXT"), c.drive_content);
    EXPECT_EQ(fs::hard_link_count(pc.Folder('C') / "LINKED.TXT"), 1u);
    EXPECT_EQ(fs::hard_link_count(outside / "VICTIM.TXT"), 1u);
    EXPECT_NE(fs::status(outside / "VICTIM.TXT").permissions() & fs::perms::owner_write,
              fs::perms::none);
  }
  // Reading leaves the link as it is; nothing but the name is left behind on the drive.
  fs::remove(pc.Folder('C') / "LINKED.TXT");
  fs::create_hard_link(outside / "VICTIM.TXT", pc.Folder('C') / "LINKED.TXT");
  const FileHandle file = OpenFile("C:\\LINKED.TXT", kOpenReadOnly);
  ASSERT_NE(file, kNoFile);
  EXPECT_EQ(ReadAll(file), "victim");
  CloseFile(file);
  EXPECT_EQ(fs::hard_link_count(outside / "VICTIM.TXT"), 2u);
  EXPECT_EQ(pc.Files('C'), std::vector<std::string>{"LINKED.TXT"});
}

// The program lists a folder, then the folder or a file in it becomes a symlink out of the
// drive: nothing the program does afterwards reaches outside.
TEST_P(HostTreeTest, SymlinksSwappedInAfterTheListingAreNeverFollowed) {
  struct Case {
    const char* name;
    bool swap_folder;  // BOX itself, else BOX\FILE.TXT
    std::function<bool()> operation;
  };
  const Case cases[] = {
      {"create in the folder", true, [] { return CreateFile("C:\\BOX\\VICTIM.TXT") != kNoFile; }},
      {"open in the folder", true,
       [] { return OpenFile("C:\\BOX\\VICTIM.TXT", kOpenReadWrite) != kNoFile; }},
      {"delete in the folder", true, [] { return DeleteFile("C:\\BOX\\VICTIM.TXT"); }},
      {"attributes in the folder", true,
       [] { return SetFileAttributes("C:\\BOX\\VICTIM.TXT", kAttrReadOnly); }},
      {"rename out of the folder", true,
       [] { return RenameFile("C:\\BOX\\VICTIM.TXT", "C:\\TAKEN.TXT"); }},
      {"mkdir in the folder", true, [] { return MakeDirectory("C:\\BOX\\NEWDIR"); }},
      {"create over the file", false, [] { return CreateFile("C:\\BOX\\FILE.TXT") != kNoFile; }},
      {"open the file", false,
       [] { return OpenFile("C:\\BOX\\FILE.TXT", kOpenReadWrite) != kNoFile; }},
      {"attributes of the file", false,
       [] { return SetFileAttributes("C:\\BOX\\FILE.TXT", kAttrReadOnly); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(pc.Folder('C') / "BOX");
    fs::remove_all(pc.Folder('C') / "box.old");
    pc.Write('C', "BOX/VICTIM.TXT", "inside");
    pc.Write('C', "BOX/FILE.TXT", "inside");
    pc.Start({}, options);
    // Listed: the program knows BOX, VICTIM.TXT and FILE.TXT.
    FindData found;
    ASSERT_TRUE(FindFirst("C:\\BOX\\*.*", kAttrAnyFile, found));
    ASSERT_TRUE(FindFirst("C:\\*.*", kAttrAnyFile, found));
    if (c.swap_folder) {
      fs::rename(pc.Folder('C') / "BOX", pc.Folder('C') / "box.old");
      fs::create_directory_symlink(outside, pc.Folder('C') / "BOX");
    } else {
      fs::remove(pc.Folder('C') / "BOX/FILE.TXT");
      fs::create_symlink(outside / "VICTIM.TXT", pc.Folder('C') / "BOX/FILE.TXT");
    }
    EXPECT_FALSE(c.operation());
    EXPECT_NE(IoResult(), kDosOk);
    EXPECT_EQ(Outside(), "victim");
    EXPECT_EQ(fs::status(outside / "VICTIM.TXT").permissions() & fs::perms::owner_write,
              fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(outside / "NEWDIR"));
    EXPECT_FALSE(fs::exists(pc.Folder('C') / "TAKEN.TXT"));
  }
}

// Symlinks that stay inside the drive keep working: the listing holds where they point.
TEST_P(HostTreeTest, SymlinksInsideTheDriveStillWork) {
  pc.Write('C', "REAL/DATA.TXT", "data");
  fs::create_directory_symlink(pc.Folder('C') / "REAL", pc.Folder('C') / "ALIAS");
  fs::create_symlink("REAL/DATA.TXT", pc.Folder('C') / "SHORT.TXT");
  pc.Start({}, options);
  FileHandle file = OpenFile("C:\\ALIAS\\DATA.TXT", kOpenReadWrite);
  ASSERT_NE(file, kNoFile);
  EXPECT_EQ(ReadAll(file), "data");
  CloseFile(file);
  file = CreateFile("C:\\SHORT.TXT");
  ASSERT_NE(file, kNoFile);
  EXPECT_TRUE(WriteText(file, "short"));
  CloseFile(file);
  EXPECT_EQ(pc.Read('C', "REAL/DATA.TXT"), "short");
  ASSERT_TRUE(SetFileAttributes("C:\\ALIAS\\DATA.TXT", kAttrReadOnly));
  FindData found;
  ASSERT_TRUE(FindFirst("C:\\SHORT.TXT", kAttrAnyFile, found));
  EXPECT_EQ(found.size, 5);
  EXPECT_NE(found.attributes & kAttrReadOnly, 0);
  ASSERT_TRUE(SetFileAttributes("C:\\SHORT.TXT", 0));
  ASSERT_TRUE(RenameFile("C:\\SHORT.TXT", "C:\\LINK.TXT"));
  file = OpenFile("C:\\LINK.TXT", kOpenReadWrite);
  ASSERT_NE(file, kNoFile);
  EXPECT_EQ(ReadAll(file), "short");
  CloseFile(file);
  EXPECT_TRUE(DeleteFile("C:\\LINK.TXT"));  // the link goes, the file stays
  EXPECT_TRUE(fs::is_symlink(pc.Folder('C') / "ALIAS"));
  EXPECT_EQ(pc.Read('C', "REAL/DATA.TXT"), "short");
  EXPECT_TRUE(MakeDirectory("C:\\ALIAS\\SUB"));
  EXPECT_TRUE(fs::is_directory(pc.Folder('C') / "REAL/SUB"));
}

// The last wall of the containment: a ".." part fails with EXDEV in both modes, whether it
// would lead out of the drive or stay inside it (the DOS layer folds ".." before any host
// path is built, so no legitimate path holds one).
TEST_P(HostTreeTest, DotDotPartsFailWithExdev) {
  pc.Write('C', "SUB/INNER.TXT", "inner");
  pc.Write('C', "TOP.TXT", "top");
  const fs::path drive = pc.Folder('C');
  for (const char* relative :
       {"../outside/VICTIM.TXT", "..", "SUB/../TOP.TXT", "SUB/..", "SUB/../../outside/VICTIM.TXT",
        "SUB/INNER.TXT/..", "./../outside/VICTIM.TXT"}) {
    SCOPED_TRACE(relative);
    errno = 0;
    const int fd = OpenBeneath(drive, drive.string() + "/" + relative, O_RDONLY);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(errno, EXDEV);
    if (fd >= 0) close(fd);
  }
  const int fd = OpenBeneath(drive, drive / "SUB/INNER.TXT", O_RDONLY);  // the plain path opens
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
}

// A further medium of a set is opened when it is first put in, with no symlink followed
// as the first one was: one swapped for a symlink out of the drives after the start is
// refused, never written through nor read.
TEST_P(HostTreeTest, AMediumSwappedForASymlinkBeforeItIsPutInIsNeverFollowed) {
  const fs::path root = pc.Folder('C').parent_path();
  fs::create_directories(root / "m1");
  fs::create_directories(root / "m2");
  DriveMapping set;
  set.letter = 'C';
  set.host_folder = (root / "m1").string();
  set.other_media = {(root / "m2").string()};
  FileServices files(options.files);
  std::string error;
  ASSERT_TRUE(files.Start({set}, "C:\\", error)) << error;
  fs::rename(root / "m2", root / "m2.old");
  fs::create_directory_symlink(outside, root / "m2");
  ASSERT_EQ(InsertNextMedia().at(0).number, 2u);
  EXPECT_EQ(CreateFile("C:\\NEW.TXT"), kNoFile);
  EXPECT_NE(IoResult(), kDosOk);
  FindData found;
  EXPECT_FALSE(FindFirst("C:\\VICTIM.TXT", kAttrAnyFile, found));
  ClearIoError();
  EXPECT_FALSE(fs::exists(outside / "NEW.TXT"));
  EXPECT_EQ(Outside(), "victim");
}

INSTANTIATE_TEST_SUITE_P(Openat2AndWalk, HostTreeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Walk" : "Openat2"; });

}  // namespace
}  // namespace telkaro
