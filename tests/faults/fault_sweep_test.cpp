// The fault sweep: the whole scripted installation (from the diskette on A:, and in CD
// mode) runs once as the reference under a system-call trace, then again with the free
// space of C: (free=N) set to thresholds spread over the bytes the run writes and to every
// boundary of the files the installer writes itself (the bytes written when a file is
// just complete, and one byte less), and once with C: write-protected. Each run must end
// as the installer defines it for the write that no longer fitted, within its time bound,
// without a sanitizer report, without touching anything beside the drive folders, and
// with every file that was complete before that write byte-identical to the reference.
// The test prints one table row per run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/sweep_pc.h"
#include "tests/faults/write_trace.h"
#include "tests/support/bounded_run.h"
#include "tests/support/run_process.h"
#include "tests/support/tmux_session.h"

namespace telkaro::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kLeastFree = 5000000;  // the installer's own minimum on the BBS drive
const std::vector<std::string> kWritable = {"c", "d", "f"};

// How a run must end, by the write that no longer fitted.
enum class Ending {
  kComplete,        // everything fitted: the reboot, exit 3
  kTooLittleSpace,  // refused before anything is written: exit 1
  kIoStop,          // a checked write: "IO-Fehler !", exit 0, nothing written after it
  kChessStop,       // the chess configuration: exit 0
  kAutoexecAsked,   // the new AUTOEXEC.BAT: the user is asked for another place; keys end
  kTossGoesOn,      // ZT_TOSS.BAT: no message, the run completes
  kGoesOn,          // an unchecked write (child programs, copies, unchecked files): the run
                    // goes on to the next checked write, or to the end
  kReadOnly,        // C: write-protected: the BBS directory cannot be created, exit 1
};

const char* EndingName(Ending ending) {
  switch (ending) {
    case Ending::kComplete:
      return "complete";
    case Ending::kTooLittleSpace:
      return "too little space";
    case Ending::kIoStop:
      return "IO stop";
    case Ending::kChessStop:
      return "chess stop";
    case Ending::kAutoexecAsked:
      return "AUTOEXEC asked";
    case Ending::kTossGoesOn:
      return "toss, goes on";
    case Ending::kGoesOn:
      return "goes on";
    case Ending::kReadOnly:
      return "read-only";
  }
  return "?";
}

bool Stops(Ending ending) {
  return ending == Ending::kIoStop || ending == Ending::kChessStop ||
         ending == Ending::kAutoexecAsked;
}

struct Reference {
  PcTemplate pc_template;
  std::map<std::string, std::string> at_start;
  std::map<std::string, std::string> at_end;
  WriteTrace trace;
  BoundedResult result;
  std::string box;  // "c/BOX/" or "c/QUVIX/"
  fs::path template_folder;
};

Reference MakeReference(const std::string& kind) {
  Reference reference;
  const fs::path folder = FreshFolder(kind + "-template");
  reference.pc_template = LayOutPc(kind, folder, Ballast::kInTheAutoexec);
  reference.box = kind == "diskette" ? "c/BOX/" : "c/QUVIX/";
  const fs::path run_folder = FreshFolder(kind + "-reference");
  const fs::path pc = CopyPc(reference.pc_template, run_folder);
  reference.at_start = Contents(pc, kWritable);
  std::map<std::string, std::int64_t> sizes;
  for (const auto& [path, bytes] : reference.at_start) {
    sizes[path] = static_cast<std::int64_t>(bytes.size());
  }
  WriteHostFile(run_folder / "keys", SweepKeys(reference.pc_template));
  InstallOptions options;
  options.drives = DriveMap(reference.pc_template, pc, ",free=2000000000");
  options.keys = run_folder / "keys";
  options.screen = run_folder / "screen";
  options.trace = run_folder / "trace";
  reference.result = Install(reference.pc_template, pc, options);
  reference.at_end = Contents(pc, kWritable);
  reference.trace = ReadWriteTrace(options.trace, pc, "c/", sizes);
  fs::remove_all(run_folder);
  reference.template_folder = folder;
  return reference;
}

Ending ExpectedEnding(const Reference& reference, std::size_t event) {
  if (event == kNoEvent) return Ending::kComplete;
  const WriteEvent& write = reference.trace.events[event];
  const std::string& path = write.path;
  const std::string name = path.substr(path.rfind('/') + 1);
  if (write.by_child) return Ending::kGoesOn;
  if (path == "c/AUTOEXEC.NEU") return Ending::kAutoexecAsked;
  if (name == "ZT_TOSS.BAT") return Ending::kTossGoesOn;
  if (path == reference.box + "GAMES/VOVIDAV/VO-VIDAV.CFG") return Ending::kChessStop;
  // The descrambled parts, the copies (AUTOEXEC.BOX, MENU8.ME, the download area), the
  // start batch in the root and the file base lists are written without a check of their
  // own.
  if (name.starts_with("QVX325_") || path == "c/AUTOEXEC.BOX" || path == "c/BOX.BAT" ||
      path == reference.box + "MENUES/MENU8.ME" || path.starts_with(reference.box + "IBMDFUE/") ||
      path.starts_with(reference.box + "FILEBASE/")) {
    return Ending::kGoesOn;
  }
  return Ending::kIoStop;
}

struct Row {
  std::int64_t threshold = 0;  // free bytes of C:; -1 for C: write-protected
  std::string label;
  std::size_t event = kNoEvent;  // the first write that no longer fits
  Ending expected = Ending::kComplete;
  BoundedResult result;
  std::string last_line;
  int intact = 0;
  int cut = 0;
  int missing = 0;
  bool child_past_limit = false;
  std::vector<std::string> faults;
};

std::string LastLine(const std::string& out) {
  std::string last;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos) last = line.substr(first);
    start = end + 1;
  }
  return last;
}

void CheckEnding(Row& row) {
  const BoundedResult& result = row.result;
  const bool io_message = result.out.find("IO-Fehler !") != std::string::npos;
  const int exit = result.exit_status;
  auto fault = [&](const std::string& what) { row.faults.push_back(what); };
  if (result.timed_out) fault("did not end within its time bound");
  if (SanitizerReport(result.err)) fault("sanitizer report: " + result.err.substr(0, 400));
  if (exit != 0 && exit != 1 && exit != 3 && exit != 4)
    fault("crash: exit " + std::to_string(exit));
  switch (row.expected) {
    case Ending::kComplete:
    case Ending::kTossGoesOn:
      if (exit != 3 || io_message) fault("expected the complete run (exit 3)");
      break;
    case Ending::kTooLittleSpace:
      if (exit != 1 || result.out.find(" Auf dem Box-Laufwerk müssen mindestens 5 MByte Speicher "
                                       "frei sein!") == std::string::npos) {
        fault("expected the 5 MByte message and exit 1");
      }
      break;
    case Ending::kIoStop:
      if (exit != 0 || !io_message) fault("expected \"IO-Fehler !\" and exit 0");
      break;
    case Ending::kChessStop:
      // A checked write too (the run shows "IO-Fehler !"); only the exit status is required.
      if (exit != 0) fault("expected exit 0");
      break;
    case Ending::kAutoexecAsked:
      if (exit != 4 || result.out.find(" Die AUTOEXEC.BAT in C: kann nicht geändert werden") ==
                           std::string::npos) {
        fault("expected the AUTOEXEC.BAT message and the question for another directory");
      }
      break;
    case Ending::kGoesOn:
      if (!((exit == 0 && io_message) || exit == 1 || (exit == 3 && !io_message))) {
        fault("expected \"IO-Fehler !\" with exit 0, exit 1 or the complete run");
      }
      break;
    case Ending::kReadOnly:
      if (exit != 1 || result.out.find(" kann nicht erstellt werden!") == std::string::npos) {
        fault("expected \" Verzeichnis ... kann nicht erstellt werden!\" and exit 1");
      }
      break;
  }
}

bool IsPrefix(const std::string& shorter, const std::string& longer) {
  return shorter.size() < longer.size() && longer.compare(0, shorter.size(), shorter) == 0;
}

// The files of the run against the reference's: what was complete before the failing
// write must be there unchanged; anything else may be missing, the old file, or a prefix
// of the reference file; a run that stops writes nothing after the failing write.
void CheckFiles(const Reference& reference, const std::map<std::string, std::string>& files,
                Row& row) {
  const WriteTrace& trace = reference.trace;
  const std::size_t failing = row.event;
  auto before = [&](std::size_t event) { return event == kNoEvent || event < failing; };
  auto final_bytes = [&](const TracedFile& file) -> const std::string* {
    if (file.gone) return nullptr;
    auto found = reference.at_end.find(file.paths.back());
    return found == reference.at_end.end() ? nullptr : &found->second;
  };
  // Complete before the failure: present, at one of its names, with the reference bytes.
  for (const TracedFile& file : trace.files) {
    const std::string* expected = final_bytes(file);
    if (expected == nullptr || !before(file.last_event)) continue;
    if (!file.existed_at_start && file.first_event == kNoEvent) continue;
    bool found = false;
    for (const std::string& path : file.paths) {
      auto there = files.find(path);
      if (there != files.end() && there->second == *expected) found = true;
    }
    if (found) {
      ++row.intact;
    } else {
      row.faults.push_back("complete before the failure but damaged or missing: " +
                           file.paths.back());
    }
  }
  if (failing != kNoEvent) {
    const TracedFile& filling = trace.files[trace.events[failing].file];
    const std::string* expected = final_bytes(filling);
    if (filling.by_child && expected != nullptr) {
      for (const std::string& path : filling.paths) {
        auto there = files.find(path);
        if (there != files.end() && there->second == *expected) row.child_past_limit = true;
      }
    }
  }
  // Every file of the run is accounted for: as the reference file, the old file, a prefix
  // of the reference file, or a file the reference replaced later. It is late when every
  // way to account for it is a file begun after the failing write.
  for (const auto& [path, bytes] : files) {
    bool known = false;
    bool late = true;
    for (const TracedFile& file : trace.files) {
      if (std::find(file.paths.begin(), file.paths.end(), path) == file.paths.end()) continue;
      const std::string* expected = final_bytes(file);
      const bool whole = expected != nullptr && bytes == *expected;
      const bool old = file.existed_at_start && reference.at_start.count(path) != 0 &&
                       reference.at_start.at(path) == bytes;
      const bool part = expected != nullptr && IsPrefix(bytes, *expected);
      // A file deleted or replaced later in the reference: its bytes are not known here.
      const bool passing = expected == nullptr && !file.existed_at_start;
      if (!(whole || old || part || passing)) continue;
      known = true;
      if (part) ++row.cut;
      if (old || before(file.first_event) || file.first_event == failing) late = false;
    }
    if (!known) row.faults.push_back("unexpected bytes in " + path);
    if (known && late && Stops(row.expected)) {
      row.faults.push_back("written after the run should have stopped: " + path);
    }
  }
  for (const auto& [path, bytes] : reference.at_end) {
    if (!files.contains(path)) ++row.missing;
  }
}

void RunRow(const Reference& reference, Row& row) {
  const fs::path folder = FreshFolder("run");
  const fs::path pc = CopyPc(reference.pc_template, folder);
  const std::set<std::string> top_before = TopEntries(pc);
  const std::map<std::string, std::string> others_before = Contents(pc, {"a", "e"});
  WriteHostFile(folder / "keys", SweepKeys(reference.pc_template));
  InstallOptions options;
  options.drives = DriveMap(reference.pc_template, pc,
                            row.threshold < 0 ? ",ro" : ",free=" + std::to_string(row.threshold));
  options.keys = folder / "keys";
  options.screen = folder / "screen";
  row.result = Install(reference.pc_template, pc, options);
  row.last_line = LastLine(row.result.out);
  CheckEnding(row);
  if (TopEntries(pc) != top_before) row.faults.push_back("wrote beside the drive folders");
  if (Contents(pc, {"a", "e"}) != others_before) row.faults.push_back("changed A: or E:");
  const std::map<std::string, std::string> files = Contents(pc, kWritable);
  if (row.expected == Ending::kTooLittleSpace || row.expected == Ending::kReadOnly) {
    if (files != reference.at_start) row.faults.push_back("wrote to the drives");
  } else {
    CheckFiles(reference, files, row);
  }
  RunCommand({"chmod", "-R", "u+w", folder.string()});
  fs::remove_all(folder);
}

std::vector<std::int64_t> Thresholds(const WriteTrace& trace) {
  std::int64_t after = trace.peak;  // the bytes written once AUTOEXEC.BOX is complete
  for (const TracedFile& file : trace.files) {
    if (file.paths.back() == "c/AUTOEXEC.BOX" && file.last_event != kNoEvent) {
      after = trace.events[file.last_event].usage;
    }
  }
  std::set<std::int64_t> thresholds = {kLeastFree - 1};
  // 40 points over what the run writes once the ballast is down, 6 over the ballast.
  for (int k = 0; k < 40; ++k) thresholds.insert(after + (trace.peak - after) * k / 39);
  for (int k = 0; k < 6; ++k) thresholds.insert(kLeastFree + (after - kLeastFree) * k / 6);
  // Every file the installer writes itself, just complete: the next write finds no room.
  for (const TracedFile& file : trace.files) {
    if (file.by_child || file.last_event == kNoEvent) continue;
    const std::int64_t boundary = trace.events[file.last_event].usage;
    if (boundary >= kLeastFree) thresholds.insert(boundary);
  }
  return {thresholds.begin(), thresholds.end()};
}

void RunAll(const Reference& reference, std::vector<Row>& rows) {
  const unsigned jobs = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < jobs; ++j) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < rows.size(); i = next++) RunRow(reference, rows[i]);
    });
  }
  for (std::thread& worker : workers) worker.join();
}

void PrintTable(const std::string& kind, const Reference& reference, const std::vector<Row>& rows) {
  std::printf("\nFault sweep, %s: the run adds up to %lld bytes on C: (reference exit %d)\n",
              kind.c_str(), static_cast<long long>(reference.trace.peak),
              reference.result.exit_status);
  std::printf("%-11s %-34s %-16s %-4s %-28s %6s %4s %4s  %s\n", "free C:", "first write past it",
              "expected", "exit", "last line", "intact", "cut", "miss", "verdict");
  for (const Row& row : rows) {
    std::string at = row.label;
    if (at.empty() && row.event != kNoEvent) at = reference.trace.events[row.event].path;
    std::string verdict = row.faults.empty() ? "ok" : "FAULT: " + row.faults.front();
    if (row.faults.size() > 1) verdict += " (+" + std::to_string(row.faults.size() - 1) + ")";
    if (row.child_past_limit) verdict += " [child wrote past the limit]";
    const std::string threshold = row.threshold < 0 ? "C: ro" : std::to_string(row.threshold);
    std::printf("%-11s %-34.34s %-16s %-4d %-28.28s %6d %4d %4d  %s\n", threshold.c_str(),
                at.c_str(), EndingName(row.expected), row.result.exit_status, row.last_line.c_str(),
                row.intact, row.cut, row.missing, verdict.c_str());
  }
  std::fflush(stdout);
}

void Sweep(const std::string& kind) {
  if (!StraceUsable()) GTEST_SKIP() << "strace cannot trace here; the sweep needs it";
  const Reference reference = MakeReference(kind);
  ASSERT_EQ(reference.result.exit_status, 3) << reference.result.err << reference.result.out;
  ASSERT_TRUE(reference.trace.complete)
      << "the reference trace has lines it cannot read, e.g. "
      << (reference.trace.unread.empty() ? "(none: it is empty)" : reference.trace.unread.front());
  ASSERT_GT(reference.trace.peak, kLeastFree) << "the ballast did not reach the drive";
  std::vector<Row> rows;
  for (const std::int64_t threshold : Thresholds(reference.trace)) {
    Row row;
    row.threshold = threshold;
    row.event = threshold < kLeastFree ? kNoEvent : FirstEventPast(reference.trace, threshold);
    row.expected =
        threshold < kLeastFree ? Ending::kTooLittleSpace : ExpectedEnding(reference, row.event);
    if (threshold < kLeastFree) row.label = "(before anything is written)";
    rows.push_back(row);
  }
  Row read_only;
  read_only.threshold = -1;
  read_only.label = "(C: write-protected)";
  read_only.expected = Ending::kReadOnly;
  rows.push_back(read_only);
  RunAll(reference, rows);
  PrintTable(kind, reference, rows);
  fs::remove_all(reference.template_folder);
  EXPECT_GE(rows.size(), 42u);
  for (const Row& row : rows) {
    for (const std::string& fault : row.faults) {
      ADD_FAILURE() << "free=" << row.threshold << ": " << fault << "\n  exit "
                    << row.result.exit_status << ", stderr: " << row.result.err.substr(0, 300);
    }
  }
}

TEST(FaultSweep, FromTheDiskette) {
  Sweep("diskette");
}

TEST(FaultSweep, InCdMode) {
  Sweep("cd");
}

}  // namespace
}  // namespace telkaro::test

namespace telkaro::test {
namespace {

// A child program started by the installer shares the drive's simulated free space with
// it: here archive part 2 brings a 5,003,700-byte BALLAST.DAT; with free=5,010,000 the
// installer's own descrambled parts and the files of part 1 leave less room than that, so
// the file cannot be unpacked whole (the unpacker then removes it).
TEST(FaultSweep, ChildProgramsShareTheFreeSpace) {
  const fs::path folder = FreshFolder("child-limit");
  const PcTemplate pc_template = LayOutPc("diskette", folder, Ballast::kInTheDistribution);
  WriteHostFile(folder / "keys", SweepKeys(pc_template));
  std::int64_t before = 0;
  for (const auto& [path, bytes] : Contents(pc_template.pc, {"c"})) {
    before += static_cast<std::int64_t>(bytes.size());
  }
  InstallOptions options;
  options.drives = DriveMap(pc_template, pc_template.pc, ",free=5010000");
  options.keys = folder / "keys";
  options.screen = folder / "screen";
  const BoundedResult result = Install(pc_template, pc_template.pc, options);
  EXPECT_FALSE(result.timed_out);
  std::int64_t used = 0;
  for (const auto& [path, bytes] : Contents(pc_template.pc, {"c"})) {
    used += static_cast<std::int64_t>(bytes.size());
  }
  EXPECT_LE(used - before, 5010000) << "C: holds more than its free space allowed";
  EXPECT_LT(fs::exists(pc_template.pc / "c/BOX/BALLAST.DAT")
                ? fs::file_size(pc_template.pc / "c/BOX/BALLAST.DAT")
                : 0,
            5003700u);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace telkaro::test
