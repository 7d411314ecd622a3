// Overlay mounts of a preview run.
//
// The process first moves into a mount namespace of its own (with a user namespace when it
// may not mount otherwise), so that its mounts are seen by it and its children only and go
// away with them, however the run ends. The temporary folder gets a tmpfs there, so that
// the upper folders vanish with the namespace too. Each medium of a writable drive gets an
// overlayfs mount with its folder as the only, read-only lower layer; where the kernel
// refuses (the folder lies on a file system overlayfs cannot stack on, or no namespace
// could be made), fuse-overlayfs serves the same layout from a child process that dies
// with this one. The layers' folders are named by /proc/self/fd/N so that no character of
// their paths can change the mount options.
//
// A medium whose free space comes from the host gets its upper layer on a tmpfs of its own
// as large as that free space: the overlay reports the tmpfs's figures as the drive's, and
// the run's writes (the children's as well) fill it a whole page at a time, as the host
// charges whole blocks, without anything walking the drive. A metadata-only copy-up keeps a
// rename or a truncating open of a drive's file from taking room. What deleting or
// rewriting a drive's existing file would give back on the drive is not given back here,
// so on a drive that is nearly full a preview that replaces existing files ends sooner
// than the real run, never later.
#include "preview/preview_overlay.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/files/drive_map.h"

namespace telkaro {

namespace fs = std::filesystem;

namespace {

bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

// A private mount namespace: directly when the process may mount, else inside a new user
// namespace that maps the caller's own user and group (so file permissions stay the same).
// `user_namespace` tells which of the two it took.
bool EnterOwnMountNamespace(bool& user_namespace) {
  user_namespace = false;
  if (unshare(CLONE_NEWNS) != 0) {
    user_namespace = true;
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteProcFile("/proc/self/setgroups", "deny");
    if (!WriteProcFile("/proc/self/uid_map",
                       std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
        !WriteProcFile("/proc/self/gid_map",
                       std::to_string(gid) + " " + std::to_string(gid) + " 1\n")) {
      return false;
    }
  }
  // Nothing mounted here may reach the host's namespace.
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool SameDevice(const fs::path& a, const fs::path& b) {
  struct stat sa {};
  struct stat sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

std::string ProcFdPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// The three folders of an overlay, each named by /proc/self/fd/N, so that no character of
// their paths (a ',' or ':' in TMPDIR, say) can change the mount options.
struct LayerFolders {
  int lower = -1;
  int upper = -1;
  int work = -1;
};

std::string LayerOptions(const LayerFolders& layers) {
  return "lowerdir=" + ProcFdPath(layers.lower) + ",upperdir=" + ProcFdPath(layers.upper) +
         ",workdir=" + ProcFdPath(layers.work);
}

bool MountKernelOverlay(const LayerFolders& layers, const fs::path& merged, bool user_namespace) {
  const std::string base = LayerOptions(layers) + (user_namespace ? ",userxattr" : "");
  // Directory renames need redirects; with metadata-only copy-up a rename or a truncating
  // open of a drive's file takes no room in the upper layer (as it takes none on the drive).
  // A kernel that refuses them still gives the rest.
  for (const std::string& options :
       {base + ",redirect_dir=on,metacopy=on", base + ",redirect_dir=on", base}) {
    if (mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) == 0) return true;
  }
  return false;
}

// Starts fuse-overlayfs in the foreground as a child that dies with this process, and
// waits until the merged folder is mounted.
bool MountFuseOverlay(const LayerFolders& layers, const fs::path& merged, ChildProcess& daemon) {
  SpawnRequest request;
  request.argv = {"fuse-overlayfs", "-f", "-o", LayerOptions(layers), merged.string()};
  request.search_path = true;
  request.output = kNullDevice;
  request.error = kNullDevice;
  request.kept = {layers.lower, layers.upper, layers.work};  // open across exec
  request.group = ChildGroup::kOurs;
  request.dies_with_parent = true;
  SpawnFailure failure;
  ChildProcess child = SpawnChild(request, failure);
  if (!child.Started()) return false;
  const fs::path parent_folder = merged.parent_path();
  for (int tries = 0; tries < 500; ++tries) {
    if (!SameDevice(merged, parent_folder)) {
      daemon = std::move(child);
      return true;
    }
    if (child.HasEnded()) return false;
    const timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
  return false;  // the child is killed as it goes
}

std::string OverlayKinds() {
  const char* value = std::getenv("TELKARO_PREVIEW_OVERLAY");
  return value == nullptr || *value == '\0' ? "overlayfs,fuse-overlayfs" : value;
}

// The first item of the comma-separated `kinds` that names no kind of overlay, "" when all
// do.
std::string UnknownKind(const std::string& kinds) {
  std::size_t start = 0;
  while (start <= kinds.size()) {
    const std::size_t end = std::min(kinds.find(',', start), kinds.size());
    const std::string kind = kinds.substr(start, end - start);
    if (kind != "overlayfs" && kind != "fuse-overlayfs" && kind != "none") return kind;
    start = end + 1;
  }
  return "";
}

bool Allows(const std::string& kinds, const std::string& kind) {
  std::size_t start = 0;
  while (start <= kinds.size()) {
    const std::size_t end = std::min(kinds.find(',', start), kinds.size());
    if (kinds.compare(start, end - start, kind) == 0) return true;
    start = end + 1;
  }
  return false;
}

// True when `inner` is `outer` or lies below it (both canonical).
bool IsWithin(const fs::path& inner, const fs::path& outer) {
  const auto [end, rest] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return end == outer.end() || (std::next(end) == outer.end() && end->empty());
}

// TMPDIR, else /tmp, else /dev/shm: the first that exists and lies on no drive (nothing
// may appear on a drive's folder; the upper folders must not be seen through a drive, nor
// overlap its lower folder).
fs::path TemporaryBase(const std::vector<DriveMapping>& drives) {
  const char* tmp = std::getenv("TMPDIR");
  std::vector<fs::path> candidates;
  if (tmp != nullptr && *tmp != '\0') candidates.emplace_back(tmp);
  candidates.emplace_back("/tmp");
  candidates.emplace_back("/dev/shm");
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    const fs::path folder = fs::canonical(candidate, error);
    if (error || !fs::is_directory(folder, error)) continue;
    if (DriveHolding(folder, drives) == nullptr) return folder;
  }
  return {};
}

// A host figure (blocks of a size) in bytes as a simulated drive can hold it: the product
// without overflow, at most kMaxSimulatedBytes.
std::int64_t SimulatedHostBytes(std::uint64_t blocks, std::uint64_t block_size) {
  return std::min(HostBytes(blocks, block_size), kMaxSimulatedBytes);
}

// A tmpfs on `layer` that takes `free_bytes` in whole pages, for the upper and work folders
// of a medium whose free space comes from the host: the run's writes fill it as they would
// fill the drive, a block at a time, and the overlay reports its figures as the drive's. A
// tmpfs cannot be smaller than a page (its size 0 means no limit): less room than that is
// a page taken up at once.
bool MountSizedLayer(const fs::path& layer, std::int64_t free_bytes) {
  const std::int64_t page = sysconf(_SC_PAGESIZE);
  const std::int64_t pages = free_bytes / page;
  const std::string options =
      "mode=0700,size=" + std::to_string(std::max<std::int64_t>(pages, 1) * page);
  if (mount("tmpfs", layer.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    return false;
  }
  if (pages > 0) return true;
  const int fd = open((layer / "taken").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const std::string block(static_cast<std::size_t>(page), '\0');
  const bool filled = fd >= 0 && write(fd, block.data(), block.size()) == page;
  if (fd >= 0) close(fd);
  if (!filled) umount2(layer.c_str(), MNT_DETACH);
  return filled;
}

}  // namespace

bool StartPreviewOverlay(std::vector<DriveMapping>& drives, PreviewOverlay& overlay,
                         std::string& error) {
  overlay = PreviewOverlay{};
  const std::string kinds = OverlayKinds();
  if (const std::string unknown = UnknownKind(kinds); !unknown.empty()) {
    error = "telkaro: TELKARO_PREVIEW_OVERLAY=" + kinds + " names no kind of overlay (\"" +
            unknown + "\"); give overlayfs, fuse-overlayfs or none, or several separated by commas";
    return false;
  }
  const bool try_kernel = Allows(kinds, "overlayfs");
  const bool try_fuse = Allows(kinds, "fuse-overlayfs");
  const std::string refusal =
      "telkaro: the preview needs a copy-on-write overlay of each writable drive, and none "
      "could be mounted here (kernel overlayfs in a user and mount namespace of its own, or "
      "fuse-overlayfs with /dev/fuse). Nothing was started.";
  if (!try_kernel && !try_fuse) {
    error = refusal;
    return false;
  }
  // Kernel overlayfs needs a namespace of its own; fuse-overlayfs works without. Inside a
  // new user namespace the overlay keeps its bookkeeping in user xattrs.
  bool in_user_namespace = false;
  overlay.own_mount_namespace = EnterOwnMountNamespace(in_user_namespace);

  const fs::path base = TemporaryBase(drives);
  if (base.empty()) {
    error =
        "telkaro: the preview needs a temporary folder outside the drives; TMPDIR, /tmp and "
        "/dev/shm all lie on one. Set TMPDIR to another folder.";
    return false;
  }
  // The overlays' folders stand in the drive map handed to child programs.
  if (const std::size_t at = base.native().find_first_of(";,"); at != std::string::npos) {
    error = "telkaro: the preview's temporary folder in TMPDIR (\"" + base.string() +
            "\") holds '" + base.native()[at] +
            "', which the drive map handed to child programs cannot carry. Set TMPDIR to "
            "another folder.";
    return false;
  }
  std::string pattern = (base / "telkaro-preview.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error = "telkaro: the preview cannot make its temporary folder in " + base.string() + ": " +
            std::strerror(errno);
    return false;
  }
  overlay.temporary_folder = pattern;
  if (overlay.own_mount_namespace &&
      mount("tmpfs", pattern.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0700") == 0) {
    overlay.temporary_is_tmpfs = true;
  }

  for (DriveMapping& drive : drives) {
    if (drive.read_only) continue;
    const bool space_from_host = !drive.size && !drive.free;
    std::vector<std::string*> media{&drive.host_folder};
    for (std::string& medium : drive.other_media) media.push_back(&medium);
    for (std::size_t m = 0; m < media.size(); ++m) {
      const std::string real_folder = *media[m];
      // A folder the real run would refuse is refused here too, though the overlay's
      // folder, which the run is handed, could be carried.
      std::error_code real_error;
      const std::string unmappable =
          UnmappableFolderError(drive.letter, fs::canonical(real_folder, real_error));
      if (!real_error && !unmappable.empty()) {
        StopPreviewOverlay(overlay);
        error = "telkaro: " + unmappable;
        return false;
      }
      const std::string name =
          std::string(1, drive.letter) + (m == 0 ? "" : "-" + std::to_string(m + 1));
      const fs::path layer = overlay.temporary_folder / ("layer-" + name);
      const fs::path merged = overlay.temporary_folder / name;
      std::error_code fs_error;
      fs::create_directories(layer, fs_error);
      fs::create_directories(merged, fs_error);
      bool sized = false;
      if (space_from_host && overlay.temporary_is_tmpfs) {
        struct statvfs info {};
        sized = statvfs(real_folder.c_str(), &info) == 0 &&
                MountSizedLayer(layer, SimulatedHostBytes(info.f_bavail, info.f_frsize));
        if (sized) {
          overlay.layer_mounts.push_back(layer);
          // The drive's size, which the layer's own figures do not tell.
          if (m == 0) drive.reported_size = SimulatedHostBytes(info.f_blocks, info.f_frsize);
        }
      }
      fs::create_directories(layer / "upper", fs_error);
      fs::create_directories(layer / "work", fs_error);
      LayerFolders layers;
      layers.lower = open(real_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      layers.upper = open((layer / "upper").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      layers.work = open((layer / "work").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      bool mounted = false;
      std::string kind;
      if (layers.lower >= 0 && layers.upper >= 0 && layers.work >= 0) {
        if (try_kernel && overlay.own_mount_namespace &&
            MountKernelOverlay(layers, merged, in_user_namespace)) {
          mounted = true;
          kind = "overlayfs";
        }
        ChildProcess daemon;
        if (!mounted && try_fuse && MountFuseOverlay(layers, merged, daemon)) {
          overlay.fuse_daemons.push_back(std::move(daemon));
          mounted = true;
          kind = "fuse-overlayfs";
        }
      }
      for (const int fd : {layers.lower, layers.upper, layers.work}) {
        if (fd >= 0) close(fd);
      }
      if (!mounted) {
        StopPreviewOverlay(overlay);
        error = refusal + " Drive " + std::string(1, drive.letter) + ": of TELKARO_DRIVES is " +
                real_folder + ".";
        return false;
      }
      if (overlay.kind.empty() || overlay.kind == kind) {
        overlay.kind = kind;
      } else if (overlay.kind.find(kind) == std::string::npos) {
        overlay.kind += "+" + kind;
      }
      // Without a layer of the drive's free space, the host's free space becomes a
      // simulated value: the run's writes then use it up in the count (file sizes, not
      // blocks), as they would use up the drive.
      if (space_from_host && !sized && m == 0) {
        struct statvfs info {};
        if (statvfs(real_folder.c_str(), &info) == 0) {
          drive.free = SimulatedHostBytes(info.f_bavail, info.f_frsize);
          drive.size = SimulatedHostBytes(info.f_blocks, info.f_frsize);
        }
      }
      overlay.drives.push_back(
          PreviewDrive{drive.letter, real_folder, merged, layer / "upper", kind == "overlayfs"});
      *media[m] = merged.string();
    }
  }
  return true;
}

TreeSnapshot SnapshotBeforeOverlayRun(const PreviewDrive& drive) {
  TreeSnapshot snapshot = SnapshotTree(drive.drive_folder);
  // One device for every file (no mount below the folder), and a file's inode number the
  // same through the overlay: then the overlay shows each lower file under that one device.
  const TreeEntry* sample = nullptr;
  const std::string* sample_path = nullptr;
  for (const auto& [path, entry] : snapshot) {
    if (entry.directory) continue;
    if (sample == nullptr) {
      sample = &entry;
      sample_path = &path;
    } else if (entry.device != sample->device) {
      return SnapshotTree(drive.overlay_folder);
    }
  }
  if (sample == nullptr) return snapshot;  // no file: no identity to compare
  struct stat info {};
  if (lstat((drive.overlay_folder / *sample_path).c_str(), &info) != 0 ||
      info.st_ino != sample->inode) {
    return SnapshotTree(drive.overlay_folder);
  }
  for (auto& [path, entry] : snapshot) {
    if (!entry.directory) entry.device = info.st_dev;
  }
  return snapshot;
}

TreeSnapshot SnapshotAfterOverlayRun(const PreviewDrive& drive, const TreeSnapshot& before) {
  // fuse-overlayfs may keep a renamed folder's contents elsewhere: listed whole.
  if (!drive.kernel) return SnapshotTree(drive.overlay_folder);
  // A folder the upper layer does not hold was not touched, unless it lies in a renamed
  // one (which the upper layer holds with a redirect to where its contents are).
  std::vector<std::string> renamed;
  std::vector<std::string> untouched;
  const auto enter = [&](const std::string& relative) {
    for (const std::string& prefix : renamed) {
      if (relative.starts_with(prefix)) return true;
    }
    const fs::path upper = drive.upper_folder / relative;
    struct stat info {};
    if (lstat(upper.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      if (getxattr(upper.c_str(), "trusted.overlay.redirect", nullptr, 0) >= 0 ||
          getxattr(upper.c_str(), "user.overlay.redirect", nullptr, 0) >= 0) {
        renamed.push_back(relative + "/");
      }
      return true;
    }
    untouched.push_back(relative + "/");
    return false;
  };
  TreeSnapshot snapshot = SnapshotTree(drive.overlay_folder, enter);
  for (const std::string& prefix : untouched) {
    for (auto it = before.lower_bound(prefix);
         it != before.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
      snapshot.insert(*it);
    }
  }
  return snapshot;
}

const DriveMapping* DriveHolding(const fs::path& path, const std::vector<DriveMapping>& drives) {
  for (const DriveMapping& drive : drives) {
    std::vector<std::string> folders{drive.host_folder};
    folders.insert(folders.end(), drive.other_media.begin(), drive.other_media.end());
    for (const std::string& folder : folders) {
      std::error_code error;
      const fs::path drive_folder = fs::canonical(folder, error);
      if (!error && IsWithin(path, drive_folder)) return &drive;
    }
  }
  return nullptr;
}

void StopPreviewOverlay(PreviewOverlay& overlay) {
  if (overlay.temporary_folder.empty()) return;
  bool all_gone = true;
  for (const PreviewDrive& drive : overlay.drives) {
    if (SameDevice(drive.overlay_folder, overlay.temporary_folder)) continue;
    if (umount2(drive.overlay_folder.c_str(), MNT_DETACH) != 0 && overlay.fuse_daemons.empty()) {
      all_gone = false;
    }
  }
  for (ChildProcess& daemon : overlay.fuse_daemons) {
    // fuse-overlayfs unmounts itself when it is asked to end.
    daemon.SignalGroup(SIGTERM);
    daemon.Reap();
  }
  overlay.fuse_daemons.clear();
  for (const fs::path& layer : overlay.layer_mounts) umount2(layer.c_str(), MNT_DETACH);
  overlay.layer_mounts.clear();
  for (const PreviewDrive& drive : overlay.drives) {
    if (!SameDevice(drive.overlay_folder, overlay.temporary_folder)) all_gone = false;
  }
  std::error_code fs_error;
  if (overlay.temporary_is_tmpfs) {
    if (umount2(overlay.temporary_folder.c_str(), MNT_DETACH) != 0) all_gone = false;
    overlay.temporary_is_tmpfs = false;
  } else if (all_gone) {
    fs::remove_all(overlay.temporary_folder, fs_error);
  }
  // Never remove through a folder that is still mounted.
  if (all_gone) fs::remove(overlay.temporary_folder, fs_error);
  overlay.temporary_folder.clear();
  overlay.drives.clear();
}

}  // namespace telkaro
