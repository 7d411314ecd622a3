// Simulated PCs for the fault tests.
#include "tests/faults/sweep_pc.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "tests/support/demo_pc.h"
#include "tests/support/run_process.h"
#include "tests/support/tmux_session.h"

namespace telkaro::test {

namespace fs = std::filesystem;

namespace {

// The demo distribution's files plus BALLAST.DAT: 5,003,700 bytes of one repeated text
// line, which the archive parts carry compressed to a few KB (so that the descrambled part
// holding it stays small) and the run unpacks into the BBS directory.
fs::path BallastDistribution() {
  static std::once_flag once;
  static fs::path dist;
  std::call_once(once, [] {
    const fs::path folder = FreshFolder("dist");
    const fs::path source = folder / "source";
    fs::copy(TELKARO_DEMO_SOURCE, source, fs::copy_options::recursive);
    std::string ballast;
    for (int line = 0; line < 64150; ++line) {
      ballast += "BALLAST of the telkaro fault tests: room taken on the BBS drive.............\r\n";
    }
    WriteHostFile(source / "BALLAST.DAT", ballast);
    const std::string mkdist = (fs::path(TELKARO_BIN_DIR) / "telkaro-mkdist").string();
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{mkdist, source.string(), (folder / "disk").string()},
          std::vector<std::string>{mkdist, source.string(), (folder / "download").string(),
                                   "--archive", "QUVIX325.ZIP"}}) {
      const BoundedResult made = RunCommand(argv);
      if (made.exit_status != 0) {
        throw std::runtime_error("telkaro-mkdist failed: " + made.out + made.err);
      }
    }
    dist = folder;
    std::atexit([] { fs::remove_all(dist); });
  });
  return dist;
}

std::string Distribution(Ballast ballast) {
  return ballast == Ballast::kInTheDistribution ? BallastDistribution().string()
                                                : std::string(TELKARO_DIST_DIR);
}

}  // namespace

fs::path FreshFolder(const std::string& name) {
  static std::mutex mutex;
  static int counter = 0;
  std::lock_guard lock(mutex);
  const fs::path folder =
      fs::temp_directory_path() /
      ("telkaro-faults-" + std::to_string(getpid()) + "-" + name + "-" + std::to_string(counter++));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

PcTemplate LayOutPc(const std::string& kind, const fs::path& folder, Ballast ballast) {
  PcTemplate pc_template;
  pc_template.kind = kind;
  pc_template.pc = folder / "pc";
  const DemoLayout layout = LayOutDemoPc(pc_template.pc, kind, Distribution(ballast));
  fs::create_directories(pc_template.pc / "f");
  if (ballast == Ballast::kInTheAutoexec) {
    std::string autoexec = ReadHostFile(pc_template.pc / "c" / "AUTOEXEC.BAT");
    const std::string line =
        "REM Zeile der telkaro-Fehlertests, sie belegt Platz auf dem Box-Laufwerk " +
        std::string(170, '.') + "\r\n";
    for (int count = 0; count < 18500; ++count) autoexec += line;
    WriteHostFile(pc_template.pc / "c" / "AUTOEXEC.BAT", autoexec);
  }
  pc_template.drives = layout.drives + ";F=" + (pc_template.pc / "f").string() + ",size=40M";
  pc_template.start = layout.start.string();
  pc_template.arguments = layout.arguments;
  pc_template.box_path = kind == "diskette" ? "C:\\BOX" : "C:\\QUVIX";
  FixTimes(pc_template.pc);
  return pc_template;
}

fs::path CopyPc(const PcTemplate& pc_template, const fs::path& folder) {
  const fs::path pc = folder / "pc";
  RunCommand({"cp", "-a", pc_template.pc.string(), pc.string()});
  return pc;
}

std::string DriveMap(const PcTemplate& pc_template, const fs::path& pc,
                     const std::string& c_options, const std::string& start_options) {
  std::string drives = ReplacedAll(pc_template.drives, pc_template.pc.string(), pc.string());
  std::string entries;
  std::istringstream parts(drives);
  const std::string start_letter = pc_template.kind == "cd" ? "E" : "A";
  for (std::string entry; std::getline(parts, entry, ';');) {
    if (entry.starts_with("C=")) entry += c_options;
    if (entry.starts_with(start_letter + "=")) entry += start_options;
    entries += (entries.empty() ? "" : ";") + entry;
  }
  return entries;
}

std::string SweepKeys(const PcTemplate& pc_template) {
  std::string clear;
  for (int i = 0; i < 45; ++i) clear += "<BS>";
  std::string keys = clear + pc_template.box_path + "\n";  // over the drive proposal
  keys += "\n\n\n\n";                                      // temp, menu, PKZIP, ARJ
  keys += "Hans\nMeier\nhansi\ngeheim\nDemo-Box\n";        // sysop and BBS
  keys += "<BS>2\n";                                       // 2 lines
  keys += clear + "C: F:\n";                               // the BBS drives, over the list
  keys += "\n\n";                                          // guests, new users
  keys += "\n\n\n\n\n\n";                                  // line 1: defaults
  keys += "<BS>1\n\n\n\n\n\n";                             // line 2: COM 1
  if (pc_template.kind == "cd") keys += "x";               // the CD menus
  keys += " ";                                             // "--  Taste  --"
  return keys;
}

BoundedResult Install(const PcTemplate& pc_template, const fs::path& pc,
                      const InstallOptions& options) {
  BoundedRun run;
  const fs::path telkaro = fs::path(TELKARO_BIN_DIR) / "telkaro";
  if (options.trace.empty()) {
    run.program = telkaro;
    run.arguments = pc_template.arguments;
  } else {
    run.program = "/usr/bin/env";
    run.arguments = {
        "strace",
        "-f",
        "-y",
        "-qq",
        "-s",
        "0",
        "-o",
        options.trace.string(),
        "-e",
        "trace=openat,openat2,open,creat,write,pwrite64,copy_file_range,sendfile,lseek,ftruncate,"
        "unlink,"
        "unlinkat,rename,renameat,renameat2",
        telkaro.string()};
    run.arguments.insert(run.arguments.end(), pc_template.arguments.begin(),
                         pc_template.arguments.end());
    // The leak check cannot run under a tracer.
    run.environment["ASAN_OPTIONS"] = "detect_leaks=0";
  }
  run.environment["TELKARO_DRIVES"] = options.drives;
  run.environment["TELKARO_KEYS"] = options.keys.string();
  run.environment["TELKARO_SCREEN"] = options.screen.string();
  run.environment["TELKARO_CLOCK"] = "2026-03-05T14:05:09";
  run.environment["TELKARO_NODELAY"] = "1";
  run.unset = {"COMSPEC", "TELKARO_RECORD"};
  run.working_folder = ReplacedAll(pc_template.start, pc_template.pc.string(), pc.string());
  run.input = "/dev/null";
  run.limit = std::chrono::milliseconds(options.trace.empty() ? 60000 : 120000);
  return RunBounded(run);
}

std::map<std::string, std::string> Contents(const fs::path& pc,
                                            const std::vector<std::string>& drives) {
  std::map<std::string, std::string> contents;
  for (const std::string& drive : drives) {
    if (!fs::exists(pc / drive)) continue;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(pc / drive)) {
      if (!entry.is_regular_file()) continue;
      contents[fs::relative(entry.path(), pc).generic_string()] = ReadHostFile(entry.path());
    }
  }
  return contents;
}

std::set<std::string> TopEntries(const fs::path& pc) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(pc)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

bool StraceUsable() {
  return RunCommand({"strace", "-f", "-qq", "-o", "/dev/null", "true"}).exit_status == 0;
}

}  // namespace telkaro::test
