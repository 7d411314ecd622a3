// The console without a terminal: the transcript on standard output, the screen dump,
// the attribute operations and the clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "host/host_platform.h"
#include "platform/names/cp437.h"
#include "platform/process/process.h"
#include "platform/terminal/clock.h"
#include "platform/terminal/console_io.h"
#include "platform/terminal/keyboard.h"
#include "tests/support/host_file.h"
#include "tests/support/temp_pc.h"

namespace telkaro {
namespace {

test::PcStart WithClock(std::string clock) {
  test::PcStart start;
  start.clock = std::move(clock);
  return start;
}

TEST(Transcript, HoldsThePrintableTextAndLineEndsOnly) {
  test::TempPc pc;
  pc.Start();
  testing::internal::CaptureStdout();
  PutText("Loading...");
  PutLine();
  SetTextAttribute(0x1E);
  ClearWindow();
  GotoXY(10, 5);
  PutLine(Cp437(" Grüße\x07 ab\bc\x1b"));
  PutText("no line end");
  // The model holds the screen all the same.
  const std::string row = ScreenRowText(TheScreen(), 5);
  pc.Stop();  // an unfinished last line gets its line end
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Loading...\n Grüße abc\nno line end\n");
  EXPECT_EQ(row.substr(9, 9), Cp437(" Grüße ac"));
}

// The transcript is appended to, one line per stretch of a row written: a line goes on
// only while each text starts where the last one stopped.
TEST(Transcript, StartsANewLineWhereTheOutputMovedElsewhere) {
  struct Case {
    const char* name;
    void (*write)();
    const char* transcript;
  };
  const Case cases[] = {
      {"a status row rewritten in place",
       [] {
         GotoXY(1, 10);
         PutText("Parts: ");
         for (const char* part : {"ONE", "TWO", "Ok"}) {
           GotoXY(8, 10);
           PutText(part);
         }
       },
       "Parts: ONE\nTWO\nOk\n"},
      {"another row, then back",
       [] {
         GotoXY(1, 5);
         PutText("question");
         GotoXY(1, 25);
         PutText("status");
         GotoXY(9, 5);
         PutText(" answer");
       },
       "question\nstatus\n answer\n"},
      {"a jump to the right on the row",
       [] {
         GotoXY(1, 3);
         PutText("left");
         GotoXY(40, 3);
         PutText("right");
       },
       "left\nright\n"},
      {"a carriage return, the row written over",
       [] {
         PutText("searching...   ");
         PutText("\r");
         PutText(" found: C:");
         PutText("\r\n");
         PutText("next\rover");
       },
       "searching...   \n found: C:\nnext\nover\n"},
      {"texts that go on where the last stopped, the cursor moved in between",
       [] {
         GotoXY(1, 7);
         PutText("one ");
         GotoXY(30, 2);
         GotoXY(5, 7);
         PutText("line");
         PutLine();
       },
       "one line\n"},
      {"the editor's erase: a backspace stays on the line",
       [] {
         PutText("Lines: 1");
         PutText("\b \b");
         PutText("2");
       },
       "Lines: 1 2\n"},
      {"a line end that comes first after a move",
       [] {
         PutText("value");
         GotoXY(1, 1);
         PutLine();
         PutText("after");
       },
       "value\nafter\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempPc pc;
    pc.Start();
    testing::internal::CaptureStdout();
    c.write();
    pc.Stop();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.transcript);
  }
}

// A host message ends the open transcript line first, so it stands on a line of its own
// where standard error shares standard output.
TEST(Transcript, EndsTheOpenLineBeforeAHostMessage) {
  test::TempPc pc;
  pc.Start();
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  PutText("last screen line");
  ReportProblem("a host message");
  PutText("more");
  pc.Stop();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "last screen line\nmore\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "a host message\n");
}

TEST(ScreenDumpFile, IsRewrittenAtKeyWaitsAndAtTheEnd) {
  test::TempPc pc;
  HostConfig config = pc.config();
  config.process.start_directory = "C:\\";
  config.console.key_script = "x";
  config.console.screen_dump_path = (pc.Folder('C').parent_path() / "screen.txt").string();
  config.console.no_delay = true;
  std::string error;
  std::optional<SimulatedPc> run(std::in_place, config.pc);
  ASSERT_TRUE(run->Start(config, error)) << error;
  testing::internal::CaptureStdout();
  SetTextAttribute(0x4F);
  PutText("Titel");
  KeyPressed();
  EXPECT_EQ(test::ReadHostFile(config.console.screen_dump_path), ScreenDump(TheScreen()));
  ReadKey();
  PutText(" und mehr");
  const std::string last_screen = ScreenDump(TheScreen());
  run.reset();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(test::ReadHostFile(config.console.screen_dump_path), last_screen);
  EXPECT_EQ(test::ReadHostFile(config.console.screen_dump_path).substr(0, 14), "Titel und mehr");
}

// The dump is written through a fresh temporary name beside it: a user's own file of the
// dump's name with ".new" stays as it was, a symlink planted there is not written through,
// and nothing but the dump is left in the folder.
TEST(ScreenDumpFile, LeavesTheFilesBesideItAlone) {
  namespace fs = std::filesystem;
  test::TempPc pc;
  const fs::path folder = pc.Folder('C').parent_path() / "dump";
  fs::create_directory(folder);
  const fs::path outside = pc.Folder('C').parent_path() / "outside.txt";
  test::WriteHostFile(folder / "notes.new", "my own notes\n");
  test::WriteHostFile(outside, "outside\n");
  fs::create_symlink(outside, folder / "screen.txt.new");
  HostConfig config = pc.config();
  config.process.start_directory = "C:\\";
  config.console.key_script = "x";
  config.console.no_delay = true;
  for (const char* name : {"notes", "screen.txt"}) {
    SCOPED_TRACE(name);
    config.console.screen_dump_path = (folder / name).string();
    std::string error;
    std::optional<SimulatedPc> run(std::in_place, config.pc);
    ASSERT_TRUE(run->Start(config, error)) << error;
    testing::internal::CaptureStdout();
    PutText("Titel");
    KeyPressed();
    ReadKey();
    run.reset();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(test::ReadHostFile(folder / name).substr(0, 5), "Titel");
  }
  EXPECT_EQ(test::ReadHostFile(folder / "notes.new"), "my own notes\n");
  EXPECT_EQ(test::ReadHostFile(outside), "outside\n");
  EXPECT_TRUE(fs::is_symlink(folder / "screen.txt.new"));
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"notes", "notes.new", "screen.txt", "screen.txt.new"}));
}

TEST(ScreenDumpFile, APathThatCannotBeWrittenIsReportedOnceAndTheRunGoesOn) {
  test::TempPc pc;
  HostConfig config = pc.config();
  config.process.start_directory = "C:\\";
  config.console.key_script = "abc";
  config.console.screen_dump_path = (pc.Folder('C') / "missing/folder/screen.txt").string();
  config.console.no_delay = true;
  std::string error;
  std::optional<SimulatedPc> run(std::in_place, config.pc);
  ASSERT_TRUE(run->Start(config, error)) << error;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  for (const char expected : std::string("abc")) {
    PutChar('.');
    EXPECT_EQ(ReadKey(), expected);
  }
  run.reset();
  testing::internal::GetCapturedStdout();
  const std::string messages = testing::internal::GetCapturedStderr();
  EXPECT_NE(messages.find("TELKARO_SCREEN"), std::string::npos) << messages;
  EXPECT_EQ(messages.find("TELKARO_SCREEN"), messages.rfind("TELKARO_SCREEN")) << messages;
}

// A PC started again has a console of its own: a blank screen in the start attribute and
// window, its own keys and its own clock.
TEST(Restart, GivesABlankScreenItsOwnKeysAndClock) {
  test::TempPc pc;
  test::PcStart start = WithClock("2026-03-05T14:05:09");
  start.keys = "ab";
  testing::internal::CaptureStdout();
  pc.Start(start);
  SetWindow(1, 2, 80, 25);
  SetTextAttribute(0x4F);
  ClearWindow();
  PutText("vorher");
  EXPECT_EQ(ReadKey(), 'a');
  start = WithClock("2027-01-02T03:04:05");
  start.keys = "x";
  pc.Start(start);
  EXPECT_EQ(ScreenRowText(TheScreen(), 2), std::string(80, ' '));
  EXPECT_EQ(CellAt(TheScreen(), 1, 2).attribute, 0x07);
  EXPECT_EQ(TextAttribute(), 0x07);
  EXPECT_EQ(TheScreen().window_top, 1);
  EXPECT_EQ(ReadKey(), 'x');
  EXPECT_EQ(GetDate().year, 2027);
  pc.Stop();
  testing::internal::GetCapturedStdout();
}

TEST(Attributes, ColourOperationsSetTheirBitsOnly) {
  test::TempPc pc;
  pc.Start();
  SetTextAttribute(0xF1);
  TextColor(14);  // foreground, and blink off
  EXPECT_EQ(TextAttribute(), 0x7E);
  TextBackground(9);  // 0-7 only
  EXPECT_EQ(TextAttribute(), 0x1E);
  SetTextAttribute(0x12);
  HighVideo();
  EXPECT_EQ(TextAttribute(), 0x1A);
  SetBrightBackgrounds(true);
  SetHardwareCursor(25, 0);
  EXPECT_TRUE(TheScreen().bright_backgrounds);
  EXPECT_FALSE(TheScreen().hardware_cursor_visible);
}

TEST(Clock, AFixedClockGivesItsDateTimeAndWeekday) {
  test::TempPc pc;
  pc.Start(WithClock("2026-03-05T14:05:09"));
  const DosDate date = GetDate();
  EXPECT_EQ(date.year, 2026);
  EXPECT_EQ(date.month, 3);
  EXPECT_EQ(date.day, 5);
  EXPECT_EQ(date.day_of_week, 4);  // a Thursday; 0 is Sunday
  const DosTime time = GetTime();
  EXPECT_EQ(time.hour * 10000 + time.minute * 100 + time.second, 140509);
  EXPECT_EQ(time.hundredths, 0);
}

TEST(Clock, AMalformedClockStopsTheStart) {
  test::TempPc pc;
  for (const char* clock : {"2026-02-30T10:00:00", "2026-03-05 14:05:09", "2026-03-05T24:00:00",
                            "1979-12-31T23:59:59", "tomorrow"}) {
    HostConfig config = pc.config();
    config.process.start_directory = "C:\\";
    config.console.key_script = "";
    config.console.clock = clock;
    std::string error;
    std::optional<SimulatedPc> run(std::in_place, config.pc);
    EXPECT_FALSE(run->Start(config, error)) << clock;
    EXPECT_NE(error.find("TELKARO_CLOCK"), std::string::npos) << error;
    run.reset();
  }
}

TEST(Clock, LocalHundredthsAdvanceOncePerBiosTick) {
  test::TempPc pc;
  pc.Start(WithClock(""));
  std::set<int> seen;
  int last = GetTime().hundredths;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  while (std::chrono::steady_clock::now() < until) {
    const int now = GetTime().hundredths;
    if (now != last) {
      const int step = (now - last + 100) % 100;
      EXPECT_GE(step, 5) << last << " -> " << now;  // never finer than a tick
      seen.insert(now);
      last = now;
    }
  }
  EXPECT_GE(seen.size(), 4u);
  EXPECT_LE(seen.size(), 9u);  // about 7 ticks in 400 ms
}

// The wait for a tick ends when the tick count has reached it, no earlier; a fixed clock
// never ticks, so there is nothing to wait for.
TEST(Clock, WaitingForATickEndsAtThatTick) {
  {
    test::TempPc pc;
    pc.Start(WithClock(""));
    const long target = BiosTicks() + 3;
    const int wait = MillisecondsUntilTick(target);
    EXPECT_GT(wait, 2 * 54);
    EXPECT_LE(wait, 3 * 55 + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    EXPECT_GE(BiosTicks(), target);
    EXPECT_EQ(MillisecondsUntilTick(target - 1), 0);
  }
  test::TempPc pc;
  pc.Start(WithClock("2026-03-05T14:05:09"));
  EXPECT_EQ(BiosTicks(), (14 * 3600 + 5 * 60 + 9) * 1193180LL / 65536);
  EXPECT_EQ(MillisecondsUntilTick(BiosTicks() + 1), -1);
}

}  // namespace
}  // namespace telkaro
