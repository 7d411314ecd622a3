// DOS path resolution on mapped folders: case, "." and "..", the drive folder as a
// boundary (also against symlinks), relative paths, per-drive current directories and
// the DOS name rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/names/cp437.h"
#include "platform/names/dos_names.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

namespace fs = std::filesystem;
using test::TempPc;

class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc.Write('C', "box/Menu1.xxx", "menu");
    pc.Write('C', "X", "root x");
    pc.Write('D', "data/f.txt", "d");
    pc.Start();
    ClearIoError();
  }
  std::string Host(char drive, std::string_view relative) const {
    return (pc.Folder(drive) / relative).string();
  }
  TempPc pc{"C;D"};
};

TEST_F(DosPathTest, ResolvesCaseDotsAndRootBoundary) {
  struct Case {
    const char* dos;
    std::string host;
  };
  const Case cases[] = {
      {"C:\\BOX\\MENU1.XXX", Host('C', "box/Menu1.xxx")},
      {"c:\\box\\menu1.xxx", Host('C', "box/Menu1.xxx")},
      {"C:\\BOX\\.\\MENU1.XXX", Host('C', "box/Menu1.xxx")},
      {"C:\\BOX\\..\\BOX\\MENU1.XXX", Host('C', "box/Menu1.xxx")},
      {"C:\\..\\..\\X", Host('C', "X")},
      {"C:\\BOX\\..\\..\\..\\X", Host('C', "X")},
      {"C:..\\..\\X", Host('C', "X")},
      {"C:\\BOX\\NEW.TXT", Host('C', "box/NEW.TXT")},  // new names in upper case
      {"C:\\BOX\\new.txt", Host('C', "box/NEW.TXT")},
      {"D:\\DATA\\F.TXT", Host('D', "data/f.txt")},
  };
  for (const Case& c : cases) EXPECT_EQ(HostPathOf(c.dos), c.host) << c.dos;
  EXPECT_EQ(HostPathOf("C:\\NOPE\\X"), "");  // missing directory
  EXPECT_EQ(HostPathOf("E:\\X"), "");        // unmapped drive
}

TEST_F(DosPathTest, DotDotNeverLeavesTheDriveFolder) {
  // A file beside the drive folders must stay out of reach.
  pc.Write('D', "../OUTSIDE.TXT", "secret");
  ASSERT_TRUE(fs::exists(pc.Folder('D').parent_path() / "OUTSIDE.TXT"));
  ClearIoError();
  EXPECT_EQ(OpenFile("D:\\..\\OUTSIDE.TXT", kOpenReadOnly), kNoFile);
  EXPECT_EQ(IoResult(), kDosFileNotFound);
  ASSERT_TRUE(ChangeDirectory("C:\\..\\.."));
  EXPECT_EQ(CurrentDirectory(), "C:\\");
  const FileHandle created = CreateFile("C:\\..\\..\\ESCAPE.TXT");
  ASSERT_NE(created, kNoFile);
  CloseFile(created);
  EXPECT_TRUE(pc.Exists('C', "ESCAPE.TXT"));
  EXPECT_FALSE(fs::exists(pc.Folder('C').parent_path() / "ESCAPE.TXT"));
}

TEST_F(DosPathTest, SymlinkOutOfTheDriveIsNotFollowed) {
  const fs::path outside = pc.Folder('C').parent_path() / "outside";
  fs::create_directories(outside);
  pc.Write('C', "../outside/SECRET.TXT", "secret");
  fs::create_directory_symlink(outside, pc.Folder('C') / "LINK");
  fs::create_symlink(outside / "SECRET.TXT", pc.Folder('C') / "SECRET.TXT");
  fs::create_symlink(pc.Folder('C') / "X", pc.Folder('C') / "INSIDE.TXT");
  pc.Start();

  EXPECT_EQ(HostPathOf("C:\\LINK\\SECRET.TXT"), "");
  EXPECT_EQ(OpenFile("C:\\SECRET.TXT", kOpenReadOnly), kNoFile);
  EXPECT_EQ(IoResult(), kDosFileNotFound);
  EXPECT_FALSE(ChangeDirectory("C:\\LINK"));
  EXPECT_EQ(IoResult(), kDosPathNotFound);
  // Creating over the invisible link must not write through it.
  EXPECT_EQ(CreateFile("C:\\SECRET.TXT"), kNoFile);
  EXPECT_EQ(IoResult(), kDosAccessDenied);
  EXPECT_EQ(pc.Read('C', "../outside/SECRET.TXT"), "secret");
  // A link that stays inside the drive works.
  const FileHandle inside = OpenFile("C:\\INSIDE.TXT", kOpenReadOnly);
  ASSERT_NE(inside, kNoFile);
  char buffer[16] = {};
  EXPECT_EQ(ReadFile(inside, buffer, sizeof buffer), 6u);
  CloseFile(inside);
}

TEST_F(DosPathTest, RelativePathsUseEachDrivesCurrentDirectory) {
  EXPECT_EQ(CurrentDirectory(), "C:\\");
  ASSERT_TRUE(ChangeDirectory("box"));
  EXPECT_EQ(CurrentDirectory(), "C:\\BOX");
  EXPECT_EQ(HostPathOf("MENU1.XXX"), Host('C', "box/Menu1.xxx"));
  EXPECT_EQ(HostPathOf("..\\X"), Host('C', "X"));

  ASSERT_TRUE(ChangeDirectory("D:\\DATA"));  // a drive letter also switches the drive
  EXPECT_EQ(CurrentDrive(), 4);
  EXPECT_EQ(CurrentDirectory(), "D:\\DATA");
  EXPECT_EQ(HostPathOf("F.TXT"), Host('D', "data/f.txt"));
  EXPECT_EQ(HostPathOf("C:MENU1.XXX"), Host('C', "box/Menu1.xxx"));  // C: kept \BOX

  ASSERT_TRUE(ChangeDirectory("C:"));
  EXPECT_EQ(CurrentDirectory(), "C:\\BOX");
  ASSERT_TRUE(ChangeDirectory("d:"));
  EXPECT_EQ(CurrentDirectory(), "D:\\DATA");

  EXPECT_FALSE(ChangeDirectory("Q:"));
  EXPECT_EQ(IoResult(), kDosInvalidDrive);
  EXPECT_FALSE(ChangeDirectory("C:\\BOX\\MENU1.XXX"));  // a file is no directory
  EXPECT_EQ(IoResult(), kDosPathNotFound);
  EXPECT_EQ(CurrentDirectory(), "D:\\DATA");
}

// Names DOS refuses, or longer than 8.3, can neither be made nor opened.
TEST_F(DosPathTest, DosNameRules) {
  const std::string refused = "\"*+,/:;<=>?[]|";
  std::vector<std::string> bad_names;
  for (const char c : refused) bad_names.push_back(std::string("A") + c + "B");
  bad_names.push_back(std::string("A") + '\x01' + "B");
  bad_names.push_back(std::string("A") + '\x1F' + "B");
  bad_names.push_back("NINECHARS");
  bad_names.push_back("NAME.EXTN");
  bad_names.push_back("A.B.C");
  bad_names.push_back(".EXT");
  bad_names.push_back("A B");  // a blank or DEL is no name character
  bad_names.push_back("A\x7F");
  bad_names.push_back("NAME.");  // no directory entry ends in a dot
  // Device names, in any case and with any extension.
  for (const char* device :
       {"NUL", "con", "Aux.Txt", "PRN.DAT", "COM1", "com4.x", "LPT1", "LPT3.$$$", "CLOCK$"}) {
    bad_names.push_back(device);
  }
  for (const std::string& name : bad_names) {
    SCOPED_TRACE(name);
    ClearIoError();
    EXPECT_FALSE(MakeDirectory("C:\\" + name));
    EXPECT_EQ(IoResult(), kDosPathNotFound);
    EXPECT_FALSE(ChangeDirectory("C:\\" + name));
    EXPECT_EQ(IoResult(), kDosPathNotFound);
    EXPECT_EQ(CreateFile("C:\\BOX\\" + name), kNoFile);
    EXPECT_EQ(IoResult(), kDosPathNotFound);
    EXPECT_EQ(OpenFile("C:\\BOX\\" + name, kOpenReadOnly), kNoFile);
    EXPECT_EQ(IoResult(), kDosFileNotFound);
    // As a directory part: path not found.
    EXPECT_EQ(CreateFile("C:\\" + name + "\\F.TXT"), kNoFile);
    EXPECT_EQ(IoResult(), kDosPathNotFound);
  }
  // Nothing was made on the host.
  EXPECT_EQ(pc.Files('C'), (std::vector<std::string>{"X", "box/Menu1.xxx"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(pc.Folder('C')), fs::directory_iterator()), 2);
  // The limits themselves are fine.
  EXPECT_TRUE(MakeDirectory("C:\\EIGHTCHR.EXT"));
  EXPECT_TRUE(MakeDirectory("C:\\A-B_C~1"));
  EXPECT_TRUE(MakeDirectory("C:\\COM5"));
  EXPECT_TRUE(MakeDirectory("C:\\NULL.TXT"));
  EXPECT_EQ(IoResult(), kDosOk);
}

TEST_F(DosPathTest, HostNamesThatAreNotDosNamesAreInvisible) {
  pc.Write('C', "box/a long name.txt", "x");
  pc.Write('C', "box/toolongname.txt", "x");
  pc.Write('C', "box/.hidden", "x");
  pc.Write('C', "box/lower.txt", "x");
  pc.Write('C', "box/nul", "x");
  pc.Write('C', "box/CON.TXT", "x");
  pc.Write('C', "box/A B.TXT", "x");
  pc.Write('C', "box/NAME.", "x");
  FindData found;
  std::vector<std::string> names;
  for (bool more = FindFirst("C:\\BOX\\*.*", kAttrAnyFile, found); more; more = FindNext(found)) {
    names.push_back(found.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "LOWER.TXT", "MENU1.XXX"}));
  EXPECT_EQ(HostPathOf("C:\\BOX\\TOOLONGN.TXT"), Host('C', "box/TOOLONGN.TXT"));  // a new name
}

// A listing is ordered by the DOS names' code page 437 bytes (a prefix first); of host
// names that differ only in case the one written in upper case wins, else the least.
TEST_F(DosPathTest, ListingOrderAndTheChoiceAmongSpellings) {
  for (const char* name :
       {"readme.txt", "README.TXT", "ReadMe.txt",    "b.txt",        "B.txt",      "c.TXT",
        "C.txt",      "z",          "abcdefgh.txt",  "ABCDEFGH.BAT", "abcdefgh",   "ab",
        "a.b",        "a",          "abcdefghi.txt", "märz.txt",     "märz.doc",   "MÄRZ.DOC",
        "äpfel",      "über.txt",   "strasse",       "straße",       "\xE4rz.txt", "sub/x"}) {
    pc.Write('C', std::string("l/") + name, "x");
  }
  FindData found;
  std::vector<std::string> names;
  for (bool more = FindFirst("C:\\L\\*.*", kAttrAnyFile, found); more; more = FindNext(found)) {
    names.push_back(found.name);
  }
  const std::vector<std::string> expected = {".",
                                             "..",
                                             "A",
                                             "A.B",
                                             "AB",
                                             "ABCDEFGH",
                                             "ABCDEFGH.BAT",
                                             "ABCDEFGH.TXT",
                                             "B.TXT",
                                             "C.TXT",
                                             Cp437("MÄRZ.DOC"),
                                             Cp437("MÄRZ.TXT"),
                                             "README.TXT",
                                             "STRASSE",
                                             Cp437("STRAßE"),
                                             "SUB",
                                             "Z",
                                             Cp437("ÄPFEL"),
                                             Cp437("ÜBER.TXT")};
  EXPECT_EQ(names, expected);
  struct Case {
    std::string dos, host;
  };
  const Case cases[] = {
      {"README.TXT", "README.TXT"}, {"readme.txt", "README.TXT"}, {"B.TXT", "B.txt"},
      {"C.TXT", "C.txt"},           {"MÄRZ.DOC", "MÄRZ.DOC"},     {"MÄRZ.TXT", "märz.txt"},
      {"ÜBER.TXT", "über.txt"},     {"ABCDEFGH", "abcdefgh"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostPathOf("C:\\L\\" + Cp437(c.dos)), Host('C', "l/" + c.host)) << c.dos;
  }
}

// Large folders are ordered alike, whether their names differ in few places (numbered
// files) or in many, with names that share their first eight characters and spellings of
// one name among them.
TEST_F(DosPathTest, LargeListingsAreOrderedByDosName) {
  std::vector<std::string> many = {"F0000001", "F0000001.BAK"};
  std::vector<std::string> mixed = {"LONGNAME", "LONGNAME.A", "LONGNAME.B"};
  for (int n = 0; n < 300; ++n) {
    char numbered[16];
    std::snprintf(numbered, sizeof numbered, "F%07d.DAT", (n * 7919) % 1000);
    many.push_back(numbered);
    std::string name;
    for (unsigned k = n; name.size() < 1 + static_cast<std::size_t>(n % 8); k = k * 31 + 7) {
      name.push_back(static_cast<char>('a' + k % 26));
    }
    if (n % 3 == 0) name += ".e" + std::to_string(n % 10);
    if (IsDosDeviceName(name)) continue;
    pc.Write('C', "mixed/" + name, "x");  // two spellings of one DOS name
    mixed.push_back(UpcasedGerman(name));
  }
  for (const std::string& name : many) pc.Write('C', "many/" + name, "x");
  for (const std::string& name : mixed) pc.Write('C', "mixed/" + name, "x");
  for (const auto& [mask, names] : {std::pair{"C:\\MANY\\*.*", many}, {"C:\\MIXED\\*.*", mixed}}) {
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    std::vector<std::string> listed;
    FindData found;
    for (bool more = FindFirst(mask, kAttrAnyFile, found); more; more = FindNext(found)) {
      if (found.name != "." && found.name != "..") listed.push_back(found.name);
    }
    EXPECT_EQ(listed, expected) << mask;
  }
}

}  // namespace
}  // namespace telkaro
