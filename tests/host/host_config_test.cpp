// The drive map text, the configuration from the environment and the start parameters.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/host_platform.h"
#include "platform/files/dos_files.h"
#include "platform/files/drive_map.h"
#include "platform/files/file_services.h"
#include "platform/process/process.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

namespace fs = std::filesystem;
using test::TempPc;

TEST(HostConfigTest, ParsesDriveMaps) {
  std::vector<DriveMapping> drives;
  std::string error;
  ASSERT_TRUE(ParseDriveMap("A=/pc/a,ro;c=/pc/c,size=40M;D=/pc/ram,size=1M,free=512K;E=/e,free=2G;",
                            drives, error))
      << error;
  ASSERT_EQ(drives.size(), 4u);
  EXPECT_EQ(drives[0].letter, 'A');
  EXPECT_EQ(drives[0].host_folder, "/pc/a");
  EXPECT_TRUE(drives[0].read_only);
  EXPECT_FALSE(drives[0].size.has_value());
  EXPECT_EQ(drives[1].letter, 'C');
  EXPECT_EQ(drives[1].size, 40 * 1024 * 1024);
  EXPECT_FALSE(drives[1].read_only);
  EXPECT_EQ(drives[2].size, 1024 * 1024);
  EXPECT_EQ(drives[2].free, 512 * 1024);
  EXPECT_EQ(drives[3].free, 2LL * 1024 * 1024 * 1024);
  ASSERT_TRUE(ParseDriveMap("C=/c,size=1234", drives, error));
  EXPECT_EQ(drives[0].size, 1234);
  ASSERT_TRUE(ParseDriveMap("C=/c,size=1048576G,free=1048576G", drives, error)) << error;
  EXPECT_EQ(drives[0].free, kMaxSimulatedBytes);
  ASSERT_TRUE(ParseDriveMap("A=/d1+/d2+/d3,ro", drives, error)) << error;
  EXPECT_EQ(drives[0].host_folder, "/d1");
  EXPECT_EQ(drives[0].other_media, (std::vector<std::string>{"/d2", "/d3"}));
  EXPECT_TRUE(drives[0].read_only);
  // `whole`: one folder whatever its parts name; the text written back says so again.
  ASSERT_TRUE(ParseDriveMap("A=/d1+/d2,whole,ro", drives, error)) << error;
  EXPECT_EQ(drives[0].host_folder, "/d1+/d2");
  EXPECT_TRUE(drives[0].other_media.empty());
  EXPECT_EQ(DriveMapText(drives), "A=/d1+/d2,whole,ro");
  // A map the installer handed down names absolute folders only.
  EXPECT_TRUE(ParseDriveMap("C=pc/c", drives, error));
  EXPECT_FALSE(ParseDriveMap("C=pc/c", drives, error, DriveMapFrom::kInstaller));
  EXPECT_NE(error.find("relative folder (pc/c)"), std::string::npos) << error;
}

TEST(HostConfigTest, RefusesMalformedDriveMaps) {
  struct Case {
    const char* text;
    const char* message_part;
  };
  const Case cases[] = {
      {"", "no drive"},
      {";;", "no drive"},
      {"C", "X=HOSTDIR"},
      {"C=", "X=HOSTDIR"},
      {"CC=/x", "X=HOSTDIR"},
      {"1=/x", "X=HOSTDIR"},
      {"C:/x", "X=HOSTDIR"},
      {"C=/x;c=/y", "second time"},
      {"C=/x,rw", "unknown option \"rw\""},
      {"C=/x,size=", "unknown option"},
      {"C=/x,size=12T", "unknown option"},
      {"C=/x,size=-5", "unknown option"},
      {"C=/x,free=99999999999999999999", "unknown option"},
      {"C=/x,size=K", "unknown option"},
      // Beyond what the space accounting holds, and more free space than the drive has.
      {"C=/x,free=9223372036854775807", "free=9223372036854775807 is more than a simulated"},
      {"C=/x,size=1048577G", "size=1125900980584448 is more than a simulated"},
      {"C=/x,size=1M,free=2M", "free=2097152 is more than size=1048576"},
      {"A=/d1+,ro", "empty medium (number 2)"},
      {"A=+/d2", "empty medium (number 1)"},
      {"A=/d1++/d2", "empty medium (number 2)"},
  };
  for (const Case& c : cases) {
    std::vector<DriveMapping> drives;
    std::string error;
    EXPECT_FALSE(ParseDriveMap(c.text, drives, error)) << c.text;
    EXPECT_NE(error.find(c.message_part), std::string::npos) << c.text << ": " << error;
  }
}

// Runs LoadHostConfig with the environment and current folder given.
class LoadHostConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd = fs::current_path();
    unsetenv("TELKARO_KEYS");
  }
  void TearDown() override {
    fs::current_path(old_cwd);
    unsetenv("TELKARO_DRIVES");
    unsetenv("TELKARO_KEYS");
  }
  bool Load(const char* drives, HostConfig& config, std::string& error) {
    if (drives == nullptr) {
      unsetenv("TELKARO_DRIVES");
    } else {
      setenv("TELKARO_DRIVES", drives, 1);
    }
    HostOptions options;
    options.parameters = {"BATCH"};
    return LoadHostConfig(options, config, error);
  }
  TempPc pc{"A;C"};
  fs::path old_cwd;
};

TEST_F(LoadHostConfigTest, StartDirectoryAndParameters) {
  pc.Write('A', "quvix/INSTALL.BAT", "");
  fs::current_path(pc.Folder('A') / "quvix");
  const std::string keys = (pc.Folder('C') / "keys.txt").string();
  pc.Write('C', "keys.txt", "C:\\BOX\n");
  setenv("TELKARO_KEYS", keys.c_str(), 1);
  HostConfig config;
  std::string error;
  ASSERT_TRUE(Load(pc.config().drive_map_text.c_str(), config, error)) << error;
  EXPECT_EQ(config.process.start_directory, "A:\\QUVIX");
  EXPECT_EQ(config.process.parameters, std::vector<std::string>{"BATCH"});
  EXPECT_EQ(config.console.key_script, "C:\\BOX\n");
  EXPECT_EQ(config.drive_map_text, pc.config().drive_map_text);

  fs::current_path(pc.Folder('C'));
  ASSERT_TRUE(Load(pc.config().drive_map_text.c_str(), config, error)) << error;
  EXPECT_EQ(config.process.start_directory, "C:\\");
}

TEST_F(LoadHostConfigTest, RelativeFoldersReachChildrenAsAbsoluteOnes) {
  fs::current_path(pc.Folder('A'));
  HostConfig config;
  std::string error;
  ASSERT_TRUE(Load("A=.,ro;C=../c,size=1K", config, error)) << error;
  EXPECT_EQ(config.process.start_directory, "A:\\");
  EXPECT_EQ(config.drive_map_text, "A=" + (pc.Folder('A') / ".").string() + ",ro;C=" +
                                       (pc.Folder('A') / "../c").string() + ",size=1024");
}

TEST_F(LoadHostConfigTest, SetsOfMediaAndFoldersNamedWithAPlus) {
  fs::create_directories(pc.Folder('A') / "d2");
  fs::create_directories(pc.Folder('C') / "c++");
  fs::current_path(pc.Folder('C'));
  HostConfig config;
  std::string error;
  const std::string a = pc.Folder('A').string();
  ASSERT_TRUE(Load(("A=" + a + "+" + a + "/d2,ro;C=.").c_str(), config, error)) << error;
  EXPECT_EQ(config.drives[0].other_media, std::vector<std::string>{a + "/d2"});
  // A folder mapped before drives had sets of media stays one folder.
  const std::string plus = (pc.Folder('C') / "c++").string();
  fs::current_path(plus);
  ASSERT_TRUE(Load(("C=" + plus).c_str(), config, error)) << error;
  EXPECT_EQ(config.drives[0].host_folder, plus);
  EXPECT_TRUE(config.drives[0].other_media.empty());
}

TEST_F(LoadHostConfigTest, ClearMessagesForUnusableSetUps) {
  HostConfig config;
  std::string error;
  fs::current_path(pc.Folder('C'));
  EXPECT_FALSE(Load(nullptr, config, error));
  EXPECT_NE(error.find("TELKARO_DRIVES is not set"), std::string::npos) << error;
  EXPECT_NE(error.find("A=$HOME/pc/a,ro"), std::string::npos) << error;  // an example
  EXPECT_FALSE(Load("", config, error));
  EXPECT_NE(error.find("TELKARO_DRIVES is not set"), std::string::npos) << error;
  EXPECT_FALSE(Load("C=/x,bogus", config, error));
  EXPECT_NE(error.find("TELKARO_DRIVES is malformed"), std::string::npos) << error;
  EXPECT_NE(error.find("A=$HOME/pc/a,ro"), std::string::npos) << error;
  const std::string missing = "C=" + (pc.Folder('C') / "missing").string();
  EXPECT_FALSE(Load(missing.c_str(), config, error));
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
  const std::string missing_medium =
      "A=" + pc.Folder('A').string() + "+" + (pc.Folder('C') / "missing").string();
  EXPECT_FALSE(Load(missing_medium.c_str(), config, error));
  EXPECT_NE(error.find("drive A: (medium 2 of 2): " + (pc.Folder('C') / "missing").string()),
            std::string::npos)
      << error;

  fs::current_path(pc.Folder('C').parent_path());  // on no drive
  EXPECT_FALSE(Load(pc.config().drive_map_text.c_str(), config, error));
  EXPECT_NE(error.find("lies on no drive of TELKARO_DRIVES"), std::string::npos) << error;

  fs::create_directories(pc.Folder('C') / "Not A Dos Name");
  fs::current_path(pc.Folder('C') / "Not A Dos Name");
  EXPECT_FALSE(Load(pc.config().drive_map_text.c_str(), config, error));

  fs::current_path(pc.Folder('C'));
  setenv("TELKARO_KEYS", "/nonexistent/keys", 1);
  EXPECT_FALSE(Load(pc.config().drive_map_text.c_str(), config, error));
  EXPECT_NE(error.find("TELKARO_KEYS"), std::string::npos) << error;
}

// The drive map handed to child programs separates drives with ';' and options with ','
// and trims blanks: a folder whose real path holds one of them is refused at start.
TEST(DriveSetUpTest, RefusesFoldersTheChildMapCannotCarry) {
  TempPc pc("C");
  for (const char* name : {"c;Q=", "c,ro", "c "}) {
    SCOPED_TRACE(name);
    const fs::path odd = pc.Folder('C').parent_path() / name;
    fs::create_directories(odd);
    const fs::path link = pc.Folder('C').parent_path() / "link";
    fs::remove(link);
    fs::create_directory_symlink(odd, link);  // the map itself names a plain path
    DriveMapping drive;
    drive.host_folder = link.string();
    std::string error;
    EXPECT_FALSE(FileServices().Start({drive}, "C:\\", error));
    EXPECT_NE(error.find("drive C: is " + odd.string() + ", whose name"), std::string::npos)
        << error;
  }
}

// A drive folder is known by its real path however the map spells it (through a symlink,
// with "." or ".." parts, doubled or trailing separators), and the DOS form of a folder on
// it is found the same way; a file is no drive folder.
TEST(DriveSetUpTest, DriveFoldersAreKnownByTheirRealPath) {
  TempPc pc("C");
  const fs::path real = fs::canonical(pc.Folder('C'));
  fs::create_directories(real / "BOX");
  const fs::path base = real.parent_path();
  const std::string name = real.filename().string();
  const fs::path link = base / "link";
  fs::create_directory_symlink(real, link);
  for (const std::string& given :
       {real.string(), link.string(), base.string() + "/./" + name, base.string() + "//" + name,
        real.string() + "/", base.string() + "/" + name + "/../" + name, link.string() + "/."}) {
    SCOPED_TRACE(given);
    DriveMapping drive;
    drive.host_folder = given;
    std::string error;
    {
      FileServices files;
      ASSERT_TRUE(files.Start({drive}, "C:\\", error)) << error;
      EXPECT_EQ(ChildDriveMapText(), "C=" + real.string());
    }
    std::string dos_form;
    ASSERT_TRUE(DosFormOfHostFolder({drive}, link / "BOX", dos_form));
    EXPECT_EQ(dos_form, "C:\\BOX");
  }
  std::ofstream(base / "file") << "x";
  DriveMapping file;
  file.host_folder = (base / "file").string();
  std::string error;
  EXPECT_FALSE(FileServices().Start({file}, "C:\\", error));
  // A file is taken for a CD image, and this one is none.
  EXPECT_NE(error.find("no ISO 9660 image"), std::string::npos) << error;
}

// A simulated drive's used bytes are those of its regular files at any depth; a symlink, to
// a file or a folder, inside the drive or out of it, counts nothing and is not followed.
TEST(DriveSetUpTest, UsedBytesCountRegularFilesAtAnyDepth) {
  TempPc pc("C;D,size=10000");
  pc.Write('D', "A.TXT", std::string(100, 'a'));
  pc.Write('D', "SUB/B.TXT", std::string(20, 'b'));
  pc.Write('D', "SUB/DEEP/ER/C.TXT", std::string(3, 'c'));
  fs::create_directories(pc.Folder('D') / "EMPTY");
  const fs::path outside = pc.Folder('D').parent_path() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "BIG.DAT") << std::string(5000, 'x');
  fs::create_symlink(outside / "BIG.DAT", pc.Folder('D') / "LINK.DAT");
  fs::create_directory_symlink(outside, pc.Folder('D') / "OUT");
  fs::create_directory_symlink(pc.Folder('D') / "SUB", pc.Folder('D') / "SUB/DEEP/LOOP");
  DriveMapping drive;
  drive.letter = 'D';
  drive.host_folder = pc.Folder('D').string();
  drive.size = 10000;
  EXPECT_EQ(SimulatedFreeAtStart(drive), 10000 - 123);
  pc.Start();
  EXPECT_EQ(DiskFree(4), 10000 - 123);
}

// The child gets the free space left, never more than the drive's size.
TEST(DriveSetUpTest, ChildMapFreeSpaceStaysWithinTheSize) {
  TempPc pc("C,size=1000,free=1000");
  pc.Write('C', "OLD.TXT", std::string(600, 'x'));
  pc.Start();
  ASSERT_TRUE(DeleteFile("C:\\OLD.TXT"));
  EXPECT_EQ(DiskFree(3), 1000);
  const std::string map = ChildDriveMapText();
  EXPECT_NE(map.find(",size=1000,free=1000"), std::string::npos) << map;
  std::vector<DriveMapping> drives;
  std::string error;
  EXPECT_TRUE(ParseDriveMap(map, drives, error)) << error;
}

TEST(ProcessParametersTest, ParamStrAndEndRun) {
  TempPc pc("A;C");
  pc.Write('C', "QUVIX/X", "");
  test::PcStart start;
  start.start_directory = "C:\\QUVIX";
  start.parameters = {"BATCH", "E:\\CD.TXT"};
  pc.Start(start);
  EXPECT_EQ(ParamCount(), 2);
  EXPECT_EQ(ParamStr(0), "C:\\QUVIX\\TELKARO.EXE");
  EXPECT_EQ(ParamStr(1), "BATCH");
  EXPECT_EQ(ParamStr(2), "E:\\CD.TXT");
  EXPECT_EQ(ParamStr(3), "");
  EXPECT_EQ(CurrentDirectory(), "C:\\QUVIX");
  start = test::PcStart{};
  start.start_directory = "A:\\";
  pc.Start(start);
  EXPECT_EQ(ParamStr(0), "A:\\TELKARO.EXE");
  EXPECT_EQ(ParamCount(), 0);
  EXPECT_GT(MaxAvail(), 600000);
  try {
    EndRun(4);
    FAIL();
  } catch (const RunEnded& end) {
    EXPECT_EQ(end.exit_code, 4);
  }
  try {
    Reboot();
  } catch (const RunEnded& end) {
    EXPECT_EQ(end.exit_code, 3);
  }
}

}  // namespace
}  // namespace telkaro
