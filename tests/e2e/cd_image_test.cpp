// The CD as an ISO 9660 image (./run-demo cd), read in place: the installation and its CD
// import give what the same CD as a folder gives, from TELKARO_DRIVES and from an imgmount
// line; the reboot hands the image to DOSBox; damaged images are refused at the start or
// their bad parts unseen, and a directory loop on the CD ends the packer search.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/demo_pc.h"
#include "tests/support/run_process.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;

void ExpectSameTree(const DemoPc& pc,
                    const std::vector<std::pair<std::string, std::string>>& expected) {
  const auto installed = pc.InstalledTree();
  ASSERT_EQ(installed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(installed[i].first, expected[i].first);
    EXPECT_TRUE(installed[i].second == expected[i].second) << expected[i].first << " differs";
  }
}

// What the CD as a folder installs.
const std::vector<std::pair<std::string, std::string>>& FolderInstallation() {
  static const auto tree = [] {
    DemoPc folder("cd --folders");
    const ProcessResult result = folder.Install(DemoKeys("cd"));
    EXPECT_EQ(result.exit_status, 3) << result.err;
    return folder.InstalledTree();
  }();
  return tree;
}

TEST(CdImage, InstallsWhatTheSameCdAsAFolderInstalls) {
  DemoPc pc("cd");
  EXPECT_FALSE(fs::exists(pc.root() / "e"));
  const ProcessResult result = pc.Install(DemoKeys("cd"));
  ASSERT_EQ(result.exit_status, 3) << result.err << "\n" << pc.ScreenDump();
  ExpectSameTree(pc, FolderInstallation());
}

TEST(CdImage, FromTheImgmountLineOfADosboxConfiguration) {
  DemoPc pc("cd");
  const std::string conf = ReadHostFile(pc.DosboxConf());
  ASSERT_NE(conf.find("imgmount e \"" + (pc.root() / "cd.iso").string() + "\" -t iso"),
            std::string::npos)
      << conf;
  const ProcessResult result = pc.Install(
      DemoKeys("cd"), {"--dosbox-conf", pc.DosboxConf().string()}, {{"TELKARO_DRIVES", ""}});
  ASSERT_EQ(result.exit_status, 3) << result.err;
  ExpectSameTree(pc, FolderInstallation());
}

TEST(CdImage, TheRebootHandsTheImageToDosbox) {
  DemoPc pc("cd");
  const fs::path fake = pc.root() / "fake-dosbox";
  WriteHostFile(fake, "#!/bin/sh\nwhile [ $# -gt 0 ]; do\n  [ \"$1\" = -conf ] && cp \"$2\" " +
                          (pc.root() / "booted.conf").string() + "\n  shift\ndone\n");
  fs::permissions(fake, fs::perms::owner_all);
  const ProcessResult result =
      pc.Install(DemoKeys("cd"), {"--reboot=dosbox"}, {{"TELKARO_DOSBOX", fake.string()}});
  ASSERT_EQ(result.exit_status, 3) << result.err;
  const std::string booted = ReadHostFile(pc.root() / "booted.conf");
  EXPECT_NE(booted.find("IMGMOUNT E \"" + (pc.root() / "cd.iso").string() + "\" -t iso\n"),
            std::string::npos)
      << booted;
}

// The offset of the directory record whose file identifier is `name`.
std::size_t RecordOf(const std::string& image, const std::string& name) {
  std::size_t at = image.find(name);
  while (at != std::string::npos && static_cast<unsigned char>(image[at - 1]) != name.size()) {
    at = image.find(name, at + 1);
  }
  return at == std::string::npos ? at : at - 33;
}

TEST(CdImage, DamagedImagesAreRefusedAtTheStartNamingTheImage) {
  DemoPc pc("cd");
  const fs::path image = pc.root() / "cd.iso";
  const std::string good = ReadHostFile(image);
  std::string far_root = good;
  far_root[32768 + 156 + 2 + 3] = 0x7F;  // the root directory's extent far beyond the end
  far_root[32768 + 156 + 6 + 4] = 0x7F;
  struct Damaged {
    const char* name;
    std::string bytes;
    const char* says;
  };
  for (const Damaged& damaged : {Damaged{"cut", good.substr(0, good.size() / 2), "cut short"},
                                 Damaged{"root beyond", far_root, "root directory"},
                                 Damaged{"no volume",
                                         good.substr(0, 32768) +
                                             "\x01"
                                             "CD001" +
                                             std::string(3000, '\0'),
                                         "names no volume"}}) {
    SCOPED_TRACE(damaged.name);
    WriteHostFile(image, damaged.bytes);
    const ProcessResult result = pc.Install(DemoKeys("cd"));
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find(image.string()), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(damaged.says), std::string::npos)
        << damaged.name << ": " << result.err;
  }
}

TEST(CdImage, ALoopOrAFileBeyondTheImageNeitherHangsNorReadsOutside) {
  DemoPc pc("cd");
  const fs::path image = pc.root() / "cd.iso";
  std::string bad = ReadHostFile(image);
  // GRAFIK's extent made the root's: the packer search over E: meets the root again there.
  const std::size_t grafik = RecordOf(bad, "GRAFIK");
  ASSERT_NE(grafik, std::string::npos);
  std::memcpy(bad.data() + grafik + 2, bad.data() + 32768 + 156 + 2, 8);
  // SCHACH.ZIP's bytes said to lie far beyond the end: it is not seen, so its entry in the
  // file base keeps size 1 and today's date.
  const std::size_t schach = RecordOf(bad, "SCHACH.ZIP;1");
  ASSERT_NE(schach, std::string::npos);
  for (int i = 0; i < 4; ++i) bad[schach + 2 + i] = bad[schach + 9 - i] = static_cast<char>(0x70);
  WriteHostFile(image, bad);
  const ProcessResult result = pc.Install(DemoKeys("cd"));
  ASSERT_EQ(result.exit_status, 3) << result.err << "\n" << pc.ScreenDump();
  const std::string spiele = ReadHostFile(pc.root() / "c/QUVIX/FILEBASE/FB001002.BAS");
  EXPECT_NE(spiele.find("SCHACH.ZIP"), std::string::npos);
  EXPECT_EQ(spiele.find("14.02.26"), std::string::npos) << "the CD file's date";
  EXPECT_NE(ReadHostFile(pc.root() / "c/QUVIX/FILEBASE/FB001001.BAS").find("14.02.26"),
            std::string::npos);
}

}  // namespace
}  // namespace telkaro::test
