// The program search on all hard disks, the diskette prompt and the I/O-error stop.
#include <gtest/gtest.h>

#include <string>

#include "platform/files/dos_files.h"
#include "services/file_utils.h"
#include "tests/services/service_test_support.h"

namespace telkaro {
namespace {

using test::AttributeAt;
using test::ExitCodeOf;
using test::RowText;
using test::TempPc;

constexpr std::uint8_t kGreenOnBlue = 0x1A;
constexpr std::uint8_t kRedOnBlue = 0x1C;

// Runs FindOnDrives as the path dialogue does (from the installer's own directory
// `source`), after its own text on row 2.
std::string Find(std::string_view source, std::string_view name, std::string found = "unchanged") {
  GotoXY(1, 1);
  PutText("Suche");
  FindOnDrives(source, name, found);
  return found;
}

TEST(FindOnDrives, FindsARootFileAsTheBareDrive) {
  TempPc pc("A,ro;C;D");
  pc.Write('C', "arj.exe", "host name in lower case");
  test::StartAsInstaller(pc);

  EXPECT_EQ(Find("A:", "ARJ.EXE"), "C:");
  EXPECT_EQ(RowText(2), "Suche gefunden in C:");
  EXPECT_EQ(AttributeAt(7, 2), kGreenOnBlue);
  EXPECT_EQ(TheScreen().cursor_row, 2);  // after the line end
  EXPECT_EQ(IoResult(), 0);
}

TEST(FindOnDrives, SearchesDepthFirstStartingOnTheSourceDrive) {
  TempPc pc("A,ro;C;D;E");
  pc.Write('C', "A/X/PKZIP.EXE", "deep in the first directory");
  pc.Write('C', "B/PKZIP.EXE", "shallow in the second");
  pc.Write('D', "TOOLS/PKZIP.EXE", "on the source drive");
  pc.Write('E', "ARJ.EXE", "on the last drive");
  test::StartAsInstaller(pc);
  FindData first;
  ASSERT_TRUE(FindFirst("C:\\*.*", kAttrAnyFile, first));
  ASSERT_EQ(first.name, "A");  // listing order, which decides what depth first means
  FindClose(first);

  EXPECT_EQ(Find("A:", "pkzip.exe"), "C:\\A\\X");
  EXPECT_EQ(Find("D:\\QUVIX", "PKZIP.EXE"), "D:\\TOOLS");
  EXPECT_EQ(Find("D:\\QUVIX", "ARJ.EXE"), "E:");
}

TEST(FindOnDrives, SearchesEveryDriveUpToY) {
  TempPc pc("A,ro;C;D;X;Y;Z");
  pc.Write('Y', "PACK/PKZIP.EXE", "only on the last drive searched");
  test::StartAsInstaller(pc);
  EXPECT_EQ(Find("A:", "PKZIP.EXE"), "Y:\\PACK");
  EXPECT_EQ(RowText(2), "Suche gefunden in Y:\\PACK");
  EXPECT_EQ(IoResult(), 0);
}

TEST(FindOnDrives, MissingNameLeavesTheDirectory) {
  TempPc pc("C;D;Z");
  pc.Write('C', "A/B/C/OTHER.EXE", "");
  pc.Write('Z', "ARJ.EXE", "Z: is not searched");
  test::StartAsInstaller(pc);

  EXPECT_EQ(Find("C:\\", "ARJ.EXE", "C:\\ARJ"), "C:\\ARJ");
  EXPECT_EQ(RowText(2), "Suche nicht gefunden!");
  EXPECT_EQ(AttributeAt(7, 2), kRedOnBlue);
  EXPECT_EQ(IoResult(), 0);
}

TEST(WaitForDisk, ReturnsAtOnceWhenTheFileIsThere) {
  TempPc pc("A,ro;C");
  pc.Write('A', "QVX325_1.IDX", "part");
  test::StartAsInstaller(pc);  // no keys: any wait would end the run with 4
  EXPECT_EQ(ExitCodeOf([] { WaitForDisk("A:", "QVX325_1.IDX"); }), -1);
  EXPECT_EQ(RowText(test::kStatusScreenRow), "");
}

TEST(WaitForDisk, EnterKeepsWaitingAnyOtherKeyCancels) {
  struct Case {
    std::string keys;
    int exit_code;
    std::string status_row;
  };
  const std::vector<Case> cases = {
      // Enter is ignored, so the wait goes on until the key script has run out (exit 4);
      // the prompt is still there.
      {"\n", 4, "Legen Sie die Diskette mit QVX325_2.IDX in A:"},
      {"\n\n", 4, "Legen Sie die Diskette mit QVX325_2.IDX in A:"},
      // Any other key gives up after clearing the prompt row: exit 0.
      {"x", 0, ""},
      {"\nx", 0, ""},
      {"<Esc>", 0, ""},
      {"<Left>", 0, ""},
  };
  for (const Case& c : cases) {
    TempPc pc("A,ro;C");
    test::StartAsInstaller(pc, c.keys);
    EXPECT_EQ(ExitCodeOf([] { WaitForDisk("a:", "QVX325_2.IDX"); }), c.exit_code) << c.keys;
    EXPECT_EQ(RowText(test::kStatusScreenRow), c.status_row) << c.keys;
  }
}

TEST(StopOnIoError, EndsTheRunOnlyWhenAnErrorIsPending) {
  TempPc pc("C");
  test::StartAsInstaller(pc);
  EXPECT_EQ(ExitCodeOf([] { StopOnIoError(); }), -1);

  GotoXY(1, 5);
  PutText("Schreibe");
  SetIoError(kDosWriteFault);
  EXPECT_EQ(ExitCodeOf([] { StopOnIoError(); }), 0);
  EXPECT_EQ(RowText(6), "Schreibe");
  EXPECT_EQ(RowText(7), "IO-Fehler !");
  EXPECT_EQ(RowText(8), "");
  EXPECT_EQ(TheScreen().cursor_row, 8);
  EXPECT_EQ(IoResult(), 0);
}

}  // namespace
}  // namespace telkaro
