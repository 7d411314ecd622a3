// A simulated PC for tests: temporary host folders mapped as drives, the host platform
// started on them with a key script, no terminal, no delays and a fixed clock.
//
//   TempPc pc("A,ro;C;D,size=1M");   // drive letters with TELKARO_DRIVES options
//   pc.Write('C', "BOX/MENU1.XXX", "...");
//   pc.Start({.keys = "C:\\BOX\n", .start_directory = "A:\\"});
//   ... call installer code; catch RunEnded for early ends ...
//   EXPECT_EQ(pc.Read('C', "BOX/SERIAL.CFG"), expected);
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_platform.h"

namespace telkaro::test {

struct PcStart {
  std::string keys;                      // key script text ("" = no keys at all)
  std::string start_directory = "C:\\";  // DOS form
  std::vector<std::string> parameters;   // start parameters 1..n
  std::string clock = "2026-03-05T14:05:09";
};

class TempPc {
 public:
  // `drives`: entries separated by ';', each a letter followed by optional ",option"
  // items as in TELKARO_DRIVES (ro, size=N, free=N). Folders are made under a fresh
  // temporary directory.
  explicit TempPc(std::string_view drives = "C");
  ~TempPc();  // ends the simulated PC and removes the folders
  TempPc(const TempPc&) = delete;
  TempPc& operator=(const TempPc&) = delete;

  // Starts a fresh simulated PC (the one before ends first): everything the platform holds,
  // the ANSI interpreter's memory among it, starts afresh; fixtures make their own run state
  // (InstallRun, InstallSettings). `options`: the parts' own options (test switches).
  void Start(const PcStart& start = {}, const PcOptions& options = {});
  // Ends the simulated PC: final screen dump, terminal restored, held bytes written, files
  // closed.
  void Stop();

  std::filesystem::path Folder(char drive) const;
  // Host-relative paths use '/', relative to the drive's folder; folders are created.
  void Write(char drive, std::string_view relative_path, std::string_view bytes) const;
  std::string Read(char drive, std::string_view relative_path) const;  // "" when missing
  bool Exists(char drive, std::string_view relative_path) const;
  // Every file below the drive's folder, relative paths with '/', sorted.
  std::vector<std::string> Files(char drive) const;

  const HostConfig& config() const { return config_; }

 private:
  std::filesystem::path root_;
  HostConfig config_;
  std::optional<SimulatedPc> pc_;
};

}  // namespace telkaro::test
