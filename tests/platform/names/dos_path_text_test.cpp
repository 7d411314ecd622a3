// The text of DOS paths, without the host: drives, the last part and the directory part,
// the folding of "." and "..", absolute and canonical paths. The odd inputs (empty, a
// drive alone, a root, a trailing backslash, "..") are in every table.
#include "platform/names/dos_path_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace telkaro {
namespace {

TEST(DosPathText, DriveOfPath) {
  struct Case {
    std::string path;
    bool has_drive;
    int drive;
  };
  const Case cases[] = {
      {"", false, 0},      {"C", false, 0},   {"C:", true, 3},
      {"c:foo", true, 3},  {"C:\\", true, 3}, {"\\", false, 0},
      {"\\\\", false, 0},  {"..", false, 0},  {"a:", true, 1},
      {"Z:\\X", true, 26}, {"CD:", false, 0},  // only the second byte marks a drive
      {":\\", false, 0},   {"1:X", true, 0},   // a drive mark, but no letter
      {"@:", true, 0},                         // the bytes around the letters
      {"[:", true, 0},     {"`:", true, 0},   {"{:", true, 0},
      {"\x84:", true, 0},  // a-diaeresis upper-cases, but to no letter A-Z
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasDrive(c.path), c.has_drive) << c.path;
    EXPECT_EQ(DriveOfPath(c.path), c.drive) << c.path;
  }
  for (int drive = 1; drive <= 26; ++drive) {
    const char letter = DriveLetter(drive);
    EXPECT_EQ(letter, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"[drive - 1]);
    EXPECT_EQ(DriveNumber(letter), drive);
    EXPECT_EQ(DriveNumber(static_cast<char>(letter - 'A' + 'a')), drive);
  }
}

TEST(DosPathText, LastPartAndDirectoryPart) {
  struct Case {
    std::string path;
    std::string directory, name, extension, without_extension;
    std::string name_after_any_colon;  // the rule of a CD's area list
  };
  const Case cases[] = {
      {"", "", "", "", "", ""},
      {"C:", "C:", "", "", "C:", ""},
      {"C:\\", "C:\\", "", "", "C:\\", ""},
      {"c:foo", "c:", "foo", "", "c:foo", "foo"},
      {"\\", "\\", "", "", "\\", ""},
      {"\\\\", "\\\\", "", "", "\\\\", ""},
      {"C:\\BOX\\", "C:\\BOX\\", "", "", "C:\\BOX\\", ""},
      {"C:\\BOX\\MENU1.me", "C:\\BOX\\", "MENU1.me", "ME", "C:\\BOX\\MENU1", "MENU1.me"},
      {"C:\\A.B\\MENU1", "C:\\A.B\\", "MENU1", "", "C:\\A.B\\MENU1", "MENU1"},
      {"A.B\\X.", "A.B\\", "X.", "", "A.B\\X", "X."},
      {"..", "", "..", "", ".", ".."},
      {"C:..", "C:", "..", "", "C:.", ".."},
      {"1:X", "1:", "X", "", "1:X", "X"},
      // A colon inside the last part: only the area list's rule splits there.
      {"D:\\CD\\A.B:C", "D:\\CD\\", "A.B:C", "B:C", "D:\\CD\\A", "C"},
      {"XA:B", "", "XA:B", "", "XA:B", "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DirectoryPart(c.path), c.directory);
    EXPECT_EQ(NamePart(c.path), c.name);
    EXPECT_EQ(LastPartStart(c.path), c.directory.size());
    EXPECT_EQ(HasEmptyLastPart(c.path), c.name.empty());
    EXPECT_EQ(ExtensionOf(c.path), c.extension);
    EXPECT_EQ(WithoutExtension(c.path), c.without_extension);
    EXPECT_EQ(std::string_view(c.path).substr(LastPartStartAfterAnyColon(c.path)),
              c.name_after_any_colon);
  }
  // "\:" is the drive "\" alone to a search, but its last part is ":" to the parts.
  EXPECT_TRUE(HasEmptyLastPart("\\:"));
  EXPECT_EQ(NamePart("\\:"), ":");
}

TEST(DosPathText, FoldedPathDropsDotsAndEmptyComponents) {
  struct Case {
    std::string path, expected;
  };
  const Case cases[] = {
      {"C:\\BOX\\..", "C:\\"},
      {"C:\\.", "C:\\"},
      {"C:\\..\\..\\BOX", "C:\\BOX"},  // ".." at the root stays there
      {"C:\\A\\.\\B\\..\\\\C", "C:\\A\\C"},
      {"C:BOX\\..\\X", "C:X"},  // a relative path stays relative
      {"C:..", "C:"},
      {"..\\BOX", "BOX"},
      {"C:\\...", "C:\\..."},  // not a dot component
      {"C:\\BOX\\", "C:\\BOX"},
      {"c:foo", "c:foo"},
      {"C:", "C:"},
      {"C:\\", "C:\\"},
      {"\\\\", "\\"},
      {"..", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FoldedPath(c.path), c.expected) << c.path;
  EXPECT_EQ(DosPathComponents("\\A\\\\B\\"), (std::vector<std::string_view>{"A", "B"}));
}

// AbsoluteDosPath leaves every path with a drive as written (a start parameter);
// CanonicalDosPath takes one on the current drive against the current directory, and
// leaves only a relative one on another drive unfolded.
TEST(DosPathText, AbsoluteAndCanonicalPaths) {
  struct Case {
    std::string current, path;
    std::string absolute, canonical;
  };
  const Case cases[] = {
      {"C:\\BOX", "", "C:\\BOX\\", "C:\\BOX"},
      {"C:\\BOX", "C:", "C:", "C:\\BOX"},
      {"C:\\BOX", "C:\\", "C:\\", "C:\\"},
      {"C:\\BOX", "c:foo", "c:foo", "C:\\BOX\\FOO"},
      {"C:\\BOX", "\\", "C:\\", "C:\\"},
      {"C:\\BOX", "..", "C:\\BOX\\..", "C:\\"},
      {"C:\\BOX", "x\\.\\y\\", "C:\\BOX\\x\\.\\y\\", "C:\\BOX\\X\\Y"},
      {"C:\\BOX", "\\dos\\..\\..\\x", "C:\\dos\\..\\..\\x", "C:\\X"},
      {"C:\\BOX", "\\b\x84r", "C:\\b\x84r", "C:\\B\x8ER"},  // German upper-casing
      {"C:\\BOX", "a:x\\..", "a:x\\..", "A:X\\.."},         // another drive, relative
      {"C:\\BOX", "A:\\X\\..", "A:\\X\\..", "A:\\"},
      {"C:\\", "", "C:\\", "C:\\"},
      {"C:\\", "X", "C:\\X", "C:\\X"},
      {"C:\\", "C:X", "C:X", "C:\\X"},
      {"C:\\", "..", "C:\\..", "C:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current + " | " + c.path);
    EXPECT_EQ(AbsoluteDosPath(c.path, c.current), c.absolute);
    EXPECT_EQ(CanonicalDosPath(c.path, c.current), c.canonical);
  }
}

}  // namespace
}  // namespace telkaro
