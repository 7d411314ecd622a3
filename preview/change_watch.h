// Watching a run's changes: the preview's overlays, the snapshots before and after the
// run, and what is written from them at the end (the record of --changes FILE, the plan
// of a preview on standard output and into --plan FILE).
//
// A watched run is supervised: the installer runs in a child process while this one waits,
// passes the ending signals on to it and, however the child ends (a signal included),
// compares, writes the record and the plan and removes the overlays. The record and the
// plan are written into temporary files made beside them at the start and renamed into
// place at the end, so an existing file is replaced whole or not at all.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/drive_mapping.h"
#include "preview/drive_changes.h"
#include "preview/preview_overlay.h"
#include "preview/run_plan.h"

namespace telkaro {

struct ChangeWatchOptions {
  bool preview = false;
  std::string plan_path;     // "" for none, "-" for standard output
  std::string changes_path;  // "" for none, "-" for standard output
  // Further files the run writes on the host (what, path): the screen dump, the recording.
  // A preview refuses them on a drive, as it refuses the plan and the record there.
  std::vector<std::pair<std::string, std::string>> run_outputs;
};

// A file the watch writes at the end: "-" is standard output; any other name is made
// absolute at the start and written through `temporary`, made then beside it.
struct WatchOutput {
  std::string given;                // as the user gave it, for messages
  std::filesystem::path target;     // absolute; empty for standard output
  std::filesystem::path temporary;  // beside the target, renamed over it at the end
  int fd = -1;                      // open on `temporary`
};

// How the supervised run ended.
struct WatchedEnd {
  bool started = false;  // the platform started (else nothing is written)
  int exit_status = 0;   // the run's, or 128 + the signal
  int signal = 0;        // the signal that ended it, 0 when it exited
};

struct ChangeWatch {
  ChangeWatchOptions options;
  PreviewOverlay overlay;
  std::vector<RecordedDrive> drive_map;  // as the user gave it
  struct Watched {
    char letter = 'C';
    std::size_t medium = 0;                 // of a set (0 for a drive of one folder)
    std::size_t media = 1;                  // how many the drive has
    std::filesystem::path drive_folder;     // the real folder
    std::filesystem::path run_folder;       // where the run works: the overlay in a preview
    const PreviewDrive* overlay = nullptr;  // in a preview, the overlay of the medium
    TreeSnapshot before;
    AutoexecDiff autoexec;
    std::string autoexec_name;  // its host name at the root, "" when there was none
  };
  std::vector<Watched> drives;
  WatchOutput plan;
  WatchOutput changes;

  // Whether an option asks for anything: else the run is not watched at all.
  bool Active() const;
};

// Before the platform starts (single-threaded): checks and opens the output files, mounts
// the preview's overlays and points `drives` (and `drive_map_text`) at them, takes the
// snapshots. Nothing to do when no option asks for it. False with a message (exit 2) when
// a file cannot be written or lies where a preview may not write, or no overlay can be
// mounted; then nothing was changed, an existing output file included.
bool StartChangeWatch(const ChangeWatchOptions& options, std::vector<DriveMapping>& drives,
                      std::string& drive_map_text, ChangeWatch& watch, std::string& error);

// Runs the installer in a child process and waits for it: `run` starts the platform,
// calls `started` once it is up, runs the installer and returns its exit status. Then
// `finish` is called here with how the run ended (however it ended: a signal included),
// and only after it the child calls `after` with the run's status (the restart into
// DOSBox), whose result is its exit status. Every signal that would end this process
// (platform/terminal/ending_signals.h) is passed on to the child, unless this process was
// started ignoring it; the child gets SIGTERM should this process die first. Returns how
// the child ended.
WatchedEnd RunWatched(const std::function<int(const std::function<void()>& started)>& run,
                      const std::function<void(const WatchedEnd&)>& finish,
                      const std::function<int(int status)>& after);

// After the run: compares, writes the record and the plan (a preview's plan also on
// standard output), removes the overlays; when the run did not start, only removes the
// temporary files and the overlays. Messages of files that could not be written go to
// standard error; false then.
bool FinishChangeWatch(ChangeWatch& watch, const WatchedEnd& end);

}  // namespace telkaro
