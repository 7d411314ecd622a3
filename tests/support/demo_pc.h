// A demo PC for the end-to-end tests, laid out by distribution/make-demo-pc.sh in a fresh
// temporary folder, and the scripted installation run on it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_process.h"

namespace telkaro::test {

// What distribution/make-demo-pc.sh writes beside a demo PC: the drive map (TELKARO_DRIVES), the
// host folder to start the installer in and its start parameters.
struct DemoLayout {
  std::string drives;
  std::filesystem::path start;
  std::vector<std::string> arguments;
};

// Lays out a demo PC of `kind` in `folder` (fresh) from the built distribution `dist`;
// `kind` is make-demo-pc.sh's kind and options, separated by blanks ("diskettes --folders").
DemoLayout LayOutDemoPc(const std::filesystem::path& folder, const std::string& kind,
                        const std::filesystem::path& dist);
// Gives everything below `folder` one fixed modification time: the CD import writes the
// files' dates into the file base.
void FixTimes(const std::filesystem::path& folder);

// The answers of a whole demo installation: default paths, sysop Hans Meier (hansi,
// password geheim), BBS "Demo-Box", two lines (the second on COM 1), guests and new users
// allowed; `menu_key` answers the CD menu question (CD mode only); a key at the end.
std::string DemoKeys(const std::string& kind, const std::string& menu_key = "x");

class DemoPc {
 public:
  // diskette, download, cd or dosbox; `dist` is the built demo distribution (default: the
  // one of this build)
  explicit DemoPc(const std::string& kind, const std::filesystem::path& dist = {});
  ~DemoPc();
  DemoPc(const DemoPc&) = delete;
  DemoPc& operator=(const DemoPc&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path Drive(char letter) const;
  std::string drives() const { return drives_; }
  void set_drives(const std::string& drives) { drives_ = drives; }
  const std::filesystem::path& start() const { return start_; }
  const std::vector<std::string>& arguments() const { return arguments_; }

  // Runs the installer with the key script, the fixed clock, no delays and a screen dump.
  ProcessResult Install(const std::string& keys) const;
  // The same with host options before the start parameters and extra environment (which
  // replaces the defaults of the same name; an empty TELKARO_DRIVES counts as unset).
  ProcessResult Install(const std::string& keys, const std::vector<std::string>& options,
                        const std::map<std::string, std::string>& environment) const;
  // The configuration laid out with the PC for DOSBox: the same drives as drives().
  std::filesystem::path DosboxConf() const { return root_ / "dosbox.conf"; }
  // The environment of Install: drives, keys, screen dump, clock, no delays, and TMPDIR a
  // folder of the PC's own (root()/tmp).
  std::map<std::string, std::string> InstallEnvironment() const;
  std::string ScreenDump() const;

  // Every file and folder below the drive folders: "c/BOX/SERIAL.CFG", folders with a
  // trailing "/", sorted.
  std::vector<std::string> Entries() const;
  // Every file and folder of the hard disk and the RAM drive (Entries below c/ and d/) with
  // its bytes ("" for a folder): what an installation wrote, for comparing two of them.
  std::vector<std::pair<std::string, std::string>> InstalledTree() const;
  // Everything a run could touch on the drive folders (and a folder c2 beside them, a second
  // medium of C: a test lays out), by path below root(): kind, size,
  // mode, inode, links, modification and status-change times in ns, a file's bytes.
  std::map<std::string, std::string> Snapshot() const;

 private:
  std::filesystem::path root_;
  std::string drives_;
  std::filesystem::path start_;
  std::vector<std::string> arguments_;
};

// `text` with every occurrence of `from` replaced by `to`.
std::string ReplacedAll(std::string text, const std::string& from, const std::string& to);

// A record or plan of a run with `from` replaced by `to` and without its first line (which
// says whether it was a preview): for comparing the runs of two demo PCs.
std::string ComparableRecord(std::string text, const std::string& from, const std::string& to);

}  // namespace telkaro::test
