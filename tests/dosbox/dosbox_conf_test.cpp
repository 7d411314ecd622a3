// The drives of a DOSBox configuration: a table of [autoexec] sections against the drive
// records they give, the lines that cannot be mapped, and the choice between the
// configuration and TELKARO_DRIVES when the host configuration is loaded.
#include "dosbox/dosbox_conf.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "dosbox/dosbox_geometry.h"
#include "host/host_platform.h"

namespace telkaro {
namespace {

namespace fs = std::filesystem;

struct Expected {
  char letter;
  std::string folder;  // below the test root, "" for the root itself
  bool read_only = false;
  std::optional<std::int64_t> size;
  std::optional<std::int64_t> free;
};

constexpr std::int64_t kMiB = 1024 * 1024;
// DOSBox 0.74-3 counts -freesize in clusters of 127 sectors, 16513 of them in all.
constexpr std::int64_t kCluster = 512 * 127;
constexpr std::int64_t kClusters = 16513;

class DosboxConfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("telkaro-dosbox-conf-" + std::to_string(getpid()));
    fs::remove_all(root);
    for (const char* folder : {"pc/c", "pc/a", "pc/cd rom", "home/dos", "work/rel"}) {
      fs::create_directories(root / folder);
    }
  }
  void TearDown() override { fs::remove_all(root); }

  bool Read(const std::string& text, std::vector<DriveMapping>& drives, std::string& error) {
    return DrivesFromDosboxConf(text, root / "work", (root / "home").string(), drives, error);
  }
  // "%R" in a configuration stands for the test root.
  std::string Rooted(std::string text) const {
    for (std::size_t at; (at = text.find("%R")) != std::string::npos;) {
      text.replace(at, 2, root.string());
    }
    return text;
  }
  fs::path root;
};

TEST_F(DosboxConfTest, MountLinesGiveTheDriveRecords) {
  struct Case {
    const char* name;
    const char* autoexec;  // the lines of [autoexec]
    std::vector<Expected> drives;
  };
  const Case cases[] = {
      {"plain", "mount c %R/pc/c", {{'C', "pc/c"}}},
      {"letter with colon, upper case, echo off, trailing slash",
       "@MOUNT C: %R/pc/c/",
       {{'C', "pc/c"}}},
      {"quoted folder with a space", "mount e \"%R/pc/cd rom\"", {{'E', "pc/cd rom"}}},
      {"quote left open", "mount e \"%R/pc/cd rom", {{'E', "pc/cd rom"}}},
      {"cdrom, options first",
       "mount -t cdrom e \"%R/pc/cd rom\" -label QUVIX -ioctl",
       {{.letter = 'E',
         .folder = "pc/cd rom",
         .read_only = true,
         .size = std::nullopt,
         .free = 0}}},
      {"floppy on a writable folder", "mount a %R/pc/a -t floppy", {{'A', "pc/a"}}},
      {"hard disk free size",
       "mount c %R/pc/c -freesize 10",
       {{.letter = 'C',
         .folder = "pc/c",
         .read_only = false,
         .size = kClusters * kCluster,
         .free = 10 * kMiB / kCluster * kCluster}}},
      {"free size past DOSBox's clusters in all: the drive as large as its free space",
       "mount c %R/pc/c -FREESIZE 2000",
       {{.letter = 'C',
         .folder = "pc/c",
         .read_only = false,
         .size = 2000 * kMiB / kCluster * kCluster,
         .free = 2000 * kMiB / kCluster * kCluster}}},
      {"floppy free size in KBytes",
       "mount a %R/pc/a -t floppy -freesize 720",
       {{.letter = 'A',
         .folder = "pc/a",
         .read_only = false,
         .size = 2880 * 512,
         .free = 720 * 1024}}},
      {"geometry",
       "mount d %R/pc/c -size 512,32,1000,500",
       {{.letter = 'D',
         .folder = "pc/c",
         .read_only = false,
         .size = 512 * 32 * 1000,
         .free = 512 * 32 * 500}}},
      {"free size of exactly 65535, wrapped as DOSBox's 32-bit reckoning wraps it",
       "mount c %R/pc/c -freesize 65535",
       {{.letter = 'C',
         .folder = "pc/c",
         .read_only = false,
         .size = kClusters * kCluster,
         .free = 499 * kCluster}}},
      {"geometry fields of exactly 65535",
       "mount d %R/pc/c -size 65535,1,65535,65535",
       {{.letter = 'D',
         .folder = "pc/c",
         .read_only = false,
         .size = std::int64_t{65535} * 65535,
         .free = std::int64_t{65535} * 65535}}},
      {"255 sectors a cluster, the largest 8-bit field",
       "mount d %R/pc/c -size 512,255,100,7",
       {{.letter = 'D',
         .folder = "pc/c",
         .read_only = false,
         .size = 512 * 255 * 100,
         .free = 512 * 255 * 7}}},
      {"home", "mount c ~/dos", {{'C', "home/dos"}}},
      {"home alone", "mount c ~", {{'C', "home"}}},
      {"relative to the current folder", "mount c rel", {{'C', "work/rel"}}},
      {"relative with dots", "mount c ./rel/../../pc/c", {{'C', "pc/c"}}},
      {"a folder named ~ in the current folder wins over HOME", "mount c ~", {{'C', "work/~"}}},
      {"other commands are ignored",
       "echo off\nc:\ncd \\\ncls\nkeyb gr\npath=z:\\;c:\\dos\nset temp=c:\\\nmount\n"
       "mount c %R/pc/c\nmount c\nZ:\\MOUNT.COM d %R/pc/a",
       {{'C', "pc/c"}, {'D', "pc/a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Expected>& expected = c.drives;
    const std::string text = Rooted("# a comment\n[sdl]\nfullscreen=false\n[autoexec]\r\n" +
                                    std::string(c.autoexec) + "\n");
    std::vector<DriveMapping> drives;
    std::string error;
    // Only where no folder "~" lies in the current folder does "~" mean HOME.
    const bool tilde_folder = std::string(c.name).starts_with("a folder named ~");
    if (tilde_folder) fs::create_directory(root / "work/~");
    const bool read = Read(text, drives, error);
    if (tilde_folder) fs::remove(root / "work/~");
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(drives.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      const fs::path folder = expected[i].folder.empty() ? root : root / expected[i].folder;
      EXPECT_EQ(drives[i].letter, expected[i].letter);
      EXPECT_EQ(drives[i].host_folder, folder.lexically_normal().string());
      EXPECT_EQ(drives[i].read_only, expected[i].read_only);
      EXPECT_EQ(drives[i].size, expected[i].size);
      EXPECT_EQ(drives[i].free, expected[i].free);
    }
  }
}

TEST_F(DosboxConfTest, AnotherAccountsHomeComesFromTheAccountFile) {
  // "~user" is that account's home as the C library's name services give it for a local
  // account; a name no account has stays as written, a folder that does not exist.
  const passwd* account = getpwnam("root");
  if (account == nullptr || !fs::is_directory(account->pw_dir)) GTEST_SKIP() << "no root home";
  std::vector<DriveMapping> drives;
  std::string error;
  ASSERT_TRUE(Read("[autoexec]\nmount c ~root\n", drives, error)) << error;
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].host_folder, fs::path(account->pw_dir).lexically_normal().string());

  drives.clear();
  EXPECT_FALSE(Read("[autoexec]\nmount c ~telkaro-no-such-account/dos\n", drives, error));
  EXPECT_NE(error.find("~telkaro-no-such-account/dos does not exist"), std::string::npos) << error;
}

TEST_F(DosboxConfTest, ImgmountLinesGiveDrivesWithSetsOfImages) {
  // Images as DOSBox finds them: quoted names, "~", relative below the start folder, in
  // the order given; each drive write-protected, a CD without free space.
  for (const char* image : {"home/dos/disk 1.img", "work/disk2.img", "d3.img", "home/cd.iso"}) {
    std::ofstream(root / image) << "image";
  }
  std::vector<DriveMapping> drives;
  std::string error;
  ASSERT_TRUE(Read(Rooted("[autoexec]\nimgmount A \"~/dos/disk 1.img\" disk2.img %R/d3.img "
                          "-t floppy\nIMGMOUNT d: ~/cd.iso -t iso -fs iso\n"
                          "imgmount e ~/cd.iso -t cdrom\nmount c %R/pc/c\n"),
                   drives, error))
      << error;
  ASSERT_EQ(drives.size(), 4u);
  EXPECT_EQ(drives[0].letter, 'A');
  EXPECT_EQ(drives[0].host_folder, (root / "home/dos/disk 1.img").string());
  EXPECT_EQ(drives[0].other_media, (std::vector<std::string>{(root / "work/disk2.img").string(),
                                                             (root / "d3.img").string()}));
  EXPECT_TRUE(drives[0].read_only);
  EXPECT_FALSE(drives[0].free);
  for (int i : {1, 2}) {
    EXPECT_EQ(drives[i].host_folder, (root / "home/cd.iso").string());
    EXPECT_TRUE(drives[i].read_only);
    EXPECT_EQ(drives[i].free, 0);
  }
}

TEST_F(DosboxConfTest, SectionsAsDosboxReadsThem) {
  // Section names ignore case; an unknown section's header leaves [autoexec] going on; a
  // second [autoexec] adds to the first; mount lines of other sections are not commands.
  const std::string text = Rooted(
      "[dosbox]\nmount x %R/pc/a\n[AutoExec]\n  mount c %R/pc/c  \n[mystery]\n"
      "mount d %R/pc/a\n[cpu]\ncycles=max\nmount y %R/pc/a\n[autoexec]\n"
      "# mount q %R/pc/a\n%mount r %R/pc/a\nmount e %R/pc/a\n");
  std::vector<DriveMapping> drives;
  std::string error;
  ASSERT_TRUE(Read(text, drives, error)) << error;
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[1].letter, 'D');
  EXPECT_EQ(drives[2].letter, 'E');
}

TEST_F(DosboxConfTest, LinesThatCannotBeMappedAreNamedTogether) {
  if (geteuid() != 0) {
    fs::permissions(root / "pc/a", fs::perms::owner_write, fs::perm_options::remove);
    std::vector<DriveMapping> drives;
    std::string error;
    ASSERT_TRUE(Read(Rooted("[autoexec]\nmount a %R/pc/a -t floppy\n"), drives, error));
    EXPECT_TRUE(drives[0].read_only);  // a floppy is write-protected when its folder is
    fs::permissions(root / "pc/a", fs::perms::owner_write, fs::perm_options::add);
  }
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"imgmount d %R/missing.iso -t iso", "image file %R/missing.iso does not exist"},
      {"imgmount 2 %R/hdd.img -t hdd", "mount a folder for a drive the BBS is installed on"},
      {"imgmount e %R/hdd.img", "-t hdd, the default"},
      {"imgmount f %R/hdd.img -t vhd", "type \"vhd\""},
      {"imgmount g -t floppy", "names no image file"},
      {"imgmount h %R/pc/a -t floppy", "image file %R/pc/a does not exist"},
      {"mount -u c", "takes a drive away"},
      {"cycles=max", "setting of another section"},
      {"mount m %R/missing", "does not exist"},
      {"mount z %R/pc/a", "Z: is DOSBox's own drive"},
      {"mount c %R/pc/a", "C: a second time"},
      {"mount f %R/pc/a -t iso", "type \"iso\""},
      {"mount g %R/pc/a -t CDROM", "type \"CDROM\""},
      {"mount h %R/pc/a -freesize lots", "-freesize needs a number"},
      {"mount i %R/pc/a -freesize 70000", "-freesize needs a number"},
      {"mount j %R/pc/cd rom", "more than a drive and a folder"},
      {"mount k %HOME%", "%, <, > or |"},
      {"mount kk %R/pc/a", "not a drive letter"},
      {"mount l %R/pc/a -o rw", "\"-o\""},
      {"mount n %R/pc/a -size 512,32", "-size needs four numbers"},
      {"mount o %R/pc/a -size 512,1,100,200", "more free space than its size"},
      {"mount p %R/pc/a -t floppy -freesize 2000", "more free space than its size"},
      {"mount r %R/pc/a -size 512,256,100,7", "sectors a cluster (up to 255)"},
      {"mount s %R/pc/a -size 512,1,65536,7", "-size needs four numbers"},
      {"mount t %R/pc/a -size 512,1,100,7,1", "-size needs four numbers"},
      {std::string("mount q %R/pc/c\0/../../..", 25), "it holds a NUL byte"},
  };
  std::string text = "[autoexec]\nmount c %R/pc/c\necho fine\n";
  for (const auto& [line, reason] : bad) text += line + "\n";
  std::vector<DriveMapping> drives;
  std::string error;
  EXPECT_FALSE(Read(Rooted(text), drives, error));
  EXPECT_TRUE(drives.empty());
  EXPECT_EQ(error.find("echo"), std::string::npos) << error;
  int number = 4;
  for (const auto& [line, reason] : bad) {
    SCOPED_TRACE(line);
    std::string shown = Rooted(line);
    if (const std::size_t nul = shown.find('\0'); nul != std::string::npos) {
      shown.replace(nul, 1, "^@");
    }
    EXPECT_NE(error.find("line " + std::to_string(number++) + ": " + shown), std::string::npos)
        << error;
    EXPECT_NE(error.find(Rooted(reason)), std::string::npos) << error;
  }

  EXPECT_FALSE(Read("[autoexec]\necho no drives\n[dosbox]\nmount c /\n", drives, error));
  EXPECT_NE(error.find("mounts no drive"), std::string::npos) << error;
}

// The configuration through LoadHostConfig: in place of TELKARO_DRIVES, never together.
TEST_F(DosboxConfTest, LoadedInPlaceOfTelkaroDrives) {
  const fs::path old_cwd = fs::current_path();
  fs::current_path(root / "pc/a");
  unsetenv("TELKARO_KEYS");
  unsetenv("TELKARO_DRIVES");
  const fs::path conf = root / "dosbox.conf";
  std::ofstream(conf) << Rooted(
      "[autoexec]\nmount a %R/pc/a -t floppy\nmount c %R/pc/c -freesize 40\n"
      "mount e \"%R/pc/cd rom\" -t cdrom\nc:\n");
  HostOptions options;
  options.parameters = {"BATCH"};
  options.dosbox_conf = conf.string();
  HostConfig config;
  std::string error;
  ASSERT_TRUE(LoadHostConfig(options, config, error)) << error;
  EXPECT_EQ(config.process.start_directory, "A:\\");
  EXPECT_EQ(config.drive_map_text, Rooted("A=%R/pc/a;C=%R/pc/c,size=1073741312,free=41940480;"
                                          "E=%R/pc/cd rom,ro,free=0"));
  // The same text as TELKARO_DRIVES gives the same records.
  std::vector<DriveMapping> from_text;
  ASSERT_TRUE(ParseDriveMap(config.drive_map_text, from_text, error)) << error;
  ASSERT_EQ(from_text.size(), config.drives.size());
  for (std::size_t i = 0; i < from_text.size(); ++i) {
    EXPECT_EQ(from_text[i].host_folder, config.drives[i].host_folder);
    EXPECT_EQ(from_text[i].read_only, config.drives[i].read_only);
    EXPECT_EQ(from_text[i].size, config.drives[i].size);
    EXPECT_EQ(from_text[i].free, config.drives[i].free);
  }

  setenv("TELKARO_DRIVES", Rooted("C=%R/pc/c").c_str(), 1);
  EXPECT_FALSE(LoadHostConfig(options, config, error));
  EXPECT_NE(error.find("both TELKARO_DRIVES and a DOSBox configuration"), std::string::npos)
      << error;
  unsetenv("TELKARO_DRIVES");

  for (const std::string& unreadable :
       {(root / "missing.conf").string(), root.string(), std::string("/dev/zero")}) {
    options.dosbox_conf = unreadable;
    EXPECT_FALSE(LoadHostConfig(options, config, error));
    EXPECT_NE(error.find("is not a file that can be read"), std::string::npos) << error;
  }
  options.dosbox_conf = (root / "huge.conf").string();
  std::ofstream(options.dosbox_conf) << std::string(1024 * 1024 + 1, '#');
  EXPECT_FALSE(LoadHostConfig(options, config, error));
  EXPECT_NE(error.find("larger than 1 MByte"), std::string::npos) << error;

  std::ofstream(conf) << Rooted("[autoexec]\nmount c %R/pc/c\nimgmount d x.img\n");
  options.dosbox_conf = conf.string();
  EXPECT_FALSE(LoadHostConfig(options, config, error));
  EXPECT_NE(error.find("line 3: imgmount d x.img"), std::string::npos) << error;
  EXPECT_NE(error.find("TELKARO_DRIVES instead"), std::string::npos) << error;

  fs::current_path(old_cwd);
}

// The -size a generated configuration gives a drive: the free space to the sector below
// 32 MB and to the cluster above, within DOSBox's fields and below 2 GB.
TEST(DosboxGeometryTest, GivesTheFreeSpaceToTheClusterWithinDosboxsFields) {
  struct Case {
    std::int64_t size;
    std::int64_t free;
    const char* text;
  };
  constexpr std::int64_t kGiB = 1024 * kMiB;
  for (const Case& c : {
           Case{2 * kMiB, 2 * kMiB, "512,1,4096,4096"},  // the demo's own D:
           Case{10 * kMiB, 700001, "512,1,20480,1367"},
           Case{kGiB, 1000 * 512, "512,1,65535,1000"},
           Case{0, 0, "512,1,1,0"},
           Case{kMiB, 0, "512,1,2048,0"},
           Case{kMiB, 2 * kMiB, "512,1,4096,4096"},
           Case{40 * kMiB, 512 * 65535, "512,1,65535,65535"},
           Case{40 * kMiB, 512 * 65535 + 1, "512,2,40960,32767"},
           Case{100 * kMiB, 99 * kMiB, "512,4,51200,50688"},
           Case{std::int64_t{1} << 40, std::int64_t{1} << 40, "512,64,65535,65535"},
       }) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(c.free) + " free");
    const DosboxGeometry geometry = DosboxGeometryFor(c.size, c.free);
    EXPECT_EQ(DosboxSizeText(geometry), c.text);
    DosboxGeometry read;
    ASSERT_TRUE(ParseDosboxSize(DosboxSizeText(geometry), read));
    EXPECT_EQ(read.FreeBytes(), geometry.FreeBytes());
  }
  // Across the range: never more than the free space, less than a cluster short of it up to
  // the largest drive DOSBox shows right, the fields within their bits.
  for (std::int64_t free = 0; free < 3 * kGiB; free = free * 3 / 2 + 511) {
    SCOPED_TRACE(free);
    const DosboxGeometry geometry = DosboxGeometryFor(4 * kGiB, free);
    EXPECT_LE(geometry.FreeBytes(), free);
    EXPECT_LT(std::min<std::int64_t>(free, 512 * 64 * 65535) - geometry.FreeBytes(),
              geometry.ClusterBytes());
    EXPECT_LE(geometry.sectors_per_cluster, kDosboxMaxSectorsPerCluster);
    EXPECT_LE(geometry.clusters, kDosboxMaxField);
    EXPECT_LE(geometry.free_clusters, geometry.clusters);
    EXPECT_LT(geometry.SizeBytes(), std::int64_t{1} << 31);
  }
}

}  // namespace
}  // namespace telkaro
