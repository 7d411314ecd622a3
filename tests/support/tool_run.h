// Helpers of the tool tests: running a built tool as a child process, running the command
// interpreter in a DOS directory of a TempPc, and writing ZIP archives.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/host_file.h"
#include "tests/support/temp_pc.h"

namespace telkaro::test {

struct ToolResult {
  int status = -1;  // exit code, or 128 + signal
  std::string out;
  std::string err;
};

ToolResult RunTool(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment,
                   const std::filesystem::path& working_folder);

// Runs telkaro-command with `command_line` (e.g. "/C MEN.BAT") as the installer does: in
// the host folder of `dos_directory` (e.g. "C:\\BOX", folders with upper-case names), with
// TELKARO_DRIVES and TELKARO_DOSDIR set.
ToolResult RunInterpreter(const TempPc& pc, const std::string& dos_directory,
                          const std::string& command_line);

// A ZIP archive (stored as given; names unchanged) of (member name, content) pairs.
void WriteZip(const std::filesystem::path& path,
              const std::vector<std::pair<std::string, std::string>>& members);
// The members of a ZIP archive: name -> content.
std::map<std::string, std::string> ReadZip(const std::filesystem::path& path);

// Every file below `folder`, relative '/' paths, sorted.
std::vector<std::string> FilesBelow(const std::filesystem::path& folder);

std::filesystem::path DistributionSource();  // <repo>/distribution

}  // namespace telkaro::test
