// The distribution on four diskettes in drive A: (a set of media): the next diskette put
// in with Ctrl-F4 at each prompt, or the diskette's files replaced from outside while the
// prompt waits; both install exactly what the single diskette installs. Giving up at the
// prompt still ends the run with exit 0.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "demo_pc.h"
#include "run_process.h"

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

// Every file and folder of the hard disk and the RAM drive with its bytes.
std::vector<std::pair<std::string, std::string>> InstalledTree(const DemoPc& pc) {
  std::vector<std::pair<std::string, std::string>> tree;
  for (const std::string& entry : pc.Entries()) {
    if (entry.rfind("c/", 0) != 0 && entry.rfind("d/", 0) != 0) continue;
    tree.emplace_back(entry, entry.back() == '/' ? "" : ReadHostFile(pc.root() / entry));
  }
  return tree;
}

void ExpectSameInstallation(const DemoPc& diskettes) {
  DemoPc diskette("diskette");
  ASSERT_EQ(diskette.Install(DemoKeys("diskette")).exit_status, 3);
  const auto expected = InstalledTree(diskette);
  const auto installed = InstalledTree(diskettes);
  ASSERT_EQ(installed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(installed[i].first, expected[i].first);
    EXPECT_TRUE(installed[i].second == expected[i].second) << expected[i].first << " differs";
  }
}

TEST(Diskettes, CtrlF4AtEachPromptInstallsWhatTheDisketteInstalls) {
  DemoPc pc("diskettes");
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
  DemoPc pc("diskettes");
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
  DemoPc pc("diskettes");
  const fs::path a = pc.root() / "a";
  fs::create_directories(a);
  for (const auto& file : fs::directory_iterator(pc.root() / "disk1")) {
    fs::copy_file(file.path(), a / file.path().filename());
  }
  std::string drives = pc.drives();
  drives.replace(0, drives.find(','), "A=" + a.string());
  pc.set_drives(drives);

  std::atomic<bool> done = false;
  std::thread swapper([&] {
    for (int n = 2; n <= 4 && !done; ++n) {
      const std::string prompt = "Legen Sie die Diskette mit QVX325_" + std::to_string(n) + ".IDX";
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (!done && ReadHostFile(pc.root() / "screen").find(prompt) == std::string::npos &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      for (const auto& file : fs::directory_iterator(a)) fs::remove(file.path());
      for (const auto& file : fs::directory_iterator(pc.root() / ("disk" + std::to_string(n)))) {
        fs::copy_file(file.path(), a / file.path().filename());
      }
    }
  });
  ProcessResult result =
      RunProcess(fs::path(TELKARO_BIN_DIR) / "telkaro", pc.arguments(),
                 {{"TELKARO_DRIVES", pc.drives()},
                  {"TELKARO_KEYS",
                   [&] {
                     WriteHostFile(pc.root() / "keys", KeysWithPromptAnswers("\n\n\n"));
                     return (pc.root() / "keys").string();
                   }()},
                  {"TELKARO_SCREEN", (pc.root() / "screen").string()},
                  {"TELKARO_CLOCK", "2026-03-05T14:05:09"}},
                 a);
  done = true;
  swapper.join();
  ASSERT_EQ(result.exit_status, 3) << result.err << "\n" << result.out;
  EXPECT_NE(result.out.find("Legen Sie die Diskette mit QVX325_4.IDX in A:"), std::string::npos);
  ExpectSameInstallation(pc);
}

}  // namespace
}  // namespace telkaro::test
