// The distribution on four diskettes (folders) in drive A: (a set of media): the next diskette put
// in with Ctrl-F4 at each prompt, or the diskette's files replaced from outside while the
// prompt waits; both install exactly what the single diskette installs. Giving up at the
// prompt still ends the run with exit 0.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bounded_run.h"
#include "tests/support/demo_pc.h"
#include "tests/support/run_process.h"
#include "tests/support/tmux_session.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;

const std::string kPathAnswers = "\n\n\n\n\n";

// The demo keys with `at_prompts` typed after the path answers (the diskette prompts
// come next).
std::string KeysWithPromptAnswers(const std::string& at_prompts) {
  std::string keys = DemoKeys("diskette");
  return keys.insert(kPathAnswers.size(), at_prompts);
}

// Installs on `pc` from `folder` (the path proposals and the three part prompts answered,
// with the real waits of the prompt), and puts diskette n (2 to 4) in with `put_in` from
// outside as soon as the prompt for its part shows on the screen.
ProcessResult InstallSwappingDiskettes(const DemoPc& pc, const fs::path& folder,
                                       const std::function<void(int n)>& put_in) {
  std::atomic<bool> done = false;
  std::thread swapper([&] {
    for (int n = 2; n <= 4 && !done; ++n) {
      const std::string prompt = "Legen Sie die Diskette mit QVX325_" + std::to_string(n) + ".IDX";
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (!done && ReadHostFile(pc.root() / "screen").find(prompt) == std::string::npos &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      put_in(n);
    }
  });
  std::map<std::string, std::string> environment = pc.InstallEnvironment();
  environment.erase("TELKARO_NODELAY");
  WriteHostFile(pc.root() / "keys", KeysWithPromptAnswers("\n\n\n"));
  ProcessResult result =
      RunProcess(fs::path(TELKARO_BIN_DIR) / "telkaro", pc.arguments(), environment, folder);
  done = true;
  swapper.join();
  return result;
}

void ExpectSameInstallation(const DemoPc& diskettes) {
  DemoPc diskette("diskette");
  ASSERT_EQ(diskette.Install(DemoKeys("diskette")).exit_status, 3);
  const auto expected = diskette.InstalledTree();
  const auto installed = diskettes.InstalledTree();
  ASSERT_EQ(installed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(installed[i].first, expected[i].first);
    EXPECT_TRUE(installed[i].second == expected[i].second) << expected[i].first << " differs";
  }
}

TEST(Diskettes, CtrlF4AtEachPromptInstallsWhatTheDisketteInstalls) {
  DemoPc pc("diskettes --folders");
  ProcessResult result = pc.Install(KeysWithPromptAnswers("<Ctrl-F4><Ctrl-F4><Ctrl-F4>"));
  ASSERT_EQ(result.exit_status, 3) << result.err << "\n" << result.out;
  for (const char* part : {"QVX325_2.IDX", "QVX325_3.IDX", "QVX325_4.IDX"}) {
    EXPECT_NE(result.out.find(std::string("Legen Sie die Diskette mit ") + part + " in A:"),
              std::string::npos)
        << part;
  }
  // The transcript tells which medium is in, on lines of their own.
  for (int n = 1; n <= 4; ++n) {
    const std::string note = "\n[telkaro: A: medium " + std::to_string(n) + " of 4 (" +
                             (pc.root() / ("disk" + std::to_string(n))).string() + ")]\n";
    EXPECT_NE(("\n" + result.out).find(note), std::string::npos) << note << result.out;
  }
  // The diskettes are write-protected and stay as they were.
  EXPECT_TRUE(fs::exists(pc.root() / "disk1/TELKARO.EXE"));
  EXPECT_TRUE(fs::exists(pc.root() / "disk4/QVX325_4.IDX"));
  ExpectSameInstallation(pc);
}

TEST(Diskettes, GivingUpAtThePromptEndsWithExit0) {
  DemoPc pc("diskettes --folders");
  const std::string autoexec = ReadHostFile(pc.root() / "c/AUTOEXEC.BAT");
  ProcessResult result = pc.Install(kPathAnswers + "x");
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_NE(result.out.find("Legen Sie die Diskette mit QVX325_2.IDX in A:"), std::string::npos);
  EXPECT_TRUE(fs::exists(pc.root() / "c/BOX/PKUNZIP.EXE"));  // part 1 was unpacked
  EXPECT_EQ(ReadHostFile(pc.root() / "c/AUTOEXEC.BAT"), autoexec);
}

// A: holds one folder; while the prompt waits for part n, its files are replaced from
// outside by those of diskette n. Enter at each prompt is ignored, as on DOS, and the
// next pass finds the part. Real waits: the prompt's three seconds are the window.
TEST(Diskettes, ADisketteReplacedFromOutsideWhileThePromptWaits) {
  DemoPc pc("diskettes --folders");
  const fs::path a = pc.root() / "a";
  fs::create_directories(a);
  for (const auto& file : fs::directory_iterator(pc.root() / "disk1")) {
    fs::copy_file(file.path(), a / file.path().filename());
  }
  std::string drives = pc.drives();
  drives.replace(0, drives.find(','), "A=" + a.string());
  pc.set_drives(drives);

  const ProcessResult result = InstallSwappingDiskettes(pc, a, [&](int n) {
    for (const auto& file : fs::directory_iterator(a)) fs::remove(file.path());
    for (const auto& file : fs::directory_iterator(pc.root() / ("disk" + std::to_string(n)))) {
      fs::copy_file(file.path(), a / file.path().filename());
    }
  });
  ASSERT_EQ(result.exit_status, 3) << result.err << "\n" << result.out;
  EXPECT_NE(result.out.find("Legen Sie die Diskette mit QVX325_4.IDX in A:"), std::string::npos);
  ExpectSameInstallation(pc);
}

// The four diskettes as FAT12 images (./run-demo diskettes): unpacked once each into a
// private folder of the run, so the installer and every child see the same files.
class DisketteImages : public ::testing::Test {
 protected:
  // The run's private folders vanish with it (a reboot without a display keeps DOSBox's
  // logs, which its messages name).
  void TearDown() override {
    for (const fs::directory_entry& entry : fs::directory_iterator(pc.root() / "tmp")) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.starts_with("telkaro-dosbox-") && name.ends_with(".log")) << name;
    }
  }
  DemoPc pc{"diskettes"};
};

TEST_F(DisketteImages, InTheWrongOrderWithCtrlF4TheyInstallWhatTheDisketteInstalls) {
  std::string drives = pc.drives();
  const std::string in_order =
      (pc.root() / "disk1.img+").string() + (pc.root() / "disk2.img+").string() +
      (pc.root() / "disk3.img+").string() + (pc.root() / "disk4.img").string();
  ASSERT_NE(drives.find(in_order), std::string::npos) << drives;
  drives.replace(drives.find(in_order), in_order.size(),
                 (pc.root() / "disk1.img+").string() + (pc.root() / "disk3.img+").string() +
                     (pc.root() / "disk4.img+").string() + (pc.root() / "disk2.img").string());
  pc.set_drives(drives);
  // Part 2: disk3, disk4, disk2; part 3: disk1, disk3; part 4: disk4.
  std::string presses;
  for (int i = 0; i < 6; ++i) presses += "<Ctrl-F4>";
  ProcessResult result = pc.Install(KeysWithPromptAnswers(presses));
  ASSERT_EQ(result.exit_status, 3) << result.err << "\n" << result.out;
  EXPECT_NE(result.out.find("[telkaro: A: medium 4 of 4 ("), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("/disk2.img)]"), std::string::npos) << result.out;
  ExpectSameInstallation(pc);
}

TEST_F(DisketteImages, FromTheImgmountLineOfADosboxConfiguration) {
  const std::string conf = ReadHostFile(pc.DosboxConf());
  EXPECT_NE(conf.find("imgmount a \"" + (pc.root() / "disk1.img").string() + "\" \"" +
                      (pc.root() / "disk2.img").string()),
            std::string::npos)
      << conf;
  ProcessResult result =
      pc.Install(KeysWithPromptAnswers("<Ctrl-F4><Ctrl-F4><Ctrl-F4>"),
                 {"--dosbox-conf", pc.DosboxConf().string()}, {{"TELKARO_DRIVES", ""}});
  ASSERT_EQ(result.exit_status, 3) << result.err << "\n" << result.out;
  ExpectSameInstallation(pc);
}

// The generated DOSBox configuration of the reboot mounts the images themselves.
TEST_F(DisketteImages, TheRebootHandsTheImagesToDosbox) {
  const fs::path fake = pc.root() / "fake-dosbox";
  WriteHostFile(fake, "#!/bin/sh\nwhile [ $# -gt 0 ]; do\n  [ \"$1\" = -conf ] && cp \"$2\" " +
                          (pc.root() / "booted.conf").string() + "\n  shift\ndone\n");
  fs::permissions(fake, fs::perms::owner_all);
  ProcessResult result =
      pc.Install(KeysWithPromptAnswers("<Ctrl-F4><Ctrl-F4><Ctrl-F4>"),
                 {"--reboot=dosbox", "--listen-port=0"}, {{"TELKARO_DOSBOX", fake.string()}});
  ASSERT_EQ(result.exit_status, 3) << result.err << "\n" << result.out;
  const std::string booted = ReadHostFile(pc.root() / "booted.conf");
  std::string images;
  for (int n = 1; n <= 4; ++n) {
    images += " \"" + (pc.root() / ("disk" + std::to_string(n) + ".img")).string() + "\"";
  }
  EXPECT_NE(booted.find("IMGMOUNT A" + images + " -t floppy\n"), std::string::npos) << booted;
}

// A: holds one diskette image; while the prompt waits for part n, the image file is
// overwritten from outside with diskette n's. After the wait the new image is unpacked
// and the part found, as with a diskette swapped in a folder.
TEST_F(DisketteImages, AnImageReplacedFromOutsideWhileThePromptWaits) {
  const fs::path a = pc.root() / "a.img";
  fs::copy_file(pc.root() / "disk1.img", a);
  std::string drives = pc.drives();
  drives.replace(0, drives.find(','), "A=" + a.string());
  pc.set_drives(drives);
  const ProcessResult result = InstallSwappingDiskettes(pc, pc.root(), [&](int n) {
    fs::copy_file(pc.root() / ("disk" + std::to_string(n) + ".img"), a,
                  fs::copy_options::overwrite_existing);
  });
  ASSERT_EQ(result.exit_status, 3) << result.err << "\n" << result.out;
  EXPECT_NE(result.out.find("Legen Sie die Diskette mit QVX325_4.IDX in A:"), std::string::npos);
  ExpectSameInstallation(pc);
}

// A mini FAT12 diskette holding one file, as bytes to damage.
std::string FatImageWithFile(const fs::path& folder, const std::string& name,
                             const std::string& bytes) {
  const fs::path image = folder / "made.img";
  const fs::path file = folder / name;
  WriteHostFile(file, bytes);
  const std::map<std::string, std::string> no_configuration = {{"MTOOLSRC", "/dev/null"}};
  if (RunCommand({"mformat", "-C", "-f", "1440", "-i", image.string(), "::"}, no_configuration)
          .exit_status == 0) {
    RunCommand({"mcopy", "-i", image.string(), file.string(), "::"}, no_configuration);
  }
  std::string made = ReadHostFile(image);
  fs::remove(image);
  fs::remove(file);
  return made;
}

TEST_F(DisketteImages, HostileImagesAreRefusedAtStartNamingTheImage) {
  const fs::path work = pc.root() / "work";
  fs::create_directories(work);
  const std::string good = FatImageWithFile(work, "DATA.BIN", std::string(3000, 'x'));
  constexpr std::size_t kRoot = 19 * 512;  // the root directory of a 1.44 MB diskette
  ASSERT_EQ(good.substr(kRoot, 11), "DATA    BIN");
  std::string loop = good;  // cluster 3 (the file's second) points back to cluster 2
  loop[512 + 4] = static_cast<char>((loop[512 + 4] & 0x0F) | 0x20);
  loop[512 + 5] = 0x00;
  std::string beyond = good;  // the file is said to hold 16 MB
  beyond[kRoot + 31] = 0x01;
  struct Hostile {
    const char* name;
    std::string bytes;
    const char* says;
  };
  const Hostile cases[] = {
      {"text.img", std::string(40000, 'x'), "no FAT diskette or ISO 9660 image"},
      {"cut.img", good.substr(0, 700 * 1024), "cut short"},
      {"loop.img", loop, "cannot be unpacked"},
      {"beyond.img", beyond, "sizes beyond the image"},
      {"long.img", FatImageWithFile(work, "Long File Name.txt", "x"), "no DOS 8.3 name"},
      {"big.img", good + std::string(2 * 1024 * 1024, '\0'), "hard-disk image"},
  };
  for (const Hostile& hostile : cases) {
    SCOPED_TRACE(hostile.name);
    const fs::path image = work / hostile.name;
    WriteHostFile(image, hostile.bytes);
    std::string drives = pc.drives();
    drives.replace(0, drives.find(','),
                   "A=" + (pc.root() / "disk1.img+").string() + image.string());
    pc.set_drives(drives);
    ProcessResult result = pc.Install(DemoKeys("diskette"));
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(
        result.err.find("drive A: (medium 2 of 2) that cannot be used: " + image.string() + " "),
        std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(hostile.says), std::string::npos) << result.err;
  }
}

TEST_F(DisketteImages, StartMustNameAFolderOnADrive) {
  WriteHostFile(pc.root() / "keys", DemoKeys("diskette"));
  for (const char* start : {"Q:\\", "BOX", "A:\\INSTALL.BAT", "A:\\NOSUCH"}) {
    SCOPED_TRACE(start);
    std::map<std::string, std::string> environment = pc.InstallEnvironment();
    ProcessResult result = RunProcess(fs::path(TELKARO_BIN_DIR) / "telkaro",
                                      {"--start", start, "BATCH"}, environment, pc.root());
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find(std::string(start).starts_with("A:") ? "does not exist"
                                                                   : "is no DOS path on a drive"),
              std::string::npos)
        << result.err;
  }
}

}  // namespace
}  // namespace telkaro::test
