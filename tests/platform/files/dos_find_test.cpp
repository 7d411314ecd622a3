// Directory searches: DOS mask semantics, attribute masks, "." and "..", attributes,
// dates, error codes, and searches that survive deletes and the directory cache.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/files/directory_cache.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/files/file_services.h"
#include "platform/terminal/clock.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/keyboard.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

namespace fs = std::filesystem;
using test::TempPc;

std::vector<std::string> Names(std::string_view mask, std::uint8_t attributes) {
  std::vector<std::string> names;
  FindData found;
  for (bool more = FindFirst(mask, attributes, found); more; more = FindNext(found)) {
    names.push_back(found.name);
  }
  return names;
}

class DosFindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"README", "A.TXT", "B.TXT", "AB.BAT", "MENU1.ME", "MENU12.ME", "X.T", "sub/INNER.TXT"}) {
      pc.Write('C', std::string("box/") + name, name);
    }
    pc.Start();
    ClearIoError();
  }
  TempPc pc{"C;A,ro"};
};

TEST_F(DosFindTest, MasksFollowDos) {
  using V = std::vector<std::string>;
  struct Case {
    const char* mask;
    V names;
  };
  const Case cases[] = {
      {"C:\\BOX\\*.*", V{"A.TXT", "AB.BAT", "B.TXT", "MENU1.ME", "MENU12.ME", "README", "X.T"}},
      {"C:\\BOX\\*", V{"README"}},  // * stops at the dot
      {"C:\\BOX\\*.TXT", V{"A.TXT", "B.TXT"}},
      {"C:\\BOX\\?.TXT", V{"A.TXT", "B.TXT"}},
      {"C:\\BOX\\??.*", V{"A.TXT", "AB.BAT", "B.TXT", "X.T"}},  // ? matches the padding
      {"C:\\BOX\\MENU?.ME", V{"MENU1.ME"}},
      {"C:\\BOX\\MENU*.ME", V{"MENU1.ME", "MENU12.ME"}},
      {"C:\\BOX\\*.T?", V{"X.T"}},
      {"c:\\box\\a*.*", V{"A.TXT", "AB.BAT"}},
      {"C:\\BOX\\A*B.*", V{"A.TXT", "AB.BAT"}},  // the rest after * is ignored, as on DOS
      {"C:\\BOX\\README", V{"README"}},
      {"C:\\BOX\\readme", V{"README"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(c.mask, 0), c.names) << c.mask;
}

TEST_F(DosFindTest, AttributeMasksDotEntriesAndAttributes) {
  EXPECT_EQ(Names("C:\\BOX\\*.*", kAttrDirectory),
            (std::vector<std::string>{".", "..", "A.TXT", "AB.BAT", "B.TXT", "MENU1.ME",
                                      "MENU12.ME", "README", "SUB", "X.T"}));
  EXPECT_EQ(Names("C:\\*.*", kAttrAnyFile), (std::vector<std::string>{"BOX"}));  // no dots at root
  EXPECT_EQ(Names("C:\\*.*", 0), std::vector<std::string>{});

  fs::permissions(pc.Folder('C') / "box/B.TXT",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  FindData found;
  ASSERT_TRUE(FindFirst("C:\\BOX\\?.TXT", kAttrAnyFile, found));
  EXPECT_EQ(found.attributes, kAttrArchive);
  EXPECT_EQ(found.size, 5);
  ASSERT_TRUE(FindNext(found));
  EXPECT_EQ(found.name, "B.TXT");
  EXPECT_EQ(found.attributes, kAttrArchive | kAttrReadOnly);
  EXPECT_FALSE(FindNext(found));
  EXPECT_EQ(IoResult(), kDosNoMoreFiles);

  ASSERT_TRUE(FindFirst("C:\\BOX\\SUB", kAttrAnyFile, found));
  EXPECT_EQ(found.attributes, kAttrDirectory);
  EXPECT_FALSE(FindFirst("C:\\BOX\\SUB", kAttrArchive, found));  // directories only when asked
  EXPECT_EQ(IoResult(), kDosFileNotFound);

  // Every file of a write-protected drive is read-only.
  pc.Write('A', "DISK.TXT", "x");
  ASSERT_TRUE(FindFirst("A:\\*.*", kAttrAnyFile, found));
  EXPECT_EQ(found.attributes, kAttrArchive | kAttrReadOnly);
}

TEST_F(DosFindTest, PackedDateTimeIsLocalModificationTime) {
  std::tm local{};
  local.tm_year = 2005 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 31;
  local.tm_hour = 14;
  local.tm_min = 5;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  const auto file_time =
      fs::file_time_type::clock::now() +
      (std::chrono::system_clock::from_time_t(when) - std::chrono::system_clock::now());
  fs::last_write_time(pc.Folder('C') / "box/A.TXT", file_time);
  FindData found;
  ASSERT_TRUE(FindFirst("C:\\BOX\\A.TXT", 0, found));
  const std::uint32_t date = (2005 - 1980) << 9 | 12 << 5 | 31;
  const std::uint32_t time = 14 << 11 | 5 << 5 | 9 / 2;
  EXPECT_EQ(found.packed_time, date << 16 | time);
}

TEST_F(DosFindTest, ErrorCodes) {
  FindData found;
  EXPECT_FALSE(FindFirst("C:\\BOX\\*.XYZ", kAttrAnyFile, found));
  EXPECT_EQ(IoResult(), kDosNoMoreFiles);
  EXPECT_FALSE(FindFirst("C:\\BOX\\NONE.TXT", kAttrAnyFile, found));
  EXPECT_EQ(IoResult(), kDosFileNotFound);
  EXPECT_FALSE(FindFirst("C:\\NODIR\\*.*", kAttrAnyFile, found));
  EXPECT_EQ(IoResult(), kDosPathNotFound);
  EXPECT_FALSE(FindFirst("C:\\A|B\\*.*", kAttrAnyFile, found));
  EXPECT_EQ(IoResult(), kDosPathNotFound);
  EXPECT_FALSE(FindFirst("Q:\\*.*", kAttrAnyFile, found));
  EXPECT_EQ(IoResult(), kDosPathNotFound);
  // An empty last component: the directory holds no entry of that name, as on DOS; a
  // directory that is not there (or is a file, or a mask) is a bad path.
  const std::vector<std::pair<const char*, int>> empty_names = {
      {"C:\\BOX\\", kDosNoMoreFiles},
      {"c:\\box\\sub\\", kDosNoMoreFiles},
      {"C:\\BOX\\\\", kDosNoMoreFiles},
      {"C:\\BOX\\SUB\\..\\", kDosNoMoreFiles},
      {"C:\\", kDosNoMoreFiles},
      {"C:", kDosNoMoreFiles},
      {"", kDosNoMoreFiles},
      {"C:\\NODIR\\", kDosPathNotFound},
      {"C:\\BOX\\A.TXT\\", kDosPathNotFound},
      {"C:\\BO*\\", kDosPathNotFound},
      {"C:\\A|B\\", kDosPathNotFound},
  };
  for (const auto& [mask, error] : empty_names) {
    SCOPED_TRACE(mask);
    EXPECT_FALSE(FindFirst(mask, kAttrAnyFile, found));
    EXPECT_EQ(IoResult(), error);
  }
  // The first error stays pending until it is read.
  EXPECT_FALSE(FindFirst("C:\\NODIR\\*.*", kAttrAnyFile, found));
  EXPECT_FALSE(FindFirst("C:\\BOX\\*.XYZ", kAttrAnyFile, found));
  EXPECT_EQ(IoResult(), kDosPathNotFound);
  EXPECT_EQ(IoResult(), kDosOk);
}

TEST_F(DosFindTest, DeletingDuringASearchAndNestedSearches) {
  FindData outer;
  std::vector<std::string> deleted;
  for (bool more = FindFirst("C:\\BOX\\*.*", 0, outer); more; more = FindNext(outer)) {
    // A nested search must not disturb the outer one.
    FindData inner;
    EXPECT_TRUE(FindFirst("C:\\BOX\\SUB\\*.*", 0, inner));
    FindClose(inner);
    ASSERT_TRUE(DeleteFile("C:\\BOX\\" + outer.name));
    deleted.push_back(outer.name);
  }
  EXPECT_EQ(deleted.size(), 7u);
  EXPECT_EQ(pc.Files('C'), std::vector<std::string>{"box/sub/INNER.TXT"});
  EXPECT_EQ(Names("C:\\BOX\\*.*", 0), std::vector<std::string>{});
}

TEST_F(DosFindTest, ListingIsKeptUpToDateByOwnChanges) {
  CloseFile(CreateFile("C:\\BOX\\NEW.TXT"));
  ASSERT_TRUE(RenameFile("C:\\BOX\\A.TXT", "C:\\BOX\\SUB\\Z.TXT"));
  ASSERT_TRUE(MakeDirectory("C:\\BOX\\NEWDIR"));
  EXPECT_EQ(Names("C:\\BOX\\*.TXT", 0), (std::vector<std::string>{"B.TXT", "NEW.TXT"}));
  EXPECT_EQ(Names("C:\\BOX\\SUB\\*.TXT", 0), (std::vector<std::string>{"INNER.TXT", "Z.TXT"}));
  EXPECT_EQ(Names("C:\\BOX\\NEW*", kAttrDirectory), std::vector<std::string>{"NEWDIR"});
}

// A lookup in a directory opened once answers every name as FindFirst of DIR\NAME does:
// found or not, the entry's fields and the pending error, for plain names, masks, paths,
// refused names and directories that are missing or no DOS name.
TEST_F(DosFindTest, DirectoryLookupAnswersAsFindFirst) {
  pc.Write('C', "box/lower.txt", "lower case");
  ForgetHostState();
  const char* directories[] = {"C:\\BOX",    "c:\\box", "C:\\BOX\\SUB\\..", "C:\\",
                               "C:\\NOSUCH", "C:\\B*X", "Q:\\BOX",          "C:\\BOX\\README"};
  const char* names[] = {
      "A.TXT", "a.txt", "LOWER.TXT", "SUB",      "NOSUCH.TXT", "*.TXT", "?.TXT", "SUB\\INNER.TXT",
      "..",    ".",     "",          "BAD+NAME", "README.",    "BOX",   "CON",   "nul.txt"};
  for (const char* directory : directories) {
    DirectoryLookup lookup;
    OpenDirectoryLookup(directory, lookup);
    for (const char* name : names) {
      const std::string path = std::string(directory) + "\\" + name;
      FindData expected;
      const bool expected_hit = FindFirst(path, kAttrAnyFile, expected);
      FindClose(expected);
      const int expected_error = IoResult();
      FindData found;
      EXPECT_EQ(FindInDirectory(lookup, name, kAttrAnyFile, found), expected_hit) << path;
      EXPECT_EQ(IoResult(), expected_error) << path;
      if (!expected_hit) continue;
      EXPECT_EQ(found.name, expected.name) << path;
      EXPECT_EQ(found.attributes, expected.attributes) << path;
      EXPECT_EQ(found.size, expected.size) << path;
      EXPECT_EQ(found.packed_time, expected.packed_time) << path;
    }
    CloseDirectoryLookup(lookup);
  }
}

// Files added after the lookup was opened, by the program or (after ForgetHostState) behind
// its back, are found; a closed lookup still answers, through FindFirst.
TEST_F(DosFindTest, DirectoryLookupSeesLaterFiles) {
  DirectoryLookup lookup;
  OpenDirectoryLookup("C:\\BOX", lookup);
  FindData found;
  EXPECT_FALSE(FindInDirectory(lookup, "NEW.TXT", kAttrAnyFile, found));
  EXPECT_EQ(IoResult(), kDosFileNotFound);
  const FileHandle file = CreateFile("C:\\BOX\\NEW.TXT");
  CloseFile(file);
  EXPECT_TRUE(FindInDirectory(lookup, "NEW.TXT", kAttrAnyFile, found));
  pc.Write('C', "box/HOST.TXT", "host");
  ForgetHostState();
  EXPECT_TRUE(FindInDirectory(lookup, "HOST.TXT", kAttrAnyFile, found));
  EXPECT_EQ(found.size, 4);
  CloseDirectoryLookup(lookup);
  EXPECT_TRUE(FindInDirectory(lookup, "HOST.TXT", kAttrAnyFile, found));
  EXPECT_EQ(IoResult(), kDosOk);
}

// With listings dropped as soon as they pass a tiny bound, searches (nested ones too),
// lookups and the program's own changes give the same answers as with every listing kept.
TEST_F(DosFindTest, BoundedListingsGiveTheSameAnswers) {
  pc.Write('C', "box/lower.txt", "lower case");
  ForgetHostState();
  const auto run = [] {
    std::vector<std::string> seen;
    FindData outer;
    for (bool more = FindFirst("C:\\BOX\\*.*", kAttrDirectory, outer); more;
         more = FindNext(outer)) {
      seen.push_back(outer.name);
      for (const std::string& name : Names("C:\\BOX\\SUB\\*.*", 0)) seen.push_back("SUB " + name);
      FindData one;
      if (FindFirst("C:\\BOX\\LOWER.TXT", 0, one)) seen.push_back(std::to_string(one.size));
    }
    return seen;
  };
  const std::vector<std::string> kept = run();
  ASSERT_EQ(kept.size(), 11u * 3);  // ".", "..", 8 files and SUB, each with SUB and LOWER.TXT
  TheFileServices().options.cached_entry_bound = 3;
  ForgetHostState();
  EXPECT_EQ(run(), kept);
  CloseFile(CreateFile("C:\\BOX\\NEW.TXT"));
  ASSERT_TRUE(DeleteFile("C:\\BOX\\A.TXT"));
  EXPECT_EQ(Names("C:\\BOX\\*.TXT", 0),
            (std::vector<std::string>{"B.TXT", "LOWER.TXT", "NEW.TXT"}));
}

// Changes made to a drive folder from outside are seen once the program has waited (a
// delay, a clock read, a key wait, a child program): before that a search answers from the
// listing as read, even where the folder's modification time moved.
TEST(OutsideChangesTest, AreSeenAfterAWait) {
  struct Case {
    const char* change;
    void (*make)(const fs::path& box);
    std::vector<std::string> names;  // C:\BOX\*.* (files and directories) afterwards
  };
  const Case cases[] = {
      {"file added",
       [](const fs::path& box) { std::ofstream(box / "NEW.TXT") << "n"; },
       {"A.TXT", "B.TXT", "NEW.TXT"}},
      {"file removed", [](const fs::path& box) { fs::remove(box / "A.TXT"); }, {"B.TXT"}},
      {"file replaced by a folder",
       [](const fs::path& box) {
         fs::remove(box / "A.TXT");
         fs::create_directory(box / "A.TXT");
       },
       {"A.TXT/", "B.TXT"}},
      {"folder replaced",
       [](const fs::path& box) {
         // The old folder is kept elsewhere, so the new one cannot reuse its inode.
         fs::rename(box, box.parent_path() / "old");
         fs::create_directories(box.parent_path() / "new/SUB");
         std::ofstream(box.parent_path() / "new/DISK2.IDX") << "2";
         fs::rename(box.parent_path() / "new", box);
       },
       {"DISK2.IDX", "SUB/"}},
  };
  const auto names = [] {
    std::vector<std::string> result;
    FindData found;
    for (bool more = FindFirst("C:\\BOX\\*.*", kAttrAnyFile | kFindNamesOnly, found); more;
         more = FindNext(found)) {
      if (found.name == "." || found.name == "..") continue;
      result.push_back(found.name + ((found.attributes & kAttrDirectory) != 0 ? "/" : ""));
    }
    ClearIoError();
    return result;
  };
  const std::vector<std::string> before = {"A.TXT", "B.TXT"};
  using Wait = void (*)();
  const std::pair<const char*, Wait> waits[] = {
      {"delay", [] { Delay(10); }},
      {"clock read", [] { GetTime(); }},
      {"key wait", [] { EXPECT_FALSE(KeyPressed()); }},
      {"child program", [] { ForgetHostState(); }},  // what the child start does after one
  };
  for (const Case& c : cases) {
    for (const auto& [wait_name, wait] : waits) {
      TempPc pc("C");
      pc.Write('C', "box/A.TXT", "a");
      pc.Write('C', "box/B.TXT", "b");
      test::PcStart start;
      start.keys = "x";
      pc.Start(start);
      const fs::path box = pc.Folder('C') / "box";
      EXPECT_EQ(names(), before);
      c.make(box);
      fs::last_write_time(box, fs::last_write_time(box) + std::chrono::seconds(1));
      EXPECT_EQ(names(), before) << c.change << " before a wait";
      wait();
      EXPECT_EQ(names(), c.names) << c.change << " after a " << wait_name;
      FindData one;
      EXPECT_EQ(FindFirst("C:\\BOX\\A.TXT", 0, one),
                std::find(c.names.begin(), c.names.end(), "A.TXT") != c.names.end())
          << c.change;
      ClearIoError();
    }
  }
}

// A folder on the way to a name, created or removed from outside: seen after a wait; one
// whose listing is first read after it went leaves the path not found.
TEST(OutsideChangesTest, FoldersOnTheWayAreSeenAfterAWait) {
  TempPc pc("C");
  pc.Write('C', "OLD/DEEP/A.TXT", "a");
  pc.Start();
  FindData found;
  ASSERT_TRUE(FindFirst("C:\\OLD\\DEEP\\A.TXT", 0, found));
  EXPECT_FALSE(FindFirst("C:\\NEW\\B.TXT", 0, found));
  EXPECT_EQ(IoResult(), kDosPathNotFound);

  const fs::path c = pc.Folder('C');
  fs::create_directories(c / "NEW");
  std::ofstream(c / "NEW/B.TXT") << "b";
  fs::remove_all(c / "OLD");
  EXPECT_FALSE(FindFirst("C:\\NEW\\B.TXT", 0, found));
  EXPECT_EQ(IoResult(), kDosPathNotFound);
  NoteProgramWaits();
  EXPECT_TRUE(FindFirst("C:\\NEW\\B.TXT", 0, found));
  EXPECT_FALSE(FindFirst("C:\\OLD\\DEEP\\A.TXT", 0, found));
  EXPECT_EQ(IoResult(), kDosPathNotFound);
  EXPECT_FALSE(FindFirst("C:\\OLD\\DEEP\\*.*", 0, found));
  EXPECT_EQ(IoResult(), kDosPathNotFound);

  // The root listed with NEW in it, NEW itself not yet: NEW removed meanwhile, the first
  // lookup in it finds the folder gone and the path with it.
  pc.Start();
  EXPECT_EQ(Names("C:\\*.*", kAttrDirectory), std::vector<std::string>{"NEW"});
  ClearIoError();
  fs::remove_all(c / "NEW");
  EXPECT_FALSE(FindFirst("C:\\NEW\\B.TXT", 0, found));
  EXPECT_EQ(IoResult(), kDosPathNotFound);
}

// Within a stretch between two waits a folder is read, its stamp with it, once, however
// many lookups, searches and changes of the program go through it; after a wait, once again.
TEST(OutsideChangesTest, AFolderIsReadOncePerStretch) {
  TempPc pc("C");
  for (const char* name : {"box/A.TXT", "box/B.TXT", "box/SUB/C.TXT"}) pc.Write('C', name, "x");
  pc.Start();
  const auto reads = [] { return TheFileServices().folder_stamps_read; };
  const auto stretch = [] {
    FindData found;
    for (int i = 0; i < 20; ++i) {
      EXPECT_TRUE(FindFirst("C:\\BOX\\A.TXT", 0, found));
      EXPECT_FALSE(FindFirst("C:\\BOX\\N" + std::to_string(i) + ".TXT", 0, found));
      ClearIoError();
      CloseFile(CreateFile("C:\\BOX\\N" + std::to_string(i) + ".TXT"));
    }
    EXPECT_EQ(Names("C:\\BOX\\*.TXT", 0).size(), 22u);
    ClearIoError();
    EXPECT_TRUE(RenameFile("C:\\BOX\\N0.TXT", "C:\\BOX\\R0.TXT"));
    EXPECT_TRUE(DeleteFile("C:\\BOX\\N1.TXT"));
    EXPECT_TRUE(MakeDirectory("C:\\BOX\\NEWDIR"));
    // ".", "..", 21 files, SUB and NEWDIR
    EXPECT_EQ(Names("C:\\BOX\\*.*", kAttrDirectory).size(), 25u);
    ClearIoError();
  };
  const std::uint64_t start = reads();
  stretch();
  EXPECT_EQ(reads() - start, 2u);  // C:\ and C:\BOX
  for (const char* name : {"box/N2.TXT", "box/N3.TXT"}) fs::remove(pc.Folder('C') / name);
  NoteProgramWaits();
  FindData found;
  EXPECT_FALSE(FindFirst("C:\\BOX\\N2.TXT", 0, found));
  EXPECT_EQ(reads() - start, 4u);
  ClearIoError();
  EXPECT_TRUE(FindFirst("C:\\BOX\\N4.TXT", 0, found));
  EXPECT_EQ(reads() - start, 4u);
}

}  // namespace
}  // namespace telkaro
