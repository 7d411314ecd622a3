// A simulated PC for the generator tests: drive C: and drive D: (options per test), fresh
// settings and line table per PC, and helpers to compare written files with expected lines.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rundata/install_settings.h"
#include "rundata/line_list.h"
#include "tests/support/run_checks.h"
#include "tests/support/temp_pc.h"

namespace telkaro::test {

// The lines joined, each ended by CR LF.
std::string CrLfLines(const std::vector<std::string>& lines);
// Splits a file at its CR LF line ends (the text after the last one must be empty).
std::vector<std::string> SplitCrLf(std::string_view bytes);
// An expected file under tests/generators/expected, kept with LF line ends.
std::string ExpectedFile(std::string_view relative_path);
std::vector<std::string> ExpectedLines(std::string_view relative_path);

// True when some screen row shows `text`.
bool ScreenShows(std::string_view text);

LineConfig MakeLine(int com_port, int io_base, int irq, int baud,
                    std::string init = "AT&K3&D2&C1V1X4", std::string answer = "ATA");

class GeneratorTest : public ::testing::Test {
 protected:
  // Starts a PC with the given drives and makes the BBS directory and its MENUES and
  // GAMES\VOVIDAV subdirectories on the drive of `box_path`; the settings and the line
  // table start afresh with that BBS directory.
  void StartPc(std::string_view drives, std::string_view box_path, PcStart start = {});
  void TearDown() override;

  // The installation of the expected files: BoxPath D:\MAILBOX, BBS "Test", three lines
  // on COM4 (115200), COM1 (9600) and COM2 (300, an odd I/O address), guests refused.
  void UseMailboxSettings();
  void UseLines(std::initializer_list<LineConfig> lines);

  // A file below the BBS directory, DOS-relative path with '/'.
  std::string BoxFile(std::string_view relative_path) const;
  bool BoxFileExists(std::string_view relative_path) const;
  void WriteBoxFile(std::string_view relative_path, std::string_view bytes) const;

  InstallSettings settings_;
  LineTable lines_;
  std::unique_ptr<TempPc> pc_;
  char box_drive_ = 'C';
  std::string box_dir_;  // host-relative folder of the BBS directory, e.g. "MAILBOX"
};

}  // namespace telkaro::test
