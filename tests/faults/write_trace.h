// The order in which a reference installation writes its files, taken from a system-call
// trace (strace) of the run and its child programs: every create, write, truncation,
// rename and delete below the simulated PC's folder, with the bytes the run has added to
// the drives since its start after each of them. From it the fault sweep knows, for a
// given free space, which write is the first that no longer fits and which files were
// complete before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace telkaro::test {

inline constexpr std::size_t kNoEvent = static_cast<std::size_t>(-1);

struct WriteEvent {
  bool by_child = false;   // written by a child program, not by the installer itself
  std::size_t file = 0;    // index into WriteTrace::files
  std::string path;        // relative to the PC folder, e.g. "c/BOX/FAX.BAT"
  std::int64_t usage = 0;  // bytes added to the watched drive since the start, afterwards
  bool grows = false;      // this event added bytes
};

// One file as the run saw it: from its creation (or the start, for a file that was there)
// to its deletion, its replacement by a create over it, or the end.
struct TracedFile {
  std::vector<std::string> paths;  // every name it had, in order
  bool existed_at_start = false;
  bool by_child = false;
  std::size_t first_event = kNoEvent;  // its creation
  std::size_t last_event = kNoEvent;   // its creation or last write
  bool gone = false;                   // deleted or replaced before the end
  std::int64_t size = 0;
};

struct WriteTrace {
  std::vector<WriteEvent> events;
  std::vector<TracedFile> files;
  std::int64_t peak = 0;            // the most bytes added at any moment
  bool complete = false;            // the trace could be read, every line of it
  std::vector<std::string> unread;  // lines that are neither a call nor a signal or exit
};

// Reads the strace output `trace_file` (strace -f -y) of a run on the PC in `pc_folder`;
// only paths below `pc_folder` / `drive_folder` count towards the usage. `at_start` lists
// the files below `pc_folder` before the run with their sizes.
WriteTrace ReadWriteTrace(const std::filesystem::path& trace_file,
                          const std::filesystem::path& pc_folder, const std::string& drive_folder,
                          const std::map<std::string, std::int64_t>& at_start);

// The first event that takes the usage past `free_bytes`, or kNoEvent.
std::size_t FirstEventPast(const WriteTrace& trace, std::int64_t free_bytes);

}  // namespace telkaro::test
