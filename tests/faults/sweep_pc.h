// The simulated PC of the fault tests: the demo PC of distribution/make-demo-pc.sh with about
// 5 MB of ballast that the run writes to C: early (so that it writes past the 5,000,000
// bytes the installer demands free before it starts), a spare 40 MB drive F: (so that a
// nearly full C: still finds a drive for the proposal), the scripted answers of a whole
// installation, and copies of one laid-out PC for runs in parallel.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/bounded_run.h"

namespace telkaro::test {

struct PcTemplate {
  std::string kind;  // diskette or cd
  std::filesystem::path pc;
  std::string drives;  // TELKARO_DRIVES of the template, with its own folder in it
  std::string start;
  std::vector<std::string> arguments;
  std::string box_path;  // the BBS directory the keys type: C:\BOX or C:\QUVIX
};

enum class Ballast {
  kNone,  // the demo PC as it is
  // 18,500 comment lines of 245 characters in the old AUTOEXEC.BAT: the installer carries
  // them into the new one and copies that to AUTOEXEC.BOX, about 9 MB of its own writes
  // before phase 4.
  kInTheAutoexec,
  // BALLAST.DAT in the distribution: a child program unpacks it with archive part 2.
  kInTheDistribution,
};

// Lays out a PC of `kind` in `folder`/pc (the distribution with ballast is built once).
PcTemplate LayOutPc(const std::string& kind, const std::filesystem::path& folder, Ballast ballast);
// A copy of the template's PC in `folder`/pc.
std::filesystem::path CopyPc(const PcTemplate& pc_template, const std::filesystem::path& folder);

// The drive map for the PC in `pc` with `c_options` (",free=N", ",ro") on C: and
// `start_options` on the start-up drive.
std::string DriveMap(const PcTemplate& pc_template, const std::filesystem::path& pc,
                     const std::string& c_options, const std::string& start_options = "");

// The answers of a whole installation into `box_path`, typed over every proposal that
// depends on the free space of the drives.
std::string SweepKeys(const PcTemplate& pc_template);

struct InstallOptions {
  std::string drives;
  std::filesystem::path keys;    // the key script
  std::filesystem::path screen;  // TELKARO_SCREEN
  std::filesystem::path trace;   // non-empty: run under strace, output here
};

BoundedResult Install(const PcTemplate& pc_template, const std::filesystem::path& pc,
                      const InstallOptions& options);

// Every file below the given drive folders of `pc`: "c/BOX/FAX.BAT" -> bytes.
std::map<std::string, std::string> Contents(const std::filesystem::path& pc,
                                            const std::vector<std::string>& drives);
// The names directly in `pc` (the drive folders and the layout's own files).
std::set<std::string> TopEntries(const std::filesystem::path& pc);

bool StraceUsable();

std::filesystem::path FreshFolder(const std::string& name);

}  // namespace telkaro::test
