// Drive probing on simulated drives: the size and free-space thresholds (each strictly
// greater than), write-protected drives, the test file and the message when no drive fits.
#include "services/drive_probing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/names/cp437.h"
#include "tests/services/service_test_support.h"

namespace telkaro {
namespace {

using test::ExitCodeOf;
using test::RowText;
using test::TempPc;

// No drive letter C: to Z: that the map names holds a file afterwards.
void ExpectNoTestFileLeft(const TempPc& pc, std::string_view drives) {
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    if (drives.find(letter) == std::string_view::npos) continue;
    EXPECT_TRUE(pc.Files(letter).empty()) << letter << ": " << drives;
  }
}

TEST(ListLargeDrivesAndGuessRamDrive, Thresholds) {
  struct Case {
    std::string drives, large, ram;
  };
  const std::vector<Case> cases = {
      {"C,size=40M", "C:", "C:"},
      {"C,size=40M;D,size=1M", "C:", "D:"},
      {"C,size=40M;D,size=20000000", "C: D:", "C:"},
      {"C,size=40M;D,size=19999999", "C:", "D:"},
      {"C,size=1M;D,size=19999999", "C:", "C:"},  // no large drive: "C:" all the same
      {"C,size=1M;D,size=40M;F,size=40M", "D: F:", "C:"},
      {"C,size=40M;D,size=40M,free=10000", "C:", "C:"},
      {"C,size=40M;D,size=40M,free=10001", "C: D:", "C:"},
      {"C,size=40M;D,size=1M,free=10000;E,size=1M,free=10001", "C:", "E:"},
      {"A,size=1M;B,size=40M;C,size=40M", "C:", "C:"},  // A: and B: are never looked at
      {"C,size=40M,ro;D,size=40M", "C: D:", "C:"},      // write protection does not matter
  };
  for (const Case& c : cases) {
    TempPc pc(c.drives);
    test::StartAsInstaller(pc);
    EXPECT_EQ(ListLargeDrives(), c.large) << c.drives;
    EXPECT_EQ(GuessRamDrive(), c.ram) << c.drives;
  }
}

TEST(DriveWritable, CreatesAndRemovesTheTestFile) {
  TempPc pc("C;D,ro;E,free=0");
  pc.Write('C', "$QVXTEST.$$$", "left from an earlier run");
  test::StartAsInstaller(pc);
  EXPECT_TRUE(DriveWritable(3));
  EXPECT_FALSE(DriveWritable(4));
  EXPECT_TRUE(DriveWritable(5));   // an empty file needs no room
  EXPECT_FALSE(DriveWritable(6));  // not mapped
  EXPECT_EQ(IoResult(), 0);
  ExpectNoTestFileLeft(pc, "CDE");
}

TEST(ChooseBoxDrive, ProposedDriveOrTheFirstThatFits) {
  struct Case {
    std::string drives, proposed, expected;
  };
  const std::vector<Case> cases = {
      {"C,free=10000000", "C:\\BOX", "C:\\BOX"},
      {"C,free=9999999;D,free=10000000", "C:\\BOX", "D:\\QUVIX"},
      {"C,free=10000000;D,free=10000000", "c:\\box", "c:\\box"},
      {"C,free=10000000;D,free=10000000", "D:\\QUVIX", "D:\\QUVIX"},
      {"C,ro;D,free=9999999;E,free=10000000", "C:\\BOX", "E:\\QUVIX"},
      {"C,free=10000000;D,ro", "D:\\BOX", "C:\\QUVIX"},
      {"C,free=10000000", "F:\\BOX", "C:\\QUVIX"},  // not mapped
      {"C,free=10000000", "\\BOX", "C:\\QUVIX"},    // no drive letter
      {"A,free=10000000;C,free=10000000", "A:\\BOX", "A:\\BOX"},
  };
  for (const Case& c : cases) {
    TempPc pc(c.drives);
    test::StartAsInstaller(pc);
    EXPECT_EQ(ChooseBoxDrive(c.proposed), c.expected) << c.drives << " " << c.proposed;
    ExpectNoTestFileLeft(pc, c.drives);
  }
}

TEST(ChooseBoxDrive, NoDriveWithRoomEndsTheRun) {
  for (const std::string drives : {"C,ro;D,free=9999999", "C,ro,size=40M", "C,free=9999999;D,ro"}) {
    TempPc pc(drives);
    test::StartAsInstaller(pc);
    GotoXY(1, 3);
    PutText("Vorschlag wird geprueft");
    EXPECT_EQ(ExitCodeOf([] { ChooseBoxDrive("C:\\BOX"); }), 0) << drives;
    EXPECT_EQ(RowText(4),
              " Fehler: Kein Laufwerk mit mindestens 10 MByte freiem Speicherplatz gefunden!");
    EXPECT_EQ(RowText(5), Cp437("         Oder alle Laufwerke sind schreibgeschützt!"));
    EXPECT_EQ(test::AttributeAt(2, 4), 0x1C);
    EXPECT_EQ(TheScreen().cursor_row, 5);
    ExpectNoTestFileLeft(pc, drives);
  }
}

}  // namespace
}  // namespace telkaro
