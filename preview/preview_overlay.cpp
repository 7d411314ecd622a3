// Overlay mounts of a preview run.
//
// The process first moves into a mount namespace of its own (with a user namespace when it
// may not mount otherwise), so that its mounts are seen by it and its children only and go
// away with them, however the run ends. The temporary folder gets a tmpfs there, so that
// the upper folders vanish with the namespace too. Each writable drive gets an overlayfs
// mount with the drive folder as its only, read-only lower layer; where the kernel refuses
// (the drive folder lies on a file system overlayfs cannot stack on, or no namespace
// could be made), fuse-overlayfs serves the same layout from a child process that dies
// with this one. The lower folder is named by /proc/self/fd/N so that no character of its
// path can change the mount options.
#include "preview/preview_overlay.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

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

bool MountKernelOverlay(int lower_fd, const fs::path& upper, const fs::path& work,
                        const fs::path& merged, bool user_namespace) {
  const std::string base = "lowerdir=" + ProcFdPath(lower_fd) + ",upperdir=" + upper.string() +
                           ",workdir=" + work.string() + (user_namespace ? ",userxattr" : "");
  // Directory renames need redirects; a kernel that refuses them still gives the rest.
  for (const std::string& options : {base + ",redirect_dir=on", base}) {
    if (mount("overlay", merged.c_str(), "overlay", 0, options.c_str()) == 0) return true;
  }
  return false;
}

// Starts fuse-overlayfs in the foreground as a child that dies with this process, and
// waits until the merged folder is mounted.
bool MountFuseOverlay(int lower_fd, const fs::path& upper, const fs::path& work,
                      const fs::path& merged, ChildProcess& daemon) {
  SpawnRequest request;
  request.argv = {"fuse-overlayfs", "-f", "-o",
                  "lowerdir=" + ProcFdPath(lower_fd) + ",upperdir=" + upper.string() +
                      ",workdir=" + work.string(),
                  merged.string()};
  request.search_path = true;
  request.output = kNullDevice;
  request.error = kNullDevice;
  request.kept = {lower_fd};  // the lower folder's handle stays open across exec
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

// TMPDIR, else /tmp, else /dev/shm: the first that exists and lies on no writable drive
// (the upper folders must not be seen through a drive, nor overlap its lower folder).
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
    bool on_a_drive = false;
    for (const DriveMapping& drive : drives) {
      const fs::path drive_folder = fs::canonical(drive.host_folder, error);
      if (!drive.read_only && !error && IsWithin(folder, drive_folder)) on_a_drive = true;
    }
    if (!on_a_drive) return folder;
  }
  return {};
}

}  // namespace

bool StartPreviewOverlay(std::vector<DriveMapping>& drives, PreviewOverlay& overlay,
                         std::string& error) {
  overlay = PreviewOverlay{};
  const std::string kinds = OverlayKinds();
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
        "telkaro: the preview needs a temporary folder outside the writable drives; "
        "TMPDIR, /tmp and /dev/shm all lie on one. Set TMPDIR to another folder.";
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
    const fs::path base = overlay.temporary_folder;
    const std::string letter(1, drive.letter);
    const fs::path upper = base / ("upper-" + letter);
    const fs::path work = base / ("work-" + letter);
    const fs::path merged = base / letter;
    std::error_code fs_error;
    fs::create_directories(upper, fs_error);
    fs::create_directories(work, fs_error);
    fs::create_directories(merged, fs_error);
    const int lower_fd = open(drive.host_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    bool mounted = false;
    std::string kind;
    if (lower_fd >= 0) {
      if (try_kernel && overlay.own_mount_namespace &&
          MountKernelOverlay(lower_fd, upper, work, merged, in_user_namespace)) {
        mounted = true;
        kind = "overlayfs";
      }
      ChildProcess daemon;
      if (!mounted && try_fuse && MountFuseOverlay(lower_fd, upper, work, merged, daemon)) {
        overlay.fuse_daemons.push_back(std::move(daemon));
        mounted = true;
        kind = "fuse-overlayfs";
      }
      close(lower_fd);
    }
    if (!mounted) {
      StopPreviewOverlay(overlay);
      error = refusal + " Drive " + letter + ": is " + drive.host_folder + ".";
      return false;
    }
    if (overlay.kind.empty() || overlay.kind == kind) {
      overlay.kind = kind;
    } else {
      overlay.kind += "+" + kind;
    }
    // Host free space as a simulated value: the run's writes then use it up in the count,
    // as they would use up the drive.
    if (!drive.size && !drive.free) {
      struct statvfs info {};
      if (statvfs(drive.host_folder.c_str(), &info) == 0) {
        drive.free =
            static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
        drive.size =
            static_cast<std::int64_t>(info.f_blocks) * static_cast<std::int64_t>(info.f_frsize);
      }
    }
    overlay.drives.push_back(PreviewDrive{drive.letter, drive.host_folder, merged});
    drive.host_folder = merged.string();
  }
  return true;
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
