// The keyboard on a key script: no type-ahead, the end of the script, Control-Break, and
// the recorder whose file replays the same keys.
#include "platform/terminal/keyboard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "host/host_platform.h"
#include "platform/files/dos_error.h"
#include "platform/files/dos_files.h"
#include "platform/files/drive_map.h"
#include "platform/process/process.h"
#include "platform/terminal/clock.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/key_script.h"
#include "tests/support/run_checks.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

namespace fs = std::filesystem;

test::PcStart WithKeys(std::string keys) {
  test::PcStart start;
  start.keys = std::move(keys);
  return start;
}

using test::ExitCodeOf;

TEST(ScriptKeys, AreTypedOneAtATimeOnlyWhenReadOrAfterAWait) {
  test::TempPc pc;
  pc.Start(WithKeys("ab<Left>cd"));
  EXPECT_FALSE(KeyPressed()) << "no key waits before the program has waited";
  EXPECT_EQ(ReadKey(), 'a');  // a read takes the next key at once
  EXPECT_FALSE(KeyPressed());
  Delay(100);
  std::vector<int> drained;
  while (KeyPressed()) drained.push_back(ReadKey());
  EXPECT_EQ(drained, std::vector<int>{'b'}) << "draining after a wait takes one key";
  // The editor's loop: KeyPressed and clock reads, one key per wait.
  int polls = 0;
  while (!KeyPressed()) {
    GetTime();
    ++polls;
  }
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_TRUE(KeyPressed()) << "the scan code of an extended key waits";
  EXPECT_EQ(ReadKey(), 75);
  GetTime();
  EXPECT_TRUE(KeyPressed());
  DiscardTypeAhead();  // never consumes script keys, not even an announced one
  EXPECT_EQ(ReadKey(), 'c');
  DiscardTypeAhead();
  EXPECT_EQ(ReadKey(), 'd');
}

TEST(ScriptKeys, ARunOutOfKeysEndsWithExit4WhetherReadingOrWaiting) {
  test::TempPc pc;
  pc.Start(WithKeys("x"));
  EXPECT_EQ(ReadKey(), 'x');
  EXPECT_EQ(ExitCodeOf([] { ReadKey(); }), 4);
  pc.Start(WithKeys(""));
  EXPECT_FALSE(KeyPressed()) << "a test without a wait is no wait";
  EXPECT_EQ(ExitCodeOf([] {
              for (;;) {  // the diskette prompt's loop: it must not run for ever
                Delay(10);
                KeyPressed();
              }
            }),
            4);
}

TEST(ScriptKeys, ControlCIsControlBreak) {
  test::TempPc pc;
  pc.Start(
      WithKeys("a\x03"
               "b"));
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_EQ(ExitCodeOf([] { ReadKey(); }), 130);
}

TEST(ScriptKeys, AMisspeltKeyNameStopsTheStartNamingTheVariable) {
  test::TempPc pc;
  HostConfig config = pc.config();
  config.process.start_directory = "C:\\";
  config.console.key_script = "C:\\BOX\n<Entr>";
  std::string error;
  std::optional<SimulatedPc> run(std::in_place, config.pc);
  EXPECT_FALSE(run->Start(config, error));
  EXPECT_NE(error.find("TELKARO_KEYS"), std::string::npos) << error;
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  run.reset();
}

TEST(KeyRecorder, AppendsTheKeysReadInTheScriptNotationOwnerOnly) {
  test::TempPc pc;
  const std::string script = "Max\n<Left><BS>geheim<<\nä<F10><Esc>ß\n";
  const std::string path = (pc.Folder('C').parent_path() / "keys.rec").string();
  std::ofstream(path) << "old\n";
  chmod(path.c_str(), 0644);
  HostConfig config = pc.config();
  config.process.start_directory = "C:\\";
  config.console.key_script = script;
  config.console.record_path = path;
  config.console.no_delay = true;
  std::string error;
  std::optional<SimulatedPc> run(std::in_place, config.pc);
  ASSERT_TRUE(run->Start(config, error)) << error;
  EXPECT_EQ(ExitCodeOf([] {
              for (;;) ReadKey();
            }),
            4);
  run.reset();
  std::ifstream in(path, std::ios::binary);
  const std::string recorded{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(recorded, "old\n" + script);
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u) << "the recording holds passwords";
}

// Ctrl-F4 in a script puts the next medium of every drive with a set in; the program never
// reads it, the recording keeps it, the transcript says which medium is in, and a child
// program gets the drive with that medium.
TEST(MediaKey, PutsTheNextMediumInUnseenByTheProgram) {
  test::TempPc pc("C");
  const fs::path root = pc.Folder('C').parent_path();
  for (const char* disk : {"d1", "d2", "d3"}) {
    fs::create_directories(root / disk);
    std::ofstream(root / disk / (std::string(disk) + ".TXT")) << disk;
  }
  const std::string record = (root / "keys.rec").string();
  HostConfig config = pc.config();
  DriveMapping a;
  a.letter = 'A';
  a.host_folder = (root / "d1").string();
  a.other_media = {(root / "d2").string(), (root / "d3").string()};
  a.read_only = true;
  config.drives.push_back(a);
  config.process.start_directory = "C:\\";
  config.console.key_script = "a<Ctrl-F4>b<Ctrl-F4><Ctrl-F4>";
  config.console.record_path = record;
  config.console.no_delay = true;
  const auto holds = [](const char* name) {
    FindData found;
    const bool there = FindFirst(std::string("A:\\") + name, kAttrAnyFile, found);
    ClearIoError();
    return there;
  };
  testing::internal::CaptureStdout();
  std::string error;
  std::optional<SimulatedPc> run(std::in_place, config.pc);
  ASSERT_TRUE(run->Start(config, error)) << error;
  EXPECT_TRUE(holds("D1.TXT"));
  EXPECT_EQ(ReadKey(), 'a');
  Delay(10);
  EXPECT_FALSE(KeyPressed()) << "the media key is typed in the wait but not for the program";
  EXPECT_TRUE(holds("D2.TXT"));
  EXPECT_FALSE(holds("D1.TXT"));
  EXPECT_NE(ChildDriveMapText().find("A=" + fs::canonical(root / "d2").string() + ",ro"),
            std::string::npos)
      << ChildDriveMapText();
  EXPECT_EQ(ReadKey(), 'b');
  // Two media keys and then no key for the program: both are taken, then the run ends.
  EXPECT_EQ(ExitCodeOf([] { ReadKey(); }), 4);
  EXPECT_TRUE(holds("D1.TXT")) << "after the last medium the first is in again";
  run.reset();
  const std::string transcript = testing::internal::GetCapturedStdout();
  std::ifstream in(record, std::ios::binary);
  const std::string recorded{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(recorded, "a<Ctrl-F4>b<Ctrl-F4><Ctrl-F4>");
  for (const char* note : {"[telkaro: A: medium 1 of 3 (", "[telkaro: A: medium 2 of 3 (",
                           "[telkaro: A: medium 3 of 3 ("}) {
    EXPECT_NE(transcript.find(note), std::string::npos) << transcript;
  }
}

TEST(KeyRecorder, AFileThatCannotBeCreatedStopsTheStart) {
  test::TempPc pc;
  HostConfig config = pc.config();
  config.process.start_directory = "C:\\";
  config.console.key_script = "";
  config.console.record_path = (pc.Folder('C') / "no/such/folder/keys.rec").string();
  std::string error;
  std::optional<SimulatedPc> run(std::in_place, config.pc);
  EXPECT_FALSE(run->Start(config, error));
  EXPECT_NE(error.find("TELKARO_RECORD"), std::string::npos) << error;
  run.reset();
}

}  // namespace
}  // namespace telkaro
