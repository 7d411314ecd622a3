// The copy-on-write overlays of a preview run.
//
// In a preview every writable drive is seen through an overlay: reads see the drive
// folder's files and the run's own writes, every write lands in an upper folder in a
// temporary place, and the drive folder itself is never opened for writing. The overlay
// is a mounted file system (kernel overlayfs in a private mount namespace, or
// fuse-overlayfs), so the program and every child program it starts — the project's own
// interpreter as well as DOSBox — work on it through ordinary host paths. The drive map is
// the one seam: a writable drive's host folder is replaced by its overlay's folder.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/drive_mapping.h"
#include "platform/process/child_process.h"
#include "preview/drive_changes.h"

namespace telkaro {

struct PreviewDrive {
  char letter = 'C';
  std::filesystem::path drive_folder;    // the real folder (never written)
  std::filesystem::path overlay_folder;  // the merged view the run works on
  std::filesystem::path upper_folder;    // what the run wrote
  bool kernel = false;                   // kernel overlayfs (else fuse-overlayfs)
};

struct PreviewOverlay {
  std::filesystem::path temporary_folder;  // holds upper, work and merged folders
  std::vector<PreviewDrive> drives;
  std::vector<ChildProcess> fuse_daemons;           // fuse-overlayfs processes, one per medium
  std::vector<std::filesystem::path> layer_mounts;  // tmpfs of a drive's free space
  bool own_mount_namespace = false;
  bool temporary_is_tmpfs = false;
  std::string kind;  // "overlayfs" or "fuse-overlayfs"
};

// Mounts an overlay per writable drive of `drives` and points those drives at them. A
// drive whose free space comes from the host gets that free space and size as simulated
// values, so the run's writes use it up as they would on the drive. Must be called while
// the process has a single thread. TELKARO_PREVIEW_OVERLAY=overlayfs|fuse-overlayfs|none
// limits the kinds tried (none: no overlay can be mounted). False with a message when no
// overlay can be mounted; then nothing was mounted.
bool StartPreviewOverlay(std::vector<DriveMapping>& drives, PreviewOverlay& overlay,
                         std::string& error);
// Unmounts the overlays and removes the temporary folder. Safe to call more than once.
void StopPreviewOverlay(PreviewOverlay& overlay);

// The snapshot of a medium before a preview run: its real folder listed (the overlay would
// be looked up for the first time, at three times the cost), with the identities the
// overlay shows; the overlay listed where they differ otherwise.
TreeSnapshot SnapshotBeforeOverlayRun(const PreviewDrive& drive);
// After the run: the folders the run changed (those the upper layer holds) listed through the
// overlay, every other one taken from `before` whole, so the cost follows what changed.
TreeSnapshot SnapshotAfterOverlayRun(const PreviewDrive& drive, const TreeSnapshot& before);

// The drive of `drives` whose folder (any medium of it) is or holds the absolute path
// `path` (its symlinks resolved), or nullptr: a preview writes nothing there.
const DriveMapping* DriveHolding(const std::filesystem::path& path,
                                 const std::vector<DriveMapping>& drives);

}  // namespace telkaro
