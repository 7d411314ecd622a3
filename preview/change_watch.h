// Watching a run's changes: the preview's overlays, the snapshots before and after the
// run, and what is written from them at the end (the record of --changes FILE, the plan
// of a preview on standard output and into --plan FILE).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/files/drive_mapping.h"
#include "preview/drive_changes.h"
#include "preview/preview_overlay.h"
#include "preview/run_plan.h"

namespace telkaro {

struct ChangeWatchOptions {
  bool preview = false;
  std::string plan_path;     // "" for none
  std::string changes_path;  // "" for none
};

struct ChangeWatch {
  ChangeWatchOptions options;
  PreviewOverlay overlay;
  std::vector<RecordedDrive> drive_map;  // as the user gave it
  struct Watched {
    char letter = 'C';
    std::filesystem::path drive_folder;  // the real folder
    std::filesystem::path run_folder;    // where the run works: the overlay in a preview
    TreeSnapshot before;
    AutoexecDiff autoexec;
    std::string autoexec_name;  // its host name at the root, "" when there was none
  };
  std::vector<Watched> drives;
  std::FILE* plan_file = nullptr;
  std::FILE* changes_file = nullptr;
};

// Before the platform starts (single-threaded): opens the output files, mounts the
// preview's overlays and points `drives` (and `drive_map_text`) at them, takes the snapshots.
// Nothing to do when no option asks for it. False with a message (exit 2) when a file cannot be
// written or no overlay can be mounted.
bool StartChangeWatch(const ChangeWatchOptions& options, std::vector<DriveMapping>& drives,
                      std::string& drive_map_text, ChangeWatch& watch, std::string& error);

// After the platform stopped and the terminal is restored: compares, writes the record and
// the plan (a preview's plan also on standard output), removes the overlays. Messages of
// files that could not be written go to standard error; false then.
bool FinishChangeWatch(ChangeWatch& watch, int exit_status);

}  // namespace telkaro
